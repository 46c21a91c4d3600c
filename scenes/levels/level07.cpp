// Level 7: the slingshot street: hit ten bullies, spare the bystanders. She
// stands at a stall facing the street; three rows of people walk up and
// down it. The view aims: a line of dots and a ring show where the ball will
// land, and the Shoot control (the roll) throws it.
#include <array>
#include <cmath>

#include "actors/hit_feedback.h"
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "missions/slingshot.h"
#include "platform/core/text.h"
#include "platform/kit/third_person_camera.h"
#include "platform/kit/third_person_input.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "scenes/levels/boards.h"
#include "scenes/levels/level_context.h"
#include "scenes/levels/outdoor_props.h"
#include "scenes/ui_kit.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {

// Where everything stands. She starts at the stall facing +z.
constexpr Vec3 kStart{-49.8f, -5.1f, -77.0f};
constexpr Vec3 kStall{-49.8f, -4.6f, -75.7f};   // a waist-high counter before her
constexpr Vec3 kStallSize{3.2f, 1.0f, 0.4f};
// The walkers' group, on the pad north of her. The street is free between the
// house west of the corner (x < -66) and the lamp post at (-46, -64) and the
// corner shop (x > -45) east of it, and north of the garden tree at (-58, -74).
constexpr Vec3 kTargets{-56.0f, -5.1f, -67.5f};

// The rows of walkers, from the group: how far off, where the row's first
// walker starts, the gap between them, how far each walks. A row walks as one
// file, all the same way (so nobody walks through the one ahead), and the
// rows take turns: the first and last go east first, the middle west.
struct Row {
    float z, x0, gap, distance;
    slingShotPublic::moveType way;
};
const std::array<Row, 3> kRows{{
    {-3.5f, -8.5f, 2.8f, 3.0f, slingShotPublic::moveXP},
    {0, -5.5f, 2.8f, 3.0f, slingShotPublic::moveXN},
    {3.5f, -8.0f, 2.6f, 3.0f, slingShotPublic::moveXP},
}};
// Per row, left to right: E a bully, b a bystander.
const std::array<const char*, 3> kRowPeople{{"EbEEbE", "bEEbEE", "EEbEbE"}};

constexpr float kBallRadius = 0.12f;
constexpr float kBallMass = 2.5f;   // 2500 over one 0.02 s step: 20 m/s
constexpr int kAimDots = 14;
// Sized to be seen across the street on a phone: the walkers are 6 to 13 m off.
constexpr float kAimDotRadius = 0.08f;
constexpr float kLandingRadius = 0.5f;
// See-through: upright against a person the disc would hide the one aimed at,
// and close to the lens (the counter, mid-roll) it would fill the view.
constexpr Vec4 kLandingColour{1.0f, 0.85f, 0.2f, 0.7f};

// The view while the Aim control is held: closer over her right shoulder and
// narrower (60 degrees in her default view), the look at half its speed.
constexpr float kAimDistance = 2.2f, kAimHeight = 1.6f, kAimRight = 0.7f;
constexpr float kAimFov = 40;
constexpr float kAimLookSensitivity = 1.5f;   // 3 in her default view

void add_aim_view(ThirdPersonCamera& camera) {
    for (const CameraState& s : camera.states)
        if (s.name == "SlingshotAim") return;
    CameraState aim;
    aim.name = "SlingshotAim";
    aim.distance = kAimDistance;
    aim.height = kAimHeight;
    aim.right = kAimRight;
    aim.fov = kAimFov;
    aim.xMouseSensitivity = aim.yMouseSensitivity = kAimLookSensitivity;
    camera.states.push_back(aim);
}

// The counters' card, under the health bars' height and clear of the pause
// button. It goes when the play ends: the win and the failure reset the count
// they ended on, so "0/10" would sit behind "Well done!".
constexpr Vec2 kCounterCard{480, 100};

// The slingshot in her hand: a grip and two prongs of wood, along the
// forearm's line as the bat is held. It is built on her hand in every level
// and shown only while the street's set is out.
constexpr Vec3 kForkInHand{0.08f, -0.05f, -0.12f};
constexpr Vec4 kWood{0.45f, 0.28f, 0.15f, 1};
constexpr float kGripLength = 0.14f, kProngLength = 0.1f, kProngTilt = 25, kForkThickness = 0.018f;

GameObject& slingshot_look(Engine& e, GameObject& holder) {
    GameObject& fork = child(e, holder, "SlingshotFork", kForkInHand, false);
    fork.transform().set_local_euler_angles({0, 0, 90});
    shape(e, fork, "Grip", {0, kGripLength * 0.5f, 0}, Mesh::cylinder(kForkThickness, kGripLength, 8), kWood);
    for (const float side : {-1.0f, 1.0f}) {
        const float tilt = glm::radians(kProngTilt);
        const Vec3 mid{side * std::sin(tilt) * kProngLength * 0.5f, kGripLength + std::cos(tilt) * kProngLength * 0.5f, 0};
        GameObject& prong = shape(e, fork, side < 0 ? "ProngLeft" : "ProngRight", mid,
                                  Mesh::cylinder(kForkThickness, kProngLength, 8), kWood);
        prong.transform().set_local_euler_angles({0, 0, -side * kProngTilt});
    }
    return fork;
}

// Shows the slingshot in her hand while the set it belongs to is out.
class ShownWhileOut : public Component {
public:
    Ref<GameObject> look;
    void on_enable() override { show(true); }
    void on_disable() override { show(false); }

private:
    void show(bool on) {
        if (GameObject* o = look.get()) o->set_active(on);
    }
};

