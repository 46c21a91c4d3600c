// The animator: parameters, states and transitions, layers, events, update
// modes and post passes, on the generated clips.
#include <cmath>
#include <string>
#include <vector>

#include "anim_fixture.h"

using namespace engine;
using namespace animtest;

namespace {

// --- States and transitions ---------------------------------------------------------

TEST_F(AnimTest, DeadIsEnteredFromAnyStateThroughItsTriggerAndReported) {
    // Each source state gets a character of its own, so the trigger and the state left behind by
    // one pass cannot colour the next.
    for (const char* from : {"Locomotion", "Fall", "Hit"}) {
        Animator& a = character(std::string("Enemy ") + from);
        a.play(from);
        frames(2);
        // If play() had not landed in the source state, the checks below could pass without ever
        // leaving it, so the test stops here instead.
        ASSERT_TRUE(a.current_state().is_name(from));
        a.set_trigger("Dead");
        // One frame is long enough for the trigger to be taken and too short for the fade to end.
        // In between, the source is still the current state and Dead is only the next one.
        frames(1);
        EXPECT_TRUE(a.is_in_transition()) << from;
        EXPECT_TRUE(a.next_state().is_name("Dead")) << from;
        EXPECT_FALSE(a.current_state().is_name("Dead")) << "still fading, from " << from;
        EXPECT_FALSE(a.get_bool("Dead")) << "the transition takes the trigger";
        frames(10);
        EXPECT_FALSE(a.is_in_transition());
        EXPECT_TRUE(a.current_state().is_name("Dead")) << from;
    }
}

// Records the clock and the hips once the clip has run out, pulls the trigger again and compares.
// A restart would show in both: the time would drop and the body would leave the ground.
TEST_F(AnimTest, DeadIsNotRestartedByAnotherTriggerAndStaysOnItsLastPose) {
    Animator& a = character();
    a.set_trigger("Dead");
    frames(80);   // well past the clip's end
    ASSERT_TRUE(a.current_state().is_name("Dead"));
    const float before = a.current_state().normalized_time;
    const Vec3 hips = a.bone(HumanBone::Hips)->position();
    a.set_trigger("Dead");
    frames(5);
    EXPECT_TRUE(a.current_state().is_name("Dead"));
    EXPECT_FALSE(a.is_in_transition());
    // Normalized time keeps counting past the clip's end while the pose is held, so it must have
    // grown. A restarted state would read close to zero.
    EXPECT_GT(a.current_state().normalized_time, before);
    EXPECT_LT(glm::length(a.bone(HumanBone::Hips)->position() - hips), 1e-5f);
    // Low hips show that the pose being held is the lying one. Without this the test would also
    // pass for a body frozen while standing.
    EXPECT_LT(hips.y, 0.3f);
}

TEST_F(AnimTest, ConditionsAndExitTimesMoveThroughJumpFallAndBack) {
    Animator& a = character();
    frames(1);
    EXPECT_TRUE(a.current_state().is_tag("Free"));
    a.set_bool("IsGrounded", false);
    frames(8);   // the 0.1 s fade is over
    EXPECT_TRUE(a.current_state().is_name("Jump"));
    EXPECT_FALSE(a.is_in_transition());
    // the fade to the fall begins once the jump has played 0.9 of itself
    float began_at = -1;
    // Steps one frame at a time to catch the first frame in which Fall is the next state, and
    // notes how far Jump had played by then. If the fade never starts within 40 frames, began_at
    // stays at -1 and the lower bound below fails.
    for (int i = 0; i < 40 && began_at < 0; ++i) {
        frames(1);
        if (a.next_state().is_name("Fall")) began_at = a.current_state().normalized_time;
    }
    EXPECT_GE(began_at, 0.9f);
    // The exit time is noticed on a frame boundary, so the fade may begin a little after 0.9. The
    // upper bound leaves room for that frame's worth of clip.
    EXPECT_LT(began_at, 0.95f);
    frames(30);
    EXPECT_TRUE(a.current_state().is_name("Fall")) << "a falling loop stays while airborne";
    EXPECT_FALSE(a.is_in_transition());
    a.set_bool("IsGrounded", true);
    frames(15);
    EXPECT_TRUE(a.current_state().is_name("Locomotion"));
}

TEST_F(AnimTest, AHitPlaysOnceAndReturnsToLocomotion) {
    Animator& a = character();
    frames(1);
    a.set_trigger("Hit");
    // Five frames are 0.1 s, by which time Hit is already the current state. The 30 frames that
    // follow add 0.6 s, enough for the rest of the 0.5 s clip and the fade back.
    frames(5);
    EXPECT_TRUE(a.current_state().is_name("Hit"));
    frames(30);   // 0.5 s clip, exit at its end
    EXPECT_TRUE(a.current_state().is_name("Locomotion"));
}

TEST_F(AnimTest, TheLocomotionBlendFollowsItsParameter) {
    Animator& a = character();
    const HumanBone thigh = HumanBone::LeftUpperLeg;
    // a quarter into the cycle, where the strides differ most
    auto pose_of = [&](const char* name) { return keyed(name, thigh, 0.25f * clip(name).duration); };
    // Starts the state at the same quarter of the cycle that pose_of reads, then evaluates with a
    // step of zero. The pose is written without the clock moving on, so it can be compared with
    // the keyed rotation directly.
    auto sample = [&](float input) {
        a.set_float("InputMagnitude", input);
        a.play("Locomotion", 0, 0.25f);
        a.evaluate(0);
        return a.bone(thigh)->local_rotation();
    };
    struct Case {
        float input;
        const char* clip;
    };
    // The inputs 0, 0.5 and 1 sit on the points of idle, walk and run, where one clip must play
    // alone. The inputs -1 and 3 lie outside the range and must give the end clips, not a pose
    // extrapolated beyond them.
    for (Case c : {Case{0.0f, "idle"}, Case{-1.0f, "idle"}, Case{0.5f, "walk"}, Case{1.0f, "run"}, Case{3.0f, "run"}})
        EXPECT_LT(angle_between(sample(c.input), pose_of(c.clip)), 0.05f) << c.input;
    // between walk and run the thigh lies halfway between their poses
    const float walk_run = angle_between(pose_of("walk"), pose_of("run"));
    // Halfway means something only if the two poses are well apart, because the checks below allow
    // half a degree either way.
    ASSERT_GT(walk_run, 10.0f);
    // 0.75 is midway between walk at 0.5 and run at 1, so each clip has a weight of one half. If
    // the poses were 40 degrees apart, the result would have to be 20 degrees from each. Checking
    // both distances also keeps the result on the direct arc between them.
    const Quat mid = sample(0.75f);
    EXPECT_NEAR(angle_between(mid, pose_of("walk")), walk_run / 2, 0.5f);
    EXPECT_NEAR(angle_between(mid, pose_of("run")), walk_run / 2, 0.5f);
}

TEST_F(AnimTest, ATwoDimensionalBlendPlaysTheClipAtItsPointAndMixesBetween) {
    // A controller with a single state leaves the two parameters as the only thing that can change
    // the pose.
    auto c = std::make_shared<AnimatorController>();
    c->add_float("X");
    c->add_float("Y");
    c->add_layer("Base Layer").add_state("Strafe").blend_2d(
        "X", "Y", {{"idle", 0, {0, 0}}, {"walk", 0, {0, 1}}, {"strafe_left", 0, {-1, 0}}, {"strafe_right", 0, {1, 0}}});
    Animator& a = character("Girl", c);
    const HumanBone thigh = HumanBone::RightUpperLeg;
    auto pose_of = [&](const char* name) { return keyed(name, thigh, 0.25f * clip(name).duration); };
    auto sample = [&](Vec2 at) {
        a.set_float("X", at.x);
        a.set_float("Y", at.y);
        a.play("Strafe", 0, 0.25f);
        a.evaluate(0);
        return a.bone(thigh)->local_rotation();
    };
    struct Case {
        Vec2 at;
        const char* clip;
    };
    // At a clip's own point the other three must have no weight left, hence the tight limit of
    // 0.05 degrees.
    for (Case k : {Case{{0, 0}, "idle"}, Case{{0, 1}, "walk"}, Case{{-1, 0}, "strafe_left"}, Case{{1, 0}, "strafe_right"}})
        EXPECT_LT(angle_between(sample(k.at), pose_of(k.clip)), 0.05f) << k.clip;
    // halfway to the right: between standing and the right strafe, nearer neither end
    const Quat mid = sample({0.5f, 0});
    // The exact shares depend on how the blend weighs its points, so only bounds are checked. With
    // a span of 30 degrees the mixed pose must be more than 3 and less than 30 degrees from either
    // end.
    const float span = angle_between(pose_of("idle"), pose_of("strafe_right"));
    ASSERT_GT(span, 5.0f);
    EXPECT_LT(angle_between(mid, pose_of("idle")), span);
    EXPECT_LT(angle_between(mid, pose_of("strafe_right")), span);
    EXPECT_GT(angle_between(mid, pose_of("idle")), 0.1f * span);
    EXPECT_GT(angle_between(mid, pose_of("strafe_right")), 0.1f * span);
}

TEST_F(AnimTest, ABareAnimatorWithoutBonesOrClipsStillRunsItsStates) {
    auto c = std::make_shared<AnimatorController>();
    c->add_trigger("hit_trigger");
    LayerDef& base = c->add_layer("Base Layer");
    base.add_state("Walk");
    base.add_state("Hit").no_loop();
    // Blends of zero length switch states within one frame, so the checks below can ask for the
    // current state without allowing for a fade.
    base.add_any_state_transition("Hit").when_trigger("hit_trigger").blend(0);
    base.add_transition("Hit", "Walk").after(1.0f).blend(0);
    // Built by hand instead of through character(), so the object has no skeleton and no clip set,
    // only a controller.
    Animator& a = e.create_object("Walker").add_component<Animator>();
    a.controller = c;
    frames(1);
    a.set_trigger("hit_trigger");
    frames(1);
    EXPECT_TRUE(a.current_state().is_name("Hit"));
    // Hit is entered in the frame before this. After 40 more frames it has played about 0.8 s of
    // its one second, and the 15 after that bring it to about 1.1 s, past the exit time of 1.0.
    frames(40);   // a state without a clip lasts a second
    EXPECT_TRUE(a.current_state().is_name("Hit"));
    frames(15);
    EXPECT_TRUE(a.current_state().is_name("Walk"));
    EXPECT_EQ(errors(), 0u) << "states without clips are not faults";
}

// --- Layers ------------------------------------------------------------------------------

TEST_F(AnimTest, TheOnlyArmsLayerBlendsArmsByItsWeightAndLeavesTheLegs) {
    Animator& a = character();
    const int arms = a.layer_index("OnlyArms");
    ASSERT_EQ(arms, 1);
    EXPECT_EQ(a.layer_weight(arms), 0.0f);
    const HumanBone arm = HumanBone::RightUpperArm, leg = HumanBone::LeftUpperLeg;
    const float gap = angle_between(keyed("idle", arm, 0), keyed("aim_idle", arm, 0));
    ASSERT_GT(gap, 20.0f) << "the held pose must differ from idle for this to show anything";
    struct Case {
        float weight;
        float from_idle;   // expected turn of the arm away from idle, degrees
    };
    // At weight 0.5 the arm must stand halfway between the idle and the held pose. The weight of 7
    // expects the same turn as 1, which shows that clamping reaches the pose as well as the number
    // reported afterwards.
    for (Case c : {Case{0.0f, 0.0f}, Case{0.5f, gap / 2}, Case{1.0f, gap}, Case{7.0f, gap}}) {
        a.set_layer_weight(arms, c.weight);
        // Both layers go back to the start of their states on each pass, because the expected
        // rotations are keyed at time 0.
        a.play("Locomotion");
        a.play("Hold", arms);
        a.evaluate(0);
        EXPECT_NEAR(angle_between(a.bone(arm)->local_rotation(), keyed("idle", arm, 0)), c.from_idle, 0.5f) << c.weight;
        // The leg lies outside the layer's mask, so it must keep the idle pose at every weight in
        // the table, full weight included.
        EXPECT_LT(angle_between(a.bone(leg)->local_rotation(), keyed("idle", leg, 0)), 0.05f) << c.weight;
        EXPECT_LT(angle_between(a.bone(HumanBone::Spine)->local_rotation(), keyed("idle", HumanBone::Spine, 0)), 0.05f)
            << "the spine is not in the arms' mask";
    }
    EXPECT_EQ(a.layer_weight(arms), 1.0f) << "weights are clamped to 1";
    a.set_layer_weight(0, 0.0f);
    EXPECT_EQ(a.layer_weight(0), 1.0f) << "the base layer always counts fully";
}

TEST_F(AnimTest, AReloadOnTheArmsLayerIsReportedByItsTagUntilItEnds) {
    Animator& a = character();
    const int arms = a.layer_index("OnlyArms");
    a.set_layer_weight(arms, 1);
    frames(2);
    EXPECT_FALSE(a.current_state(arms).is_tag("Reload"));
    a.set_trigger("Reload");
    frames(8);
    EXPECT_TRUE(a.current_state(arms).is_tag("Reload"));
    EXPECT_TRUE(a.current_state(arms).is_name("Reload"));
    EXPECT_FALSE(a.current_state(0).is_tag("Reload")) << "the base layer goes on with its own states";
    // Together with the 8 frames above this makes 1.56 s since the trigger, which leaves about
    // 0.36 s beyond the clip for the fade back to Hold.
    frames(70);   // the 1.2 s clip ends and fades back
    EXPECT_FALSE(a.current_state(arms).is_tag("Reload"));
    EXPECT_TRUE(a.current_state(arms).is_name("Hold"));
}

// --- Parameters --------------------------------------------------------------------------

TEST_F(AnimTest, ADampedFloatSettlesOnItsTargetWithoutOvershoot) {
    Animator& a = character();
    struct Case {
        float damp, dt;
    };
    // The pair of 0.2 and 0.3 has a time step longer than the damp time. A plain proportional step
    // would overshoot the target there, so this case guards the upper bound most sharply.
    for (Case c : {Case{0.1f, 1 / 60.0f}, Case{0.2f, 0.02f}, Case{0.2f, 0.3f}, Case{1.0f, 1 / 30.0f}}) {
        a.set_float("InputMagnitude", 0);
        float last = 0;
        // Runs for about ten damp times, plus five calls so that coarse steps also get enough of
        // them. A damp of 0.2 with steps of 0.3 gives 6 + 5 = 11 calls.
        for (int i = 0; i < static_cast<int>(10 * c.damp / c.dt) + 5; ++i) {
            // Each damped call moves the value one step of dt, so the settling can be followed
            // without running any frames.
            a.set_float("InputMagnitude", 1, c.damp, c.dt);
            const float v = a.get_float("InputMagnitude");
            ASSERT_TRUE(std::isfinite(v));
            EXPECT_GE(v, last) << "rises steadily, damp " << c.damp << " dt " << c.dt;
            EXPECT_LE(v, 1.0f) << "never passes the target";
            last = v;
        }
        EXPECT_NEAR(last, 1.0f, 1e-3f) << "damp " << c.damp << " dt " << c.dt;
    }
    // after one damp time it is most of the way, not all of it
    a.set_float("InputMagnitude", 0);
    for (int i = 0; i < 10; ++i) a.set_float("InputMagnitude", 1, 0.2f, 0.02f);
    EXPECT_GT(a.get_float("InputMagnitude"), 0.4f);
    EXPECT_LT(a.get_float("InputMagnitude"), 0.95f);
    // no damping: at once
    a.set_float("InputMagnitude", 0.3f, 0, 0.02f);
    // Without damping the value is assigned and not approached, so exact equality is the right
    // test.
    EXPECT_EQ(a.get_float("InputMagnitude"), 0.3f);
}

// --- Authoring faults ---------------------------------------------------------------------

TEST_F(AnimTest, AuthoringFaultsLogOneErrorEachAndChangeNothing) {
    Animator& a = character();
    frames(1);
    ASSERT_EQ(errors(), 0u);
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    // Each entry makes one wrong call on the same animator. Calls that return something also check
    // the answer for a failed lookup: -1 for a layer index, and a state marked as not valid.
    const Case cases[] = {
        {"unknown float", [&] { a.set_float("Speeed", 1); }},
        {"a bool set as a float", [&] { a.set_float("IsGrounded", 1); }},
        {"unknown trigger", [&] { a.set_trigger("Deadd"); }},
        {"unknown layer", [&] { EXPECT_EQ(a.layer_index("OnlyLegs"), -1); }},
        {"layer out of range", [&] { a.set_layer_weight(5, 1); }},
        {"unknown state", [&] { a.play("Swim"); }},
        {"state query on a missing layer", [&] { EXPECT_FALSE(a.current_state(-1).valid); }},
    };
    for (const Case& c : cases) {
        const std::size_t before = errors();
        // The call is made twice and a frame is run after it. Both the repeat and the evaluation
        // have a chance to log again, and the count may still rise by one only.
        c.act();
        c.act();
        frames(1);
        EXPECT_EQ(errors(), before + 1) << c.what;
    }
    // The calls left nothing behind: playing an unknown state did not leave Locomotion, and
    // writing a float to IsGrounded did not disturb the bool.
    EXPECT_TRUE(a.current_state().is_name("Locomotion"));
    EXPECT_TRUE(a.get_bool("IsGrounded"));
}

TEST_F(AnimTest, AControllerThatNamesWhatIsNotThereStillPlaysTheRest) {
    auto c = hero_controller();
    // The controller is altered before the character receives it, so all four faults are there
    // when it is bound. The valid states beside them must go on working.
    c->layers[0].add_state("Swim", "swim");                                    // no such clip
    c->layers[0].add_transition("Locomotion", "Fly").when_trigger("Hit");      // no such state
    c->layers[0].add_transition("Locomotion", "Swim").when_trigger("Splash");  // no such parameter
    c->layers[1].mask.push_back("mixamorig:Tail");                             // no such bone
    Animator& a = character("Girl", c);
    frames(3);
    // One error for each of the four faults. Three frames have run by now, so a fault logged again
    // on every frame would push the count higher.
    EXPECT_EQ(errors(), 4u);
    a.set_trigger("Dead");
    frames(10);
    EXPECT_TRUE(a.current_state().is_name("Dead"));
    a.play("Swim");
    frames(2);
    EXPECT_TRUE(a.current_state().is_name("Swim")) << "a state without its clip holds the rest pose";
    // Playing the state whose clip is absent adds no error, since that fault was already reported.
    EXPECT_EQ(errors(), 4u);
}

// --- Events --------------------------------------------------------------------------------

class HitWindow : public Component {
public:
    // Entries look like "open@11", the call followed by the engine's frame number, so that one
    // comparison covers order, count and timing.
    std::vector<std::string> heard;
    void OpenHitWindow() { heard.push_back("open@" + std::to_string(engine().time().frame)); }
    void CloseHitWindow() { heard.push_back("close@" + std::to_string(engine().time().frame)); }
    // Registers the methods under the names that the Punch state's events carry. An event reaches
    // this component through that name, so renaming one side alone would cut the connection.
    void operations(OperationTable& t) override {
        t.add("OpenHitWindow", &HitWindow::OpenHitWindow);
        t.add("CloseHitWindow", &HitWindow::CloseHitWindow);
    }
};

TEST_F(AnimTest, StateEventsReachTheObjectOnceEachInOrderAtTheirTimes) {
    Animator& a = character();
    auto& hw = a.game_object().add_component<HitWindow>();
    std::vector<std::string> listened;
    // A second route for the same events: the listener hears them from the animator itself, while
    // HitWindow is called as a component on the object. Both must get the same pair.
    a.add_event_listener([&](const AnimatorEvent& ev) { listened.push_back(std::string(ev.state) + "." + std::string(ev.name)); });
    frames(1);
    a.play("Punch");   // 0.6 s: the window opens at 0.192 s and closes at 0.372 s
    frames(40);
    // frames of 0.02 s: in the 10th frame after the play and in the 19th
    const std::uint64_t played = 1;
    // 0.192 s is 9.6 frames and 0.372 s is 18.6 frames, so the events fall in frames 10 and 19
    // after the play. One frame ran before it, which gives open@11 and close@20.
    EXPECT_EQ(hw.heard, (std::vector<std::string>{"open@" + std::to_string(played + 10), "close@" + std::to_string(played + 19)}));
    EXPECT_EQ(listened, (std::vector<std::string>{"Punch.OpenHitWindow", "Punch.CloseHitWindow"}));
    EXPECT_TRUE(a.current_state().is_name("Locomotion"));
}

TEST_F(AnimTest, AnEventInALoopingStateFiresOnEveryPass) {
    auto c = hero_controller();
    c->layers[0].states[0].event(0.5f, "Footstep");   // the locomotion loop, idle at rest: 2 s a pass
    Animator& a = character("Girl", c);
    int steps = 0;
    a.add_event_listener([&](const AnimatorEvent& ev) { steps += ev.name == "Footstep"; });
    // The event sits at half of a 2 s pass, and the fourth would come at 7 s. Ending at 5.2 s
    // keeps the count clear of rounding at the 5 s mark.
    frames(260);   // 5.2 s: passes at 1, 3 and 5 s
    EXPECT_EQ(steps, 3);
}

TEST_F(AnimTest, AStateEnteredPartWayHearsOnlyTheEventsAfterItsStart) {
    auto c = std::make_shared<AnimatorController>();
    c->add_trigger("Go");
    LayerDef& base = c->add_layer("Base Layer");
    base.add_state("Wait");
    base.add_state("Walk", "walk").event(0.0f, "Start").event(0.25f, "Early").event(0.75f, "Late");
    // Enters the walk at its middle. Start at 0 and Early at 0.25 are then already behind, and
    // only Late at 0.75 is still ahead in the first pass.
    base.add_transition("Wait", "Walk").when_trigger("Go").starting_at(0.5f).blend(0);
    Animator& a = character("Girl", c);
    std::vector<std::string> heard;
    a.add_event_listener([&](const AnimatorEvent& ev) { heard.emplace_back(ev.name); });
    frames(1);
    a.set_trigger("Go");
    // The first of these frames takes the trigger and enters the state, and the other 20 advance
    // it by 0.4.
    frames(21);   // the 1 s walk from 0.5 to 0.9
    EXPECT_EQ(heard, (std::vector<std::string>{"Late"}));
    frames(20);   // on round to 1.3
    // Going from 0.9 to 1.3 passes the loop point and then 1.25, so Start and Early are heard now.
    // Late is not due again until 1.75.
    EXPECT_EQ(heard, (std::vector<std::string>{"Late", "Start", "Early"}));
}

// --- Update modes and post passes ---------------------------------------------------------

TEST_F(AnimTest, APhysicsSynchronisedAnimatorEvaluatesInEachPhysicsStepOnly) {
    Animator& normal = character("Normal");
    Animator& fixed = character("Fixed");
    fixed.update_mode = AnimatorUpdateMode::Physics;
    int normal_passes = 0, fixed_passes = 0;
    // Post passes are counted apart from evaluations because the two differ for the physics
    // animator: several evaluations in one frame share a single pass.
    normal.add_post_pass(0, [&] { ++normal_passes; });
    fixed.add_post_pass(0, [&] { ++fixed_passes; });

    frames(10, 0.04);   // two physics steps a frame
    EXPECT_EQ(normal.evaluations(), 10u);
    EXPECT_EQ(fixed.evaluations(), 20u);
    EXPECT_EQ(fixed_passes, 10) << "one post pass a frame, after its steps";

    frames(10, 0.01);   // a physics step every other frame
    // Ten frames of 0.01 s hold five physics steps, which takes the evaluations from 20 to 25 and
    // the passes from 10 to 15.
    EXPECT_EQ(fixed.evaluations(), 25u);
    EXPECT_EQ(fixed_passes, 15) << "no pass in a frame without a fresh pose";
    EXPECT_EQ(normal_passes, 20);

    Animator& menu = character("Menu");   // a character on a pause screen
    menu.update_mode = AnimatorUpdateMode::UnscaledTime;
    // One ordinary frame brings the normal animator to 21 evaluations and the fixed one to 26. In
    // the five paused frames only the normal one goes on counting, so both end at 26.
    frames(1);
    e.set_time_scale(0);
    const float normal_at = normal.current_state().normalized_time, menu_at = menu.current_state().normalized_time;
    frames(5);
    EXPECT_EQ(fixed.evaluations(), 26u) << "a paused game takes no physics steps";
    EXPECT_EQ(normal.evaluations(), 26u) << "the normal animator still writes its (frozen) pose";
    // With a time scale of zero the animator advances by exactly nothing, so the two times can be
    // compared for equality.
    EXPECT_EQ(normal.current_state().normalized_time, normal_at);
    EXPECT_GT(menu.current_state().normalized_time, menu_at) << "real time goes on";
}

TEST_F(AnimTest, PostPassesRunInOrderAndEndWithTheirOwner) {
    Animator& a = character();
    std::vector<std::string> ran;
    GameObject& aim = e.create_object("Aim");
    // HitWindow serves here merely as some component that can own a pass, and its operations play
    // no part.
    Component& owner = aim.add_component<HitWindow>();
    a.add_post_pass(0, [&] { ran.push_back("aim"); }, &owner);
    // Added after the aim pass but with a lower order, so it must run first. The order number
    // decides, not the order of adding.
    a.add_post_pass(-100, [&] { ran.push_back("head"); });
    const std::uint64_t late = a.add_post_pass(50, [&] { ran.push_back("late"); });
    frames(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"head", "aim", "late"}));
    // The two ways for a pass to end are tried together: by the id that add_post_pass returned,
    // and by destroying the object of its owner.
    a.remove_post_pass(late);
    e.destroy(aim);
    // This frame lets the destruction take effect, and what it recorded is thrown away. Only the
    // frame after it is judged.
    frames(1);
    ran.clear();
    frames(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"head"}));
}

