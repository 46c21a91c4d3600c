// A ball made from a template in a timed routine, placed at a throw point and
// pushed in the same step, flying at a walker that a tween moves: the whole
// road from the throw to the hit handler, with the walker's tag on its root and
// its collider on a child.
#include <gtest/gtest.h>

#include "platform/tween/tween.h"
#include "tests/platform/physics/scene.h"

using namespace engine;

namespace {

struct Tally {
    int enemies = 0;
    std::vector<std::string> struck;   // the collider objects that counted
};

class BallHit : public Component {
public:
    explicit BallHit(Tally& t) : tally_(t) {}
    void on_collision_enter(const Collision& c) override {
        GameObject& hit = *c.game_object;
        if (!hit.compare_tag("Enemy") || once_) return;
        once_ = true;
        hit.set_tag("Untagged");
        ++tally_.enemies;
        if (Transform* marker = hit.transform().child(0)) engine().destroy(marker->game_object());
        tally_.struck.push_back(c.collider_object().name());
    }

private:
    Tally& tally_;
    bool once_ = false;
};

class Thrower : public Component {
public:
    Prefab ball;
    Ref<GameObject> throwpoint;
    Ref<GameObject> projectile;
    Routine shoot() {
        co_await wait(0.6);
        GameObject& b = engine().instantiate(ball);
        b.transform().set_position(throwpoint->transform().position());
        b.transform().set_rotation(throwpoint->transform().rotation());
        b.get_component<Rigidbody>()->add_force(throwpoint->transform().forward() * 2500.0f);
        projectile = &b;
    }
};

TEST(Throw, TheFirstBallCountsTheWalkerTheSecondFindsItUntagged) {
    test::PhysicsScene s;
    Tally tally;
    GameObject& walker = s.object("Walker", {-0.2f, 0, 0});
    walker.set_tag("Enemy");
    s.body(walker, 60, true);
    Ref<GameObject> marker_ref = &s.object("Marker", {-0.2f, 2.5f, 0}, &walker.transform());
    GameObject& torso = s.object("Torso", {-0.2f, 0, 0}, &walker.transform());
    auto& shape = s.box(torso, {3, 2, 0.5f});
    shape.center = {0, 1, 0};
    s.engine.system<Tweens>().move_local_axis(walker, Axis::X, 2).speed(0.5f);

    GameObject& point = s.object("ThrowPoint", {0, 1, -10});
    GameObject& hero = s.object("Hero", {0, 0, -11});
    auto& thrower = hero.add_component<Thrower>();
    thrower.throwpoint = &point;
    thrower.ball = Prefab{"Ball", [&tally](GameObject& root) {
                              root.add_component<SphereCollider>().radius = 0.1f;
                              root.add_component<Rigidbody>().mass = 1;
                              root.add_component<BallHit>(tally);
                          }};

    thrower.start_routine(thrower.shoot());
    while (!thrower.projectile) s.steps(1);
    GameObject& first = *thrower.projectile;
    EXPECT_EQ(first.name(), "Ball(Clone)");
    s.steps(1);
    EXPECT_NEAR(first.get_component<Rigidbody>()->velocity().z, 2500 * 0.02f / 1, 1e-3f);
    EXPECT_NEAR(first.transform().position().z, -10 + 50 * 0.02f, 1e-3f);

    s.steps(30);
    EXPECT_EQ(tally.enemies, 1);
    EXPECT_EQ(tally.struck, (std::vector<std::string>{"Torso"}));
    EXPECT_TRUE(walker.compare_tag("Untagged"));
    EXPECT_LT(first.transform().position().z, -0.25f);   // stopped at the walker's front
    EXPECT_FALSE(marker_ref);                            // the marker went with the hit

    thrower.projectile.reset();
    thrower.start_routine(thrower.shoot());
    while (!thrower.projectile) s.steps(1);
    s.steps(30);
    EXPECT_LT(thrower.projectile->transform().position().z, 0.0f);   // it met the walker, and stopped there
    EXPECT_EQ(tally.enemies, 1);
    EXPECT_EQ(s.errors(), 0u);
}

}  // namespace
