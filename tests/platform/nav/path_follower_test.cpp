/*
 * Walks PathFollower objects along short routes in an Engine stepped at 60 frames a second, and
 * compares where they stand and which waypoints they announced with figures worked out by hand.
 * The fixture configures a walker before its first step, then advances time in whole frames while
 * a Listener on the same object collects the messages. The tests cover route ends, stopping and
 * resuming, curves, faulty settings and a halted clock.
 */
#include <gtest/gtest.h>

#include <any>
#include <vector>

#include "platform/core/engine.h"
#include "platform/nav/path_follower.h"

using namespace engine;

namespace {

// A 10 × 10 square walked at 4 m/s: 40 m, a lap every 10 s.
const std::vector<Vec3> kSquare = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};

// Hears the follower's waypoint messages.
class Listener : public Component {
public:
    explicit Listener(std::vector<int>& heard) : heard_(heard) {}
    void OnWaypoint(int i) { heard_.push_back(i); }
    void operations(OperationTable& t) override { t.add("OnWaypoint", &Listener::OnWaypoint); }

private:
    std::vector<int>& heard_;
};

class PathFollowerTest : public ::testing::Test {
protected:
    RecordingServices svc;
    Engine e{svc.view()};
    std::vector<int> heard;   // by the newest walker

    PathFollower& walker(std::vector<Vec3> route, PathFollower::Mode mode, bool closed, bool smooth = false) {
        GameObject& o = e.create_object("Girl");
        // Listeners hold a reference to this one vector, so a test that builds walkers in turn
        // needs it emptied between them.
        heard.clear();
        o.add_component<Listener>(heard);
        auto& f = o.add_component<PathFollower>();
        f.waypoints = std::move(route);
        f.mode = mode;
        f.closed = closed;
        f.smooth = smooth;
        f.speed = 4;
        f.waypoint_message = "OnWaypoint";
        return f;
    }
    void seconds(double s) {
        // Adding 0.5 before the cast rounds to the nearest frame. One frame at 4 m/s is about
        // 0.067 m, so a frame lost to truncation would already exceed the 0.02 tolerance used on
        // positions.
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) e.step(1.0 / 60);
    }
    static void expect_near(Vec3 a, Vec3 b, float tol) {
        EXPECT_NEAR(a.x, b.x, tol);
        EXPECT_NEAR(a.y, b.y, tol);
        EXPECT_NEAR(a.z, b.z, tol);
    }
};

using Ints = std::vector<int>;

