/*
 * Checks the order in which components wake, enable, start, update and go, and what holds around
 * it: search, messages by name, prefabs, quitting and faults in a game's set-up. Many tests give a
 * component a journal to write its steps to, run whole frames and compare the lines in order.
 * Taking the journal also empties it, so a take whose result is dropped clears away the lines of
 * the set-up. Starts, scene loads and destroys happen inside a frame, so nothing of them shows
 * until one has run.
 */
#include <gtest/gtest.h>

#include "platform/core/checked.h"
#include "probe.h"

using namespace engine;
using test::Journal;
using test::Probe;
using test::World;

namespace {

using Lines = std::vector<std::string>;

TEST(Lifecycle, SceneCreatesEveryComponentBeforeAnyStarts) {
    Journal j;   // outlives the engine, whose teardown still writes to it
    World w;
    w.engine.scenes().add("Level", 0, [&](Engine& e) {
        GameObject& a = e.create_object("A");
        a.add_component<Probe>(j, "a");
        GameObject& b = e.create_object("B", &a.transform());
        b.add_component<Probe>(j, "b");
        GameObject& off = e.create_object("Off");
        off.set_active(false);
        off.add_component<Probe>(j, "off");
    });
    w.engine.load_scene("Level");
    w.frames(1);   // the load happens at the end of this frame
    // Both wake before either is enabled, so an enable may count on the scene's other active
    // components being awake. Starts wait for the next frame.
    EXPECT_EQ(j.take(), (Lines{"a.awake", "b.awake", "a.enable", "b.enable"}));
    w.frames(1);
    EXPECT_EQ(j.take(), (Lines{"a.start", "b.start"}));
}

// A component switched on during another's start starts before the first frame step.
class Activator : public Probe {
public:
    using Probe::Probe;
    // The test must set this before the first frame, as start uses it unchecked.
    GameObject* target = nullptr;
    void start() override {
        Probe::start();
        target->set_active(true);
    }
    void update() override { j_.add(label_ + ".update"); }
};
class Updater : public Probe {
public:
    using Probe::Probe;
    void update() override { j_.add(label_ + ".update"); }
};

TEST(Lifecycle, ActivatedDuringStartStartsBeforeItsFirstUpdate) {
    Journal j;   // outlives the engine, whose teardown still writes to it
    World w;
    GameObject& late = w.engine.create_object("Late");
    // Keeps the component asleep: its awake, enable and start must all come from the activation
    // inside act's start.
    late.set_active(false);
    late.add_component<Updater>(j, "late");
    auto& act = w.engine.create_object("Act").add_component<Activator>(j, "act");
    act.target = &late;
    j.take();
    w.frames(1);
    // late wakes and is enabled through the set_active call, then starts ahead of any update. It
    // starts after act yet updates before it, so the two orders are not the same.
    EXPECT_EQ(j.take(), (Lines{"act.start", "late.awake", "late.enable", "late.start", "late.update", "act.update"}));
}

TEST(Lifecycle, ExecutionOrderDecidesWhoStartsFirst) {
    Journal j;   // outlives the engine, whose teardown still writes to it
    World w;
    w.engine.create_object("A").add_component<Probe>(j, "a");
    auto& first = w.engine.create_object("B").add_component<Probe>(j, "b");
    // Both components are awake by now but neither has started, so the new order still counts. The
    // lower number goes first: -10 puts b ahead of a, which was added earlier.
    first.set_execution_order(-10);
    j.take();
    w.frames(1);
    EXPECT_EQ(j.take(), (Lines{"b.start", "a.start"}));
}

TEST(Lifecycle, DisableEnableAndDeactivateInHierarchy) {
    Journal j;   // outlives the engine, whose teardown still writes to it
    World w;
    GameObject& parent = w.engine.create_object("P");
    GameObject& child = w.engine.create_object("C", &parent.transform());
    auto& probe = child.add_component<Probe>(j, "c");
    w.frames(1);
    j.take();

    parent.set_active(false);
    EXPECT_FALSE(child.active_in_hierarchy());
    EXPECT_TRUE(child.active_self());
    EXPECT_FALSE(probe.is_active_and_enabled());
    parent.set_active(true);
    probe.set_enabled(false);
    probe.set_enabled(true);
    // The first pair comes from the parent going off and on, the second from the component's own
    // switch; no frame is needed for either.
    EXPECT_EQ(j.take(), (Lines{"c.disable", "c.enable", "c.disable", "c.enable"}));
    w.frames(1);
    EXPECT_TRUE(j.take().empty()) << "start runs once";
}

TEST(Lifecycle, DestroyIsDeferredAndHandlesThenTestFalse) {
    Journal j;   // outlives the engine, whose teardown still writes to it
    World w;
    GameObject& root = w.engine.create_object("Root");
    GameObject& child = w.engine.create_object("Child", &root.transform());
    auto& probe = child.add_component<Probe>(j, "c");
    // Makes an update after the destroy show in the journal; otherwise the check for none would
    // prove nothing.
    probe.log_updates = true;
    w.frames(1);
    j.take();

    Ref<GameObject> root_ref = root.ref();
    Ref<GameObject> child_ref = &child;
    Ref<Probe> probe_ref = &probe;
    // Asks for the root only, yet the child and its probe go with it, and all three handles must
    // turn false.
    w.engine.destroy(root);
    EXPECT_TRUE(root_ref) << "still there until the end of the frame";
    EXPECT_TRUE(probe_ref);
    w.frames(1);
    EXPECT_FALSE(root_ref);
    EXPECT_FALSE(child_ref);
    EXPECT_FALSE(probe_ref);
    EXPECT_EQ(j.take(), (Lines{"c.disable", "c.destroy"})) << "no update once destroy was asked";
    EXPECT_EQ(w.engine.find("Child"), nullptr);

    // destroying again through a stale handle is a safe no-op
    if (root_ref) w.engine.destroy(*root_ref);
    w.frames(1);
}

TEST(Lifecycle, DestroyOneComponentAndDestroyLater) {
    Journal j;   // outlives the engine, whose teardown still writes to it
    World w;
    GameObject& o = w.engine.create_object("O");
    auto& a = o.add_component<Probe>(j, "a");
    o.add_component<Probe>(j, "b");
    w.frames(1);
    j.take();
    w.engine.destroy(a);
    w.frames(1);
    EXPECT_EQ(j.take(), (Lines{"a.disable", "a.destroy"}));
    EXPECT_EQ(o.components().size(), 1u);

    Ref<GameObject> ref = &o;
    w.engine.destroy(o, 1.0);
    // 0.9 s falls short of the 1 s delay; the next 0.2 s bring it to 1.1 and the object goes.
    w.seconds(0.9);
    EXPECT_TRUE(ref);
    w.seconds(0.2);
    EXPECT_FALSE(ref);
}

TEST(Lifecycle, FindByNameTagTypeAndChild) {
    Journal j;   // outlives the engine, whose teardown still writes to it
    World w;
    GameObject& school = w.engine.create_object("School");
    GameObject& gym = w.engine.create_object("Gym", &school.transform());
    GameObject& ball = w.engine.create_object("Ball", &gym.transform());
    ball.set_tag("Item");
    ball.add_component<Probe>(j, "ball");
    GameObject& hidden = w.engine.create_object("Hidden");
    hidden.set_tag("Item");
    hidden.set_active(false);

    EXPECT_EQ(w.engine.find("Ball"), &ball);
    EXPECT_EQ(w.engine.find("School/Gym/Ball"), &ball);
    EXPECT_EQ(w.engine.find("Hidden"), nullptr) << "inactive objects are not found";
    EXPECT_EQ(w.engine.find_all_with_tag("Item"), std::vector<GameObject*>{&ball});
    EXPECT_EQ(w.engine.find_object_of_type<Probe>(), ball.get_component<Probe>());
    EXPECT_EQ(school.find_child("Gym/Ball"), &ball);
    EXPECT_EQ(&ball.transform().root(), &school.transform());
    EXPECT_EQ(school.get_component_in_children<Probe>(), ball.get_component<Probe>());
    // The search upwards begins at the object itself, so the ball finds its own probe.
    EXPECT_EQ(ball.get_component_in_parent<Probe>(), ball.get_component<Probe>());
    // The ball's own flag stays on; being inactive through its parent is enough to hide it from
    // find.
    gym.set_active(false);
    EXPECT_EQ(w.engine.find("Ball"), nullptr);
    EXPECT_NE(school.find_child("Gym/Ball"), nullptr) << "children are found active or not";
}

// --- Messages by name ------------------------------------------------------------

struct Hit {
    int amount;
};
class Listener : public Component {
public:
    int sounds = 0, total = 0;
    void PlayHitSound() { ++sounds; }
    void TakeHit(const Hit& h) { total += h.amount; }
    // A message finds its method by the name given here, so a handler left out of the table is not
    // heard.
    void operations(OperationTable& t) override {
        t.add("PlayHitSound", &Listener::PlayHitSound);
        t.add("TakeHit", &Listener::TakeHit);
    }
};
class Deaf : public Component {};

TEST(Messages, ReachEveryComponentThatAnswers) {
    World w;
    GameObject& o = w.engine.create_object("Target");
    auto& a = o.add_component<Listener>();
    o.add_component<Deaf>();
    auto& b = o.add_component<Listener>();
    o.send_message("PlayHitSound");
    o.send_message("TakeHit", Hit{4});
    o.send_message("NobodyAnswers");
    // Each of the two listeners answers once, and 4 + 4 gives the total of 8; Deaf is passed over.
    EXPECT_EQ(a.sounds + b.sounds, 2);
    EXPECT_EQ(a.total + b.total, 8);
    EXPECT_EQ(w.services.log.count(LogLevel::Error), 0u) << "no answer is not an error";

    o.send_message("TakeHit", 3);   // wrong payload type: an authoring fault, logged
    // The int is not turned into a Hit: the handler does not run and the total stays at 4.
    EXPECT_EQ(a.total, 4);
    EXPECT_GE(w.services.log.count(LogLevel::Error, "TakeHit"), 1u);

    o.set_active(false);
    o.send_message("PlayHitSound");
    EXPECT_EQ(a.sounds, 1) << "inactive objects hear nothing";
}

// A message nobody answers is said once per name in a debug build, and a
// broadcast counts as answered when anyone in the tree answers it.
TEST(Messages, UnansweredIsSaidOnceInADebugBuild) {
    World w;
    GameObject& root = w.engine.create_object("Root");
    GameObject& child = w.engine.create_object("Child", &root.transform());
    child.add_component<Listener>();
    auto said = [&](std::string_view name) { return w.services.log.count(LogLevel::Message, name); };
    root.broadcast_message("PlayHitSound");
    child.send_message("PlayHitSound");
    // Three sends and the broadcast below share one name and so one line.
    for (int i = 0; i < 3; ++i) root.send_message("Nobody");
    root.broadcast_message("Nobody");
    root.send_message("PlayHitSound");   // the root itself does not answer it
#ifdef NDEBUG
    EXPECT_EQ(said("Nobody") + said("PlayHitSound"), 0u);
#else
    // The quotes are part of the text looked for, so the name must stand whole in the line.
    EXPECT_EQ(said("\"Nobody\""), 1u);
    EXPECT_EQ(said("\"PlayHitSound\""), 1u);
    EXPECT_EQ(said("'Root'"), 2u) << "names where it went";
#endif
}

// --- Prefabs --------------------------------------------------------------------

TEST(Prefabs, CopiesAreClonesAndCreatedTogether) {
    Journal j;   // outlives the engine, whose teardown still writes to it
    World w;
    Prefab enemy{"Enemy", [&](GameObject& root) {
                     root.set_tag("Enemy");
                     root.add_component<Probe>(j, "body");
                     GameObject& marker = root.engine().create_object("Marker", &root.transform());
                     marker.add_component<Probe>(j, "marker");
                     // Logged last in the builder, yet ahead of every awake below: components
                     // added during the build sleep until the whole copy stands.
                     j.add("built");
                 }};
    GameObject& a = w.engine.instantiate(enemy, Vec3(1, 2, 3), quat_identity());
    GameObject& b = w.engine.instantiate(enemy);
    EXPECT_EQ(a.name(), "Enemy(Clone)");
    EXPECT_EQ(b.name(), "Enemy(Clone)");
    EXPECT_EQ(a.transform().position(), Vec3(1, 2, 3));
    EXPECT_NE(a.find_child("Marker"), nullptr);
    EXPECT_EQ(w.engine.find_all_with_tag("Enemy").size(), 2u);
    EXPECT_EQ(j.take(), (Lines{"built", "body.awake", "marker.awake", "body.enable", "marker.enable", "built",
                               "body.awake", "marker.awake", "body.enable", "marker.enable"}));
}

TEST(Quit, EveryComponentHearsTheAppEnd) {
    Journal j;   // outlives the engine, whose teardown still writes to it
    World w;
    w.engine.create_object("A").add_component<Probe>(j, "a");
    w.frames(1);
    j.take();
    w.engine.quit();
    EXPECT_TRUE(j.take().empty()) << "the quit moment comes at the end of the frame";
    w.frames(1);
    EXPECT_EQ(j.take(), (Lines{"a.quit"}));
    EXPECT_TRUE(w.engine.has_quit());
    // The quit was already told at the end of the frame, so shutting down must not tell it again.
    w.engine.shut_down();
    EXPECT_TRUE(j.take().empty()) << "only once";
}

}  // namespace

