// The streets around the school: roads with pavements and crossings, houses
// and shops, parked cars, lamp posts, a bus stop and street trees, the yard
// behind the shops and the old car park, and the walls at the world's edge.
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

constexpr float kRoadLift = 0.03f, kPavementLift = 0.07f, kLineLift = 0.045f;

struct Strip {
    float x0, x1, z0, z1;
};

const std::array<Strip, 4> kRoads{{
    {-112, 46, -57, -51},     // High Street
    {-7, -1, -142, 52},       // Mill Road
    {-53, -47, -106, -57},    // Hill Street
    {-1, 19, -84, -78},       // Station Road, down into the car park
}};
const std::array<Strip, 19> kPavements{{
    // High Street, north side (the school's fence) and south side
    {-112, -8.5f, -51, -49.5f}, {0.5f, 46, -51, -49.5f},
    {-112, -54.5f, -58.5f, -57}, {-45.5f, -8.5f, -58.5f, -57}, {0.5f, 46, -58.5f, -57},
    // Mill Road, west and east
    {-8.5f, -7, -142, -58.5f}, {-8.5f, -7, -49.5f, 52}, {-1, 0.5f, -142, -85.5f}, {-1, 0.5f, -76.5f, -58.5f},
    {-1, 0.5f, -49.5f, 52},
    // Hill Street
    {-54.5f, -53, -106, -58.5f}, {-47, -45.5f, -106, -58.5f},
    // Station Road
    {0.5f, 17.9f, -85.5f, -84}, {0.5f, 17.9f, -78, -76.5f},
    // the corners' kerb stones
    {-54.5f, -53, -58.5f, -57}, {-47, -45.5f, -58.5f, -57}, {-8.5f, -7, -58.5f, -57}, {-1, 0.5f, -58.5f, -57},
    {-1, 0.5f, -51, -49.5f},
}};

// A house: walls, a pitched roof, windows and a front door facing `face`
// (0 north, 90 east, 180 south, 270 west).
struct House {
    float x0, x1, z0, z1;
    float face;
    Vec4 walls, roof, door;
    int storeys;
};

void roof_prism(SceneryBatch& b, float x0, float x1, float z0, float z1, float y, float rise, bool ridge_along_x,
                Vec4 colour) {
    Mesh m;
    const float cx = (x0 + x1) * 0.5f, cz = (z0 + z1) * 0.5f;
    // the two slopes and the two gables, flat-shaded
    auto quad = [&](Vec3 a, Vec3 bq, Vec3 c, Vec3 d) {
        const Vec3 n = glm::normalize(glm::cross(bq - a, c - a));
        const auto i = static_cast<std::uint32_t>(m.positions.size());
        m.positions.insert(m.positions.end(), {a, bq, c, d});
        m.normals.insert(m.normals.end(), {n, n, n, n});
        m.indices.insert(m.indices.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
    };
    auto tri = [&](Vec3 a, Vec3 bq, Vec3 c) {
        const Vec3 n = glm::normalize(glm::cross(bq - a, c - a));
        const auto i = static_cast<std::uint32_t>(m.positions.size());
        m.positions.insert(m.positions.end(), {a, bq, c});
        m.normals.insert(m.normals.end(), {n, n, n});
        m.indices.insert(m.indices.end(), {i, i + 1, i + 2});
    };
    const float top = y + rise;
    if (ridge_along_x) {
        const Vec3 r0(x0, top, cz), r1(x1, top, cz);
        quad({x0, y, z0}, r0, r1, {x1, y, z0});   // south slope
        quad({x1, y, z1}, r1, r0, {x0, y, z1});   // north slope
        tri({x0, y, z1}, r0, {x0, y, z0});
        tri({x1, y, z0}, r1, {x1, y, z1});
    } else {
        const Vec3 r0(cx, top, z0), r1(cx, top, z1);
        quad({x1, y, z0}, r0, r1, {x1, y, z1});
        quad({x0, y, z1}, r1, r0, {x0, y, z0});
        tri({x0, y, z0}, r0, {x1, y, z0});
        tri({x1, y, z1}, r1, {x0, y, z1});
    }
    // make every face point outward, whatever order the corners came in
    const Vec3 centre(cx, y + rise * 0.3f, cz);
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const Vec3 a = m.positions[m.indices[t]], bq = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
        const Vec3 n = glm::cross(bq - a, c - a);
        if (glm::dot(n, (a + bq + c) / 3.0f - centre) < 0) {
            std::swap(m.indices[t + 1], m.indices[t + 2]);
            for (int k = 0; k < 3; ++k) m.normals[m.indices[t + static_cast<std::size_t>(k)]] = -glm::normalize(n);
        }
    }
    m.recalculate_bounds();
    b.add(m, Mat4(1.0f), colour);
}

