// What one physics step costs in a busy level: 200 bodies falling onto a floor
// and piling up, walls around, and 500 rays cast from a fixed_update each step
// (aim rays, projectiles, enemy sight lines).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

using namespace engine;

namespace {

class RayCaster : public Component {
public:
    int rays = 0;
    int hits = 0;
    void fixed_update() override {
        auto& world = engine().system<PhysicsWorld>();
        RaycastHit hit;
        for (int i = 0; i < rays; ++i) {
            const float a = static_cast<float>(i) * 2.399963f;   // golden angle: spread over the room
            const Vec3 from(std::cos(a) * 8.0f, 1.0f + static_cast<float>(i % 5), std::sin(a) * 8.0f);
            const Vec3 dir(-std::cos(a), -0.2f, -std::sin(a) + 0.3f);
            if (world.raycast(from, dir, 40, all_layers, hit)) ++hits;
        }
    }
};

struct Room {
    RecordingServices services;
    Engine engine{services.view()};
    std::vector<Rigidbody*> bodies;
    std::vector<Vec3> starts;
    RayCaster* caster = nullptr;

    Room(int count, int rays) {
        GameObject& floor = engine.create_object("Floor");
        floor.transform().set_position({0, -0.5f, 0});
        floor.add_component<BoxCollider>().size = {40, 1, 40};
        for (int side = 0; side < 4; ++side) {
            GameObject& wall = engine.create_object("Wall");
            const float s = side < 2 ? 1.0f : -1.0f;
            wall.transform().set_position(side % 2 ? Vec3(12 * s, 2, 0) : Vec3(0, 2, 12 * s));
            wall.add_component<BoxCollider>().size = side % 2 ? Vec3(0.5f, 4, 24) : Vec3(24, 4, 0.5f);
        }
        for (int i = 0; i < count; ++i) {
            GameObject& o = engine.create_object("Crate");
            const Vec3 at(static_cast<float>(i % 10) * 1.1f - 5, 1.0f + static_cast<float>(i / 50) * 1.2f,
                          static_cast<float>((i / 10) % 5) * 1.1f - 2.5f);
            o.transform().set_position(at);
            if (i % 2) {
                o.add_component<BoxCollider>().size = Vec3(0.8f);
            } else {
                o.add_component<SphereCollider>().radius = 0.4f;
            }
            bodies.push_back(&o.add_component<Rigidbody>());
            starts.push_back(at);
        }
        caster = &engine.create_object("Caster").add_component<RayCaster>();
        caster->rays = rays;
    }
    long awake() const {
        return std::count_if(bodies.begin(), bodies.end(), [](Rigidbody* b) { return !b->is_sleeping(); });
    }
    // Back up in the air, so that every measured step has bodies falling, landing and piling.
    void drop_again() {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            bodies[i]->transform().set_position(starts[i] + Vec3(0, 2, 0));
            bodies[i]->transform().set_rotation(quat_identity());
            bodies[i]->set_velocity(Vec3(0));
            bodies[i]->set_angular_velocity(Vec3(0));
        }
    }
};

// One engine frame holding exactly one physics step.
void BM_PhysicsStep(benchmark::State& state) {
    Room room(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int steps = 0;
    long awake = 0;
    for (auto _ : state) {
        room.engine.step(Time::fixed_delta);
        // Bodies that settle fall asleep before the next drop; how many stayed awake
        // says how much of the measured time was bodies moving.
        state.PauseTiming();
        awake += room.awake();
        if (++steps % 150 == 0) room.drop_again();
        state.ResumeTiming();
    }
    state.counters["hits_per_step"] = benchmark::Counter(static_cast<double>(room.caster->hits) / std::max(1, steps));
    state.counters["awake_per_step"] = benchmark::Counter(static_cast<double>(awake) / std::max(1, steps));
}
BENCHMARK(BM_PhysicsStep)
    ->ArgNames({"bodies", "rays"})
    ->Args({200, 0})
    ->Args({0, 500})
    ->Args({200, 500})
    ->Unit(benchmark::kMillisecond);

// The same level once the pile has come to rest: every body asleep (the rolling
// balls take up to half a minute of game time to stop), with or without the rays.
void BM_PhysicsStepAtRest(benchmark::State& state) {
    Room room(200, static_cast<int>(state.range(0)));
    int settle = 0;
    while (settle < 4000 && room.awake() > 0) {
        room.engine.step(Time::fixed_delta);
        ++settle;
    }
    for (auto _ : state) room.engine.step(Time::fixed_delta);
    state.counters["awake"] = static_cast<double>(room.awake());
    state.counters["settle_steps"] = static_cast<double>(settle);
}
BENCHMARK(BM_PhysicsStepAtRest)->ArgName("rays")->Arg(500)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A school level's worth of static pieces (walls, desks, lockers) nested under
// area roots, with a few bodies about: the world checks every static piece each
// step for moves made by code.
void BM_StaticLevel(benchmark::State& state) {
    RecordingServices services;
    Engine engine{services.view()};
    const int pieces = static_cast<int>(state.range(0));
    for (int area = 0; area < 10; ++area) {
        GameObject& root = engine.create_object("Area");
        root.transform().set_position({static_cast<float>(area) * 30.0f, 0, 0});
        for (int i = 0; i < pieces / 10; ++i) {
            GameObject& group = engine.create_object("Group", &root.transform());
            GameObject& piece = engine.create_object("Piece", &group.transform());
            piece.transform().set_local_position(
                {static_cast<float>(i % 10) * 2.5f, 0.5f, static_cast<float>(i / 10) * 2.5f});
            piece.add_component<BoxCollider>().size = {1, 1, 1};
        }
    }
    for (int i = 0; i < 20; ++i) {
        GameObject& o = engine.create_object("Ball");
        o.transform().set_position({static_cast<float>(i) * 1.3f, 3, 1.2f});
        o.add_component<SphereCollider>().radius = 0.3f;
        o.add_component<Rigidbody>();
    }
    for (auto _ : state) engine.step(Time::fixed_delta);
}
BENCHMARK(BM_StaticLevel)->ArgName("static_pieces")->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