TEST_F(AnimTest, BonesTurnedInAPostPassHoldUntilTheNextEvaluation) {
    Animator& a = character();
    // Physics mode makes it possible to run a frame with no evaluation, by choosing one shorter
    // than a physics step.
    a.update_mode = AnimatorUpdateMode::Physics;
    Transform* head = a.bone(HumanBone::Head);
    // Sets the rotation outright instead of adding to it, so the expected value stays at 40
    // degrees however many times the pass runs.
    a.add_post_pass(0, [&] { head->set_local_rotation(quat_angle_axis(40, vec3_up)); });
    frames(1, 0.02);
    EXPECT_NEAR(angle_between(head->local_rotation(), quat_angle_axis(40, vec3_up)), 0.0f, 0.01f);
    frames(1, 0.005);   // no physics step: nothing overwrites the turn
    EXPECT_NEAR(angle_between(head->local_rotation(), quat_angle_axis(40, vec3_up)), 0.0f, 0.01f);
    // the next evaluation writes the clip's pose again before the pass turns it once more
    int seen_fresh = 0;
    // Order -1 places this pass between the evaluation and the turn at order 0. A head more than
    // one degree away from the turn shows that the clip's pose has just been written over it.
    a.add_post_pass(-1, [&] { seen_fresh += angle_between(head->local_rotation(), quat_angle_axis(40, vec3_up)) > 1.0f; });
    // With the 0.005 s left from before, 0.065 s are available, which still makes three physics
    // steps, one in each frame.
    frames(3, 0.02);
    EXPECT_EQ(seen_fresh, 3);
}

