/*
 * Bakes a small walled yard into a NavWorld and checks path queries, walking agents, crowd
 * membership and error reports on it. The fixture gives each test its own engine and a fresh mesh;
 * some tests then bake another shape over it or clear it. An agent is given a destination first,
 * and the engine steps that follow, at 60 a second, plan the path and move it. The results are
 * read from the positions walked, the agent's own report of its path and the number of errors
 * logged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/engine.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/nav_world.h"
#include "platform/nav/path_follower.h"

using namespace engine;

namespace {

// A 20 × 20 yard split by a wall along z at x = 0, open for 4 m at both ends:
// from one half to the other the only way is round the wall's ends.
constexpr float kHalfYard = 10.0f;
constexpr float kWallHalfLength = 6.0f;
// With the agent's radius of 0.4 added, walkable ground begins about 0.55 from the wall's middle
// line.
constexpr float kWallHalfThickness = 0.15f;
// The straight line between the two sides is 10 m and meets the wall at its middle; the way round
// an end is at least 2 × hypot(5, 6), about 15.6 m.
const Vec3 kWestSide{-5, 0, 0};
const Vec3 kEastSide{5, 0, 0};

class NavAgentTest : public ::testing::Test {
protected:
    // Declared before the engine, which is built on a view of it, so it is also destroyed after
    // the engine.
    RecordingServices svc;
    Engine e{svc.view()};
    NavWorld& nav = e.system<NavWorld>();

    // A failed bake here is fatal, so the test body is skipped and does not run without a mesh.
    void SetUp() override { ASSERT_TRUE(nav.bake(yard())); }

    // Only gathers the geometry; the caller bakes it, and may add faulty or extra shapes first.
    // The box is lifted by half its height of 3 so that it stands on the floor. Without the wall
    // the yard is one open floor.
    static NavMeshBuilder yard(bool wall = true) {
        NavMeshBuilder b;
        b.add_plane({2 * kHalfYard, 2 * kHalfYard}, Mat4(1.0f));
        if (wall) b.add_box({2 * kWallHalfThickness, 3, 2 * kWallHalfLength}, Mat4(1.0f), Vec3(0, 1.5f, 0));
        return b;
    }

    NavMeshAgent& agent(Vec3 at, const char* name = "Walker") {
        GameObject& o = e.create_object(name);
        // Placed before the agent is added, so the agent starts out from this spot and not from
        // the object's default position.
        o.transform().set_position(at);
        return o.add_component<NavMeshAgent>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) e.step(1.0 / 60);
    }
    // Steps until the agent has arrived (or the time is up); the positions walked.
    std::vector<Vec3> walk(NavMeshAgent& a, double seconds) {
        std::vector<Vec3> trail{a.transform().position()};
        // Running out of time is not reported: the trail just ends after, say, 20 × 60 = 1200
        // steps, so callers check the final position themselves.
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            e.step(1.0 / 60);
            trail.push_back(a.transform().position());
            // All three must hold: the path is planned, the rest of it is within the stopping
            // distance, and the agent has come to a halt. An agent without a path reports a
            // distance of 0, so it counts as arrived as soon as it stands still.
            if (!a.path_pending() && a.remaining_distance() <= a.stopping_distance + 0.05f &&
                glm::length(a.velocity()) < 0.01f)
                break;
        }
        return trail;
    }
    // Where a step from one position to the next crosses the wall's line, it
    // must pass beyond the wall's end.
    static bool crosses_wall(const std::vector<Vec3>& trail) {
        for (std::size_t i = 1; i < trail.size(); ++i) {
            const Vec3 a = trail[i - 1], b = trail[i];
            if ((a.x < 0) == (b.x < 0)) continue;
            // The share of the step walked when x reaches 0: from x = -1 to x = 3 it is -1 / -4 =
            // 0.25, and z is taken a quarter of the way along. The signs of the two x differ here,
            // so the divisor cannot be 0.
            const float f = a.x / (a.x - b.x);
            const float z = a.z + (b.z - a.z) * f;
            if (std::abs(z) < kWallHalfLength + kWallHalfThickness) return true;
        }
        return false;
    }
    // Height is left out because the baked surface may lie slightly above or below the real floor.
    static float flat_distance(Vec3 a, Vec3 b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }
    std::size_t errors() const { return svc.log.count(LogLevel::Error); }
};

// --- Baking and queries ---------------------------------------------------------------

TEST_F(NavAgentTest, PathsAndRaysGoRoundTheWall) {
    const NavMesh& mesh = *nav.mesh();
    const NavPath path = mesh.find_path(kWestSide, kEastSide);
    ASSERT_EQ(path.status, NavPathStatus::Complete);
    EXPECT_FALSE(crosses_wall(path.corners));
    EXPECT_GT(path.length(), 2 * std::hypot(5.0f, kWallHalfLength));   // no shorter than round the end
    EXPECT_NEAR(flat_distance(path.corners.back(), kEastSide), 0.0f, 0.01f);

    const NavRaycastHit blocked = mesh.raycast(kWestSide, kEastSide);
    EXPECT_TRUE(blocked.hit);
    // The surface keeps an agent's radius (0.4) from the wall's face.
    EXPECT_NEAR(blocked.position.x, -kWallHalfThickness - 0.4f, 0.25f);
    // At z = 8 the ray passes the wall's end, 6.15 plus the radius of 0.4, so it runs its full 10
    // m.
    const NavRaycastHit clear = mesh.raycast(Vec3(-5, 0, 8), Vec3(5, 0, 8));
    EXPECT_FALSE(clear.hit);
    EXPECT_NEAR(clear.distance, 10.0f, 0.01f);
}

TEST_F(NavAgentTest, RandomPointsReplayBySeedAndLieOnTheFloor) {
    std::vector<Vec3> first;
    e.random().seed(7);
    for (int i = 0; i < 20; ++i) first.push_back(*nav.random_point());
    // The same seed again must give the same 20 points in the same order, which holds only if the
    // points are drawn from the engine's own generator.
    e.random().seed(7);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(*nav.random_point(), first[static_cast<std::size_t>(i)]);
    for (Vec3 p : first) {
        EXPECT_LE(std::abs(p.x), kHalfYard);
        EXPECT_LE(std::abs(p.z), kHalfYard);
        EXPECT_NEAR(p.y, 0.0f, 0.2f);   // the floor, never the wall's top
        EXPECT_FALSE(std::abs(p.x) < kWallHalfThickness && std::abs(p.z) < kWallHalfLength);
    }
    // More than 3 of 20 on each side shows that both halves are drawn from; an even spread would
    // give about 10 each.
    EXPECT_GT(std::count_if(first.begin(), first.end(), [](Vec3 p) { return p.x > 0; }), 3);
    EXPECT_GT(std::count_if(first.begin(), first.end(), [](Vec3 p) { return p.x < 0; }), 3);
}

TEST_F(NavAgentTest, FaultyGeometryIsReportedAndTheRestBakes) {
    NavMeshBuilder b = yard();
    const Vec3 verts[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Index 7 points past the three vertices, and the list below is one index short of a triangle.
    // Each costs one error, and the yard around them still bakes.
    const int bad_index[3] = {0, 1, 7};
    const int short_list[2] = {0, 1};
    b.add_triangles(verts, bad_index);
    b.add_triangles(verts, short_list);
    EXPECT_TRUE(nav.bake(b));
    EXPECT_EQ(errors(), 2u);

    svc.log.clear();
    // A failed bake also drops the mesh that was there before, so the world is left without one.
    EXPECT_FALSE(nav.bake(NavMeshBuilder{}));
    EXPECT_EQ(errors(), 1u);
    EXPECT_EQ(nav.mesh(), nullptr);

    // A floor too narrow for the agent: nothing walkable.
    svc.log.clear();
    // The agent's radius is kept from both edges, which takes 0.8 m, more than the 0.5 m this
    // floor is wide.
    NavMeshBuilder ledge;
    ledge.add_plane({0.5f, 10}, Mat4(1.0f));
    EXPECT_FALSE(nav.bake(ledge));
    EXPECT_EQ(errors(), 1u);
}

TEST_F(NavAgentTest, ABoxHasNoFloorInsideButItsTopStays) {
    // A shed on the yard: its inside is out of reach, so nothing may be sent or
    // placed there; its flat roof is a surface of its own.
    NavMeshBuilder b = yard(false);
    b.add_box({6, 3, 6}, glm::rotate(Mat4(1.0f), glm::radians(30.0f), vec3_up), Vec3(0, 1.5f, 0));
    ASSERT_TRUE(nav.bake(b));
    // The search box reaches 5 m sideways but just 0.5 m up, so it finds the yard outside the shed
    // and not the roof at 3 m. Whatever the turn, the nearest wall face is 3 m from the middle.
    const std::optional<Vec3> inside = nav.mesh()->nearest_point(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
    ASSERT_TRUE(inside.has_value());
    EXPECT_GT(flat_distance(*inside, Vec3(0.0f)), 3.0f);
    const std::optional<Vec3> roof = nav.mesh()->nearest_point(Vec3(0, 3, 0), Vec3(1, 0.5f, 1));
    ASSERT_TRUE(roof.has_value());
    EXPECT_NEAR(roof->y, 3.0f, 0.2f);
}

TEST_F(NavAgentTest, MirroredPlacementStillGivesAFloor) {
    NavMeshBuilder b;
    // Scaling by -1 along one axis reverses the winding of the triangles, so a floor judged by its
    // winding alone would face downwards and not be walkable.
    b.add_plane({10, 10}, glm::scale(Mat4(1.0f), Vec3(-1, 1, 1)));
    ASSERT_TRUE(nav.bake(b));
    EXPECT_TRUE(nav.nearest_point(Vec3(1, 0, 1)).has_value());
}

// --- Walking ---------------------------------------------------------------------------

TEST_F(NavAgentTest, ReachesAGoalRoundTheWallWithinItsStoppingDistance) {
    for (float stopping : {0.0f, 1.5f}) {
        SCOPED_TRACE(stopping);
        NavMeshAgent& a = agent(kWestSide);
        a.stopping_distance = stopping;
        ASSERT_TRUE(a.set_destination(kEastSide));
        const std::vector<Vec3> trail = walk(a, 20);
        const float left = flat_distance(a.transform().position(), kEastSide);
        EXPECT_LE(left, stopping + 0.05f);
        // This matters for 1.5, where the agent must halt between 1.2 and 1.55 m from the goal;
        // for 0 the lower bound is negative and holds anyway.
        EXPECT_GE(left, stopping - 0.3f);   // it halts at its distance, not on the goal
        EXPECT_FALSE(crosses_wall(trail));
        EXPECT_LE(a.remaining_distance(), stopping + 0.05f);
        EXPECT_TRUE(a.has_path());
        e.destroy(a.game_object());
        // The frame lets the destruction go through, so the next round's agent does not share its
        // starting place with this one.
        frames(1);
    }
}

TEST_F(NavAgentTest, StopsAtOnceAndResumesItsPath) {
    NavMeshAgent& a = agent(kWestSide);
    a.set_destination(kEastSide);
    frames(60);
    ASSERT_GT(glm::length(a.velocity()), 1.0f);

    // Stopping takes away the speed at once, with no braking distance, which is why the positions
    // are compared exactly. The path is kept, so no new destination is needed to go on.
    a.set_stopped(true);
    const Vec3 held = a.transform().position();
    frames(60);
    EXPECT_EQ(a.transform().position(), held);
    EXPECT_EQ(a.velocity(), Vec3(0.0f));
    EXPECT_TRUE(a.has_path());
    EXPECT_GT(a.remaining_distance(), 5.0f);

    a.set_stopped(false);
    walk(a, 20);
    EXPECT_LE(flat_distance(a.transform().position(), kEastSide), 0.05f);
}

TEST_F(NavAgentTest, ResetPathHaltsTheWalk) {
    NavMeshAgent& a = agent(kWestSide);
    a.set_destination(kEastSide);
    frames(60);
    // Unlike stopping, this throws the path away and lets the agent brake, so the position is
    // compared only after a second has passed.
    a.reset_path();
    frames(60);   // time enough to brake
    const Vec3 halted = a.transform().position();
    frames(30);
    EXPECT_LT(glm::distance(a.transform().position(), halted), 0.01f);
    EXPECT_FALSE(a.has_path());
    EXPECT_EQ(a.remaining_distance(), 0.0f);
}

TEST_F(NavAgentTest, TwoAgentsWalkingThroughEachOtherKeepApart) {
    // Without the wall both agents walk the same line in opposite directions and meet head-on in
    // the middle.
    ASSERT_TRUE(nav.bake(yard(false)));
    NavMeshAgent& a = agent(Vec3(-5, 0, 0), "A");
    NavMeshAgent& b = agent(Vec3(5, 0, 0), "B");
    a.set_destination(Vec3(5, 0, 0));
    b.set_destination(Vec3(-5, 0, 0));
    const float apart = a.radius + b.radius;
    float closest = 100;
    for (int i = 0; i < 15 * 60; ++i) {
        frames(1);
        // Measured after each frame, because the closest moment is in the middle of the walk. A
        // tenth of the summed radii is allowed as overlap.
        closest = std::min(closest, flat_distance(a.transform().position(), b.transform().position()));
    }
    EXPECT_GT(closest, 0.9f * apart);
    EXPECT_LE(flat_distance(a.transform().position(), Vec3(5, 0, 0)), 0.1f);
    EXPECT_LE(flat_distance(b.transform().position(), Vec3(-5, 0, 0)), 0.1f);
}

TEST_F(NavAgentTest, AFollowerAimedEveryFifthFrameKeepsUpAndHaltsAtItsDistance) {
    // A walker strolls round the wall; the follower is re-aimed at her every
    // fifth frame, as the follow behaviour does.
    GameObject& girl = e.create_object("Girl");
    auto& route = girl.add_component<PathFollower>();
    // A rectangle of 52 m round the wall. At 1.5 m/s a lap takes about 35 s, so the 30 s below
    // cover three corners and more.
    route.waypoints = {{-5, 0, 8}, {5, 0, 8}, {5, 0, -8}, {-5, 0, -8}};
    route.closed = true;
    route.speed = 1.5f;
    NavMeshAgent& follower = agent(Vec3(-8, 0, 8));
    follower.stopping_distance = 1.5f;

    float nearest = 100, farthest = 0;
    for (int frame = 1; frame <= 30 * 60; ++frame) {
        if (frame % 5 == 0) follower.set_destination(girl.transform().position());
        frames(1);
        // The first 10 s are left out: the follower starts 3 m away from her and needs time to
        // catch up and settle.
        if (frame > 10 * 60) {
            const float d = flat_distance(follower.transform().position(), girl.transform().position());
            nearest = std::min(nearest, d);
            farthest = std::max(farthest, d);
        }
    }
    EXPECT_GT(nearest, 1.2f);   // never runs into her
    EXPECT_LT(farthest, 2.5f);  // nor falls behind

    // Once she stands still, the follower must come to rest at its distance even though it is
    // still being re-aimed, without creeping closer.
    route.stop();
    for (int frame = 1; frame <= 5 * 60; ++frame) {
        if (frame % 5 == 0) follower.set_destination(girl.transform().position());
        frames(1);
    }
    EXPECT_NEAR(follower.remaining_distance(), 1.5f, 0.2f);
    EXPECT_LT(glm::length(follower.velocity()), 0.05f);
}

TEST_F(NavAgentTest, DestinationsAreClampedToTheSurface) {
    struct Case {
        const char* what;
        Vec3 asked;
        Vec3 expected;   // x and z of the surface point
    };
    // The surface ends an agent's radius before an edge or a wall: 10 - 0.4 = 9.6 at the yard's
    // edge, and 0.15 + 0.4 = 0.55 beside the wall. The point inside the wall lies at x = 0.05, so
    // its nearest ground is on the east side.
    const Case cases[] = {
        {"past the yard's edge", Vec3(5, 0, 13), Vec3(5, 0, kHalfYard - 0.4f)},
        {"inside the wall", Vec3(0.05f, 0, 0), Vec3(kWallHalfThickness + 0.4f, 0, 0)},
        {"above the floor", Vec3(-3, 1.5f, 3), Vec3(-3, 0, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavMeshAgent& a = agent(kWestSide + Vec3(0, 0, 4));
        ASSERT_TRUE(a.set_destination(c.asked));
        EXPECT_LT(flat_distance(a.destination(), c.expected), 0.25f);
        walk(a, 20);
        EXPECT_LT(flat_distance(a.transform().position(), a.destination()), 0.05f);
        e.destroy(a.game_object());
        frames(1);
    }
    // Nowhere near the mesh: refused, and the agent keeps what it was doing.
    NavMeshAgent& a = agent(kWestSide);
    a.set_destination(kEastSide);
    EXPECT_FALSE(a.set_destination(Vec3(500, 0, 500)));
    EXPECT_EQ(a.destination().x, kEastSide.x);
    // A refused destination is told by the return value alone; nothing is logged for it.
    EXPECT_EQ(errors(), 0u);
}

TEST_F(NavAgentTest, AgentsLeaveTheCrowdWhenSwitchedOffOrDestroyed) {
    NavMeshAgent& a = agent(kWestSide, "A");
    NavMeshAgent& b = agent(kWestSide + Vec3(0, 0, 3), "B");
    a.set_destination(kEastSide);
    b.set_destination(kEastSide + Vec3(0, 0, 3));
    frames(30);
    EXPECT_EQ(nav.agent_count(), 2u);

    b.game_object().set_active(false);
    // The count changes within the call that switches the agent off or on, with no step in
    // between.
    EXPECT_EQ(nav.agent_count(), 1u);
    frames(10);
    b.game_object().set_active(true);
    EXPECT_EQ(nav.agent_count(), 2u);
    b.set_enabled(false);
    EXPECT_EQ(nav.agent_count(), 1u);
    b.set_enabled(true);

    // Taken before the destruction, since b must not be used after it; the Ref then tests false
    // once the object is gone.
    Ref<NavMeshAgent> gone = &b;
    e.destroy(b.game_object());
    frames(1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(nav.agent_count(), 1u);
    walk(a, 20);
    EXPECT_LE(flat_distance(a.transform().position(), kEastSide), 0.05f);
}

TEST_F(NavAgentTest, NothingMovesAtTimeScaleZero) {
    NavMeshAgent& a = agent(kWestSide);
    a.set_destination(kEastSide);
    frames(30);
    e.set_time_scale(0);
    const Vec3 held = a.transform().position();
    const Quat facing = a.transform().rotation();
    a.set_destination(kEastSide + Vec3(0, 0, 2));   // asked while paused, taken up but not walked
    // The frames still run at scale 0, but no game time passes in them, so neither position nor
    // heading may change at all.
    frames(120);
    EXPECT_EQ(a.transform().position(), held);
    EXPECT_EQ(a.transform().rotation(), facing);
    e.set_time_scale(1);
    frames(10);
    EXPECT_GT(glm::distance(a.transform().position(), held), 0.1f);
}

TEST_F(NavAgentTest, AnAgentOffTheMeshSaysSoOnceAndJoinsWhenMovedOntoIt) {
    NavMeshAgent& a = agent(Vec3(40, 0, 40));
    a.set_destination(kEastSide);
    frames(30);
    EXPECT_FALSE(a.on_mesh());
    EXPECT_EQ(errors(), 1u);
    EXPECT_EQ(a.transform().position(), Vec3(40, 0, 40));

    // No new destination is given: the one set while off the mesh was kept and is taken up as soon
    // as the agent stands on walkable ground.
    a.transform().set_position(kWestSide);
    walk(a, 20);
    EXPECT_TRUE(a.on_mesh());
    EXPECT_LE(flat_distance(a.transform().position(), kEastSide), 0.05f);
    EXPECT_EQ(errors(), 1u);
}

TEST_F(NavAgentTest, FaultySettingsAreReportedOnceAndTheRestGoesOn) {
    NavMeshAgent& bad = agent(kWestSide, "Bad");
    bad.speed = -2;
    // NaN compares false with any number, so a plain check for a negative radius would let it
    // through.
    bad.radius = std::nanf("");
    bad.set_destination(kEastSide);
    NavMeshAgent& good = agent(kWestSide + Vec3(0, 0, 3), "Good");
    good.set_destination(kEastSide + Vec3(0, 0, 3));
    walk(good, 20);
    EXPECT_EQ(svc.log.count(LogLevel::Error, "'Bad': speed"), 1u);
    EXPECT_EQ(svc.log.count(LogLevel::Error, "'Bad': radius"), 1u);
    // The total shows that neither fault is reported again in later frames and that the good agent
    // adds no error of its own.
    EXPECT_EQ(errors(), 2u);
    EXPECT_LT(flat_distance(bad.transform().position(), kWestSide), 0.5f);
    EXPECT_LE(flat_distance(good.transform().position(), kEastSide + Vec3(0, 0, 3)), 0.05f);
}

TEST_F(NavAgentTest, AgentsMadeBeforeTheBakeJoinIt) {
    nav.clear();
    NavMeshAgent& a = agent(kWestSide);
    // Without a mesh the destination cannot be checked or clamped, yet it is accepted and kept;
    // the agent waits in place until a bake.
    EXPECT_TRUE(a.set_destination(kEastSide));
    frames(10);
    EXPECT_EQ(a.transform().position(), kWestSide);
    ASSERT_TRUE(nav.bake(yard()));
    // The waiting agent joins during the bake itself, before any further step.
    EXPECT_EQ(nav.agent_count(), 1u);
    walk(a, 20);
    EXPECT_LE(flat_distance(a.transform().position(), kEastSide), 0.05f);
}

TEST_F(NavAgentTest, TeleportsAndWarpsKeepTheDestination) {
    NavMeshAgent& a = agent(kWestSide);
    a.set_destination(kEastSide);
    frames(30);
    // A spawner or a cut scene puts the object somewhere else: the agent goes along.
    a.transform().set_position(Vec3(3, 0, 8));
    // The agent notices the move in the next step and must take over the new place instead of
    // pulling the object back to the old one.
    frames(1);
    EXPECT_LT(flat_distance(a.transform().position(), Vec3(3, 0, 8)), 0.2f);
    // A warp acts at once, without a step. It puts the agent back on the west side, so the last
    // walk needs a new way round the wall; the refused warp below leaves it where it is.
    ASSERT_TRUE(a.warp(Vec3(-3, 0, -8)));
    EXPECT_LT(flat_distance(a.transform().position(), Vec3(-3, 0, -8)), 0.01f);
    EXPECT_FALSE(a.warp(Vec3(300, 0, 0)));
    walk(a, 20);
    EXPECT_LE(flat_distance(a.transform().position(), kEastSide), 0.05f);
}

TEST_F(NavAgentTest, NudgedByOthersItKeepsItsPathAndTheGround) {
    NavMeshAgent& a = agent(kWestSide);
    a.set_destination(kEastSide);
    frames(30);
    // The path must be ready and the agent at full pace before the push, or keeping its speed
    // afterwards would prove nothing.
    ASSERT_FALSE(a.path_pending());
    ASSERT_GT(glm::length(a.velocity()), 2.0f);
    // A push of a third of a metre, as physics might give: it walks on at its
    // pace instead of starting over from a standstill.
    a.transform().set_position(a.transform().position() + Vec3(0.3f, 0, 0.3f));
    frames(1);
    EXPECT_GT(glm::length(a.velocity()), 2.0f);
    EXPECT_TRUE(a.has_path());
    // Put down inside the wall: back on the ground beside it.
    a.transform().set_position(Vec3(-0.05f, 0, 0));
    frames(1);
    EXPECT_GE(std::abs(a.transform().position().x), kWallHalfThickness);
    walk(a, 20);
    EXPECT_LE(flat_distance(a.transform().position(), kEastSide), 0.05f);
}

TEST_F(NavAgentTest, AnAgentThatOnlyReportsLeavesTheMovingToItsCharacter) {
    NavMeshAgent& a = agent(kWestSide);
    // The agent still plans and reports a wished velocity, but no longer writes the object's
    // position.
    a.update_position = false;
    a.set_destination(kEastSide);
    frames(10);
    EXPECT_EQ(a.transform().position(), kWestSide);
    ASSERT_GT(glm::length(a.desired_velocity()), 0.5f);

    // The character walks by the agent's wish, as animation or physics would.
    std::vector<Vec3> trail{kWestSide};
    // The object is moved by one frame's worth of the wish before each step, so the agent plans
    // its next wish from where the character really is.
    for (int i = 0; i < 20 * 60 && flat_distance(a.transform().position(), kEastSide) > 0.1f; ++i) {
        a.transform().set_position(a.transform().position() + a.desired_velocity() * (1.0f / 60));
        trail.push_back(a.transform().position());
        frames(1);
    }
    EXPECT_LE(flat_distance(a.transform().position(), kEastSide), 0.1f);
    EXPECT_FALSE(crosses_wall(trail));
}

TEST_F(NavAgentTest, TurnsTowardsTheWayItWalksAtItsAngularSpeed) {
    NavMeshAgent& a = agent(Vec3(-5, 0, 8));
    a.angular_speed = 90;
    a.set_destination(Vec3(5, 0, 8));   // along +x: a heading of 90°
    // Half a second at 90 degrees a second makes 45. A further second would allow 90 more, but the
    // turn ends at the heading of the walk. The way along z = 8 has no corner, so that heading
    // stays the same.
    frames(30);
    const float half_second = a.transform().euler_angles().y;
    EXPECT_NEAR(half_second, 45.0f, 3.0f);
    frames(60);
    EXPECT_NEAR(a.transform().euler_angles().y, 90.0f, 1.0f);
}

}  // namespace

// A scene's mesh ends with it: after a scene that baked one, the next scene's
// walkers wait for a mesh of their own instead of standing on the last one.
TEST_F(NavAgentTest, ASceneMeshEndsWithItsScene) {
    e.scenes().add("Arena", 1, [](Engine& eng) {
        // yard is static, so the lambda can call it without capturing the test.
        eng.system<NavWorld>().bake(yard());
        eng.create_object("Enemy").add_component<NavMeshAgent>();
    });
    e.scenes().add("Street", 2, [](Engine& eng) {
        eng.create_object("Enemy").add_component<NavMeshAgent>();
    });
    struct Step {
        const char* scene;
        bool mesh;
        std::size_t walking;
    };
    // Arena to Street shows that the old mesh is dropped; Arena twice in a row shows that a reload
    // leaves one agent in the crowd, not two.
    for (const Step& s : {Step{"Arena", true, 1}, Step{"Street", false, 0}, Step{"Arena", true, 1},
                          Step{"Arena", true, 1}}) {
        SCOPED_TRACE(s.scene);
        e.load_scene(s.scene);
        e.step(1.0 / 60);
        e.step(1.0 / 60);
        EXPECT_EQ(nav.mesh() != nullptr, s.mesh);
        EXPECT_EQ(nav.agent_count(), s.walking);
    }
}