void house(WorldBuild& w, const House& h) {
    const float g = footing(h.x0, h.x1, h.z0, h.z1) - 0.3f;
    const float height = 3.0f * static_cast<float>(h.storeys) + 0.3f + (ground_height((h.x0 + h.x1) / 2, (h.z0 + h.z1) / 2) - g);
    const float cx = (h.x0 + h.x1) * 0.5f, cz = (h.z0 + h.z1) * 0.5f, wx = h.x1 - h.x0, wz = h.z1 - h.z0;
    w.wall(w.outdoors, {cx, g + height * 0.5f, cz}, {wx, height, wz}, h.walls);
    const bool ridge_x = (h.face == 0 || h.face == 180);
    roof_prism(w.outdoors, h.x0 - 0.3f, h.x1 + 0.3f, h.z0 - 0.3f, h.z1 + 0.3f, g + height, 2.2f, ridge_x, h.roof);
    // door and windows on the front; windows on the back too
    const float floor = g + height - 3.0f * static_cast<float>(h.storeys);
    const float rad = glm::radians(h.face);
    const Vec3 out(std::sin(rad), 0, std::cos(rad));
    const Vec3 along(out.z, 0, -out.x);
    const float half_front = ridge_x ? wx * 0.5f : wz * 0.5f, half_depth = ridge_x ? wz * 0.5f : wx * 0.5f;
    const Vec3 front = Vec3(cx, 0, cz) + out * (half_depth + 0.04f), back = Vec3(cx, 0, cz) - out * (half_depth + 0.04f);
    const Vec3 door_size = ridge_x ? Vec3(1.1f, 2.1f, 0.08f) : Vec3(0.08f, 2.1f, 1.1f);
    w.outdoors.box(front + Vec3(0, floor + 1.05f, 0) - along * (half_front * 0.45f), door_size, h.door);
    w.outdoors.box(front + out * 0.5f + Vec3(0, floor + 2.35f, 0) - along * (half_front * 0.45f),
                   ridge_x ? Vec3(1.6f, 0.1f, 1.0f) : Vec3(1.0f, 0.1f, 1.6f), p::frame_white);
    for (int s = 0; s < h.storeys; ++s) {
        const float y = floor + 1.6f + 3.0f * static_cast<float>(s);
        for (float t : {-0.45f, 0.05f, 0.5f}) {
            if (s == 0 && t < 0) continue;   // the door is there
            // the glass's outer face: the rest of a thin box on the wall is never seen
            w.glow.panel(front + out * 0.03f + along * (half_front * t) + Vec3(0, y, 0), 1.2f, 1.1f, out,
                         s == 0 && t > 0.3f ? p::window_warm : p::window);
            w.glow.panel(back - out * 0.03f + along * (half_front * t) + Vec3(0, y, 0), 1.2f, 1.1f, -out, p::window);
        }
    }
}

