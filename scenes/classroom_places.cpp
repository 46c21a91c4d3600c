// The places of the classroom missions in the 3D world, and the story book.
#include <cmath>
#include <string>

#include "flow/GameController.h"
#include "missions/player_collection.h"
#include "missions/story_book.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "scenes/art.h"
#include "scenes/classroom.h"
#include "scenes/levels/level_context.h"
#include "scenes/ui_kit.h"
#include "scenes/world_kit.h"

namespace scenes::classroom {

using namespace engine;

namespace {

// The classroom entrance, just inside the doorway in the corridor's south
// wall, and the way to it from the start of levels 3 and 9.
constexpr Vec3 kEntranceCentre{-82.5f, -7.3f, -25.3f};
constexpr Vec3 kEntranceSize{4.0f, 2.0f, 1.2f};
constexpr float kFloorY = -8.32f;
constexpr Vec3 kCorridorStart{-82.56f, -8.32f, -21.86f};
constexpr float kClassArrowAhead = 2.2f;   // the corridor is narrow: just in front of her feet
constexpr float kClassArrowScale = 1.0f;   // and a small arrow will do there

constexpr Vec4 kArrowColour{1.0f, 0.78f, 0.1f, 1};
constexpr float kArrowHeight = 0.06f;   // above the ground

void paint(GameObject& o, std::shared_ptr<Mesh> mesh, Vec4 colour, const char* name) {
    auto& r = o.add_component<MeshRenderer>();
    r.mesh = std::move(mesh);
    r.set_material(Material::colored(colour, name));
}

}  // namespace

void give_hero_collector(LevelContext& ctx) {
    GameObject* hero = ctx.controller.player.get();
    if (hero && !hero->get_component<playerCollection>()) hero->add_component<playerCollection>();
}

void build_class_door(LevelContext& ctx, GameObject& level_root) {
    Engine& e = ctx.e;
    GameObject& door = child(e, level_root, "ClassDoor", kEntranceCentre);
    door.set_tag("class");
    auto& volume = door.add_component<BoxCollider>();
    volume.size = kEntranceSize;
    volume.is_trigger = true;
    // A glowing mat on the classroom's threshold, and an arrow on the
    // corridor floor pointing at it, say "walk in here".
    GameObject& mat = child(e, door, "DoorMat", {0, kFloorY + 0.02f - kEntranceCentre.y, 0});
    paint(mat, Mesh::box({kEntranceSize.x, 0.04f, kEntranceSize.z}), {1.0f, 0.85f, 0.3f, 1}, "door mat");
    guide_arrow(e, level_root, "ClassArrow", kCorridorStart, Vec3{kEntranceCentre.x, kFloorY, kEntranceCentre.z}, true,
                kClassArrowAhead, kClassArrowScale);
}

GameObject& guide_arrow(Engine& e, GameObject& parent, const char* name, Vec3 at, Vec3 towards, bool active,
                        float ahead, float scale) {
    // Painted on the ground a few steps out along the way: seen from the
    // camera behind her it reads at a glance, and she never trips on it.
    Vec3 flat{towards.x - at.x, 0, towards.z - at.z};
    const float length = std::sqrt(flat.x * flat.x + flat.z * flat.z);
    if (length > 1e-4f) flat /= length;
    GameObject& arrow = child(e, parent, name, at + flat * ahead + Vec3{0, kArrowHeight, 0}, active);
    if (length > 1e-4f) arrow.transform().look_at(arrow.transform().position() + flat);
    // Drawn along its own forward: a shaft, and a head of two bars slanting
    // back from the tip.
    GameObject& body = child(e, arrow, "Body");
    body.transform().set_local_scale(Vec3{scale, 1, scale});
    GameObject& shaft = child(e, body, "Shaft", {0, 0, -0.5f});
    paint(shaft, Mesh::box({0.5f, 0.05f, 1.8f}), kArrowColour, "arrow");
    for (float side : {-1.0f, 1.0f}) {
        GameObject& barb = child(e, body, side < 0 ? "BarbLeft" : "BarbRight", {side * 0.42f, 0, 0.2f});
        barb.transform().set_local_euler_angles({0, -side * 40.0f, 0});
        paint(barb, Mesh::box({0.5f, 0.05f, 1.3f}), kArrowColour, "arrow");
    }
    return arrow;
}

void build_story_book(Engine& e, GameObject& level_root) {
    using namespace kit;
    GameObject& book_canvas = child(e, level_root, "StoryBookCanvas");
    // Over the look area, under the in-play interface, its dialogues and popups.
    book_canvas.add_component<ui::Canvas>().sort_order = -1;
    GameObject& book = button(e, book_canvas, "StoryBook", "", at({0, 0}, {24, 128}, {600, 118}), colour::cream);
    GameObject& spine = panel(e, book, "Spine", at({0, 0.5f}, {0, 0}, {34, 118}), colour::purple);
    image_of(spine).raycast_target = false;
    label(e, book, "BookTitle", "Hero stories - tap to read again", at({0, 0}, {50, 10}, {540, 34}), 24, colour::purple,
          ui::Align::Left);
    label(e, book, "story_text", "", at({0, 0}, {50, 52}, {540, 50}), 28, colour::ink, ui::Align::Left);
    BookReadingScript& reading = book.add_component<BookReadingScript>();
    button_of(book).bind(reading, &BookReadingScript::btnBook);
}

}  // namespace scenes::classroom