// A hit shows and sounds: sparks and a puff where the ball strikes, and the
// game's hit sound, for a bully and a passer-by alike (both counts go up).
// It sits on the ball after its hit trigger, so it hears a contact once the
// trigger has counted it, and shows that contact only.
class BallHitShow : public Component {
public:
    void on_collision_enter(const Collision& c) override {
        const ballHitTrigger* trigger = get_component<ballHitTrigger>();
        if (shown_ || !trigger || !trigger->once || !c.game_object) return;
        shown_ = true;
        GameObject& hit = c.collider ? c.collider_object() : *c.game_object;
        const Vec3 at = c.contacts.empty() ? transform().position() : c.contacts.front().point;
        hit.send_message("TriggerHitParticle", HittEffectInfo(at, quat_identity(), "Shot", hit.ref()));
        hit.send_message("PlayHitSound");
    }

private:
    bool shown_ = false;
};

}  // namespace

void build_level07(LevelContext& ctx) {
    Engine& e = ctx.e;
    GameObject& root = ctx.root_of(7);
    install_slingshot_throw(e);
    block(e, root, "SlingshotStall", kStall, kStallSize, {0.62f, 0.42f, 0.26f, 1});

    // The slingshot set: the handler, its throw point with the aim and the ball.
    GameObject& set = child(e, root, "Slingshot", kStart + Vec3{0, 0, 2}, false);
    slingshotBallHandler& handler = set.add_component<slingshotBallHandler>();
    handler.ball = Prefab{"SlingshotBall", [](GameObject& ball) {
                              auto& look = ball.add_component<MeshRenderer>();
                              look.mesh = Mesh::sphere(kBallRadius, 12, 8);
                              look.set_material(Material::colored({1.0f, 0.55f, 0.15f, 1}, "ball"));
                              auto& body = ball.add_component<Rigidbody>();
                              body.mass = kBallMass;
                              body.continuous = true;
                              ball.add_component<SphereCollider>().radius = kBallRadius;
                              ball.add_component<ballHitTrigger>();
                              ball.add_component<BallHitShow>();
                          }};
    GameObject& throwpoint = child(e, set, "ThrowPoint");
    handler.throwpoint = throwpoint.ref();
    // The slingshot itself is in her right hand; the throw point is only where the ball leaves.
    GameObject* hero = ctx.controller.player.get();
    Transform* hand = hero ? hero->transform().find_deep("mixamorig:RightHand") : nullptr;
    GameObject& fork = slingshot_look(e, hand ? hand->game_object() : throwpoint);
    handler.gun = fork.ref();
    set.add_component<ShownWhileOut>().look = fork.ref();
    slingshotAim& aim = throwpoint.add_component<slingshotAim>();
    aim.hero = ctx.controller.player;
    if (GameObject* camera = e.find_including_inactive("Main Camera")) {
        aim.camera = camera->ref();
        if (auto* view = camera->get_component<ThirdPersonCamera>()) add_aim_view(*view);
    }
    slingshotZoom& zoom = set.add_component<slingshotZoom>();
    if (hero) zoom.hero_input = hero->get_component<MeleeCombatInput>();
    aim.launch_speed = 2500.0f * 0.02f / kBallMass;
    for (int k = 0; k < kAimDots; ++k)
        aim.dots.push_back(shape(e, set, cat("AimDot", k + 1), {}, Mesh::sphere(kAimDotRadius, 8, 6), {1, 1, 1, 0.9f}, true).ref());
    aim.landing = shape(e, set, "AimLanding", {}, Mesh::cylinder(kLandingRadius, 0.03f, 24), kLandingColour, true).ref();
    ctx.objectives.slingshots.push_back(set.ref());

    // The street's people.
    GameObject& targets = child(e, root, "SlingshotTargets", kTargets, false);
    int bullies = 0, bystanders = 0;
    for (std::size_t r = 0; r < kRows.size(); ++r) {
        const Row& row = kRows[r];
        const char* people = kRowPeople[r];
        for (int k = 0; people[k]; ++k) {
            const bool enemy = people[k] == 'E';
            const std::string name = enemy ? cat("Bully", ++bullies) : cat("Passerby", ++bystanders);
            GameObject& walker = street_walker(e, targets, name, {row.x0 + row.gap * static_cast<float>(k), 0, row.z}, enemy);
            add_hit_feedback(walker, false);   // the ball's sparks and sound
            slingShotPublic& walk = walker.add_component<slingShotPublic>();
            walk.movement = row.way;
            walk.distance = row.distance;
        }
    }
    ctx.objectives.slingshots.push_back(targets.ref());

    // The two counters on screen, each with what it counts under it, on a
    // dark card so they read against the sky.
    GameObject& card = level_board(e, root, "Level7Counters", "CounterCard", {0, 12}, kCounterCard);
    GameObject& enemies = kit::label(e, card, "EnemyCount", "0/10", kit::at({0.5f, 0}, {-120, 6}, {200, 56}), 44,
                                     kit::colour::white);
    GameObject& people = kit::label(e, card, "InnocentCount", "0/4", kit::at({0.5f, 0}, {120, 6}, {200, 56}), 44,
                                    kit::colour::cream);
    kit::label(e, card, "EnemyCaption", "bullies hit", kit::at({0.5f, 0}, {-120, 62}, {220, 30}), 24, kit::colour::white);
    kit::label(e, card, "InnocentCaption", "passers-by hit", kit::at({0.5f, 0}, {120, 62}, {220, 30}), 24,
               kit::colour::cream);
    ctx.controller.texts.push_back(enemies.get_component<ui::Text>());
    ctx.controller.texts.push_back(people.get_component<ui::Text>());
}

}  // namespace scenes