void car(WorldBuild& w, Vec3 at, float yaw, Vec4 colour) {
    const float g = ground_height(at.x, at.z) + kRoadLift;
    const Vec3 base(at.x, g, at.z);
    w.outdoors.box(base + Vec3(0, 0.55f, 0), {1.7f, 0.7f, 4.0f}, colour, yaw);
    const Vec3 cabin = base + Vec3(std::sin(glm::radians(yaw)), 0, std::cos(glm::radians(yaw))) * -0.2f;
    w.outdoors.box(cabin + Vec3(0, 1.15f, 0), {1.5f, 0.55f, 2.2f}, Vec4(0.75f, 0.85f, 0.95f, 1), yaw);   // the windows
    // A roof in the car's colour: seen from above as she runs past, a car is not a slab of glass.
    w.outdoors.box(cabin + Vec3(0, 1.44f, 0), {1.54f, 0.06f, 2.0f}, colour, yaw);
    const float s = std::sin(glm::radians(yaw)), c = std::cos(glm::radians(yaw));
    for (float side : {-0.8f, 0.8f})
        for (float along : {-1.3f, 1.3f})
            w.outdoors.box(base + Vec3(c * side + s * along, 0.3f, -s * side + c * along), {0.25f, 0.6f, 0.6f}, p::dark, yaw);
    w.solid(base + Vec3(0, 0.75f, 0), {1.8f, 1.5f, 4.1f}, yaw);
}

void lamp_post(WorldBuild& w, Vec3 at, float arm_yaw) {
    const float g = ground_height(at.x, at.z);
    w.outdoors.cylinder({at.x, g, at.z}, 0.09f, 5.0f, p::roof_grey, 6);
    const Vec3 arm(std::sin(glm::radians(arm_yaw)) * 0.7f, 0, std::cos(glm::radians(arm_yaw)) * 0.7f);
    w.outdoors.box(Vec3(at.x, g + 5.0f, at.z) + arm * 0.5f, {0.1f, 0.1f, 0.8f}, p::roof_grey, arm_yaw);
    w.glow.box(Vec3(at.x, g + 4.9f, at.z) + arm, {0.35f, 0.15f, 0.5f}, p::lamp, arm_yaw);
    w.solid({at.x, g + 2.5f, at.z}, {0.25f, 5.0f, 0.25f});
}

void tree(WorldBuild& w, Vec3 at, float size) {
    const float g = ground_height(at.x, at.z);
    w.outdoors.cylinder({at.x, g, at.z}, 0.22f * size, 2.2f * size, p::bark, 6);
    const float phase = std::fmod(std::abs(at.x * 0.37f + at.z * 0.71f), 1.0f);
    const Vec4 crown = glm::mix(p::leaves, p::leaves_light, phase);
    w.outdoors.ball({at.x, g + 3.0f * size, at.z}, 1.5f * size, crown);
    w.outdoors.ball({at.x + 0.6f * size, g + 3.9f * size, at.z - 0.3f * size}, 1.0f * size, crown * 1.08f);
    w.solid({at.x, g + 1.1f * size, at.z}, {0.45f * size, 2.2f * size, 0.45f * size});
}

