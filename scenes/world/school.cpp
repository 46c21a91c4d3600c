// The school: the main building (corridor, classroom, staff room, lab), the
// gym, and the grounds around them (fence and gates, yard and court,
// benches, bike racks, bins, trees and hedges). Numbers are those of the
// map in docs/world.md.
#include <array>
#include <cmath>

#include "scenes/world/palette.h"
#include "scenes/world/places.h"
#include "scenes/world/terrain.h"
#include "scenes/world/world_build.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;
namespace p = paint;

namespace {

constexpr float kWall = 0.3f;
constexpr float kLift = 0.02f;   // floors stand this far over the ground, so they never flicker with it

struct Rect {
    float x0, x1, z0, z1;
    float cx() const { return (x0 + x1) * 0.5f; }
    float cz() const { return (z0 + z1) * 0.5f; }
    float w() const { return x1 - x0; }
    float d() const { return z1 - z0; }
};

// Four walls and a flat roof with a parapet: the part of a building that is
// there from outside and from inside alike.
void shell(WorldBuild& w, Rect r, float floor, float height, Vec4 colour, Vec4 roof) {
    const float h = height, y = floor + h * 0.5f;
    w.wall(w.fixed, {r.cx(), y, r.z0 + kWall * 0.5f}, {r.w(), h, kWall}, colour);
    w.wall(w.fixed, {r.cx(), y, r.z1 - kWall * 0.5f}, {r.w(), h, kWall}, colour);
    w.wall(w.fixed, {r.x0 + kWall * 0.5f, y, r.cz()}, {kWall, h, r.d() - 2 * kWall}, colour);
    w.wall(w.fixed, {r.x1 - kWall * 0.5f, y, r.cz()}, {kWall, h, r.d() - 2 * kWall}, colour);
    // a plinth and a band under the roof, so the walls do not read as flat boxes
    auto ring = [&](float at, float tall, float out, Vec4 c) {
        w.fixed.box({r.cx(), at, r.z0 - out * 0.5f + 0.01f}, {r.w() + 2 * out, tall, out}, c);
        w.fixed.box({r.cx(), at, r.z1 + out * 0.5f - 0.01f}, {r.w() + 2 * out, tall, out}, c);
        w.fixed.box({r.x0 - out * 0.5f + 0.01f, at, r.cz()}, {out, tall, r.d()}, c);
        w.fixed.box({r.x1 + out * 0.5f - 0.01f, at, r.cz()}, {out, tall, r.d()}, c);
    };
    ring(floor + 0.25f, 0.5f, 0.08f, p::brick_dark);
    ring(floor + h - 0.2f, 0.4f, 0.06f, p::frame_white);
    w.fixed.box({r.cx(), floor + h + 0.15f, r.cz()}, {r.w() + 0.6f, 0.3f, r.d() + 0.6f}, roof);
    w.solid({r.cx(), floor + h + 0.15f, r.cz()}, {r.w() + 0.6f, 0.3f, r.d() + 0.6f});
}

// A window on a wall, seen from outside (glowing glass, white frame) and from
// inside (the sky colour). `normal_x`/`normal_z` point out of the building.
void window(WorldBuild& w, SceneryBatch& inside, Vec3 centre, float width, float height, float nx, float nz) {
    const bool along_x = nz != 0;
    const Vec3 frame = along_x ? Vec3(width + 0.2f, height + 0.2f, 0.04f) : Vec3(0.04f, height + 0.2f, width + 0.2f);
    const Vec3 out(nx * (kWall * 0.5f + 0.03f), 0, nz * (kWall * 0.5f + 0.03f));
    w.fixed.box(centre + out * 0.9f, frame, p::frame_white);
    // The glass as its outer face alone, outside and in: the thin box it
    // was showed nothing more than that.
    const Vec3 n(nx, 0, nz);
    w.glow.panel(centre + out * 1.2f + n * 0.03f, width, height, n, p::window);
    inside.panel(centre - out * 1.2f - n * 0.03f, width, height, -n, Vec4(0.75f, 0.88f, 1.0f, 1));
}

void lockers(SceneryBatch& b, float x0, float x1, float z, float floor) {
    constexpr float kW = 0.6f;
    int k = 0;
    for (float x = x0 + kW * 0.5f; x + kW * 0.5f <= x1; x += kW, ++k) {
        const Vec4 c = (k / 3) % 2 ? p::locker_teal : p::locker_blue;
        b.box({x, floor + 0.95f, z}, {kW - 0.04f, 1.9f, 0.5f}, c);
        b.box({x + 0.18f, floor + 1.05f, z + 0.26f}, {0.04f, 0.12f, 0.02f}, p::metal);     // handle
        b.box({x, floor + 1.6f, z + 0.26f}, {0.35f, 0.12f, 0.02f}, c * 0.75f + Vec4(0, 0, 0, 0.25f));   // vents
    }
}

void notice_board(SceneryBatch& b, Vec3 centre, float nz) {
    b.box(centre, {2.2f, 1.2f, 0.05f}, p::cork);
    const std::array<Vec4, 4> paper{{p::paper_yellow, p::paper_pink, p::frame_white, Vec4(0.6f, 0.85f, 0.6f, 1)}};
    for (int i = 0; i < 6; ++i) {
        const float dx = -0.75f + 0.3f * static_cast<float>(i) + 0.05f * static_cast<float>(i % 2);
        const float dy = (i % 2 ? 0.2f : -0.15f);
        b.box(centre + Vec3(dx, dy, nz * 0.04f), {0.24f, 0.32f, 0.01f}, paper[static_cast<std::size_t>(i % 4)]);
    }
}

void ceiling_with_lights(WorldBuild& w, SceneryBatch& look, SceneryBatch& glow, Rect r, float y, float spacing_x,
                         float spacing_z) {
    look.box({r.cx(), y + 0.05f, r.cz()}, {r.w(), 0.1f, r.d()}, p::ceiling);
    for (float x = r.x0 + spacing_x * 0.5f; x < r.x1; x += spacing_x)
        for (float z = r.z0 + spacing_z * 0.5f; z < r.z1; z += spacing_z) glow.box({x, y - 0.03f, z}, {1.2f, 0.05f, 0.4f}, p::lamp);
    (void)w;
}

void desk_and_chair(WorldBuild& w, SceneryBatch& b, float x, float z, float floor) {
    w.wall(b, {x, floor + 0.72f, z}, {1.2f, 0.05f, 0.6f}, p::wood_light);
    for (float dx : {-0.55f, 0.55f})
        for (float dz : {-0.25f, 0.25f}) b.box({x + dx, floor + 0.35f, z + dz}, {0.05f, 0.7f, 0.05f}, p::metal);
    // chair behind the desk, facing the board (south)
    for (float cx : {x - 0.3f, x + 0.3f}) {
        b.box({cx, floor + 0.45f, z + 0.65f}, {0.4f, 0.05f, 0.4f}, p::court_blue);
        b.box({cx, floor + 0.75f, z + 0.86f}, {0.4f, 0.5f, 0.04f}, p::court_blue);
        b.box({cx, floor + 0.22f, z + 0.65f}, {0.3f, 0.45f, 0.3f}, p::metal * 0.8f + Vec4(0, 0, 0, 0.2f));
    }
}

// --- The main building ----------------------------------------------------------

void main_building(WorldBuild& w) {
    const float f = place::kSchoolFloor;
    const Rect outer{place::kMain.x0, place::kMain.x1, place::kMain.z0, place::kMain.z1};
    shell(w, outer, f, 4.6f, p::brick, p::roof_grey);
    // the floor: tiles in the corridor, wood in the rooms, one solid slab
    const Rect in{outer.x0 + kWall, outer.x1 - kWall, outer.z0 + kWall, outer.z1 - kWall};
    w.solid({in.cx(), f + kLift - 0.1f, in.cz()}, {in.w(), 0.2f, in.d()});
    const Rect corridor{in.x0, in.x1, place::kCorridorSouth, in.z1};
    w.corridor.box({corridor.cx(), f + kLift - 0.05f, corridor.cz()}, {corridor.w(), 0.1f, corridor.d()}, p::tile);
    w.corridor.box({in.cx(), f + kLift - 0.05f, (in.z0 + place::kCorridorSouth) * 0.5f},
                   {in.w(), 0.1f, place::kCorridorSouth - in.z0}, p::wood_light);
    // chequer of darker tiles down the corridor
    for (float x = corridor.x0 + 1; x < corridor.x1; x += 2)
        w.corridor.box({x, f + kLift + 0.002f, corridor.cz()}, {1, 0.01f, 1}, p::tile * 0.88f + Vec4(0, 0, 0, 0.12f));

    // The wall between the corridor and the rooms: open at the classroom,
    // doors (closed) to the staff room and the lab.
    const float zw = place::kCorridorSouth, h = 4.0f, wy = f + h * 0.5f;
    const float gap0 = place::kClassDoorX0, gap1 = place::kClassDoorX1;
    w.wall(w.corridor, {(in.x0 + gap0) * 0.5f, wy, zw}, {gap0 - in.x0, h, 0.2f}, p::plaster);
    w.wall(w.corridor, {(gap1 + in.x1) * 0.5f, wy, zw}, {in.x1 - gap1, h, 0.2f}, p::plaster);
    w.corridor.box({(gap0 + gap1) * 0.5f, f + 3.4f, zw}, {gap1 - gap0, 1.2f, 0.2f}, p::plaster);   // over the doorway
    w.solid({(gap0 + gap1) * 0.5f, f + 3.4f, zw}, {gap1 - gap0, 1.2f, 0.2f});
    // dado: the lower wall in a wipeable colour
    w.corridor.box({(in.x0 + gap0) * 0.5f, f + 0.6f, zw + 0.11f}, {gap0 - in.x0, 1.2f, 0.02f}, p::court_green);
    w.corridor.box({(gap1 + in.x1) * 0.5f, f + 0.6f, zw + 0.11f}, {in.x1 - gap1, 1.2f, 0.02f}, p::court_green);
    w.corridor.box({corridor.cx(), f + 0.6f, in.z1 - 0.01f}, {corridor.w(), 1.2f, 0.02f}, p::court_green);
    w.corridor.box({corridor.cx(), f + 2.6f, in.z1 - 0.01f}, {corridor.w(), 2.8f, 0.02f}, p::plaster);
    for (float x : {in.x0 + 0.01f, in.x1 - 0.01f})
        w.corridor.box({x, f + 2.0f, corridor.cz()}, {0.02f, 4.0f, corridor.d()}, p::plaster);
    // doorway frame
    for (float x : {gap0, gap1}) w.corridor.box({x, f + 1.4f, zw + 0.12f}, {0.12f, 2.8f, 0.3f}, p::wood);
    w.corridor.box({(gap0 + gap1) * 0.5f, f + 2.8f, zw + 0.12f}, {gap1 - gap0 + 0.12f, 0.12f, 0.3f}, p::wood);
    // the staff room's and the lab's doors, and a sign by each
    for (float x : {-95.0f, -69.0f}) {
        w.corridor.box({x, f + 1.1f, zw + 0.12f}, {1.1f, 2.2f, 0.05f}, p::door_blue);
        w.corridor.box({x + 0.4f, f + 1.05f, zw + 0.16f}, {0.12f, 0.05f, 0.05f}, p::metal);
        w.corridor.box({x, f + 2.45f, zw + 0.13f}, {0.8f, 0.25f, 0.02f}, p::frame_white);
    }
    // rooms behind: dividing walls
    for (float x : {place::kClass.x0, place::kClass.x1})
        w.wall(w.corridor, {x, wy, (in.z0 + zw) * 0.5f}, {0.2f, h, zw - in.z0}, p::plaster);

    // corridor: lockers and notice boards on the north wall, windows above
    lockers(w.corridor, -98.5f, -88.0f, in.z1 - 0.3f, f);
    lockers(w.corridor, -79.0f, -70.0f, in.z1 - 0.3f, f);
    w.solid({-93.25f, f + 0.95f, in.z1 - 0.3f}, {10.5f, 1.9f, 0.5f});
    w.solid({-74.5f, f + 0.95f, in.z1 - 0.3f}, {9.0f, 1.9f, 0.5f});
    notice_board(w.corridor, {-83.5f, f + 1.6f, in.z1 - 0.05f}, -1);
    notice_board(w.corridor, {-88.0f, f + 1.6f, zw + 0.14f}, 1);
    notice_board(w.corridor, {-74.5f, f + 1.6f, zw + 0.14f}, 1);
    for (float x = -97.0f; x < -65.0f; x += 4.5f) window(w, w.corridor_glow, {x, f + 2.9f, outer.z1 - kWall * 0.5f}, 2.4f, 1.1f, 0, 1);
    ceiling_with_lights(w, w.corridor, w.corridor_glow, corridor, f + 4.0f, 4.0f, 6.0f);
    // the front door, seen from inside
    w.corridor.box({in.x1 - 0.04f, f + 1.15f, place::kFrontDoorZ}, {0.05f, 2.3f, 1.6f}, p::door_red);
    w.corridor.box({in.x1 - 0.06f, f + 2.5f, place::kFrontDoorZ}, {0.03f, 0.3f, 1.2f}, Vec4(0.3f, 0.8f, 0.4f, 1));   // exit sign

    // the classroom: walls, windows, ceiling; its furniture hangs under ClassRoom
    const Rect room{place::kClass.x0 + 0.1f, place::kClass.x1 - 0.1f, in.z0, zw - 0.1f};
    w.corridor.box({room.cx(), f + 2.0f, in.z0 + 0.01f}, {room.w(), 4.0f, 0.02f}, p::render_cream);
    for (float x : {room.x0 + 0.01f, room.x1 - 0.01f}) w.corridor.box({x, f + 2.0f, room.cz()}, {0.02f, 4.0f, room.d()}, p::render_cream);
    w.corridor.box({(room.x0 + gap0) * 0.5f, f + 2.0f, zw - 0.11f}, {gap0 - room.x0, 4.0f, 0.02f}, p::render_cream);
    w.corridor.box({(gap1 + room.x1) * 0.5f, f + 2.0f, zw - 0.11f}, {room.x1 - gap1, 4.0f, 0.02f}, p::render_cream);
    for (float x : {-88.0f, -76.0f}) window(w, w.corridor_glow, {x, f + 2.2f, outer.z0 + kWall * 0.5f}, 2.6f, 1.6f, 0, -1);
    ceiling_with_lights(w, w.corridor, w.corridor_glow, room, f + 4.0f, 4.0f, 4.0f);
    // the staff room and the lab, seen only through their closed doors: walls and ceiling for the shadows
    for (Rect r : {Rect{in.x0, place::kClass.x0, in.z0, zw}, Rect{place::kClass.x1, in.x1, in.z0, zw}})
        w.corridor.box({r.cx(), f + 4.05f, r.cz()}, {r.w(), 0.1f, r.d()}, p::ceiling);

    SceneryBatch& c = w.classroom;
    c.box({-82, f + 1.7f, in.z0 + 0.06f}, {6.0f, 1.5f, 0.06f}, p::board_green);    // the board
    c.box({-82, f + 0.92f, in.z0 + 0.14f}, {6.0f, 0.06f, 0.16f}, p::wood);        // chalk ledge
    c.box({-82, f + 2.55f, in.z0 + 0.06f}, {4.0f, 0.2f, 0.05f}, p::paper_yellow);   // the alphabet frieze
    for (int i = 0; i < 8; ++i)
        c.box({-85.5f + static_cast<float>(i), f + 2.55f, in.z0 + 0.1f}, {0.6f, 0.16f, 0.02f},
              i % 2 ? p::paper_pink : Vec4(0.6f, 0.8f, 0.95f, 1));
    w.wall(c, {-82, f + 0.4f, -37.2f}, {2.0f, 0.8f, 0.9f}, p::wood);   // the teacher's desk
    c.box({-82, f + 0.82f, -37.2f}, {2.1f, 0.05f, 1.0f}, p::wood_light);
    c.box({-81.4f, f + 0.9f, -37.0f}, {0.3f, 0.12f, 0.22f}, p::paper_pink);   // books
    for (float x : {-87.0f, -84.0f, -80.0f, -77.0f})
        for (float z : {-29.0f, -31.5f, -34.0f}) desk_and_chair(w, c, x, z, f);
    // a shelf of books and a plant at the back
    w.wall(c, {-88.9f, f + 0.9f, -27.0f}, {0.5f, 1.8f, 2.4f}, p::wood);
    for (int i = 0; i < 6; ++i)
        c.box({-88.6f, f + 0.5f + 0.6f * static_cast<float>(i / 2), -27.8f + 0.8f * static_cast<float>(i % 2 + 1) - 0.4f},
              {0.1f, 0.35f, 0.7f}, i % 3 == 0 ? p::door_red : (i % 3 == 1 ? p::door_blue : p::paper_yellow));
    c.cylinder({-75.0f, f, -26.0f}, 0.25f, 0.5f, p::brick);
    c.ball({-75.0f, f + 0.9f, -26.0f}, 0.45f, p::leaves);

    // outside: the front door, windows, the school's name board, steps
    for (float x = -97.0f; x < -65.0f; x += 4.5f) window(w, w.corridor_glow, {x, f + 2.9f, outer.z1 - kWall * 0.5f}, 2.4f, 1.1f, 0, 1);
    for (float x : {-97.0f, -93.0f, -71.0f, -67.0f}) window(w, w.corridor_glow, {x, f + 2.2f, outer.z0 + kWall * 0.5f}, 2.0f, 1.4f, 0, -1);
    for (float z : {-36.0f, -30.0f}) window(w, w.corridor_glow, {outer.x1 - kWall * 0.5f, f + 2.2f, z}, 2.0f, 1.4f, 1, 0);
    w.fixed.box({outer.x1 + 0.05f, f + 1.15f, place::kFrontDoorZ}, {0.1f, 2.3f, 1.8f}, p::door_red);
    w.fixed.box({outer.x1 + 0.12f, f + 2.45f, place::kFrontDoorZ}, {0.1f, 0.15f, 2.2f}, p::frame_white);
    w.fixed.box({outer.x1 + 0.8f, f + 3.0f, place::kFrontDoorZ}, {1.6f, 0.12f, 3.0f}, p::roof_grey);   // canopy
    w.fixed.box({outer.x1 + 0.06f, f + 3.9f, -26.0f}, {0.06f, 0.9f, 7.0f}, p::door_blue);          // name board
    w.glow.box({outer.x1 + 0.1f, f + 3.9f, -26.0f}, {0.02f, 0.5f, 6.0f}, p::paper_yellow);
}

// --- The gym ------------------------------------------------------------------------

void gym(WorldBuild& w) {
    const float f = place::kSchoolFloor;
    const Rect outer{place::kGym.x0, place::kGym.x1, place::kGym.z0, place::kGym.z1};
    shell(w, outer, f, 7.6f, Vec4(0.80f, 0.84f, 0.88f, 1), p::roof_grey);
    const Rect in{outer.x0 + kWall, outer.x1 - kWall, outer.z0 + kWall, outer.z1 - kWall};
    w.solid({in.cx(), f + kLift - 0.1f, in.cz()}, {in.w(), 0.2f, in.d()});
    SceneryBatch& g = w.gym;
    g.box({in.cx(), f + kLift - 0.05f, in.cz()}, {in.w(), 0.1f, in.d()}, p::gym_floor);
    // floor lines: the outline, the half-way line, the centre circle, the keys
    const float y = f + kLift + 0.003f;
    const Rect court{in.x0 + 1.5f, in.x1 - 1.5f, in.z0 + 1.5f, in.z1 - 1.5f};
    g.box({court.cx(), y, court.z0}, {court.w(), 0.01f, 0.08f}, p::line_white);
    g.box({court.cx(), y, court.z1}, {court.w(), 0.01f, 0.08f}, p::line_white);
    g.box({court.x0, y, court.cz()}, {0.08f, 0.01f, court.d()}, p::line_white);
    g.box({court.x1, y, court.cz()}, {0.08f, 0.01f, court.d()}, p::line_white);
    g.box({court.cx(), y, court.cz()}, {court.w(), 0.01f, 0.08f}, p::line_white);
    for (int i = 0; i < 24; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 24.0f;
        g.box({court.cx() + 2.2f * std::sin(a), y, court.cz() + 2.2f * std::cos(a)}, {0.6f, 0.01f, 0.08f}, p::line_white,
              glm::degrees(a) + 90);
    }
    for (float z : {court.z0, court.z1}) {
        const float s = z < court.cz() ? 1.0f : -1.0f;
        g.box({court.cx(), y, z + s * 2.9f}, {3.6f, 0.01f, 5.8f}, p::mat_red * 0.9f + Vec4(0, 0, 0, 0.1f));
        // a hoop on each end wall: post, board, ring
        const float wall_z = z < court.cz() ? in.z0 : in.z1;
        g.box({court.cx(), f + 3.6f, wall_z + s * 0.9f}, {1.8f, 1.1f, 0.06f}, p::frame_white);
        g.box({court.cx(), f + 3.45f, wall_z + s * 0.87f}, {0.6f, 0.45f, 0.07f}, p::door_red);
        g.box({court.cx(), f + 3.05f, wall_z + s * 0.5f}, {0.1f, 0.1f, 0.8f}, p::metal);
        for (int i = 0; i < 10; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / 10.0f;
            g.box({court.cx() + 0.24f * std::sin(a), f + 3.05f, wall_z + s * 1.2f + 0.24f * std::cos(a)},
                  {0.16f, 0.03f, 0.03f}, Vec4(0.95f, 0.45f, 0.15f, 1), glm::degrees(a) + 90);
        }
    }
    // climbing bars on the west wall, benches along the east wall, mats in the corners
    for (float z = -5.0f; z <= 3.0f; z += 1.0f) {
        g.box({in.x0 + 0.2f, f + 1.6f, z}, {0.1f, 3.2f, 0.1f}, p::wood);
        for (float h = 0.3f; h < 3.2f; h += 0.35f) g.box({in.x0 + 0.22f, f + h, z + 0.5f}, {0.06f, 0.06f, 1.0f}, p::wood_light);
    }
    w.solid({in.x0 + 0.2f, f + 1.6f, -1.0f}, {0.3f, 3.2f, 9.0f});
    for (float z : {-6.0f, 9.0f}) {
        w.wall(g, {in.x1 - 0.45f, f + 0.42f, z}, {0.35f, 0.05f, 4.0f}, p::wood_light);
        for (float dz : {-1.7f, 0.0f, 1.7f}) g.box({in.x1 - 0.45f, f + 0.2f, z + dz}, {0.3f, 0.4f, 0.06f}, p::wood);
    }
    g.box({in.x0 + 2.5f, f + 0.15f, in.z1 - 1.8f}, {3.0f, 0.3f, 2.0f}, p::mat_blue);
    g.box({in.x0 + 2.5f, f + 0.45f, in.z1 - 1.8f}, {3.0f, 0.3f, 2.0f}, p::mat_blue * 0.85f + Vec4(0, 0, 0, 0.15f));
    w.solid({in.x0 + 2.5f, f + 0.3f, in.z1 - 1.8f}, {3.0f, 0.6f, 2.0f});
    g.box({in.x0 + 2.5f, f + 0.1f, in.z0 + 1.8f}, {3.0f, 0.2f, 2.0f}, p::mat_red);
    // walls: a painted band, high windows, a tall ceiling with rows of lamps
    for (float x : {in.x0 + 0.01f, in.x1 - 0.01f}) g.box({x, f + 1.0f, in.cz()}, {0.02f, 2.0f, in.d()}, p::court_blue);
    for (float z : {in.z0 + 0.01f, in.z1 - 0.01f}) g.box({in.cx(), f + 1.0f, z}, {in.w(), 2.0f, 0.02f}, p::court_blue);
    for (float x : {in.x0 + 0.01f, in.x1 - 0.01f}) g.box({x, f + 4.5f, in.cz()}, {0.02f, 5.0f, in.d()}, p::plaster);
    for (float z : {in.z0 + 0.01f, in.z1 - 0.01f}) g.box({in.cx(), f + 4.5f, z}, {in.w(), 5.0f, 0.02f}, p::plaster);
    for (float x = -96.0f; x < -78.0f; x += 4.0f) {
        window(w, w.gym_glow, {x, f + 5.6f, outer.z0 + kWall * 0.5f}, 2.6f, 1.4f, 0, -1);
        window(w, w.gym_glow, {x, f + 5.6f, outer.z1 - kWall * 0.5f}, 2.6f, 1.4f, 0, 1);
    }
    ceiling_with_lights(w, w.gym, w.gym_glow, in, f + 7.0f, 5.0f, 5.0f);
    // the door, inside and out
    g.box({in.x1 - 0.04f, f + 1.2f, place::kGymDoorZ}, {0.05f, 2.4f, 2.0f}, p::door_green);
    w.fixed.box({outer.x1 + 0.05f, f + 1.2f, place::kGymDoorZ}, {0.1f, 2.4f, 2.2f}, p::door_green);
    w.fixed.box({outer.x1 + 0.7f, f + 2.8f, place::kGymDoorZ}, {1.4f, 0.12f, 3.0f}, p::roof_grey);
    w.fixed.box({outer.x1 + 0.06f, f + 6.3f, 3.0f}, {0.06f, 0.8f, 5.0f}, p::door_green);
}

// --- The grounds ------------------------------------------------------------------------

// A run of green metal fence with a post every 2.5 m; solid all along.
void fence(WorldBuild& w, Vec3 a, Vec3 b) {
    const Vec3 d = b - a;
    const float len = glm::length(Vec2(d.x, d.z));
    if (len < 0.1f) return;
    const float yaw = glm::degrees(std::atan2(d.x, d.z));
    const int posts = static_cast<int>(len / 2.5f) + 1;
    for (int i = 0; i <= posts; ++i) {
        const Vec3 q = a + d * (static_cast<float>(i) / static_cast<float>(posts));
        const float g = ground_height(q.x, q.z);
        w.outdoors.box({q.x, g + 0.9f, q.z}, {0.08f, 1.8f, 0.08f}, p::fence_green);
    }
    // rails and mesh in short pieces that follow the ground
    const int pieces = std::max(1, static_cast<int>(len / 5.0f));
    for (int i = 0; i < pieces; ++i) {
        const Vec3 m = a + d * ((static_cast<float>(i) + 0.5f) / static_cast<float>(pieces));
        const float g = ground_height(m.x, m.z), piece = len / static_cast<float>(pieces);
        for (float h : {0.15f, 1.75f}) w.outdoors.box({m.x, g + h, m.z}, {0.05f, 0.06f, piece}, p::fence_green, yaw);
        w.outdoors.box({m.x, g + 0.95f, m.z}, {0.02f, 1.55f, piece}, Vec4(0.35f, 0.55f, 0.42f, 1), yaw);
        w.solid({m.x, g + 1.25f, m.z}, {0.1f, 2.5f + 1.0f, piece}, yaw);
    }
}

void bench(WorldBuild& w, Vec3 at, float yaw) {
    const float g = ground_height(at.x, at.z);
    const float s = std::sin(glm::radians(yaw)), c = std::cos(glm::radians(yaw));
    const Vec3 base(at.x, g, at.z), back(-c * 0.0f + s * 0.22f, 0, c * 0.22f);
    w.outdoors.box(base + Vec3(0, 0.45f, 0), {1.8f, 0.06f, 0.45f}, p::wood, yaw);
    w.outdoors.box(base + Vec3(0, 0.75f, 0) + back * (-1.0f), {1.8f, 0.35f, 0.05f}, p::wood, yaw);
    w.outdoors.box(base + Vec3(0, 0.22f, 0), {1.6f, 0.44f, 0.3f}, p::metal * 0.7f + Vec4(0, 0, 0, 0.3f), yaw);
    w.solid(base + Vec3(0, 0.4f, 0), {1.8f, 0.8f, 0.5f}, yaw);
}

void bike_rack(WorldBuild& w, Vec3 at, int hoops) {
    const float g = ground_height(at.x, at.z);
    for (int i = 0; i < hoops; ++i) {
        const float x = at.x + 0.8f * static_cast<float>(i);
        for (float dz : {-0.3f, 0.3f}) w.outdoors.box({x, g + 0.4f, at.z + dz}, {0.05f, 0.8f, 0.05f}, p::metal);
        w.outdoors.box({x, g + 0.8f, at.z}, {0.05f, 0.05f, 0.65f}, p::metal);
    }
    w.solid({at.x + 0.4f * static_cast<float>(hoops - 1), g + 0.4f, at.z}, {0.8f * static_cast<float>(hoops), 0.8f, 0.7f});
}

void bin(WorldBuild& w, Vec3 at) {
    const float g = ground_height(at.x, at.z);
    w.outdoors.cylinder({at.x, g, at.z}, 0.3f, 0.9f, Vec4(0.25f, 0.45f, 0.3f, 1));
    w.outdoors.cylinder({at.x, g + 0.9f, at.z}, 0.33f, 0.06f, p::dark);
    w.solid({at.x, g + 0.45f, at.z}, {0.6f, 0.9f, 0.6f});
}

void hedge(WorldBuild& w, Vec3 a, Vec3 b) {
    const Vec3 d = b - a;
    const float len = glm::length(Vec2(d.x, d.z));
    const float yaw = glm::degrees(std::atan2(d.x, d.z));
    const int n = std::max(1, static_cast<int>(len / 6.0f));
    for (int i = 0; i < n; ++i) {
        const Vec3 m = a + d * ((static_cast<float>(i) + 0.5f) / static_cast<float>(n));
        const float g = ground_height(m.x, m.z);
        w.wall(w.outdoors, {m.x, g + 0.6f, m.z}, {1.0f, 1.2f, len / static_cast<float>(n)}, p::hedge, yaw);
        w.outdoors.box({m.x, g + 1.25f, m.z}, {0.8f, 0.15f, len / static_cast<float>(n) - 0.2f}, p::hedge * 1.15f, yaw);
    }
}

void grounds(WorldBuild& w) {
    const Rect fenced{place::kGrounds.x0, place::kGrounds.x1, place::kGrounds.z0, place::kGrounds.z1};
    // fence with three gates (north, south, east)
    const float gn = place::kNorthGate.x, gs = place::kSouthGate.x, ge = place::kEastGate.z;
    auto at = [](float x, float z) { return Vec3(x, 0, z); };
    fence(w, at(fenced.x0, fenced.z1), at(gn - 3, fenced.z1));
    fence(w, at(gn + 3, fenced.z1), at(fenced.x1, fenced.z1));
    fence(w, at(fenced.x0, fenced.z0), at(gs - 2.5f, fenced.z0));
    fence(w, at(gs + 2.5f, fenced.z0), at(fenced.x1, fenced.z0));
    fence(w, at(fenced.x0, fenced.z0), at(fenced.x0, fenced.z1));
    fence(w, at(fenced.x1, fenced.z0), at(fenced.x1, ge - 2.5f));
    fence(w, at(fenced.x1, ge + 2.5f), at(fenced.x1, fenced.z1));
    for (Vec3 post : {at(gn - 3, fenced.z1), at(gn + 3, fenced.z1), at(gs - 2.5f, fenced.z0), at(gs + 2.5f, fenced.z0),
                      at(fenced.x1, ge - 2.5f), at(fenced.x1, ge + 2.5f)}) {
        const float g = ground_height(post.x, post.z);
        w.wall(w.outdoors, {post.x, g + 1.1f, post.z}, {0.5f, 2.2f, 0.5f}, p::brick);
        w.outdoors.box({post.x, g + 2.28f, post.z}, {0.6f, 0.16f, 0.6f}, p::frame_white);
    }

    // paths and tarmac: the front court, the yard, the path up the slope
    const float lift = 0.03f;
    w.outdoors.drape(-64, -57, -44, 46, lift, p::yard_tarmac);            // along the buildings' fronts
    w.outdoors.drape(-76, -64, -24, -18.5f, lift, p::yard_tarmac);       // to the front door
    w.outdoors.drape(-76, -64, 0, 6, lift, p::yard_tarmac);              // to the gym door
    w.outdoors.drape(-76.5f, -70.5f, 6, 47, lift, p::yard_tarmac);        // from the north gate
    w.outdoors.drape(-57, -46, -16, -4, lift, p::yard_tarmac);           // up the slope to the yard
    w.outdoors.drape(-46, -12, -28, 34, lift, p::yard_tarmac);           // the yard
    w.outdoors.drape(-30.5f, -24.5f, -46.5f, -28, lift, p::yard_tarmac);  // the south gate path
    w.outdoors.drape(-12, -8, -7.5f, -2.5f, lift, p::yard_tarmac);        // the east gate
    // yard markings: a hopscotch, a painted circle, a snake of dots
    const float my = lift + 0.01f;
    for (int i = 0; i < 8; ++i) {
        const float z = -24 + 0.8f * static_cast<float>(i);
        const float x = (i == 3 || i == 6) ? -16.5f : -16.1f;
        w.outdoors.drape(x - 0.35f, x + 0.35f, z, z + 0.7f, my, i % 2 ? p::line_yellow : p::line_white);
        if (i == 3 || i == 6) w.outdoors.drape(-15.8f, -15.1f, z, z + 0.7f, my, p::line_white);
    }
    for (int i = 0; i < 28; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 28.0f;
        const float x = -22 + 4.0f * std::sin(a), z = 22 + 4.0f * std::cos(a);
        w.outdoors.drape(x - 0.2f, x + 0.2f, z - 0.2f, z + 0.2f, my, i % 2 ? p::line_yellow : p::line_white);
    }
    // the basketball court
    const Rect court{-40, -26, 10, 30};
    w.outdoors.drape(court.x0, court.x1, court.z0, court.z1, lift + 0.005f, p::court_blue);
    for (float z : {court.z0 + 0.3f, court.z1 - 0.3f, court.cz()})
        w.outdoors.drape(court.x0 + 0.3f, court.x1 - 0.3f, z - 0.05f, z + 0.05f, my + 0.005f, p::line_white);
    for (float x : {court.x0 + 0.3f, court.x1 - 0.3f})
        w.outdoors.drape(x - 0.05f, x + 0.05f, court.z0 + 0.3f, court.z1 - 0.3f, my + 0.005f, p::line_white);
    for (float z : {court.z0 + 0.8f, court.z1 - 0.8f}) {
        const float s = z < court.cz() ? 1.0f : -1.0f, g = ground_height(court.cx(), z);
        w.wall(w.outdoors, {court.cx(), g + 1.5f, z - s * 0.5f}, {0.15f, 3.0f, 0.15f}, p::metal);
        w.outdoors.box({court.cx(), g + 3.2f, z - s * 0.4f}, {1.8f, 1.1f, 0.06f}, p::frame_white);
        w.outdoors.box({court.cx(), g + 3.05f, z - s * 0.36f}, {0.6f, 0.45f, 0.07f}, p::door_red);
        for (int i = 0; i < 10; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / 10.0f;
            w.outdoors.box({court.cx() + 0.24f * std::sin(a), g + 2.85f, z + s * 0.0f + 0.24f * std::cos(a)},
                           {0.16f, 0.03f, 0.03f}, Vec4(0.95f, 0.45f, 0.15f, 1), glm::degrees(a) + 90);
        }
    }
    // a shelter on the yard, by the delivery point: its roof stands high
    // enough that the view behind her passes under it with room to spare, and
    // it is solid, so a view from above comes in under it rather than through
    {
        const float g = ground_height(-28, -27), h = 3.4f;
        w.wall(w.outdoors, {-28, g + h, -28.2f}, {6.0f, 0.15f, 3.0f}, p::roof_red);
        for (float x : {-30.8f, -25.2f}) w.wall(w.outdoors, {x, g + h * 0.5f, -29.5f}, {0.15f, h, 0.15f}, p::wood);
    }
    // a climbing frame and picnic tables on the yard's east side, planters by the court
    {
        const float g = ground_height(-16, 2);
        for (float x : {-18.0f, -14.0f})
            for (float z : {0.0f, 4.0f}) w.wall(w.outdoors, {x, g + 1.2f, z}, {0.14f, 2.4f, 0.14f}, p::door_red);
        // the bars and the deck are solid too: she walks round the frame, not through it
        for (float h : {0.8f, 1.6f, 2.4f}) {
            for (float z : {0.0f, 4.0f}) w.wall(w.outdoors, {-16, g + h, z}, {4.0f, 0.08f, 0.08f}, p::line_yellow);
            for (float x : {-18.0f, -14.0f}) w.wall(w.outdoors, {x, g + h, 2}, {0.08f, 0.08f, 4.0f}, p::line_yellow);
        }
        w.wall(w.outdoors, {-16, g + 2.45f, 2}, {4.2f, 0.1f, 4.2f}, p::door_blue);
        w.outdoors.drape(-19.5f, -12.5f, -1.5f, 5.5f, 0.04f, Vec4(0.55f, 0.35f, 0.25f, 1));   // soft ground under it
    }
    for (auto [x, z] : std::array<std::array<float, 2>, 3>{{{-40, -8}, {-36, -8}, {-32, -8}}}) {
        const float g = ground_height(x, z);
        // The table and both its benches are one solid: she walks round it, not through a bench.
        w.outdoors.box({x, g + 0.75f, z}, {0.9f, 0.06f, 1.8f}, p::wood_light);
        for (float dx : {-0.75f, 0.75f}) w.outdoors.box({x + dx, g + 0.45f, z}, {0.3f, 0.05f, 1.8f}, p::wood);
        w.outdoors.box({x, g + 0.37f, z}, {0.1f, 0.74f, 1.2f}, p::wood);
        w.solid({x, g + 0.39f, z}, {1.8f, 0.78f, 1.8f});
    }
    for (float x : {-41.5f, -24.5f}) {
        const float g = ground_height(x, 9);
        w.wall(w.outdoors, {x, g + 0.35f, 8.5f}, {1.2f, 0.7f, 1.2f}, p::brick);
        w.outdoors.ball({x, g + 0.9f, 8.5f}, 0.6f, p::leaves_light);
    }
    // benches, racks, bins
    for (auto [x, z, yaw] : std::array<std::array<float, 3>, 8>{{{-44, 0, 90}, {-44, 6, 90}, {-14, -20, 270},
                                                               {-14, 8, 270}, {-34, -26, 0}, {-63, 28, 270},
                                                               {-63, 34, 270}, {-63, -32, 270}}})
        bench(w, {x, 0, z}, yaw);
    bike_rack(w, {-60, 0, -10}, 6);
    bike_rack(w, {-20, 0, 31}, 6);
    for (Vec3 b : {at(-45, -3), at(-13, -14), at(-63, 20), at(-63, -12), at(-33, -26), at(-12, 30)}) bin(w, b);
    // hedges along the grounds' south side, inside the fence
    hedge(w, at(-100, -45.5f), at(-70, -45.5f));
    hedge(w, at(-22, -45.5f), at(-10, -45.5f));
}

}  // namespace

void build_school(WorldBuild& w) {
    main_building(w);
    gym(w);
    grounds(w);
}

}  // namespace scenes
