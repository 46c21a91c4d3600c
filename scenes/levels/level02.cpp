// Level 2: the homework run, out to the homework and back to the teacher's desk.
#include <array>

#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "scenes/classroom.h"
#include "scenes/levels/level_context.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {
// Places on the level's own patch of ground around her start (-27.6, -6.342, -45.1),
// feet on the patch.
constexpr Vec3 kHomeworkAt{-35.0f, -6.342f, -52.0f};   // under the park's oak, in the story
constexpr Vec3 kDeskAt{-20.0f, -6.342f, -38.5f};       // Miss Rose waits at her desk
constexpr Vec3 kStartAt{-27.6f, -6.342f, -45.1f};
constexpr float kHomeworkReach = 1.1f;                 // how near she must come to pick it up
constexpr Vec3 kDeskSize{2.2f, 0.9f, 1.1f};
constexpr Vec3 kDeskVolume{3.4f, 2.0f, 2.6f};
}  // namespace

void build_level02(LevelContext& ctx) {
    Engine& e = ctx.e;
    levelWiseObjectActive& objectives = ctx.objectives;
    GameObject& root = ctx.root_of(2);
    classroom::give_hero_collector(ctx);

    // The guide arrows: from the start towards the homework, then from the
    // homework back towards the desk.
    objectives.GoArrow.push_back(classroom::guide_arrow(e, root, "GoArrow", kStartAt, kHomeworkAt, false).ref());
    objectives.BackArrow.push_back(classroom::guide_arrow(e, root, "BackArrow", kHomeworkAt, kDeskAt, false).ref());

    // The homework: a blue exercise book lying in the grass, picked up by walking over it.
    GameObject& homework = child(e, root, "Homework", kHomeworkAt + Vec3{0, 0.5f, 0});
    homework.set_tag("Item");
    auto& reach = homework.add_component<SphereCollider>();
    reach.is_trigger = true;
    reach.radius = kHomeworkReach;
    GameObject& book = child(e, homework, "ExerciseBook", {0, -0.42f, 0});
    auto& look = book.add_component<MeshRenderer>();
    look.mesh = Mesh::box({0.6f, 0.12f, 0.45f});
    look.set_material(Material::colored({0.2f, 0.4f, 0.95f, 1}, "exercise book"));
    GameObject& glow = child(e, homework, "Glow", {0, -0.49f, 0});
    auto& ring = glow.add_component<MeshRenderer>();
    ring.mesh = Mesh::cylinder(kHomeworkReach, 0.02f, 24);
    ring.set_material(Material::colored({1.0f, 0.9f, 0.35f, 1}, "homework glow"));

    // The teacher's desk: handing the homework in starts the delivery story.
    GameObject& desk = child(e, root, "DeliveryDesk", kDeskAt + Vec3{0, kDeskVolume.y * 0.5f, 0});
    desk.set_tag("Homework");
    auto& volume = desk.add_component<BoxCollider>();
    volume.size = kDeskVolume;
    volume.is_trigger = true;
    GameObject& top = child(e, desk, "DeskTop", {0, kDeskSize.y - kDeskVolume.y * 0.5f, 0});
    auto& wood = top.add_component<MeshRenderer>();
    wood.mesh = Mesh::box({kDeskSize.x, 0.1f, kDeskSize.z});
    wood.set_material(Material::colored({0.62f, 0.42f, 0.25f, 1}, "desk"));
    for (float side : {-1.0f, 1.0f}) {
        GameObject& leg = child(e, desk, side < 0 ? "LegLeft" : "LegRight",
                                {side * (kDeskSize.x * 0.5f - 0.1f), kDeskSize.y * 0.5f - kDeskVolume.y * 0.5f, 0});
        auto& l = leg.add_component<MeshRenderer>();
        l.mesh = Mesh::box({0.12f, kDeskSize.y, kDeskSize.z});
        l.set_material(Material::colored({0.5f, 0.33f, 0.2f, 1}, "desk leg"));
    }
    // Shown once it is handed in: the homework on the desk.
    GameObject& delivered = child(e, root, "HomeworkDelivered", kDeskAt + Vec3{0, kDeskSize.y + 0.07f, 0}, false);
    auto& handed = delivered.add_component<MeshRenderer>();
    handed.mesh = Mesh::box({0.6f, 0.12f, 0.45f});
    handed.set_material(Material::colored({0.2f, 0.4f, 0.95f, 1}, "exercise book"));
    objectives.homeworkDeliveryAnim = delivered.ref();

    classroom::build_story_book(e, root);
}

}  // namespace scenes
