// The frame of a fight: 20 enemies chasing one target round an arena, with
// their animation, bodies, senses, punches and floating bars. A phone frame
// is 16.7 ms; this should leave most of it to drawing.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/core/engine.h"
#include "platform/anim/animator.h"
#include "platform/kit/character.h"
#include "platform/kit/hooks.h"
#include "platform/kit/npc_prefab.h"
#include "platform/nav/nav_world.h"
#include "platform/physics/physics.h"

namespace {

using namespace engine;

class Target : public Character {
public:
    // The fight goes on for as long as the benchmark runs.
    void take_damage(const Damage&, bool) override {}
};

void arena_frame(benchmark::State& state) {
    const bool nav_mesh = state.range(0) != 0;
    RecordingServices svc;
    Engine e{svc.view()};
    GameObject& floor = e.create_object("Floor");
    floor.transform().set_position({0, -0.5f, 0});
    floor.add_component<BoxCollider>().size = {60, 1, 60};
    if (nav_mesh) {
        NavMeshBuilder b;
        b.add_plane({60, 60}, Mat4(1.0f));
        e.system<NavWorld>().bake(b);
    }
    GameObject& hero = e.create_object("Player");
    hero.set_tag("Player");
    auto& body = hero.add_component<Rigidbody>();
    body.is_kinematic = true;
    auto& cap = hero.add_component<CapsuleCollider>();
    cap.radius = 0.3f;
    cap.center = {0, 0.9f, 0};
    hero.add_component<Target>();
    for (int i = 0; i < 20; ++i) {
        const float a = static_cast<float>(i) * 0.314159f;
        GameObject* o = build_enemy(e, "Enemy", {std::sin(a) * 12, 0, std::cos(a) * 12});
        o->get_component<EnemyAI>()->set_chase(true);
    }
    long hits = 0;
    e.system<KitHooks>().melee_hit_accepted = [&](HitBox&, Collider&) { ++hits; };
    // Into the thick of it: the ring has closed and punches fly.
    for (int i = 0; i < 300; ++i) e.step(1.0 / 60);
    double t = 0;
    for (auto _ : state) {
        // The target walks a circle, so the chase never settles.
        t += 1.0 / 60;
        hero.transform().set_position({static_cast<float>(std::sin(t * 0.5) * 4), 0, static_cast<float>(std::cos(t * 0.5) * 4)});
        e.step(1.0 / 60);
    }
    int fighting = 0;
    for (EnemyAI* ai : e.find_objects_of_type<EnemyAI>())
        if (ai->state() == EnemyAI::State::Attack) ++fighting;
    // What the frames held: enemies in reach at the end, hits landed, rigs animated.
    state.counters["in_reach"] = fighting;
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["animators"] = static_cast<double>(e.system<AnimationSystem>().animator_count());
}
BENCHMARK(arena_frame)->Arg(0)->Arg(1)->ArgName("nav_mesh")->Unit(benchmark::kMillisecond);

}  // namespace
