#pragma once
// A small arena for the combat tests: a floor with real physics, stand-in
// characters with kinematic capsules (the hero's controller is not needed to
// take a punch), and a log of the messages a hit sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/kit/character.h"
#include "platform/kit/companion_ai.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/health_bar.h"
#include "platform/kit/hooks.h"
#include "platform/kit/humanoid_content.h"
#include "platform/kit/melee.h"
#include "platform/kit/npc_prefab.h"
#include "platform/physics/physics.h"

namespace kittest {

using namespace engine;

// A character that only stands and takes hits.
class Dummy : public Character {
public:
    int reactions = 0;
    void take_damage(const Damage& d, bool hit_reaction = true) override {
        if (hit_reaction) ++reactions;
        Character::take_damage(d, hit_reaction);
    }
};

// Writes the hit messages its object hears.
class MessageLog : public Component {
public:
    explicit MessageLog(std::vector<std::string>& out) : out_(out) {}
    void PlayHitSound() { out_.push_back(name() + " PlayHitSound"); }
    void TriggerHitParticle(HittEffectInfo info) {
        out_.push_back(name() + " TriggerHitParticle " + info.hitName);
        last_effect = info;
    }
    void GamepadVibration(float v) { out_.push_back(name() + " GamepadVibration " + std::to_string(v).substr(0, 4)); }
    void operations(OperationTable& t) override {
        t.add("PlayHitSound", &MessageLog::PlayHitSound);
        t.add("TriggerHitParticle", &MessageLog::TriggerHitParticle);
        t.add("GamepadVibration", &MessageLog::GamepadVibration);
    }
    HittEffectInfo last_effect;

private:
    std::vector<std::string>& out_;
};

class Arena : public ::testing::Test {
protected:
    std::vector<std::string> heard;
    RecordingServices svc;
    Engine e{svc.view()};
    PhysicsWorld& world = e.system<PhysicsWorld>();
    KitHooks& hooks = e.system<KitHooks>();
    int hits_accepted = 0;
    int dead_states = 0;

    void SetUp() override {
        GameObject& floor = e.create_object("Floor");
        floor.transform().set_position({0, -0.5f, 0});
        floor.add_component<BoxCollider>().size = {80, 1, 80};
        hooks.melee_hit_accepted = [this](HitBox&, Collider&) { ++hits_accepted; };
        hooks.enemy_dead_state = [this](EnemyAI&) { ++dead_states; };
    }

    // A stand-in at `at` facing `facing` (degrees about y), optionally rigged
    // and armed with fists, with a kinematic capsule.
    Dummy& dummy(const std::string& name, Vec3 at, float facing = 0, bool rigged = false, bool fists = false,
                 const char* tag = "Untagged") {
        Dummy* d = nullptr;
        {
            Engine::BuildScope scope(e);
            GameObject& o = e.create_object(name);
            o.set_tag(tag);
            o.transform().set_position(at);
            o.transform().set_rotation(quat_angle_axis(facing, vec3_up));
            if (rigged) dress_humanoid(o, "characters/enemy.glb");
            auto& b = o.add_component<Rigidbody>();
            b.is_kinematic = true;
            auto& cap = o.add_component<CapsuleCollider>();
            cap.radius = 0.3f;
            cap.height = 1.8f;
            cap.center = {0, 0.9f, 0};
            if (fists) o.add_component<MeleeManager>().unarmed = &add_fists(o);
            o.add_component<MessageLog>(heard);
            d = &o.add_component<Dummy>();
        }
        return *d;
    }
    Dummy& player(Vec3 at, float facing = 0) { return dummy("Player", at, facing, false, false, "Player"); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) e.step(1.0 / 60);
    }
    // Steps until `done` holds or `seconds` of game time have passed; true if it held.
    template <class F>
    bool until(F done, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            if (done()) return true;
            e.step(1.0 / 60);
        }
        return done();
    }
    std::vector<std::string> take() { return std::exchange(heard, {}); }
    std::size_t errors() const { return svc.log.count(LogLevel::Error); }
    static float flat_distance(const GameObject& a, const GameObject& b) {
        Vec3 d = a.transform().position() - b.transform().position();
        d.y = 0;
        return glm::length(d);
    }
};

}  // namespace kittest
