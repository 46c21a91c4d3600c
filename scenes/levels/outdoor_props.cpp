#include "scenes/levels/outdoor_props.h"

#include <algorithm>

#include "actors/health_bars.h"
#include "flow/saved_progress.h"
#include "platform/anim/animator.h"
#include "platform/anim/controller.h"
#include "platform/anim/rig.h"
#include "platform/kit/enemy_ai.h"
#include "platform/physics/physics.h"
#include "platform/render/assets.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/model.h"
#include "scenes/play_controls.h"
#include "scenes/world_kit.h"

#include <cmath>

namespace scenes {

using namespace engine;

namespace {

// The bullies' fight, tuned so that a player who keeps hitting and blocks
// now and then wins, and one who stands and takes it loses: one of them
// fights her at a time while the others circle, each swing is slow enough to
// see coming, and three punches put one down.
struct BullyTuning {
    float max_health = 45;
    int fist_damage = 8;
    float attack_interval = 2.4f;
    int max_attackers = 1;
    float block_chance = 0.1f;
    float view_distance = 14;
};
constexpr BullyTuning kBully{};

// The street's walkers walk and, when a ball finds them, stagger and walk on.
std::shared_ptr<const AnimatorController> walker_controller() {
    static const std::shared_ptr<const AnimatorController> shared = [] {
        auto c = std::make_shared<AnimatorController>();
        c->add_trigger("hit_trigger");
        LayerDef& base = c->add_layer("Base Layer");
        base.add_state("Walk", "walk");
        base.add_state("Hit", "hit_reaction").no_loop();
        base.add_any_state_transition("Hit").when_trigger("hit_trigger").blend(0.05f);
        base.add_transition("Hit", "Walk").after(0.9f).blend(0.2f);
        return c;
    }();
    return shared;
}

}  // namespace

GameObject& shape(Engine& e, GameObject& parent, const std::string& name, Vec3 local, std::shared_ptr<Mesh> mesh,
                  Vec4 colour, bool glowing) {
    GameObject& o = e.create_object(name, &parent.transform());
    o.transform().set_local_position(local);
    auto& r = o.add_component<MeshRenderer>();
    r.mesh = std::move(mesh);
    auto m = Material::colored(colour, name);
    m->unlit = glowing;
    if (colour.w < 1) m->transparent = true;
    r.set_material(m);
    return o;
}

GameObject& street_walker(Engine& e, GameObject& parent, const std::string& name, Vec3 local, bool enemy) {
    GameObject& o = e.create_object(name, &parent.transform());
    o.transform().set_local_position(local);
    o.set_tag(enemy ? "Enemy" : "Boss");
    if (enemy) {
        // First child: the marker a hit removes. A red cone over the head,
        // a few dozen pixels across at most: eight cuts round are plenty.
        static const std::shared_ptr<Mesh> ball = Mesh::sphere(0.18f, 8, 6), stem = Mesh::cylinder(0.05f, 0.3f, 6);
        GameObject& marker = shape(e, o, "Marker", {0, 2.25f, 0}, ball, {0.95f, 0.15f, 0.15f, 1}, true);
        shape(e, marker, "Stem", {0, -0.2f, 0}, stem, {0.95f, 0.15f, 0.15f, 1}, true);
    }
    auto& anims = e.system<AnimationSystem>();
    if (auto clips = anims.clips(asset_path("characters/clips.glb"))) {
        build_rig(o, clips->skeleton);
        if (auto body = load_model(asset_path(enemy ? "characters/enemy.glb" : "characters/walker.glb"), e.log()))
            attach_skins(o, *body, e.log());
        Animator& a = o.add_component<Animator>();
        a.controller = walker_controller();
        a.clips = clips;
    }
    auto& body = o.add_component<Rigidbody>();
    body.is_kinematic = true;
    auto& capsule = o.add_component<CapsuleCollider>();
    capsule.radius = 0.35f;
    capsule.height = 1.8f;
    capsule.center = {0, 0.9f, 0};
    return o;
}

void LevelOnly::awake() {
    const int level = progress::current_level(*services().settings);
    if (std::find(levels.begin(), levels.end(), level) == levels.end()) game_object().set_active(false);
}

GameObject& level_hud_bar(Engine& e, const char* name, Vec2 offset, Vec4 tint, std::vector<int> levels) {
    GameObject* hud = e.find_including_inactive("HUD");
    GameObject& bar = hud ? hud_bar(e, *hud, name, offset, tint) : e.create_object(name);
    bar.add_component<LevelOnly>().levels = std::move(levels);
    return bar;
}

GameObject* bully(Engine& e, GameObject* parent, const std::string& name, Vec3 at, bool bat) {
    EnemyOptions options;
    options.max_health = kBully.max_health;
    options.fist_damage = kBully.fist_damage;
    options.bat = bat;
    GameObject* o = build_enemy(e, name, at, options);
    if (parent) o->transform().set_parent(&parent->transform());
    if (auto* ai = o->get_component<EnemyAI>()) {
        ai->attack_interval = kBully.attack_interval;
        ai->max_attackers = kBully.max_attackers;
        ai->block_chance = kBully.block_chance;
        ai->view_distance = kBully.view_distance;
    }
    return o;
}

}  // namespace scenes
