#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "probe.h"

using namespace engine;
using test::World;

namespace {

class Timeline : public Component {
public:
    std::vector<std::string> marks;
    int ticks = 0;

    Routine game_time(double s) {
        co_await wait(s);
        marks.push_back("game");
    }
    Routine real_time(double s) {
        co_await wait_realtime(s);
        marks.push_back("real");
    }
    Routine forever() {
        for (;;) {
            ++ticks;
            co_await next_frame();
        }
    }
    Routine outer() {
        marks.push_back("outer-begin");
        co_await inner();
        marks.push_back("outer-end");
    }
    Routine inner() {
        co_await wait(0.1);
        marks.push_back("inner");
    }
    Routine switch_self_off() {
        co_await next_frame();
        game_object().set_active(false);
        marks.push_back("after-off");   // runs on to the next wait, then stops
        co_await next_frame();
        marks.push_back("never");
    }
    // The condition captures something that owns memory: the wait must keep
    // its own copy for as long as it waits.
    Routine until_flag(std::shared_ptr<bool> flag) {
        const std::function<bool()> ready = [flag] { return *flag; };
        co_await wait_until(ready);
        marks.push_back("until");
    }
    Routine end_of_frame_mark() {
        co_await end_of_frame();
        marks.push_back("eof");
    }
    // Each frame it wakes, it says its name.
    Routine tick(std::string name) {
        for (;;) {
            marks.push_back(name);
            co_await next_frame();
        }
    }
    Routine tick_after(std::string name, double s) {
        co_await wait(s);
        co_await tick(name);
    }
    Routine start_one_then_tick(std::string name) {
        co_await next_frame();
        marks.push_back(name);
        start_routine(tick(name + "+"));
        co_await next_frame();
        co_await tick(name);
    }
    Routine stop_after_a_frame(std::string victim) {
        co_await next_frame();
        marks.push_back("stop " + victim);
        stop_routine(victim);
    }
    void update() override {
        if (mark_updates) marks.push_back("update");
    }
    bool mark_updates = false;

