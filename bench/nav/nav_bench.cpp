// Navigation at the scale of a busy level: a school's grounds baked at load,
// and 50 chasers re-aiming at moving targets every fifth frame.
//
//   cmake --preset release && cmake --build build/release --target nav_bench
//   build/release/bench/nav/nav_bench
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/core/engine.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/nav_world.h"
#include "platform/nav/path_follower.h"

using namespace engine;

namespace {

// --- The grounds: 140 × 90 m -------------------------------------------------------
// Boxes as centre (x, z), size (x, z) and height; the school building is a shell
// of walls with doorways, split into a corridor and classrooms.
struct Block {
    float x, z, sx, sz, h;
};

constexpr Vec2 kGrounds{140, 90};

constexpr Block kSolids[] = {
    {45, -25, 30, 20, 8},                                              // gym
    {-50, -30, 12, 8, 3},     {-30, -32, 6, 6, 3},                     // sheds
    {0, 40, 120, 0.3f, 2},    {0, -44, 120, 0.3f, 2},                  // fences north and south
    {-62, 0, 0.3f, 70, 2},    {62, 0, 0.3f, 70, 2},                    // fences west and east (gates at the ends)
    {-10, -20, 14, 0.6f, 0.5f}, {10, -20, 14, 0.6f, 0.5f},             // benches (low: walked round)
    {0, -5, 0.2f, 0.2f, 0.15f},                                         // a kerb stone (stepped over)
};

// The building: 60 × 24 m, its corridor along z = 10 and six classrooms north of it.
constexpr float kBuildingWest = -30, kBuildingEast = 30, kBuildingSouth = 4, kBuildingNorth = 28, kCorridor = 10;
constexpr int kClassrooms = 6;
constexpr float kDoor = 1.6f, kWallHeight = 3, kWall = 0.3f;

void wall_with_door(NavMeshBuilder& b, Vec2 from, Vec2 to, float door_at) {
    // A straight wall from `from` to `to` (along x or along z) with a doorway
    // centred `door_at` metres from its start; a negative `door_at` means none.
    const bool along_x = from.y == to.y;
    const float length = along_x ? to.x - from.x : to.y - from.y;
    auto piece = [&](float a, float c) {
        if (c - a < 0.05f) return;
        const float mid = (a + c) * 0.5f;
        const Vec3 size = along_x ? Vec3(c - a, kWallHeight, kWall) : Vec3(kWall, kWallHeight, c - a);
        const Vec3 center = along_x ? Vec3(from.x + mid, kWallHeight / 2, from.y) : Vec3(from.x, kWallHeight / 2, from.y + mid);
        b.add_box(size, Mat4(1.0f), center);
    };
    if (door_at < 0) {
        piece(0, length);
        return;
    }
    piece(0, door_at - kDoor / 2);
    piece(door_at + kDoor / 2, length);
}

NavMeshBuilder school() {
    NavMeshBuilder b;
    b.add_plane(kGrounds, Mat4(1.0f));
    for (const Block& s : kSolids) b.add_box({s.sx, s.h, s.sz}, Mat4(1.0f), Vec3(s.x, s.h / 2, s.z));
    // Trees in rows along the yard.
    for (int i = 0; i < 12; ++i) {
        const float x = -55.0f + 10.0f * static_cast<float>(i);
        b.add_box({0.8f, 4, 0.8f}, Mat4(1.0f), Vec3(x, 2, -10));
        b.add_box({0.8f, 4, 0.8f}, Mat4(1.0f), Vec3(x + 5, 2, 34));
    }
    // The building's shell, doors to the yard at both ends and in the middle.
    wall_with_door(b, {kBuildingWest, kBuildingSouth}, {kBuildingEast, kBuildingSouth}, 30);
    wall_with_door(b, {kBuildingWest, kBuildingNorth}, {kBuildingEast, kBuildingNorth}, -1);
    wall_with_door(b, {kBuildingWest, kBuildingSouth}, {kBuildingWest, kBuildingNorth}, 3);
    wall_with_door(b, {kBuildingEast, kBuildingSouth}, {kBuildingEast, kBuildingNorth}, 3);
    // The corridor's north wall: a door into each classroom; walls between rooms.
    const float room = (kBuildingEast - kBuildingWest) / kClassrooms;
    for (int r = 0; r < kClassrooms; ++r) {
        const float west = kBuildingWest + room * static_cast<float>(r);
        wall_with_door(b, {west, kCorridor}, {west + room, kCorridor}, room / 2);
        if (r > 0) wall_with_door(b, {west, kCorridor}, {west, kBuildingNorth}, -1);
        // Desks: three rows of four, each too small to stand on.
        for (int row = 0; row < 3; ++row)
            for (int d = 0; d < 4; ++d)
                b.add_box({1.2f, 0.75f, 0.6f}, Mat4(1.0f),
                          Vec3(west + 1.5f + 2.0f * static_cast<float>(d), 0.375f, kCorridor + 4.0f + 4.0f * static_cast<float>(row)));
    }
    return b;
}

// The targets: walkers on loops through the yard, the corridor and the street.
const std::vector<std::vector<Vec3>> kTargetRoutes = {
    {{-50, 0, -35}, {-10, 0, -35}, {-10, 0, -5}, {-50, 0, -5}},
    {{-25, 0, 7}, {25, 0, 7}, {25, 0, 0}, {-25, 0, 0}},
    {{20, 0, -5}, {55, 0, -5}, {55, 0, -38}, {20, 0, -38}},
    {{-55, 0, 20}, {-40, 0, 36}, {-35, 0, 0}},
    {{40, 0, 36}, {58, 0, 36}, {58, 0, 5}, {35, 0, 2}},
};

struct Level {
    RecordingServices services;
    Engine engine{services.view()};
    std::vector<NavMeshAgent*> chasers;
    std::vector<Transform*> targets;
    std::uint64_t frame = 0;

