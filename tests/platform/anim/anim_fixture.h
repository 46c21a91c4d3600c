#pragma once
// A character on the generated skeleton and clips, with a small controller
// shaped like the hero's: locomotion blend, jump and fall, any-state death and
// hit, and an "OnlyArms" layer with a held pose and a reload.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/anim/animator.h"
#include "platform/anim/rig.h"
#include "platform/core/engine.h"

namespace animtest {

using namespace engine;

inline std::string asset(const std::string& name) { return std::string(SH_ASSET_DIR) + "/characters/" + name; }

inline std::shared_ptr<AnimatorController> hero_controller() {
    auto c = std::make_shared<AnimatorController>();
    c->add_float("InputMagnitude");
    c->add_bool("IsGrounded", true);
    c->add_trigger("Dead");
    c->add_trigger("Hit");
    c->add_trigger("Reload");
    c->add_int("ReloadID");

    LayerDef& base = c->add_layer("Base Layer");
    base.add_state("Locomotion")
        .tagged("Free")
        .blend_1d("InputMagnitude", {{"idle", 0}, {"walk", 0.5f}, {"run", 1}});
    base.add_state("Jump", "jump").no_loop();
    base.add_state("Fall", "fall");
    base.add_state("Hit", "hit_reaction").no_loop();
    base.add_state("Dead", "dead").no_loop();
    base.add_state("Punch", "punch").no_loop().event(0.32f, "OpenHitWindow").event(0.62f, "CloseHitWindow");
    base.add_transition("Locomotion", "Jump").when("IsGrounded", Compare::IfNot).blend(0.1f);
    base.add_transition("Jump", "Fall").after(0.9f).blend(0.1f);
    base.add_transition("Fall", "Locomotion").when("IsGrounded", Compare::If).blend(0.2f);
    base.add_transition("Hit", "Locomotion").after(1.0f).blend(0.15f);
    base.add_transition("Punch", "Locomotion").after(1.0f).blend(0.1f);
    base.add_any_state_transition("Dead").when_trigger("Dead").blend(0.1f);
    base.add_any_state_transition("Hit").when_trigger("Hit").blend(0.05f);

    LayerDef& arms = c->add_layer("OnlyArms", 0.0f, mask_arms());
    arms.add_state("Hold", "aim_idle");
    arms.add_state("Reload", "reload").tagged("Reload").no_loop();
    arms.add_any_state_transition("Reload").when_trigger("Reload").blend(0.1f);
    arms.add_transition("Reload", "Hold").after(1.0f).blend(0.1f);
    return c;
}

class AnimTest : public ::testing::Test {
protected:
    RecordingServices svc;
    Engine e{svc.view()};
    std::shared_ptr<const ClipSet> clips = e.system<AnimationSystem>().clips(asset("clips.glb"));

    // A rigged character with an animator, ready to step.
    Animator& character(const std::string& name = "Girl", std::shared_ptr<const AnimatorController> c = hero_controller()) {
        GameObject& o = e.create_object(name);
        if (clips) build_rig(o, clips->skeleton);
        Animator& a = o.add_component<Animator>();
        a.controller = std::move(c);
        a.clips = clips;
        return a;
    }
    // Frames of 1/50 s, so that a physics step falls in every frame.
    void frames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i) e.step(dt);
    }
    const Clip& clip(const char* name) const {
        const Clip* c = clips->find(name);
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    // A bone's local rotation as the clip keys it at `t` seconds.
    Quat keyed(const char* clip_name, HumanBone b, float t) const {
        const Channel* ch = clip(clip_name).find(human_bone_object_name(b));
        return ch && !ch->rotation.empty() ? ch->rotation.rotation_at(t) : quat_identity();
    }
    std::size_t errors() const { return svc.log.count(LogLevel::Error); }
};

// Angle in degrees between two rotations.
inline float angle_between(Quat a, Quat b) {
    const float d = std::abs(glm::dot(glm::normalize(a), glm::normalize(b)));
    return glm::degrees(2.0f * std::acos(std::min(1.0f, d)));
}

}  // namespace animtest
