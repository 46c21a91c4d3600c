#include <gtest/gtest.h>

#include <algorithm>

#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/nav/nav_world.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics2d.h"
#include "platform/tween/tween.h"
#include "probe.h"

using namespace engine;
using test::Journal;
using test::World;

namespace {

using Lines = std::vector<std::string>;

class Stepper : public Component {
public:
    explicit Stepper(Journal& j) : j_(j) {}
    void fixed_update() override { j_.add("fixed_update"); }
    void update() override { j_.add("update"); }
    void late_update() override { j_.add("late_update"); }

private:
    Journal& j_;
};

// Hooks added last-phase-first still run in the frame's order, around the
// components' own steps.
TEST(Frame, EveryPhaseRunsInItsPlace) {
    Journal j;
    World w;
    w.engine.create_object("S").add_component<Stepper>(j);
    for (auto it = frame_order.rbegin(); it != frame_order.rend(); ++it)
        w.engine.add_hook(*it, [&j, p = *it] { j.add(phase_name(p)); });
    w.frames(1);   // starts the component
    j.take();
    w.engine.step(Time::fixed_delta);   // exactly one physics step
    EXPECT_EQ(j.take(), (Lines{"fixed_update", "physics", "input", "update", "update", "routines", "tweens",
                               "navigation", "animation", "late_update", "late update", "ik and aim", "audio",
                               "render", "end of frame", "destroys"}));
}

// The platform's layers each stand in their own phase at their own place,
// however late or in whatever order the game happens to make them.
TEST(Frame, SystemsTakeTheirPlaceWhicheverIsMadeFirst) {
    auto plan_of = [](bool reversed) {
        World w;
        std::vector<std::function<void()>> make = {
            [&] { w.engine.system<PhysicsWorld>(); },    [&] { w.engine.system<PhysicsWorld2D>(); },
            [&] { w.engine.system<Tweens>(); },          [&] { w.engine.system<NavWorld>(); },
            [&] { w.engine.system<AnimationSystem>(); }, [&] { w.engine.system<AudioSystem>(); },
        };
        if (reversed) std::reverse(make.begin(), make.end());
        for (std::size_t i = 0; i < make.size(); ++i) {
            make[i]();
            w.frames(1);   // some systems are first used frames into the game
        }
        Lines plan;
        for (const auto& h : w.engine.frame_plan()) plan.push_back(std::string(phase_name(h.phase)) + ": " + h.name);
        return plan;
    };
    const Lines expected{"physics: physics world", "physics: physics world 2d", "physics: animate physics",
                         "tweens: tweens",         "navigation: navigation",    "animation: animation",
                         "ik and aim: animation passes", "audio: audio"};
    EXPECT_EQ(plan_of(false), expected);
    EXPECT_EQ(plan_of(true), expected);
}

}  // namespace

namespace {

// Steps a type has of its own are found wherever in its line they were written,
// also when written private; the frame walks past the types without them.
class UpdatesInBase : public Component {
public:
    int updates = 0;
    void update() override { ++updates; }
};
class InheritsUpdate : public UpdatesInBase {};
class LateInPrivate : public Component {
public:
    int lates = 0;

private:
    void late_update() override { ++lates; }
};

// Contact handlers count the same way: physics tells contacts only to objects
// with a component that has one.
class HearsBumps : public Component {
public:
    void on_collision_enter(const Collision&) override {}
};
class InheritsBumps : public HearsBumps {};
class HearsTriggersInPrivate : public Component {
    void on_trigger_stay(Collider&) override {}
};

TEST(Frame, StepsAreFoundWhereverTheTypeWroteThem) {
    static_assert(Component::steps_of<InheritsBumps>() == Component::Contacts);
    static_assert(Component::steps_of<HearsTriggersInPrivate>() == Component::Contacts);
    static_assert((Component::steps_of<UpdatesInBase>() & Component::Contacts) == 0);
    World w;
    auto& inherits = w.engine.create_object("A").add_component<InheritsUpdate>();
    auto& late = w.engine.create_object("B").add_component<LateInPrivate>();
    w.frames(3);
    EXPECT_EQ(inherits.updates, 3);
    EXPECT_EQ(late.lates, 3);
    static_assert(Component::steps_of<InheritsUpdate>() == Component::Update);
    static_assert(Component::steps_of<LateInPrivate>() == Component::LateUpdate);
}

}  // namespace
