// What animating a level's characters costs a frame: each one a full
// controller (locomotion blend, actions, an arms layer), a head track and a
// left-hand IK pass after animation, as the hero and the enemies have.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/anim/animator.h"
#include "platform/anim/head_track.h"
#include "platform/anim/ik.h"
#include "platform/anim/rig.h"

using namespace engine;

namespace {

// Shares one controller and one set of clips among a grid of characters, then times whole engine
// steps over them. Driver feeds each Animator a changing speed and, at intervals, the punch and
// reload triggers. Grip places the left hand from a callback it registers on HeadTrack, so its
// object needs both an Animator and a HeadTrack. Both benchmarks go through run_characters, which
// differs between them only in whether those two passes are added.
std::shared_ptr<AnimatorController> controller() {
    auto c = std::make_shared<AnimatorController>();
    c->add_float("InputMagnitude");
    c->add_float("InputHorizontal");
    c->add_bool("IsGrounded", true);
    c->add_trigger("Dead");
    c->add_trigger("Attack");
    c->add_trigger("Reload");
    LayerDef& base = c->add_layer("Base Layer");
    // The thresholds span 0 to 1.5, the same range Driver sweeps, so a run passes through all four
    // clips; 0.75 falls halfway between walk and run.
    base.add_state("Locomotion").blend_1d("InputMagnitude", {{"idle", 0}, {"walk", 0.5f}, {"run", 1}, {"sprint", 1.5f}});
    base.add_state("Strafe").blend_2d("InputHorizontal", "InputMagnitude",
                                      {{"idle", 0, {0, 0}}, {"walk", 0, {0, 1}}, {"strafe_left", 0, {-1, 0}}, {"strafe_right", 0, {1, 0}}});
    base.add_state("Punch", "punch").no_loop().event(0.3f, "OpenHitWindow").event(0.6f, "CloseHitWindow");
    base.add_state("Jump", "jump").no_loop();
    base.add_state("Dead", "dead").no_loop();
    base.add_transition("Locomotion", "Punch").when_trigger("Attack").blend(0.1f);
    base.add_transition("Punch", "Locomotion").after(1.0f).blend(0.15f);
    base.add_transition("Locomotion", "Jump").when("IsGrounded", Compare::IfNot);
    base.add_transition("Jump", "Locomotion").after(1.0f);
    base.add_any_state_transition("Dead").when_trigger("Dead");
    LayerDef& arms = c->add_layer("OnlyArms", 1.0f, mask_arms());
    arms.add_state("Hold", "aim_idle");
    arms.add_state("Reload", "reload").tagged("Reload").no_loop();
    // Reload has its own trigger on the arms layer, so it can play while the base layer walks or
    // punches.
    arms.add_any_state_transition("Reload").when_trigger("Reload").blend(0.1f);
    arms.add_transition("Reload", "Hold").after(1.0f).blend(0.1f);
    return c;
}

// Stands in for the game's aim pass: the left hand held on a grip point.
class Grip : public Component {
public:
    TwoBoneIK left;
    void start() override {
        Animator* a = get_component<Animator>();
        left = TwoBoneIK::for_goal(*a, LimbGoal::LeftHand);
        // Hooking the end of the head track's update means the right hand is read after that pass
        // has run, not from an earlier pose.
        get_component<HeadTrack>()->add_update_finished([this] { hold(); }, this);
    }
    void hold() {
        const Transform* hand = get_component<Animator>()->bone(HumanBone::RightHand);
        left.set_weight(1);
        // The offset is in the right hand's own axes; rotating it first keeps the grip point fixed
        // to the hand as it turns.
        left.set_target_position(hand->position() + hand->rotation() * Vec3(-0.1f, 0.05f, 0.1f));
        left.set_target_rotation(hand->rotation());
    }
};

// Moves the characters' parameters about as play would.
class Driver : public Component {
public:
    Animator* a = nullptr;
    float phase = 0;
    void start() override { a = get_component<Animator>(); }
    void update() override {
        phase += time().delta;
        // The sine swings the target between 0 and 1.5.
        a->set_float("InputMagnitude", 0.75f + 0.75f * std::sin(phase * 0.7f), 0.1f, time().delta);
        // The remainder is below one frame's delta only on the frame that crosses a multiple of 3
        // s, so the trigger fires once per period, not on every frame.
        if (std::fmod(phase, 3.0f) < time().delta) a->set_trigger("Attack");
        if (std::fmod(phase + 1.5f, 4.0f) < time().delta) a->set_trigger("Reload");
    }
};

// With `passes` false the characters have no head track or IK: what the
// animators alone cost.
void run_characters(benchmark::State& state, bool passes) {
    RecordingServices services;
    Engine e{services.view()};
    auto clips = e.system<AnimationSystem>().clips(std::string(SH_ASSET_DIR) + "/characters/clips.glb");
    if (!clips) {
        // SkipWithError only marks the run as failed, so the return is needed to leave before the
        // set-up uses the null clips.
        state.SkipWithError("no clips");
        return;
    }
    auto c = controller();
    GameObject& look = e.create_object("Camera");
    look.transform().set_position({0, 1.6f, -4});
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        GameObject& o = e.create_object("Character");
        // Rows of six, 2 m apart: character 7 stands at x = 2, z = 2.
        o.transform().set_position({static_cast<float>(i % 6) * 2.0f, 0, static_cast<float>(i / 6) * 2.0f});
        build_rig(o, clips->skeleton);
        Animator& a = o.add_component<Animator>();
        a.controller = c;
        a.clips = clips;
        a.update_mode = i == 0 ? AnimatorUpdateMode::Physics : AnimatorUpdateMode::Normal;
        if (passes) {
            HeadTrack& h = o.add_component<HeadTrack>();
            h.look_target = look.ref();
            o.add_component<Grip>();
        }
        Driver& d = o.add_component<Driver>();
        // Staggered phases keep the characters from punching or reloading all in the same frame.
        d.phase = static_cast<float>(i) * 0.37f;
    }
    // Untimed steps, so that the components' start work stays out of the measurement.
    for (int i = 0; i < 10; ++i) e.step(1.0 / 60);
    for (auto _ : state) e.step(1.0 / 60);
    // Inverting the rate gives seconds per character per frame: 30 characters in a 3 ms frame show
    // as 100 µs.
    state.counters["per_character"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_AnimatedCharacters(benchmark::State& state) { run_characters(state, true); }
void BM_AnimatorsOnly(benchmark::State& state) { run_characters(state, false); }
BENCHMARK(BM_AnimatedCharacters)->Arg(1)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond);
// Shares the count of 30 with the full run, so the two can be subtracted to get the cost of the
// passes.
BENCHMARK(BM_AnimatorsOnly)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace
