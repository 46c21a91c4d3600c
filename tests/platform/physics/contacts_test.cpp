/*
 * Checks which contact events the physics engine sends, to whom and in what order, by running
 * small scenes and comparing the text log they leave behind. PhysicsScene supplies the builders,
 * the stepping and the shared log; a test builds objects, steps, then calls take(), which also
 * empties the log so that the next check starts afresh. Several trigger tests use Doorway, where a
 * kinematic hero is moved by code so that positions are known; collision and layer tests let
 * forces and gravity do the moving. Removal describes one way for a touching object to go away,
 * and TriggerExit runs the same test over a list of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/platform/physics/scene.h"

using namespace engine;

namespace {

using Lines = std::vector<std::string>;

// Consecutive repeats folded into one line with a count: "x stay y ×12".
Lines folded(const Lines& in) {
    Lines out;
    int run = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        ++run;
        // A run is written out at its last line, so a, a, b gives "a x2", "b". The bound is tested
        // first because the last line has no successor to compare with.
        if (i + 1 < in.size() && in[i + 1] == in[i]) continue;
        out.push_back(run > 1 ? in[i] + " x" + std::to_string(run) : in[i]);
        run = 0;
    }
    return out;
}

// A door's trigger volume and a kinematic hero walked through it by code.
struct Doorway : test::PhysicsScene {
    GameObject& door = object("Door", {0, 0, 0});
    // The volume's half width 0.5 plus the hero's radius 0.4 puts first touch at 0.9 from the
    // door. Starting at -3.05 and moving by 0.1 lands on 0.95 and 0.85, never on that limit
    // itself.
    GameObject& hero = object("Hero", {-3.05f, 0, 0});
    Collider& door_volume = box(door, {1, 2, 1}, true);
    Doorway() {
        sphere(hero, 0.4f);
        body(hero, 1, true);
        listen(door);
    }
    // Moves before stepping, so the first physics step already sees the hero at -2.95. The body is
    // kinematic, so the position comes from these translations and not from gravity.
    void walk(int n, float per_step = 0.1f) {
        for (int i = 0; i < n; ++i) {
            hero.transform().translate({per_step, 0, 0});
            steps(1);
        }
    }
};

TEST(Triggers, EnterOnceStayEachStepExitOnce) {
    Doorway s;
    s.walk(60);   // from x = -2.95 to 2.95: inside from -0.85 to 0.85
    const Lines heard = folded(s.take());
    ASSERT_EQ(heard.size(), 3u) << ::testing::PrintToString(heard);
    EXPECT_EQ(heard[0], "Door trigger-enter Hero");
    // The 18 positions from -0.85 to 0.85 give one enter and 17 stays. Matching the prefix "x1"
    // accepts x16 or x18 as well, since rounding may shift an edge by a step.
    EXPECT_EQ(heard[1].rfind("Door trigger-stay Hero x1", 0), 0u);   // some 17 steps, give or take an edge
    EXPECT_EQ(heard[2], "Door trigger-exit Hero");
}

TEST(Triggers, BothSidesHearAndAChildColliderReportsToItsBody) {
    test::PhysicsScene s;
    GameObject& pickup = s.object("Homework", {0, 0, 0});
    s.box(pickup, Vec3(1), true);
    s.listen(pickup);
    GameObject& hero = s.object("Hero", {0, 3, 0});
    s.body(hero, 1, true);
    s.listen(hero);
    // The collider sits on the child and the body on the parent, so a touch concerns two objects
    // on this side. Both get the event, the collider's own object first, while the pickup is told
    // the collider's name, Feet.
    GameObject& feet = s.object("Feet", {0, 3, 0}, &hero.transform());
    s.sphere(feet, 0.3f);
    s.listen(feet);
    // Moving the root carries the child collider along, which brings Feet from y = 3 into the
    // pickup.
    hero.transform().set_position({0, 0, 0});
    s.steps(1);
    EXPECT_EQ(s.take(),
              (Lines{"Homework trigger-enter Feet", "Feet trigger-enter Homework", "Hero trigger-enter Homework"}));
}

struct Removal {
    // Becomes the test's name suffix through the generator below, so it must be unique and hold
    // just letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::function<void(Doorway&)> remove;
};

class TriggerExit : public ::testing::TestWithParam<Removal> {};

TEST_P(TriggerExit, WhenTheOtherGoesAway) {
    Doorway s;
    s.walk(30);   // standing inside
    s.take();
    GetParam().remove(s);
    s.engine.step(0);   // deferred destroys happen at the end of a frame
    // Further steps prove that the exit is sent once and that no stay follows it.
    s.steps(5);
    EXPECT_EQ(s.take(), (Lines{"Door trigger-exit Hero"}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TriggerExit,
    ::testing::Values(
        Removal{"collider_disabled", [](Doorway& s) { s.hero.get_component<Collider>()->set_enabled(false); }},
        Removal{"object_deactivated", [](Doorway& s) { s.hero.set_active(false); }},
        Removal{"object_destroyed", [](Doorway& s) { s.engine.destroy(s.hero); }},
        Removal{"collider_destroyed", [](Doorway& s) { s.engine.destroy(*s.hero.get_component<Collider>()); }},
        Removal{"body_and_collider_destroyed",
                [](Doorway& s) {
                    s.engine.destroy(*s.hero.get_component<Rigidbody>());
                    s.engine.destroy(*s.hero.get_component<Collider>());
                }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Triggers, ADeactivatedObjectHearsNothingOfItsOwnLeaving) {
    // Its collider comes before its listener: the collider's exit must not reach
    // a component the deactivation has not switched off yet.
    test::PhysicsScene s;
    GameObject& door = s.object("Door", {0, 0, 0});
    s.box(door, Vec3(2), true);
    s.listen(door);
    GameObject& hero = s.object("Hero", {0, 0, 0});
    s.sphere(hero, 0.3f);
    s.body(hero, 1, true);
    s.listen(hero);
    s.steps(2);
    s.take();
    hero.set_active(false);
    // No step runs between the deactivation and this check, so the door's exit has to be delivered
    // within set_active itself.
    EXPECT_EQ(s.take(), (Lines{"Door trigger-exit Hero"}));
}

TEST(Triggers, DisablingTheVolumeInsideItsOwnEnterFiresOnce) {
    // The delivery place switches its collider off when the hero arrives.
    struct OnceOnly : Component {
        int heard = 0;
        // The door also carries the ContactLog added by Doorway, so two components hear the same
        // enter. Switching the collider off here ends the contact while its enter is still being
        // handed out.
        void on_trigger_enter(Collider&) override {
            ++heard;
            get_component<Collider>()->set_enabled(false);
        }
    };
    Doorway s;
    auto& once = s.door.add_component<OnceOnly>();
    s.listen(s.hero);
    s.walk(60);
    EXPECT_EQ(once.heard, 1);
    // Both sides hear the arrival before either hears the leaving; nothing is told inside a handler.
    EXPECT_EQ(s.take(), (Lines{"Door trigger-enter Hero", "Hero trigger-enter Door", "Door trigger-exit Hero",
                               "Hero trigger-exit Door"}));
    s.door_volume.set_enabled(true);   // back on, with the hero long gone
    // The hero goes from x = 2.95 to 3.95, so an event here could come only from a stale contact
    // kept while the volume was off.
    s.walk(10);
    EXPECT_TRUE(s.take().empty());
}

TEST(Collisions, ChildColliderOfAnEnemyNamesTheEnemyRootForItsTag) {
    test::PhysicsScene s;
    GameObject& enemy = s.object("Walker", {0, 1, 0});
    enemy.set_tag("Enemy");
    s.body(enemy, 60, true);
    s.listen(enemy);
    GameObject& torso = s.object("Torso", {0, 1, 0}, &enemy.transform());
    s.box(torso, {0.6f, 1.2f, 0.4f});
    GameObject& marker = s.object("Marker", {0, 2.5f, 0}, &enemy.transform());
    (void)marker;

    GameObject& ball = s.object("Ball", {-5, 1, 0});
    s.sphere(ball, 0.1f);
    Rigidbody& rb = s.body(ball, 0.5f);
    // Without gravity the ball stays at y = 1, level with the middle of the torso.
    rb.use_gravity = false;
    auto& ball_log = s.listen(ball);
    // Acting for one step of 0.02 s on 0.5 kg, the force gives 2500 * 0.02 / 0.5 = 100 m/s. That
    // is 2 m a step, more than the torso's 0.6 m, so the hit must be found between two step
    // positions.
    rb.add_force({2500, 0, 0});   // 100 m/s
    s.steps(10);

    const Lines heard = s.take();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "Walker hit Ball");
    EXPECT_NE(std::find(heard.begin(), heard.end(), "Ball hit Torso"), heard.end());
    // The log copies the collision on enter, so these values are still those of the impact after
    // the remaining steps.
    const Collision& c = ball_log.last;
    ASSERT_NE(c.game_object, nullptr);
    EXPECT_TRUE(c.game_object->compare_tag("Enemy"));   // the body's object carries the tag
    EXPECT_EQ(c.game_object, &enemy);
    EXPECT_EQ(&c.collider_object(), &torso);   // the marker and the animation live here
    EXPECT_EQ(c.rigidbody, enemy.get_component<Rigidbody>());
    EXPECT_EQ(c.this_collider, ball.get_component<Collider>());
    EXPECT_NEAR(c.relative_velocity.x, 100.0f, 1.0f);   // as they met, not after the bounce
    ASSERT_FALSE(c.contacts.empty());
    EXPECT_LT(c.contacts.front().normal.x, -0.9f);   // pushes the ball back the way it came
    // The torso is 0.6 wide and centred on x = 0, so the face the ball meets is at -0.3.
    EXPECT_NEAR(c.contacts.front().point.x, -0.3f, 0.05f);
}

TEST(Collisions, RestingAndLeaving) {
    test::PhysicsScene s;
    GameObject& floor = s.object("Floor", {0, -0.5f, 0});
    s.box(floor, {10, 1, 10});
    s.listen(floor);
    // The unit crate's underside starts at 0.1 and the floor's top is at 0, so a short fall comes
    // before the hit.
    GameObject& crate = s.object("Crate", {0, 0.6f, 0});
    s.box(crate, Vec3(1));
    Rigidbody& rb = s.body(crate);
    s.steps(30);
    Lines heard = folded(s.take());
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[0], "Floor hit Crate");
    EXPECT_EQ(heard[1].rfind("Floor touch Crate", 0), 0u);
    rb.set_velocity({0, 8, 0});
    s.steps(10);
    heard = folded(s.take());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "Floor part Crate"), heard.end());
}

TEST(Collisions, ReportedInCreationOrderNotMemoryOrder) {
    test::PhysicsScene s;
    GameObject& floor = s.object("Floor", {0, -0.5f, 0});
    s.box(floor, {20, 1, 20});
    s.listen(floor);
    for (const char* name : {"c", "a", "d", "b"}) {
        // Places c, a, d, b at x = 4, 0, 6, 2. Creation order then differs from both name order
        // and position order, and the 2 m spacing keeps the unit boxes from touching one another.
        const float x = static_cast<float>(name[0] - 'a') * 2.0f;
        GameObject& o = s.object(name, {x, 0.51f, 0});
        s.box(o, Vec3(1));
        s.body(o);
    }
    s.steps(10);
    Lines enters;
    for (const std::string& line : s.take())
        if (line.find(" hit ") != std::string::npos) enters.push_back(line);
    EXPECT_EQ(enters, (Lines{"Floor hit c", "Floor hit a", "Floor hit d", "Floor hit b"}));
}

TEST(Layers, TheMatrixDecidesWhatMeets) {
    for (bool ignored : {false, true}) {
        test::PhysicsScene s;
        constexpr int ground = 8, ghosts = 9;
        if (ignored) s.world.ignore_layer_collision(ground, ghosts);
        // Asked with the layers swapped from the call above, because the matrix has to be
        // symmetric.
        EXPECT_EQ(s.world.layers_collide(ghosts, ground), !ignored);
        GameObject& floor = s.object("Floor", {0, -0.5f, 0});
        floor.set_layer(ground);
        s.box(floor, {10, 1, 10});
        s.listen(floor);
        GameObject& ghost = s.object("Ghost", {0, 1, 0});
        ghost.set_layer(ghosts);
        s.sphere(ghost, 0.25f);
        s.body(ghost);
        s.steps(50);
        // The floor's underside is at -1, so being below it means the ghost fell through. That
        // must happen exactly when the pair is ignored.
        EXPECT_EQ(ghost.transform().position().y < -1.0f, ignored) << "ignored=" << ignored;
        EXPECT_EQ(s.heard.empty(), ignored);
    }
}

TEST(Layers, MatrixChangedWhileTouchingSeparatesThem) {
    test::PhysicsScene s;
    GameObject& floor = s.object("Floor", {0, -0.5f, 0});
    floor.set_layer(3);
    s.box(floor, {10, 1, 10});
    GameObject& crate = s.object("Crate", {0, 0.5f, 0});
    s.box(crate, Vec3(1));
    Rigidbody& held = s.body(crate);
    s.steps(30);
    ASSERT_TRUE(held.is_sleeping());   // and so wakes only because what held it went
    s.world.ignore_layer_collision(0, 3);
    s.steps(50);
    EXPECT_LT(crate.transform().position().y, -1.0f);
    EXPECT_EQ(s.services.log.count(LogLevel::Error), 0u);

    // The same when the floor itself is moved to a layer the crate ignores,
    // after the crate has fallen asleep on it.
    GameObject& floor2 = s.object("Floor2", {0, -10.5f, 0});
    s.box(floor2, {10, 1, 10});
    crate.transform().set_position({0, -9.5f, 0});
    // The crate has been falling since the first floor let go; without this reset it would arrive
    // with that speed instead of settling.
    held.set_velocity(Vec3(0));
    s.steps(60);
    ASSERT_NEAR(crate.transform().position().y, -9.5f, 0.02f);
    ASSERT_TRUE(held.is_sleeping());
    // Layers 0 and 3 have been ignoring each other since the first half, so this change alone
    // takes the support away.
    floor2.set_layer(3);
    s.steps(50);
    EXPECT_LT(crate.transform().position().y, -11.0f);
    // Layer 40 is out of range and must be answered with one logged error.
    s.world.ignore_layer_collision(0, 40);
    EXPECT_EQ(s.services.log.count(LogLevel::Error, "0..31"), 1u);
}

}  // namespace