void roads(WorldBuild& w) {
    for (const Strip& r : kRoads) w.outdoors.drape(r.x0, r.x1, r.z0, r.z1, kRoadLift, p::asphalt);
    for (const Strip& s : kPavements) w.outdoors.drape(s.x0, s.x1, s.z0, s.z1, kPavementLift, p::pavement);
    // kerb edges: a pale line along each pavement's road side reads as a step
    for (const Strip& s : kPavements) {
        if (s.z1 - s.z0 < s.x1 - s.x0) {
            const float z = (s.z0 > -55) ? s.z0 : s.z1;
            w.outdoors.drape(s.x0, s.x1, z - 0.06f, z + 0.06f, kPavementLift + 0.005f, p::kerb);
        } else {
            const float x = (s.x0 > -4 || (s.x0 > -50 && s.x0 < -46)) ? s.x0 : s.x1;
            w.outdoors.drape(x - 0.06f, x + 0.06f, s.z0, s.z1, kPavementLift + 0.005f, p::kerb);
        }
    }
    // centre lines
    for (float x = -110; x < 44; x += 6)
        if (!(x > -54 && x < -46) && !(x > -8 && x < 0) && !(x > -31 && x < -24)) w.outdoors.drape(x, x + 2.5f, -54.1f, -53.9f, kLineLift, p::line_white);
    for (float z = -140; z < 50; z += 6)
        if (!(z > -58 && z < -50) && !(z > -85 && z < -77)) w.outdoors.drape(-4.1f, -3.9f, z, z + 2.5f, kLineLift, p::line_white);
    for (float z = -104; z < -60; z += 6) w.outdoors.drape(-50.1f, -49.9f, z, z + 2.5f, kLineLift, p::line_white);
    for (float x = 1; x < 17; x += 6) w.outdoors.drape(x, x + 2.5f, -81.1f, -80.9f, kLineLift, p::line_white);
    // the zebra crossing by the south gate, with its beacons
    for (float x = -29.5f; x < -25.4f; x += 1.0f) w.outdoors.drape(x, x + 0.5f, -56.8f, -51.2f, kLineLift, p::line_white);
    for (float z : {-49.9f, -58.1f}) {
        const float g = ground_height(-30.2f, z);
        w.outdoors.cylinder({-30.2f, g, z}, 0.06f, 2.4f, p::line_white, 6);
        w.glow.ball({-30.2f, g + 2.5f, z}, 0.18f, p::line_yellow);
        w.solid({-30.2f, g + 1.2f, z}, {0.15f, 2.4f, 0.15f});
    }
    // a second crossing on Mill Road, by the shops
    for (float z = -46.0f; z < -41.9f; z += 1.0f) w.outdoors.drape(-6.8f, -1.2f, z, z + 0.5f, kLineLift, p::line_white);
}

void houses(WorldBuild& w) {
    const Vec4 walls[5] = {p::brick, p::render_cream, Vec4(0.85f, 0.75f, 0.62f, 1), Vec4(0.92f, 0.80f, 0.70f, 1),
                           Vec4(0.78f, 0.82f, 0.86f, 1)};
    const Vec4 doors[4] = {p::door_blue, p::door_green, p::door_red, Vec4(0.9f, 0.75f, 0.2f, 1)};
    int k = 0;
    auto next = [&](float x0, float x1, float z0, float z1, float face, int storeys) {
        house(w, {x0, x1, z0, z1, face, walls[k % 5], k % 3 ? p::roof_red : p::roof_grey, doors[k % 4], storeys});
        ++k;
    };
    // south of High Street, west of Hill Street
    for (float x = -108; x < -68; x += 11) next(x, x + 9, -72, -63, 0, 2);
    // the hero's home and Tom's house, and the corner shop
    next(-37, -27, -72, -65, 0, 2);
    next(-23, -13, -72, -65, 0, 2);
    next(-45, -39, -70, -61, 0, 1);
    // Hill Street, both sides
    for (float z : {-102.0f, -92.0f, -82.0f}) next(-64, -57, z, z + 8, 90, 2);
    for (float z : {-102.0f, -92.0f, -84.0f}) next(-43, -37, z, z + 7, 270, 2);
    // shops north of High Street, east of Mill Road, and houses up Mill Road's east side
    for (float x = 2; x < 42; x += 10) next(x, x + 9, -47, -39, 180, 1);
    for (float z = -30; z < 46; z += 14) next(3, 12, z, z + 9, 270, 2);
    // Station Road
    next(2, 10, -98, -89, 0, 2);
    next(2, 10, -74, -66, 180, 2);
    // the shops' fronts: awnings over the doors
    for (float x = 2; x < 42; x += 10)
        w.outdoors.box({x + 4.5f, ground_height(x + 4.5f, -47.8f) + 2.7f, -47.9f}, {8.0f, 0.12f, 1.6f},
                       (static_cast<int>(x) / 10) % 2 ? p::door_red : p::court_green, 0);
}