TEST_F(PathFollowerTest, ModesAtTheEndOfTheRoute) {
    struct Case {
        const char* what;
        PathFollower::Mode mode;
        bool closed;
        double seconds;
        Vec3 at;
        Ints heard;
    };
    // The places follow from the metres walked. 15.5 s is 62 m, a 40 m lap plus 22, which ends 2 m
    // past waypoint 2 at x = 8. The open route is 30 m long, so 42 m of ping-pong is 12 m back
    // from its end, 2 m beyond waypoint 2. On the closed route 52 m is a lap and then 12 m
    // backwards, which is why 3 is heard after 0.
    const Case cases[] = {
        {"closed loop, past one and a half laps", PathFollower::Mode::Loop, true, 15.5, {8, 0, 10}, {1, 2, 3, 0, 1, 2}},
        {"open loop jumps back to the start", PathFollower::Mode::Loop, false, 9, {6, 0, 0}, {1, 2, 3, 0}},
        {"ping-pong turns at the end", PathFollower::Mode::PingPong, false, 10.5, {10, 0, 8}, {1, 2, 3, 2}},
        {"ping-pong on a closed route turns at the first waypoint", PathFollower::Mode::PingPong, true, 13, {2, 0, 10},
         {1, 2, 3, 0, 3}},
        {"once stands at the end", PathFollower::Mode::Once, false, 12, kSquare[3], {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PathFollower& f = walker(kSquare, c.mode, c.closed);
        seconds(c.seconds);
        expect_near(f.transform().position(), c.at, 0.02f);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(f.finished(), c.mode == PathFollower::Mode::Once);
        e.destroy(f.game_object());
        e.step(1.0 / 60);
    }
}

TEST_F(PathFollowerTest, StopHoldsItExactlyAndResumeGoesOnFromThere) {
    PathFollower& stopped = walker(kSquare, PathFollower::Mode::Loop, true, true);
    PathFollower& steady = walker(kSquare, PathFollower::Mode::Loop, true, true);
    std::vector<Vec3> steady_trail;
    auto frame = [&] {
        e.step(1.0 / 60);
        steady_trail.push_back(steady.transform().position());
    };
    for (int i = 0; i < 100; ++i) frame();
    stopped.stop();
    const Vec3 held = stopped.transform().position();
    const Quat facing = stopped.transform().rotation();
    for (int i = 0; i < 90; ++i) frame();
    EXPECT_EQ(stopped.transform().position(), held);
    EXPECT_EQ(stopped.transform().rotation(), facing);
    EXPECT_TRUE(stopped.is_stopped());

    // Once going again it walks the same route, 90 frames behind.
    stopped.resume();
    for (int i = 0; i < 200; ++i) frame();
    // The stopped walker has moved for 100 + 200 frames. The trail is recorded after each step, so
    // the matching place is entry 299, although the steady walker has gone 390 frames by now.
    const Vec3 expected = steady_trail[static_cast<std::size_t>(100 + 200 - 1)];
    expect_near(stopped.transform().position(), expected, 1e-5f);
}

TEST_F(PathFollowerTest, StopByMessageAndFromAWaypointEvent) {
    PathFollower& f = walker(kSquare, PathFollower::Mode::Loop, true);
    f.on_waypoint = [&f](int i) {
        // Waypoint 2 lies 20 m along, reached after 5 s. The callback stops the follower that is
        // calling it, and the remaining 3 s must add nothing.
        if (i == 2) f.stop();
    };
    seconds(8);
    EXPECT_EQ(f.transform().position(), kSquare[2]);   // halted on the waypoint, not past it
    f.game_object().send_message("resume");
    seconds(1);
    expect_near(f.transform().position(), Vec3(6, 0, 10), 0.02f);
    f.game_object().send_message("stop");
    EXPECT_TRUE(f.is_stopped());
}

TEST_F(PathFollowerTest, ACurvedRouteGoesThroughEveryWaypointAtASteadySpeed) {
    const std::vector<Vec3> route = {{0, 0, 0}, {3, 0, 1}, {12, 0, 0}, {13, 0, 9}, {5, 0, 12}};
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed);
        PathFollower& f = walker(route, PathFollower::Mode::Loop, closed, true);
        e.step(1.0 / 60);
        for (int k = 0; k < static_cast<int>(route.size()); ++k)
            expect_near(f.point_at(f.waypoint_distance(k)), route[static_cast<std::size_t>(k)], 1e-4f);
        // The straight legs of the open route add up to about 29.8 m, so a length above 30 shows
        // that the curve itself is measured.
        EXPECT_GT(f.length(), 30.0f);

        Vec3 last = f.transform().position();
        for (int i = 0; i < 300; ++i) {
            e.step(1.0 / 60);
            const Vec3 now = f.transform().position();
            const float moved = glm::distance(now, last);
            if (moved < 1.0f) {   // not the open route's jump back
                EXPECT_NEAR(moved, 4.0f / 60, 0.1f * 4.0f / 60) << "frame " << i;
            }
            // Facing the way it walks, turned about up only.
            const Vec3 forward = f.transform().forward();
            EXPECT_NEAR(forward.y, 0.0f, 1e-5f);
            // The lower bound keeps the division away from a move of almost no length. A cosine of
            // 0.95 allows about 18 degrees between the facing and the chord just walked.
            if (moved > 1e-4f && moved < 1.0f) {
                EXPECT_GT(glm::dot(forward, (now - last) / moved), 0.95f);
            }
            last = now;
        }
        e.destroy(f.game_object());
        e.step(1.0 / 60);
    }
}

TEST_F(PathFollowerTest, FaultyRoutesAndSpeedsAreReportedOnceAndItStandsStill) {
    PathFollower& f = walker({{2, 0, 2}}, PathFollower::Mode::Loop, false);
    f.transform().set_position(Vec3(1, 0, 1));
    seconds(1);
    EXPECT_EQ(f.transform().position(), Vec3(1, 0, 1));
    EXPECT_EQ(svc.log.count(LogLevel::Error, "waypoints"), 1u);
    // Given a route later, it walks it.
    f.waypoints = kSquare;
    seconds(1);
    // One second is 4 m from the first waypoint: the walk begins at the start of the route, not at
    // (1, 0, 1) where the object stood.
    expect_near(f.transform().position(), Vec3(4, 0, 0), 0.02f);

    f.speed = -1;
    seconds(1);
    expect_near(f.transform().position(), Vec3(4, 0, 0), 0.02f);
    EXPECT_EQ(svc.log.count(LogLevel::Error, "speed"), 1u);
}

TEST_F(PathFollowerTest, NothingMovesAtTimeScaleZero) {
    PathFollower& f = walker(kSquare, PathFollower::Mode::Loop, true, true);
    seconds(1);
    e.set_time_scale(0);
    const Vec3 held = f.transform().position();
    seconds(2);
    EXPECT_EQ(f.transform().position(), held);
}

}  // namespace