    void Ping() { marks.push_back("ping"); }
    void operations(OperationTable& t) override { t.add("Ping", &Timeline::Ping); }
};

struct Routines : ::testing::Test {
    World w;
    GameObject& obj = w.engine.create_object("Clock");
    Timeline& tl = obj.add_component<Timeline>();
};

TEST_F(Routines, GameTimeWaitsHaltAtTimeScaleZeroRealTimeGoesOn) {
    tl.start_routine(tl.game_time(0.5));
    tl.start_routine(tl.real_time(0.5));
    w.engine.set_time_scale(0);
    w.seconds(1.0);
    EXPECT_EQ(tl.marks, std::vector<std::string>{"real"});
    w.engine.set_time_scale(1);
    w.seconds(0.45);
    EXPECT_EQ(tl.marks.size(), 1u);
    w.seconds(0.1);
    EXPECT_EQ(tl.marks, (std::vector<std::string>{"real", "game"}));
}

TEST_F(Routines, RunAtOnceToFirstWaitAndResumeAfterUpdate) {
    tl.mark_updates = true;
    tl.start_routine(tl.outer());
    EXPECT_EQ(tl.marks, std::vector<std::string>{"outer-begin"});
    tl.marks.clear();
    w.seconds(0.2);
    // inner's wait ends after an update; outer goes on in the same resume
    ASSERT_GE(tl.marks.size(), 3u);
    auto it = std::find(tl.marks.begin(), tl.marks.end(), "inner");
    ASSERT_NE(it, tl.marks.end());
    EXPECT_EQ(*(it - 1), "update");
    EXPECT_EQ(*(it + 1), "outer-end");
}

TEST_F(Routines, NextFrameMeansTheNextFrame) {
    w.frames(1);
    tl.start_routine(tl.forever(), "forever");
    EXPECT_EQ(tl.ticks, 1);
    w.frames(3);
    EXPECT_EQ(tl.ticks, 4);
    tl.stop_routine("forever");
    w.frames(3);
    EXPECT_EQ(tl.ticks, 4);
    EXPECT_EQ(tl.running_routines(), 0u);
}

// Who wakes when, frame by frame: those left waiting by earlier frames first,
// then the rest in the order they went to sleep; one started or stopped by
// another during the frame's pass does not run in it.
TEST_F(Routines, WakeInTheOrderTheyWait) {
    using Marks = std::vector<std::string>;
    tl.start_routine(tl.tick("a"));
    tl.start_routine(tl.tick_after("s", 0.04));   // due in the third frame
    tl.start_routine(tl.start_one_then_tick("b"));
    tl.start_routine(tl.stop_after_a_frame("v"));
    tl.start_routine(tl.tick("v"), "v");
    EXPECT_EQ(tl.marks, (Marks{"a", "v"})) << "each runs at once to its first wait";
    const std::vector<Marks> frames = {
        {"a", "b", "b+", "stop v"},   // b+ ran as it started; v is stopped before its turn
        {"a", "b+", "b"},             // b+ went to sleep before b did
        {"s", "a", "b+", "b"},        // s waited through earlier frames: it goes first
        {"s", "a", "b+", "b"},
    };
    for (std::size_t f = 0; f < frames.size(); ++f) {
        tl.marks.clear();
        w.frames(1);
        EXPECT_EQ(tl.marks, frames[f]) << "frame " << f + 1;
    }
    EXPECT_EQ(tl.running_routines(), 4u);
}

// A wait_until condition runs while the frame's pass looks at the waiting
// routines; the routines it starts join the queue under the pass's feet.
TEST_F(Routines, AConditionMayStartRoutinesDuringThePass) {
    int looks = 0;
    const std::function<bool()> ready = [&] {
        if (++looks > 1)
            for (int i = 0; i < 300; ++i) tl.start_routine(tl.tick("spawned"));
        return looks > 2;
    };
    struct Until : Component {
        bool woke = false;
        Routine run(const std::function<bool()>* ready) {
            co_await wait_until(*ready);
            woke = true;
        }
    };
    auto& until = obj.add_component<Until>();
    until.start_routine(until.run(&ready));
    for (int i = 0; i < 100; ++i) tl.start_routine(tl.forever());
    w.frames(2);
    EXPECT_TRUE(until.woke);
    EXPECT_EQ(std::count(tl.marks.begin(), tl.marks.end(), "spawned"), 900) << "300 and 300 started, 300 woke";
    EXPECT_EQ(tl.ticks, 300);
}

TEST_F(Routines, StopWithTheirOwnersObject) {
    tl.start_routine(tl.forever());
    tl.start_routine(tl.game_time(0.2));
    EXPECT_EQ(tl.running_routines(), 2u);
    obj.set_active(false);
    EXPECT_EQ(tl.running_routines(), 0u);
    obj.set_active(true);
    w.seconds(0.5);
    EXPECT_EQ(tl.ticks, 1);
    EXPECT_TRUE(tl.marks.empty());

    // disabling only the component keeps them running
    tl.start_routine(tl.forever());
    tl.set_enabled(false);
    w.frames(2);
    EXPECT_EQ(tl.ticks, 4);

    // destroying the object ends them, and nothing touches the freed component
    tl.start_routine(tl.game_time(0.1));
    w.engine.destroy(obj);
    w.seconds(0.3);
}

TEST_F(Routines, ARoutineThatSwitchesItsObjectOffStopsAtItsNextWait) {
    tl.start_routine(tl.switch_self_off());
    w.frames(3);
    EXPECT_EQ(tl.marks, std::vector<std::string>{"after-off"});
}

TEST_F(Routines, RoutineOwnedByAnotherComponentEndsWhenItsBodyIsDestroyed) {
    GameObject& other = w.engine.create_object("Other");
    auto& body = other.add_component<Timeline>();
    tl.start_routine(body.forever());   // tl owns it, body's member runs it
    w.frames(2);
    w.engine.destroy(other);
    w.frames(3);
    EXPECT_EQ(tl.running_routines(), 0u);
}

TEST_F(Routines, StartOnInactiveObjectIsRefusedWithOneError) {
    obj.set_active(false);
    EXPECT_FALSE(tl.start_routine(tl.forever()));
    EXPECT_EQ(w.services.log.count(LogLevel::Error, "inactive"), 1u);
}

TEST_F(Routines, EndOfFrameRunsAfterTheFrame) {
    tl.mark_updates = true;
    tl.start_routine(tl.end_of_frame_mark());
    w.frames(1);
    EXPECT_EQ(tl.marks, (std::vector<std::string>{"update", "eof"}));
}

TEST_F(Routines, DelayedCallsByName) {
    tl.invoke("Ping", 2.0);
    EXPECT_TRUE(tl.is_invoking("Ping"));
    w.seconds(1.9);
    EXPECT_TRUE(tl.marks.empty());
    w.seconds(0.2);
    EXPECT_EQ(tl.marks, std::vector<std::string>{"ping"});
    EXPECT_FALSE(tl.is_invoking("Ping"));

    tl.invoke("Ping", 1.0);
    tl.cancel_invoke("Ping");
    w.engine.set_time_scale(0);
    tl.invoke("Ping", 0.5);
    w.seconds(2);
    EXPECT_EQ(tl.marks.size(), 1u) << "game time is frozen";
    w.engine.set_time_scale(1);
    w.seconds(0.6);
    EXPECT_EQ(tl.marks.size(), 2u);

    tl.invoke("NoSuchOperation", 0.1);
    w.seconds(0.2);
    EXPECT_EQ(w.services.log.count(LogLevel::Error, "NoSuchOperation"), 1u);
}

// --- Time ------------------------------------------------------------------------

class PhysicsCounter : public Component {
public:
    int steps = 0;
    void fixed_update() override { ++steps; }
};
TEST_F(Routines, WaitUntilKeepsACapturingConditionAlive) {
    auto flag = std::make_shared<bool>(false);
    tl.start_routine(tl.until_flag(flag));
    w.seconds(0.1);
    EXPECT_TRUE(tl.marks.empty());
    *flag = true;
    flag.reset();   // the condition's copy is now the only owner
    w.seconds(0.05);
    EXPECT_EQ(tl.marks, std::vector<std::string>{"until"});
}

TEST(Time, PhysicsStepsFollowScaledTime) {
    World w;
    auto& pc = w.engine.create_object("P").add_component<PhysicsCounter>();
    w.seconds(1.0);
    EXPECT_NEAR(pc.steps, 50, 1);
    w.engine.set_time_scale(0);
    const int before = pc.steps;
    w.seconds(1.0);
    EXPECT_EQ(pc.steps, before) << "no physics step at time scale 0";
    w.engine.set_time_scale(0.5);
    w.seconds(1.0);
    EXPECT_NEAR(pc.steps - before, 25, 1);
}

TEST(Time, FrameTimeIsScaledAndClamped) {
    World w;
    w.engine.set_time_scale(2);
    w.engine.step(0.01);
    EXPECT_FLOAT_EQ(w.engine.time().delta, 0.02f);
    EXPECT_FLOAT_EQ(w.engine.time().unscaled_delta, 0.01f);
    w.engine.set_time_scale(1);
    w.engine.step(5.0);   // a stall
    EXPECT_NEAR(w.engine.time().delta, 1.0 / 3.0, 1e-6);
    EXPECT_NEAR(w.engine.time().real_time, 5.01, 1e-9) << "real time is never clamped";
    w.engine.set_time_scale(-3);
    EXPECT_EQ(w.engine.time().time_scale, 0);
}

}  // namespace