void dressing(WorldBuild& w) {
    // parked cars
    const Vec4 colours[6] = {p::door_red, p::door_blue, Vec4(0.95f, 0.95f, 0.92f, 1), p::line_yellow, p::court_green,
                             Vec4(0.5f, 0.5f, 0.55f, 1)};
    const std::array<std::array<float, 3>, 12> kParked{{
        {-100, -56, 90}, {-85, -56, 90}, {-62, -56, 90}, {-40, -56, 270}, {-18, -56, 90}, {10, -56, 90},
        {30, -52, 270}, {-52, -95, 0}, {-48, -88, 180}, {-6, -100, 0}, {-2, 20, 180}, {-6, -20, 0},
    }};
    int k = 0;
    for (auto [x, z, yaw] : kParked) car(w, {x, 0, z}, yaw, colours[k++ % 6]);
    // the old car park: bays, a few cars left, containers along the back
    for (float x = 22; x < 43; x += 3) w.outdoors.drape(x, x + 0.1f, -96, -90, kRoadLift, p::line_white);
    w.outdoors.drape(17.9f, 44, -96, -58, kRoadLift * 0.5f, p::asphalt * 1.2f + Vec4(0, 0, 0, -0.2f));
    car(w, {26.5f, 0, -93}, 0, colours[0]);
    car(w, {35.5f, 0, -93}, 0, colours[5]);
    for (float x : {24.0f, 31.0f, 38.0f}) {
        const float g = ground_height(x, -57.5f);
        w.wall(w.outdoors, {x, g + 1.3f, -57.5f}, {6.0f, 2.6f, 2.4f}, x < 30 ? p::door_blue : p::door_red);
    }
    // the fight yard behind the shops: brick walls on three sides, crates, a skip
    const place::Area f = place::kFightYard;
    const float fy = -5.974f;
    w.wall(w.outdoors, {(f.x0 + f.x1) * 0.5f, fy + 1.2f, f.z0 + 0.2f}, {f.x1 - f.x0, 2.4f, 0.4f}, p::brick_dark);
    w.wall(w.outdoors, {f.x1 - 0.2f, fy + 1.2f, (f.z0 + f.z1) * 0.5f}, {0.4f, 2.4f, f.z1 - f.z0}, p::brick_dark);
    w.wall(w.outdoors, {f.x1 - 6, fy + 1.2f, f.z1}, {12.0f, 2.4f, 0.4f}, p::brick_dark);
    w.outdoors.drape(f.x0, f.x1, f.z0, f.z1, kRoadLift, p::yard_tarmac);
    for (auto [x, z] : std::array<std::array<float, 2>, 5>{{{2, -136}, {3.2f, -136}, {2.6f, -134.8f}, {14, -114}, {14, -126}}})
        w.wall(w.outdoors, {x, fy + 0.5f, z}, {1.0f, 1.0f, 1.0f}, p::wood);
    w.wall(w.outdoors, {8, fy + 0.7f, -137.5f}, {4.0f, 1.4f, 2.0f}, Vec4(0.9f, 0.7f, 0.15f, 1));
    // bus stop on High Street
    {
        const float g = ground_height(-45, -48.8f);
        w.outdoors.box({-45, g + 2.5f, -48.8f}, {3.2f, 0.1f, 1.4f}, p::roof_grey);
        w.wall(w.outdoors, {-45, g + 1.25f, -48.2f}, {3.0f, 2.4f, 0.05f}, Vec4(0.7f, 0.85f, 0.95f, 1));
        w.outdoors.box({-45, g + 0.5f, -48.5f}, {2.4f, 0.08f, 0.4f}, p::wood);
        w.outdoors.cylinder({-47.2f, g, -49.8f}, 0.05f, 2.8f, p::metal, 6);
        w.glow.box({-47.2f, g + 2.8f, -49.8f}, {0.5f, 0.5f, 0.05f}, Vec4(0.95f, 0.3f, 0.3f, 1));
    }
    // lamp posts
    for (float x = -105; x < 45; x += 20) lamp_post(w, {x, 0, -50.0f}, 180);
    for (float z = -135; z < 50; z += 20)
        if (!(z > -60 && z < -48)) lamp_post(w, {0.0f, 0, z}, 270);
    for (float z = -100; z < -60; z += 18) lamp_post(w, {-46.0f, 0, z}, 270);
    for (float x : {22.0f, 32.0f, 42.0f}) lamp_post(w, {x, 0, -76.0f}, 180);
    // trees: in the streets, the grounds and at the edges of the world
    const std::array<std::array<float, 3>, 56> kTrees{{
        // High Street, south pavement and the grounds' south edge
        {-104, -59, 1}, {-92, -59, 0.9f}, {-80, -59, 1}, {-70, -59, 1.1f}, {-20, -59, 0.9f}, {-10, -59, 1},
        {6, -59, 1}, {24, -59, 0.9f}, {40, -59, 1},
        // the grounds
        {-108, 40, 1.2f}, {-108, 25, 1.1f}, {-108, 5, 1.3f}, {-108, -20, 1.2f}, {-108, -40, 1},
        {-90, 28, 1.2f}, {-84, 40, 1}, {-96, 38, 1.1f}, {-58, 40, 1}, {-58, 14, 1.1f}, {-58, -36, 1},
        {-46, 33, 1}, {-14, 33, 1.1f}, {-12, 0, 0.9f}, {-44, -24, 1}, {-38, -42, 1.2f}, {-16, -42, 1.1f},
        {-66, -44, 1}, {-86, -44, 1.1f},
        // Mill Road's west side (outside the fence) and east side gardens
        {-10, 45, 1}, {-10, 25, 1.1f}, {-10, 10, 1}, {-10, -30, 1.2f}, {-10, -70, 1}, {-10, -95, 1.1f},
        {-10, -125, 1}, {15, -20, 1.2f}, {15, 10, 1}, {15, 35, 1.1f}, {25, 0, 1.3f}, {35, 20, 1.2f},
        {40, -10, 1.1f}, {30, 40, 1.2f},
        // Hill Street gardens and the far south
        {-66, -108, 1.2f}, {-40, -108, 1}, {-58, -74, 1}, {-30, -100, 1.3f}, {-20, -120, 1.2f}, {-30, -135, 1.1f},
        {-60, -130, 1.2f}, {-85, -110, 1.3f}, {-100, -90, 1.2f}, {-90, -80, 1}, {20, -120, 1.2f}, {30, -110, 1.1f},
        {40, -130, 1.2f}, {20, -105, 1},
    }};
    for (auto [x, z, size] : kTrees) tree(w, {x, 0, z}, size);
    // the edge: hedges where the town is open, invisible walls behind everything
    const Vec3 lo = place::kBoundsMin, hi = place::kBoundsMax;
    // The walls reach in to the hedges' inner face: she stops in front of a
    // hedge, not inside it, and the camera behind her stays out of it.
    const float th = 1.0f + place::kEdgeHedgeReach, tall = 40;
    const float mid = th * 0.5f - 1.0f;   // wall centre inside the bounds
    w.solid({(lo.x + hi.x) * 0.5f, 0, lo.z + mid}, {hi.x - lo.x + 2, tall, th});
    w.solid({(lo.x + hi.x) * 0.5f, 0, hi.z - mid}, {hi.x - lo.x + 2, tall, th});
    w.solid({lo.x + mid, 0, (lo.z + hi.z) * 0.5f}, {th, tall, hi.z - lo.z + 2});
    w.solid({hi.x - mid, 0, (lo.z + hi.z) * 0.5f}, {th, tall, hi.z - lo.z + 2});
    for (float x = lo.x + 3; x < hi.x - 3; x += 6) {
        for (float z : {lo.z + 1.0f, hi.z - 1.0f}) {
            const float g = ground_height(x, z);
            w.outdoors.box({x, g + 0.8f, z}, {6.0f, 1.6f, 1.4f}, p::hedge);
        }
    }
    for (float z = lo.z + 3; z < hi.z - 3; z += 6)
        for (float x : {lo.x + 1.0f, hi.x - 1.0f}) {
            const float g = ground_height(x, z);
            w.outdoors.box({x, g + 0.8f, z}, {1.4f, 1.6f, 6.0f}, p::hedge);
        }
}

}  // namespace

void build_streets(WorldBuild& w) {
    roads(w);
    houses(w);
    dressing(w);
}

}  // namespace scenes