TEST_F(AnimTest, HumanBonesAreFoundByRole) {
    Animator& a = character();
    // Walks the roles by number, so HumanBone must run from 0 to human_bone_count - 1 without
    // gaps. The name table is checked in both directions, from role to name and back.
    for (int i = 0; i < human_bone_count; ++i) {
        const auto b = static_cast<HumanBone>(i);
        Transform* t = a.bone(b);
        ASSERT_NE(t, nullptr) << i;
        EXPECT_EQ(t->game_object().name(), human_bone_object_name(b));
        EXPECT_EQ(human_bone_from_object_name(t->game_object().name()), b);
    }
    EXPECT_EQ(a.bone(HumanBone::RightHand)->parent(), a.bone(HumanBone::RightLowerArm));
    EXPECT_EQ(e.find("Girl/mixamorig:Hips"), &a.bone(HumanBone::Hips)->game_object());

    GameObject& bare = e.create_object("Crate");
    Animator& none = bare.add_component<Animator>();
    // Asked twice on purpose: the answer is null both times, while the log check below finds the
    // message only once.
    EXPECT_EQ(none.bone(HumanBone::Head), nullptr);
    EXPECT_EQ(none.bone(HumanBone::Head), nullptr);
    EXPECT_EQ(svc.log.count(LogLevel::Error, "no bone 'mixamorig:Head'"), 1u) << "a character without a bone says so once";
}

}  // namespace
