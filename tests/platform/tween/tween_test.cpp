/*
 * Tests the easing curves by calling ease directly, then the Tweens system through a whole engine
 * stepped by hand. A TweenTest creates objects, asks for motions with chained calls, advances a
 * number of frames and then looks at the transforms, the completions heard and the count of live
 * tweens. Completions travel by name: a component registers its operations, and on_complete names
 * the one to call. Game time moves only in Engine::step, so frame counts measure it: 60 default
 * frames are one second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/tween/tween.h"

using namespace engine;

namespace {

// Remembers which completions reached its object.
class Arrivals : public Component {
public:
    // Kept in order of arrival, so tests can check order and repeats as well as presence.
    std::vector<std::string> heard;
    void Done() { heard.push_back("Done"); }
    void Other() { heard.push_back("Other"); }
    void operations(OperationTable& t) override {
        t.add("Done", &Arrivals::Done);
        t.add("Other", &Arrivals::Other);
    }
};

// Walks between two points for ever, each arrival asking for the walk back.
class PasserBy : public Component {
public:
    // The two ends of the walk along local z; set both before the first walk.
    float near_z = 0, far_z = 0;
    std::vector<float> arrivals;
    // At speed 1 the seconds equal the distance. next names the operation that sends the object
    // back: move_back heads for near_z and names move_forth, and the other way round, so each
    // arrival asks for one new move.
    void walk(float to, const char* next) {
        engine().system<Tweens>().move_local_axis(game_object(), Axis::Z, to).speed(1).on_complete(next);
    }
    void move_back() {
        // Recorded before the next walk is requested, so the list holds the points actually
        // reached.
        arrivals.push_back(transform().local_position().z);
        walk(near_z, "move_forth");
    }
    void move_forth() {
        arrivals.push_back(transform().local_position().z);
        walk(far_z, "move_back");
    }
    void operations(OperationTable& t) override {
        t.add("move_back", &PasserBy::move_back);
        t.add("move_forth", &PasserBy::move_forth);
    }
};

// Asks again on every arrival for a move that goes nowhere.
class Fidget : public Component {
public:
    int arrivals = 0;
    void Again() {
        // The target is the object's own position, a move of length zero. The tenth arrival asks
        // for nothing more, which ends the chain.
        if (++arrivals < 10) engine().system<Tweens>().move_to(game_object(), transform().position()).speed(1).on_complete("Again");
    }
    void operations(OperationTable& t) override { t.add("Again", &Fidget::Again); }
};

class TweenTest : public ::testing::Test {
protected:
    // Declared before the engine, which is built on a view of it, and therefore destroyed after
    // it.
    RecordingServices svc;
    Engine e{svc.view()};
    Tweens& tw = e.system<Tweens>();

    void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) e.step(dt);
    }
    GameObject& object(const char* name, Vec3 local_position = Vec3(0.0f)) {
        // Made without a parent, so the local position given here is the world position too.
        GameObject& o = e.create_object(name);
        o.transform().set_local_position(local_position);
        return o;
    }
    // The object must have been given an Arrivals component first.
    static std::vector<std::string>& heard(GameObject& o) { return o.get_component<Arrivals>()->heard; }
    std::size_t errors() const { return svc.log.count(LogLevel::Error); }
};

using Strings = std::vector<std::string>;

// --- Eases ------------------------------------------------------------------------

constexpr Ease kAll[] = {
    Ease::Linear,    Ease::InQuad,    Ease::OutQuad,    Ease::InOutQuad,    Ease::InCubic,  Ease::OutCubic,
    Ease::InOutCubic, Ease::InQuart,  Ease::OutQuart,   Ease::InOutQuart,   Ease::InSine,   Ease::OutSine,
    Ease::InOutSine, Ease::InExpo,    Ease::OutExpo,    Ease::InOutExpo,    Ease::InCirc,   Ease::OutCirc,
    Ease::InOutCirc, Ease::InBack,    Ease::OutBack,    Ease::InOutBack,    Ease::InElastic, Ease::OutElastic,
    Ease::InOutElastic, Ease::InBounce, Ease::OutBounce, Ease::InOutBounce,
};

// The three variants of one curve, grouped so that the mirror relation between them can be checked
// in a loop. Linear has no variants and is not in the table.
struct Family {
    Ease in, out, in_out;
};
constexpr Family kFamilies[] = {
    {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},       {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},
    {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart},    {Ease::InSine, Ease::OutSine, Ease::InOutSine},
    {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo},       {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc},
    {Ease::InBack, Ease::OutBack, Ease::InOutBack},       {Ease::InElastic, Ease::OutElastic, Ease::InOutElastic},
    {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
};

// Samples 1001 points with both ends included. The search starts at 0, so the result is negative
// only for a curve that dips below its starting value.
float ease_min(Ease c) {
    float lo = 0;
    for (int i = 0; i <= 1000; ++i) lo = std::min(lo, ease(c, static_cast<float>(i) / 1000.0f));
    return lo;
}
// Starts from 1, the end value, so a result above 1 means that the curve overshoots.
float ease_max(Ease c) {
    float hi = 1;
    for (int i = 0; i <= 1000; ++i) hi = std::max(hi, ease(c, static_cast<float>(i) / 1000.0f));
    return hi;
}

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOneExactly) {
    for (Ease c : kAll) {
        const int n = static_cast<int>(c);
        EXPECT_EQ(ease(c, 0.0f), 0.0f) << n;
        EXPECT_EQ(ease(c, 1.0f), 1.0f) << n;
        // A t outside 0 to 1 is held at the nearer end. The comparison is exact, with no tolerance
        // for rounding.
        EXPECT_EQ(ease(c, -0.5f), 0.0f) << n;
        EXPECT_EQ(ease(c, 1.5f), 1.0f) << n;
    }
}

TEST(Ease, OutIsInMirroredAndInOutIsSymmetric) {
    for (const Family& f : kFamilies) {
        // The end points are left out; the exact test above covers them.
        for (int i = 1; i < 20; ++i) {
            const float t = static_cast<float>(i) / 20.0f;
            // Out is In turned about the middle of the curve: for the quad family at t = 0.25 that
            // is 1 - 0.75 * 0.75 = 0.4375.
            EXPECT_NEAR(ease(f.out, t), 1.0f - ease(f.in, 1.0f - t), 1e-5f) << static_cast<int>(f.in) << " t=" << t;
            EXPECT_NEAR(ease(f.in_out, t), 1.0f - ease(f.in_out, 1.0f - t), 1e-5f)
                << static_cast<int>(f.in_out) << " t=" << t;
        }
        EXPECT_NEAR(ease(f.in_out, 0.5f), 0.5f, 1e-5f) << static_cast<int>(f.in_out);
    }
}

TEST(Ease, ReferenceValues) {
    struct Case {
        Ease curve;
        float t, expected;
    };
    // The numbers follow from the usual formulas: InOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125,
    // InCirc at 0.6 is 1 - sqrt(1 - 0.36) = 0.2, and InExpo at 0.5 is 2 to the power -5 = 0.03125.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},        {Ease::InQuad, 0.5f, 0.25f},        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InCubic, 0.5f, 0.125f},     {Ease::InOutCubic, 0.25f, 0.0625f}, {Ease::OutSine, 0.5f, 0.70710678f},
        {Ease::InOutSine, 0.25f, 0.14644661f}, {Ease::InExpo, 0.5f, 0.03125f}, {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::OutBack, 0.5f, 1.0876975f}, {Ease::OutElastic, 0.1f, 1.25f},     {Ease::InCirc, 0.6f, 0.2f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ease(c.curve, c.t), c.expected, 1e-5f) << static_cast<int>(c.curve) << " t=" << c.t;
}

TEST(Ease, BackAndElasticOvershootTheOthersStayInside) {
    // In these two families the In curve goes below 0 and the Out curve above 1. InOut does both
    // and so stands in both lists. The margin of 0.01 keeps rounding from passing for an
    // overshoot.
    for (Ease c : {Ease::InBack, Ease::InElastic, Ease::InOutBack, Ease::InOutElastic})
        EXPECT_LT(ease_min(c), -0.01f) << static_cast<int>(c);
    for (Ease c : {Ease::OutBack, Ease::OutElastic, Ease::InOutBack, Ease::InOutElastic})
        EXPECT_GT(ease_max(c), 1.01f) << static_cast<int>(c);
    for (Ease c : {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce, Ease::InOutSine, Ease::OutCirc}) {
        EXPECT_GE(ease_min(c), 0.0f) << static_cast<int>(c);
        EXPECT_LE(ease_max(c), 1.0f) << static_cast<int>(c);
    }
}

TEST(Ease, PowerSineExpoAndCircCurvesNeverTurnBack) {
    // Back, Elastic and Bounce are missing here because they do turn back on their way.
    for (Ease c : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                   Ease::InOutCubic, Ease::InQuart, Ease::OutQuart, Ease::InOutQuart, Ease::InSine, Ease::OutSine,
                   Ease::InOutSine, Ease::InExpo, Ease::OutExpo, Ease::InOutExpo, Ease::InCirc, Ease::OutCirc,
                   Ease::InOutCirc}) {
        float last = 0;
        for (int i = 1; i <= 1000; ++i) {
            const float v = ease(c, static_cast<float>(i) / 1000.0f);
            // Equal neighbours pass; only a fall fails, and the first one ends the test.
            ASSERT_GE(v, last) << static_cast<int>(c) << " at " << i;
            last = v;
        }
    }
}

// --- Arrival and completion ---------------------------------------------------------

TEST_F(TweenTest, ElasticPopLandsExactlyOnTargetAndCompletesOnce) {
    GameObject& pause = object("Pause", {1, 0.1f, 3});
    GameObject& other = object("Other");
    pause.add_component<Arrivals>();
    other.add_component<Arrivals>();

    const Tween t = tw.move_local_axis(pause, Axis::Y, 4.0f).time(0.3f).ease(Ease::OutElastic).on_complete("Done");
    float highest = 0;
    // 0.3 s is 18 frames at 60 a second. Stopping after 17 leaves the tween one step short, so the
    // overshoot can be seen before anything has completed.
    for (int i = 0; i < 17; ++i) {
        frames(1);
        highest = std::max(highest, pause.transform().local_position().y);
    }
    EXPECT_GT(highest, 4.05f);   // the pop overshoots
    EXPECT_TRUE(heard(pause).empty());
    EXPECT_TRUE(t.running());

    frames(1);   // 0.3 s
    // Compared exactly: y must be 4 itself, and x and z must be what they were before the move.
    EXPECT_EQ(pause.transform().local_position(), Vec3(1, 4.0f, 3));
    EXPECT_EQ(heard(pause), Strings{"Done"});
    EXPECT_TRUE(heard(other).empty());
    EXPECT_FALSE(t.running());
    EXPECT_FALSE(tw.is_tweening(pause));

    // A further second shows that a finished tween neither completes again nor moves the object.
    frames(60);
    EXPECT_EQ(heard(pause), Strings{"Done"});
    EXPECT_EQ(pause.transform().local_position(), Vec3(1, 4.0f, 3));
}

TEST_F(TweenTest, CompletionGoesToTheNamedTarget) {
    GameObject& mover = object("Mover");
    GameObject& listener = object("Listener");
    mover.add_component<Arrivals>();
    listener.add_component<Arrivals>();
    // With no second argument the completion goes to the moved object, as in the test above. Here
    // the listener is named, so the mover hears nothing although it has the same operation.
    tw.move_to(mover, {2, 0, 0}).time(0.5f).on_complete("Done", listener);
    frames(60);
    EXPECT_EQ(mover.transform().position(), Vec3(2, 0, 0));
    EXPECT_EQ(heard(listener), Strings{"Done"});
    EXPECT_TRUE(heard(mover).empty());
}

TEST_F(TweenTest, EachRequestDrivesOnlyItsOwnProperty) {
    // Position 10 and scale 2 make the numbers below: world x 20 is local (20 - 10) / 2 = 5.
    GameObject& parent = object("Parent", {10, 0, 0});
    parent.transform().set_local_scale({2, 2, 2});
    GameObject& child = e.create_object("Child", &parent.transform());
    child.transform().set_local_position({1, 2, 3});

    tw.move_axis(child, Axis::X, 20.0f).time(1);   // world x 20 is local x 5 under the parent
    tw.scale_to(child, {3, 1, 0.5f}).time(1);
    frames(30);
    // someone else moving y and z meanwhile keeps their change
    child.transform().set_local_position({child.transform().local_position().x, 7, 8});
    frames(30);
    EXPECT_NEAR(child.transform().local_position().x, 5.0f, 1e-5f);
    // If the x tween wrote the whole position, the 7 and 8 set half way would have gone back to 2
    // and 3. Only x passes through the parent's transform, so only x gets a tolerance.
    EXPECT_EQ(child.transform().local_position().y, 7.0f);
    EXPECT_EQ(child.transform().local_position().z, 8.0f);
    EXPECT_EQ(child.transform().local_scale(), Vec3(3, 1, 0.5f));

    tw.move_local_to(child, {0, 0, 0}).time(1).ease(Ease::InOutQuad);
    frames(30);
    // InOutQuad is at 0.5 half way through, so x is half of 5.
    EXPECT_NEAR(child.transform().local_position().x, 2.5f, 1e-4f);
    frames(30);
    EXPECT_EQ(child.transform().local_position(), Vec3(0.0f));
    EXPECT_EQ(tw.count(), 0u);
}

// --- Time --------------------------------------------------------------------------

TEST_F(TweenTest, TwentyUnitsAtSpeedOneTakeTwentySeconds) {
    GameObject& person = object("Person", {0, 0, 5});
    person.add_component<Arrivals>();
    tw.move_local_axis(person, Axis::Z, 25).speed(1).on_complete("Done");
    // 20 s are 1200 frames. Frame 1199 must still fall short and frame 1200 must land, so rounding
    // over the long run may not shift the arrival by a single frame.
    frames(1199);
    EXPECT_TRUE(heard(person).empty());
    EXPECT_LT(person.transform().local_position().z, 25.0f);
    frames(1);
    EXPECT_EQ(heard(person), Strings{"Done"});
    EXPECT_EQ(person.transform().local_position().z, 25.0f);
}

TEST_F(TweenTest, TimeScaleZeroHoldsEverything) {
    GameObject& box = object("Box");
    box.add_component<Arrivals>();
    tw.move_to(box, {10, 0, 0}).time(1).on_complete("Done");
    tw.scale_to(box, {0, 0, 0}).time(1).delay(0.5f);
    frames(30);
    const Vec3 held = box.transform().position();
    EXPECT_NEAR(held.x, 5.0f, 1e-4f);

    // The engine is still stepped, but game time stands still: 600 frames may advance neither the
    // motion nor the delay.
    e.set_time_scale(0);
    frames(600);
    EXPECT_EQ(box.transform().position(), held);
    EXPECT_EQ(box.transform().local_scale(), Vec3(1.0f));   // its delay does not run out either
    EXPECT_TRUE(heard(box).empty());

    e.set_time_scale(1);
    frames(30);
    EXPECT_EQ(box.transform().position(), Vec3(10, 0, 0));
    EXPECT_EQ(heard(box), Strings{"Done"});
    // In game time a full second has passed, the half second of delay and half a second of
    // shrinking, so the scale is under way but not yet 0.
    EXPECT_LT(box.transform().local_scale().x, 1.0f);
}

TEST_F(TweenTest, DelayedTweenReadsItsStartWhenItBegins) {
    GameObject& dialog = object("Dialog");
    tw.scale_to(dialog, {0, 0, 0}).time(2).delay(4);
    // The 4 s delay is split into two halves so that the scale can be changed in between.
    frames(120);
    dialog.transform().set_local_scale({3, 3, 3});   // grown by something else while it waits
    frames(120);
    EXPECT_EQ(dialog.transform().local_scale(), Vec3(3.0f));
    frames(60);   // 1 s of its 2
    // Half way from 3 to 0. Had the start been read when the tween was requested, at scale 1, this
    // would be 0.5.
    EXPECT_NEAR(dialog.transform().local_scale().x, 1.5f, 1e-3f);
    frames(60);
    EXPECT_EQ(dialog.transform().local_scale(), Vec3(0.0f));
}

TEST_F(TweenTest, SpeedZeroOrNoDistance) {
    GameObject& stuck = object("Stuck", {1, 2, 3});
    GameObject& there = object("There", {1, 2, 3});
    stuck.add_component<Arrivals>();
    there.add_component<Arrivals>();
    // Duration is distance over speed, so a zero in either needs its own answer. No distance
    // counts as an immediate arrival; speed 0 drops the tween with one error that names the
    // object, which is why the count ends at 0.
    tw.move_to(stuck, {9, 9, 9}).speed(0).on_complete("Done");
    tw.move_to(there, {1, 2, 3}).speed(4).on_complete("Done");
    frames(1);
    // nowhere to go: it has arrived
    EXPECT_EQ(heard(there), Strings{"Done"});
    // cannot get anywhere: it stays put, says so once, and never claims to arrive
    frames(120);
    EXPECT_EQ(stuck.transform().position(), Vec3(1, 2, 3));
    EXPECT_TRUE(heard(stuck).empty());
    EXPECT_EQ(svc.log.count(LogLevel::Error, "Stuck"), 1u);
    EXPECT_EQ(tw.count(), 0u);
}

// --- Rotation ----------------------------------------------------------------------

float angle_gap(float a, float b) { return std::abs(delta_angle(a, b)); }

TEST_F(TweenTest, LoopingSpinCountsWholeTurnsAndNeverCompletes) {
    GameObject& wheel = object("Wheel");
    wheel.add_component<Arrivals>();
    wheel.transform().set_local_euler_angles({20, 0, 0});
    // 1080 degrees are three whole turns, taken in 1080 / 175, about 6.17 s. A rotation that took
    // the shortest way would see no turn to make.
    tw.rotate_local_axis(wheel, Axis::Y, 1080).speed(175).loop().on_complete("Done");

    // 1/64 is exact in binary, so adding it up step by step gives the same time as i * dt.
    const double dt = 1.0 / 64;
    const double lap = 1080.0 / 175.0;
    for (int i = 1; i <= 64 * 20; ++i) {   // three laps and more
        e.step(dt);
        const double t = i * dt;
        // The inner fmod gives the time within the lap, the outer one the angle within a turn. At
        // t = 7 the lap is 0.829 s old, and 175 times that is 145 degrees.
        const auto expected = static_cast<float>(std::fmod(175.0 * std::fmod(t, lap), 360.0));
        const Vec3 angles = wheel.transform().local_euler_angles();
        // A plain difference would be close to 360 where the heading passes from 359.9 to 0.1;
        // angle_gap gives 0.2 there.
        ASSERT_LT(angle_gap(angles.y, expected), 0.05f) << "at " << t << " s";
        ASSERT_LT(angle_gap(angles.x, 20.0f), 0.01f) << "at " << t << " s";
        ASSERT_LT(angle_gap(angles.z, 0.0f), 0.01f) << "at " << t << " s";
    }
    EXPECT_TRUE(heard(wheel).empty());
    EXPECT_TRUE(tw.is_tweening(wheel));
}

TEST_F(TweenTest, WorldYawTurnsAboutWorldUpUnderATurnedParent) {
    GameObject& base = object("Base");
    base.transform().set_euler_angles({0, 90, 0});
    GameObject& turret = e.create_object("Turret", &base.transform());
    turret.transform().set_local_euler_angles({10, 0, 0});   // world heading 90, pitched 10

    // The argument is the heading to end at, not the amount to turn. -1080 degrees in 4 s is -270
    // a second, so after half a second the heading is 90 - 135 = -45, which reads as 315.
    tw.rotate_world_y(turret, -990).time(4);   // -1080 from 90: three turns back
    const double dt = 1.0 / 64;
    for (int i = 0; i < 32; ++i) e.step(dt);
    EXPECT_LT(angle_gap(turret.transform().euler_angles().y, 315.0f), 0.05f);   // 90 - 135
    // The pitch must hold at 10 throughout; a turn about the turret's own tilted axis would change
    // it.
    EXPECT_LT(angle_gap(turret.transform().euler_angles().x, 10.0f), 0.05f);
    for (int i = 0; i < 32; ++i) e.step(dt);
    EXPECT_LT(angle_gap(turret.transform().euler_angles().y, 180.0f), 0.05f);   // 90 - 270
    for (int i = 0; i < 192; ++i) e.step(dt);
    EXPECT_LT(angle_gap(turret.transform().euler_angles().y, 90.0f), 0.05f);
    EXPECT_LT(angle_gap(turret.transform().euler_angles().x, 10.0f), 0.05f);
    EXPECT_FALSE(tw.is_tweening(turret));
}

// --- One tween per property -----------------------------------------------------

TEST_F(TweenTest, IdenticalRequestsInOneFrameMakeOneMotion) {
    GameObject& pause = object("Pause");
    pause.add_component<Arrivals>();
    // Each request replaces the one before it, so one tween is left and Done is heard once, not
    // three times.
    for (int i = 0; i < 3; ++i) tw.move_local_axis(pause, Axis::Y, 4.0f).time(0.5f).on_complete("Done");
    frames(1);
    EXPECT_EQ(tw.count(), 1u);
    frames(60);
    EXPECT_EQ(heard(pause), Strings{"Done"});
    EXPECT_EQ(pause.transform().local_position().y, 4.0f);
}

TEST_F(TweenTest, NewTweenTakesOverThePropertyAndLeavesTheOthers) {
    GameObject& box = object("Box");
    box.add_component<Arrivals>();
    tw.move_local_axis(box, Axis::Y, 10).time(2).on_complete("Done");
    tw.scale_to(box, {2, 2, 2}).time(2).on_complete("Other");
    frames(60);
    tw.move_to(box, {0, -10, 0}).time(1);   // same property, other kind of move
    frames(1);
    // The first move was at y = 5, half way through its 2 s, when it was replaced, so the first
    // frame of the new one must already be below that.
    EXPECT_LT(box.transform().position().y, 5.0f);   // heading down from where it was
    frames(59);
    EXPECT_EQ(box.transform().position(), Vec3(0, -10, 0));
    // The replaced move would have ended at y = 10 by now; another second shows that it does not
    // come back.
    frames(60);
    EXPECT_EQ(box.transform().position(), Vec3(0, -10, 0));
    EXPECT_EQ(box.transform().local_scale(), Vec3(2.0f));
    EXPECT_EQ(heard(box), Strings{"Other"});   // the replaced move never completes

    // both rotation requests drive the one rotation
    tw.rotate_local_axis(box, Axis::X, 45).time(1);
    frames(1);
    tw.rotate_world_y(box, 90).time(1);
    frames(61);
    EXPECT_LT(angle_gap(box.transform().euler_angles().y, 90.0f), 0.05f);
    // The X turn had one frame, 45 / 60 = 0.75 degrees, before the Y turn replaced it. Staying
    // under 2 shows that it went no further.
    EXPECT_LT(box.transform().euler_angles().x, 2.0f);
}

TEST_F(TweenTest, DelayedTweenWaitsItsTurnAndTheNewestRequestWins) {
    GameObject& box = object("Box");
    box.add_component<Arrivals>();
    tw.move_local_axis(box, Axis::Y, 10).time(1).on_complete("Done");
    // A delayed request does not cut off the running one. Frames 1 to 60 rise to 10, 61 to 120
    // rest, and 121 to 180 go down to -10, passing 0 at frame 150.
    tw.move_local_axis(box, Axis::Y, -10).time(1).delay(2).on_complete("Other");
    frames(60);
    EXPECT_EQ(box.transform().local_position().y, 10.0f);
    EXPECT_EQ(heard(box), Strings{"Done"});
    frames(90);
    EXPECT_NEAR(box.transform().local_position().y, 0.0f, 1e-3f);
    frames(30);
    EXPECT_EQ(box.transform().local_position().y, -10.0f);
    EXPECT_EQ(heard(box), (Strings{"Done", "Other"}));

    // asked the other way round, the newer request wins: the waiting one is dropped
    GameObject& dialog = object("Dialog");
    dialog.add_component<Arrivals>();
    tw.scale_to(dialog, {0, 0, 0}).time(1).delay(2).on_complete("Done");
    // Had the waiting shrink been kept, it would have started at 2 s and left the scale at 0 by
    // frame 180.
    tw.scale_to(dialog, {2, 2, 2}).time(1).on_complete("Other");
    frames(240);
    EXPECT_EQ(dialog.transform().local_scale(), Vec3(2.0f));
    EXPECT_EQ(heard(dialog), Strings{"Other"});
}

// --- Objects that go away ----------------------------------------------------------

TEST_F(TweenTest, DestroyedObjectsDropTheirTweensQuietly) {
    GameObject& doomed = object("Doomed");
    GameObject& mover = object("Mover");
    GameObject& listener = object("Listener");
    listener.add_component<Arrivals>();
    tw.move_to(doomed, {5, 0, 0}).time(1).on_complete("Done", listener);
    tw.scale_to(doomed, {2, 2, 2}).time(1).delay(3);
    tw.move_to(mover, {5, 0, 0}).time(1).on_complete("Other", listener);
    frames(10);
    e.destroy(doomed);
    e.destroy(listener);   // the completion target goes too
    frames(1);
    // The running and the waiting tween on Doomed go with it. The mover's tween stays: losing the
    // listener takes away its completion target, not its motion.
    EXPECT_EQ(tw.count(), 1u);
    frames(60);
    EXPECT_EQ(mover.transform().position(), Vec3(5, 0, 0));
    EXPECT_EQ(tw.count(), 0u);
    // A completion with nobody left to receive it is not reported as an error.
    EXPECT_EQ(errors(), 0u);
}

TEST_F(TweenTest, StopDropsOneObjectsTweensWithoutCompleting) {
    GameObject& a = object("A");
    GameObject& b = object("B");
    a.add_component<Arrivals>();
    b.add_component<Arrivals>();
    tw.move_to(a, {5, 0, 0}).time(1).on_complete("Done");
    tw.scale_to(a, {2, 2, 2}).time(1).delay(0.5f).on_complete("Done");
    tw.move_to(b, {5, 0, 0}).time(1).on_complete("Done");
    frames(30);
    // At half a second the move is half done and the scale tween is at the end of its delay; stop
    // has to drop both.
    tw.stop(a);
    EXPECT_FALSE(tw.is_tweening(a));
    EXPECT_TRUE(tw.is_tweening(b));
    const Vec3 held = a.transform().position();
    frames(60);
    // The object stays where it was stopped, neither jumping to the target nor going back to the
    // start.
    EXPECT_EQ(a.transform().position(), held);
    EXPECT_EQ(a.transform().local_scale(), Vec3(1.0f));
    EXPECT_TRUE(heard(a).empty());
    EXPECT_EQ(heard(b), Strings{"Done"});
}

// --- Chains ------------------------------------------------------------------------

TEST_F(TweenTest, PasserByWalksBackAndForthWithoutLosingTime) {
    GameObject& person = object("Person", {3, 0, 5});
    auto& walker = person.add_component<PasserBy>();
    walker.near_z = 5;
    walker.far_z = 25;
    // The first leg is started by hand and ends at the far point, so it names move_back.
    walker.walk(walker.far_z, "move_back");

    for (int i = 0; i < 6000; ++i) {   // 100 s: five legs of 20 s
        e.step(1.0 / 60);
        const float z = person.transform().local_position().z;
        // Checked in each frame: time left over at an arrival must not carry the walker past an
        // end. The count of 1 means that the next leg exists by the end of the frame in which the
        // last one finished.
        ASSERT_GE(z, 5.0f);
        ASSERT_LE(z, 25.0f);
        ASSERT_EQ(tw.count(), 1u);
    }
    EXPECT_EQ(walker.arrivals, (std::vector<float>{25, 5, 25, 5, 25}));
    EXPECT_EQ(person.transform().local_position().x, 3.0f);
    frames(600);
    // Ten seconds from 25 towards 5 make 15. Losing one frame at each of the five turns would put
    // this off by 5 / 60, about 0.083, far more than the tolerance.
    EXPECT_NEAR(person.transform().local_position().z, 15.0f, 1e-3f);
}

TEST_F(TweenTest, ChainOfInstantMovesTakesOneFramePerLink) {
    GameObject& o = object("Fidget");
    auto& fidget = o.add_component<Fidget>();
    // Each arrival asks for another move of no length, and that one finishes in the next frame,
    // not the same one. Otherwise a single frame could run through all ten arrivals.
    tw.move_to(o, {0, 0, 0}).speed(1).on_complete("Again");
    frames(3);
    EXPECT_EQ(fidget.arrivals, 3);
}

}  // namespace