namespace {

class Popups : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> popups;
    engine::Ref<engine::GameObject> HUD;
    std::vector<float> speeds{1.0f};
    int shown = 0;
    void update() override {
        // checked gives null for an index past the end and reports it, so the branch is skipped
        // and the frame goes on.
        if (auto* p = engine::checked(popups, 2, *this, "popups")) p->set_active(true), ++shown;
        if (auto* h = engine::checked(HUD, *this, "HUD")) h->set_active(false);
        if (const float* s = engine::checked(speeds, 3, *this, "speeds")) shown += static_cast<int>(*s);
    }
};

TEST(AuthoringFaults, ShortListsAndMissingObjectsLogOnceAndPlayGoesOn) {
    test::World w;
    auto& p = w.engine.create_object("GameplayController").add_component<Popups>();
    // Two entries make popups[2] one too far; HUD is left unset and speeds has one entry, so each
    // of the three lookups in update fails.
    p.popups = {w.engine.create_object("Pause").ref(), w.engine.create_object("Fail").ref()};
    w.frames(5);
    EXPECT_EQ(p.shown, 0);
    const auto& log = w.services.log;
    // Five frames with three failing lookups are 15 faults but 3 lines.
    EXPECT_EQ(log.count(engine::LogLevel::Error), 3u) << "one line per place, not per frame";
    EXPECT_EQ(log.count(engine::LogLevel::Error, "Popups on 'GameplayController': popups[2] is past the end"), 1u);
    EXPECT_EQ(log.count(engine::LogLevel::Error, "HUD is not set"), 1u);

    engine::GameObject& win = w.engine.create_object("Win");
    win.set_active(false);
    // The third entry makes index 2 valid, so the next update switches Win on; the other two
    // lookups still fail and leave shown at 1.
    p.popups.push_back(win.ref());
    w.frames(1);
    EXPECT_TRUE(win.active_self());
    EXPECT_EQ(p.shown, 1);
}

}  // namespace
