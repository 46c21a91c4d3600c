// Level 1: the training course. Five glowing rings across the yard, each
// seen from the one before; a line at the top of the screen says
// what to do next, two hand hints show the stick and the look, and three
// arrows pop up after the first ring to point the way to the second.
#include <array>
#include <string>

#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "missions/tagScript.h"
#include "missions/trainingScript.h"
#include "platform/core/text.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "scenes/art.h"
#include "scenes/classroom.h"
#include "scenes/levels/boards.h"
#include "scenes/levels/level_context.h"
#include "scenes/levels/outdoor_props.h"
#include "scenes/ui_kit.h"
#include "scenes/world/places.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {

// The course's rings stand on the map's training points, on the yard (she
// starts facing south, -z): the first straight ahead, so the stick alone
// reaches it; the third behind her right, when the camera is free.
const auto& kPoints = place::kTrainingPoints;
// The arrows that pop up between the first ring and the second, painted on
// the yard beside the straight way, 1.5 m off it (on it, her body hid them
// from the camera behind her), each pointing at the second ring. As balls in
// the air they pointed nowhere, and the nearest hung over the stick.
const std::array<Vec3, 3> kArrows{{{-22.65f, -6.86f, -17.1f}, {-24.75f, -6.86f, -19.1f}, {-26.85f, -6.86f, -21.1f}}};
constexpr float kArrowScale = 1.0f;   // beside her way, not behind her: no need to show past her

const std::array<const char*, 6> kObjectiveLines{{
    "Push the stick to walk into the glowing ring ahead",
    "Try Jump, Crouch and Punch, then walk to the next ring",
    "Drag the screen to look around, then Run to the next ring",
    "Press Roll to dodge, then find the next ring",
    "Health and stamina are at the top. Reach the last ring!",
    "Training complete!",
}};

constexpr Vec4 kRingColour{0.25f, 0.85f, 1.0f, 1};
constexpr Vec4 kBeamColour{0.35f, 0.9f, 1.0f, 0.35f};

// The map in the corner: her dot in the middle, where the gameplay screen
// puts it, and the showing ring's dot around it, turned with the view, so
// "up" on the map is "push the stick up". After the third and the fourth
// ring the next one lies behind the camera; the map is what says so.
constexpr Vec2 kMapYou{0, 10};           // her dot, from the map's middle
constexpr float kMapPixelsPerMetre = 4;  // a ring 10 m off sits 40 px out
constexpr float kMapReach = 50;          // farther rings wait on this circle, under the title
constexpr float kMapDot = 22;

class CourseMap : public Component {
public:
    std::vector<Ref<GameObject>> points;
    Ref<GameObject> hero;
    Ref<GameObject> view;
    Ref<GameObject> dot;

    void update() override {
        GameObject* ring_dot = dot.get();
        if (!ring_dot) return;
        GameObject* ring = nullptr;
        // The ring to go for: showing and not yet reached (a reached ring
        // stays up for a moment with its volume switched off).
        for (auto& p : points) {
            GameObject* o = p.get();
            const auto* volume = o ? o->get_component<BoxCollider>() : nullptr;
            if (!ring && o && o->active_in_hierarchy() && volume && volume->enabled()) ring = o;
        }
        const GameObject* her = hero.get();
        const GameObject* lens = view.get();
        if (!ring || !her || !lens) {
            if (ring_dot->active_self()) ring_dot->set_active(false);
            return;
        }
        if (!ring_dot->active_self()) ring_dot->set_active(true);
        const Vec3 to = ring->transform().position() - her->transform().position();
        // The view's own axes laid on the ground.
        const Vec3 ahead = lens->transform().forward(), side = lens->transform().right();
        Vec2 forward{ahead.x, ahead.z}, right{side.x, side.z};
        if (glm::length(forward) < 1e-4f || glm::length(right) < 1e-4f) return;
        forward = glm::normalize(forward);
        right = glm::normalize(right);
        // The screen's y grows downwards: ahead is up on the map.
        const Vec2 way{to.x, to.z};
        Vec2 on_map = Vec2{glm::dot(way, right), -glm::dot(way, forward)} * kMapPixelsPerMetre;
        if (glm::length(on_map) > kMapReach) on_map = glm::normalize(on_map) * kMapReach;
        kit::rect_of(*ring_dot).position = kMapYou + on_map;
    }
};

}  // namespace

