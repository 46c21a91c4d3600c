/*
 * Checks the 2D trigger events with a zone that letters slide across, again by comparing a text
 * log. Canvas builds the zone and its listener on top of PhysicsScene, and its letters are plain,
 * non-trigger boxes. Heard2D writes each event to the shared log and also tracks which object the
 * zone holds, so tests can check both the order of events and the state a listener derives from
 * them.
 */
#include <gtest/gtest.h>

#include "platform/physics/physics2d.h"
#include "tests/platform/physics/scene.h"

using namespace engine;

namespace {

using Lines = std::vector<std::string>;

class Heard2D : public Component {
public:
    explicit Heard2D(Lines& out) : out_(out) {}
    // An enter leaves holding alone. It is set on the first stay, which is why a test needs a
    // second step before it can look at it.
    void on_trigger_enter_2d(Collider2D& c) override { out_.push_back(name() + " enter " + c.name()); }
    void on_trigger_stay_2d(Collider2D& c) override {
        out_.push_back(name() + " stay " + c.name());
        holding = &c.game_object();
    }
    void on_trigger_exit_2d(Collider2D& c) override {
        out_.push_back(name() + " exit " + c.name());
        holding = nullptr;   // whichever letter left, as the check zone does
    }
    GameObject* holding = nullptr;

private:
    Lines& out_;
};

// The classroom canvas: a check zone and letters that slide left across it.
struct Canvas : test::PhysicsScene {
    GameObject& zone = object("Zone", {0, 0, 0});
    // Members initialise in declaration order, so the zone exists by now, and the log belongs to
    // the base and is older still. The zone thus gets its listener before its collider.
    Heard2D& zone_ears = zone.add_component<Heard2D>(heard);
    Canvas() {
        auto& area = zone.add_component<BoxCollider2D>();
        area.size = {1, 1};
        area.is_trigger = true;
    }
    GameObject& letter(std::string name, float x) {
        GameObject& o = object(std::move(name), {x, 0, 0});
        o.add_component<BoxCollider2D>().size = {0.4f, 0.4f};
        return o;
    }
    // Letters move by their transforms, 0.1 a step.
    void slide(std::initializer_list<GameObject*> letters, int n) {
        for (int i = 0; i < n; ++i) {
            for (GameObject* l : letters)
                if (l->active_self()) l->transform().translate({-0.1f, 0, 0});
            steps(1);
        }
    }
    // Empties the whole log, so lines heard by other objects are dropped, not kept for a later
    // take().
    Lines zone_heard() {
        Lines out;
        for (std::string& l : take())
            if (l.rfind("Zone ", 0) == 0) out.push_back(l);
        return out;
    }
};

TEST(Triggers2D, ALetterCrossesTheZone) {
    Canvas s;
    GameObject& a = s.letter("a", 1.05f);
    a.add_component<Heard2D>(s.heard);
    s.slide({&a}, 3);   // x = 0.75 .. 0.95: still outside (0.5 + 0.2 = 0.7)
    EXPECT_TRUE(s.heard.empty());
    s.slide({&a}, 20);
    const Lines heard = s.take();
    ASSERT_GE(heard.size(), 6u);
    EXPECT_EQ(heard[0], "Zone enter a");
    EXPECT_EQ(heard[1], "a enter Zone");
    // The bounds leave out the enter pair at the front and the exit pair at the back, which are
    // checked on their own.
    for (std::size_t i = 2; i + 2 < heard.size(); i += 2) {
        EXPECT_EQ(heard[i], "Zone stay a");
        EXPECT_EQ(heard[i + 1], "a stay Zone");
    }
    EXPECT_EQ(heard[heard.size() - 2], "Zone exit a");
    EXPECT_EQ(heard.back(), "a exit Zone");
    // The 14 steps inside give one enter and 13 stays; with the exit that makes 15 events, each
    // heard by both sides, so 30 lines.
    EXPECT_EQ(heard.size(), 2u * 15);   // inside from x = 0.65 to -0.65 (14 steps), out at -0.75
}

TEST(Triggers2D, WhenOneOfTwoLeavesTheZoneHoldsNoneUntilTheOtherStays) {
    Canvas s;
    GameObject& a = s.letter("a", 0.05f);
    GameObject& b = s.letter("b", 0.55f);
    s.steps(2);
    ASSERT_EQ(s.zone_ears.holding, &b);   // the later one is reported last
    s.take();
    // Here b is at x = -0.25 and still inside. Its stay is told before a's exit in the same step,
    // so the exit has the last word and clears holding.
    s.slide({&a, &b}, 8);   // a leaves at x = -0.75
    EXPECT_EQ(s.zone_heard().back(), "Zone exit a");
    EXPECT_EQ(s.zone_ears.holding, nullptr);
    // One more step brings b's next stay, which fills holding again.
    s.slide({&a, &b}, 1);
    EXPECT_EQ(s.zone_heard(), (Lines{"Zone stay b"}));
    EXPECT_EQ(s.zone_ears.holding, &b);
}

struct Gone2D {
    const char* name;
    void (*remove)(Canvas&, GameObject&);
};

class Exit2D : public ::testing::TestWithParam<Gone2D> {};

TEST_P(Exit2D, TheZoneHearsItLeave) {
    Canvas s;
    GameObject& a = s.letter("a", 0);
    s.steps(3);
    s.take();
    GetParam().remove(s, a);
    // A zero-length frame lets a deferred destroy take effect before the stepping goes on.
    s.engine.step(0);
    s.steps(3);
    EXPECT_EQ(s.zone_heard(), (Lines{"Zone exit a"}));
    EXPECT_EQ(s.zone_ears.holding, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Exit2D,
    ::testing::Values(Gone2D{"lifetime_over", [](Canvas& s, GameObject& a) { s.engine.destroy(a); }},
                      Gone2D{"deactivated", [](Canvas&, GameObject& a) { a.set_active(false); }},
                      Gone2D{"collider_off",
                             [](Canvas&, GameObject& a) { a.get_component<Collider2D>()->set_enabled(false); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Triggers2D, ALetterSwitchedOffByTheZoneIsHeardLeavingAfterItsEnter) {
    struct Catcher : Component {
        // Runs while the enter is being handed out. The letter is inactive before its own turn
        // comes, so its listener hears neither the enter nor the exit.
        void on_trigger_enter_2d(Collider2D& c) override { c.game_object().set_active(false); }
    };
    Canvas s;
    s.zone.add_component<Catcher>();
    GameObject& a = s.letter("a", 0);
    a.add_component<Heard2D>(s.heard);
    s.steps(3);
    EXPECT_EQ(s.take(), (Lines{"Zone enter a", "Zone exit a"}));
    a.set_active(true);   // back, still inside: a new arrival, caught again
    s.steps(1);
    EXPECT_EQ(s.take(), (Lines{"Zone enter a", "Zone exit a"}));
}

TEST(Triggers2D, ScaleTurnAndBodyOnTheParent) {
    Canvas s;
    GameObject& row = s.object("Row", {3, 0, 0});
    row.add_component<Rigidbody2D>();
    row.add_component<Heard2D>(s.heard);
    // The row has the body but no collider, so it hears events through this child, while the zone
    // is told the child's name.
    GameObject& c = s.object("c", {3, 0, 0}, &row.transform());
    auto& circle = c.add_component<CircleCollider2D>();
    circle.radius = 0.2f;
    circle.offset = {-1, 0};   // sits at x = 2 ... and twice as far once the row is scaled
    s.steps(1);
    EXPECT_TRUE(s.heard.empty());
    // The circle now spans x = 0 to 1 and overlaps the zone, whose edge is at 0.5. The row itself
    // has not moved, so the scale must reach both the offset and the radius.
    row.transform().set_local_scale({2.5f, 2.5f, 1});   // c's circle: centre 3 - 2.5 = 0.5, radius 0.5
    s.steps(1);
    EXPECT_EQ(s.take(), (Lines{"Zone enter c", "Row enter Zone"}));
    // Turned half way about z, the offset points the other way: out of the zone.
    row.transform().set_local_euler_angles({0, 0, 180});
    s.steps(1);
    EXPECT_EQ(s.take(), (Lines{"Zone exit c", "Row exit Zone"}));
}

TEST(Triggers2D, TwoSolidLettersDoNotReportEachOther) {
    Canvas s;
    GameObject& a = s.letter("a", 5);
    // The boxes are 0.4 wide with centres 0.1 apart, so they overlap, far from the zone.
    GameObject& b = s.letter("b", 5.1f);
    (void)a;
    (void)b;
    s.steps(3);
    EXPECT_TRUE(s.heard.empty());
}

}  // namespace