    Level(int agents, NavMeshAgent::Avoidance avoidance) {
        NavWorld& nav = engine.system<NavWorld>();
        nav.bake(school());
        for (const auto& route : kTargetRoutes) {
            GameObject& t = engine.create_object("Target");
            auto& walk = t.add_component<PathFollower>();
            walk.waypoints = route;
            walk.closed = true;
            walk.speed = 3;
            targets.push_back(&t.transform());
        }
        engine.random().seed(5);
        for (int i = 0; i < agents; ++i) {
            GameObject& o = engine.create_object("Enemy");
            // Anywhere on the ground (roofs are on the mesh too, out of reach).
            Vec3 at = nav.random_point().value_or(Vec3(0.0f));
            while (at.y > 0.5f) at = nav.random_point().value_or(Vec3(0.0f));
            o.transform().set_position(at);
            auto& a = o.add_component<NavMeshAgent>();
            a.speed = 4.5f;
            a.stopping_distance = 1.5f;
            a.avoidance = avoidance;
            chasers.push_back(&a);
        }
    }
    // One frame of play: like the follow behaviour, each chaser re-aims every fifth frame.
    void step() {
        ++frame;
        for (std::size_t i = 0; i < chasers.size(); ++i)
            if ((frame + i) % 5 == 0) chasers[i]->set_destination(targets[i % targets.size()]->position());
        engine.step(1.0 / 60);
    }
};

// Arg 0: watershed partition (the default), 1: monotone.
void BM_BakeSchoolGrounds(benchmark::State& state) {
    const NavMeshBuilder geometry = school();
    RecordingServices services;
    NavBuildSettings settings;
    settings.partition = state.range(0) == 0 ? NavPartition::Watershed : NavPartition::Monotone;
    int polygons = 0;
    for (auto _ : state) {
        auto mesh = NavMesh::bake(geometry, settings, services.log);
        polygons = mesh ? mesh->polygon_count() : 0;
        benchmark::DoNotOptimize(mesh.get());
    }
    state.counters["polygons"] = polygons;
    state.counters["triangles"] = static_cast<double>(geometry.triangle_count());
}
BENCHMARK(BM_BakeSchoolGrounds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Args: agents, avoidance quality (NavMeshAgent::Avoidance: 1 low ... 3 good, the default).
// Most of a frame is Detour's sampling of avoiding velocities, which the quality sets.
void BM_ChasersFrame(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)), static_cast<NavMeshAgent::Avoidance>(state.range(1)));
    for (int i = 0; i < 600; ++i) level.step();   // ten seconds in: every chaser on its way
    for (auto _ : state) level.step();
    // Shown so that a fast figure cannot hide agents that stand idle or stuck.
    int walking = 0, near_target = 0;
    for (std::size_t i = 0; i < level.chasers.size(); ++i) {
        const NavMeshAgent& a = *level.chasers[i];
        if (glm::length(a.velocity()) > 0.5f) ++walking;
        if (glm::distance(a.transform().position(), level.targets[i % level.targets.size()]->position()) < 3.0f) ++near_target;
    }
    state.counters["agents"] = static_cast<double>(level.engine.system<NavWorld>().agent_count());
    state.counters["walking"] = walking;
    state.counters["near_target"] = near_target;
}
BENCHMARK(BM_ChasersFrame)->Args({50, 3})->Args({50, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