void build_level01(LevelContext& ctx) {
    Engine& e = ctx.e;
    GameObject& root = ctx.root_of(1);

    // The guide on screen: the objective line and the two hand hints.
    GameObject& guide = kit::canvas(e, "Level1Guide", 2);
    guide.transform().set_parent(&root.transform(), false);
    GameObject& objective = objective_line(e, guide, "ObjectiveCard", "Objective", kObjectiveLines[0]);
    GameObject& hand_move = kit::panel(e, guide, "HandMove", kit::at({0, 1}, {70, -330}, {300, 70}), kit::colour::gold);
    kit::label(e, hand_move, "Text", "Push the stick", {}, 30, kit::colour::ink);
    kit::rect_of(*hand_move.find_child("Text")).fill_parent();
    hand_move.set_active(false);
    // On the right, where a thumb drags the view, above the buttons: in the
    // middle it lay across her.
    GameObject& hand_look = kit::panel(e, guide, "HandLook", kit::at({1, 0.5f}, {-60, -40}, {380, 70}), kit::colour::gold);
    kit::label(e, hand_look, "Text", "Drag here to look", {}, 30, kit::colour::ink);
    kit::rect_of(*hand_look.find_child("Text")).fill_parent();
    hand_look.set_active(false);

    // The five rings. Only the first is there when the level begins.
    GameObject& course = child(e, root, "TrainingCourse");
    std::vector<Ref<GameObject>> points;
    for (std::size_t k = 0; k < kPoints.size(); ++k) {
        GameObject& point = child(e, course, cat("TrainingPoint", k + 1), kPoints[k], k == 0);
        shape(e, point, "Ring", {0, 0.03f, 0}, Mesh::cylinder(1.3f, 0.06f, 32), kRingColour, true);
        shape(e, point, "Beam", {0, 2.5f, 0}, Mesh::cylinder(0.4f, 5.0f, 16), kBeamColour, true);
        auto& box = point.add_component<BoxCollider>();
        box.is_trigger = true;
        box.size = {2.6f, 2.0f, 2.6f};
        box.center = {0, 1.0f, 0};
        points.push_back(point.ref());
    }
    std::vector<std::string> lines(kObjectiveLines.begin(), kObjectiveLines.end());
    for (auto& p : points) {
        trainingScript& t = p->add_component<trainingScript>();
        t.points = points;
        t.handAnim = {hand_move.ref(), hand_look.ref()};
        if (GameObject* camera = e.find_including_inactive("Main Camera")) t.cameraRig = camera->ref();
        t.objective = objective.get_component<ui::Text>();
        t.objectiveLines = lines;
    }

    // The showing ring on the corner map.
    if (GameObject* map = e.find_including_inactive("map")) {
        GameObject& ring_dot = kit::picture(e, *map, "MapRing", kit::centre(kMapYou, {kMapDot, kMapDot}), art::circle(),
                                            kRingColour);
        kit::image_of(ring_dot).raycast_target = false;
        CourseMap& course_map = guide.add_component<CourseMap>();
        course_map.points = points;
        course_map.dot = ring_dot.ref();
        if (GameObject* hero = ctx.controller.player.get()) course_map.hero = hero->ref();
        else if (GameObject* found = e.find_including_inactive("Player")) course_map.hero = found->ref();
        if (GameObject* camera = e.find_including_inactive("Main Camera")) course_map.view = camera->ref();
    }

    // The tag pop-up: armed by the first ring reached.
    GameObject& tags = child(e, root, "TrainingTags");
    tagScript& pop = tags.add_component<tagScript>();
    for (std::size_t k = 0; k < kArrows.size(); ++k) {
        GameObject& arrow = classroom::guide_arrow(e, tags, cat("Arrow", k + 1).c_str(), kArrows[k], kPoints[1], true, 0,
                                                   kArrowScale);
        arrow.transform().set_local_scale(Vec3(0.0f));
        pop.tags.push_back(arrow.ref());
    }
}

}  // namespace scenes
