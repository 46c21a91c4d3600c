#include "actors/hit_feedback.h"

#include "actors/kit_steps.h"
#include "platform/kit/character.h"
#include "platform/services/device.h"

using namespace engine;

hitFeedback::hitFeedback() {
    sparks.count = 22;
    sparks.lifetime = {0.2f, 0.45f};
    sparks.speed = {2.5f, 7};
    sparks.spread = 70;
    sparks.gravity = 1.2f;
    sparks.start_color = {1, 0.95f, 0.6f, 1};
    sparks.end_color = {1, 0.35f, 0.05f, 0};
    sparks.start_size = {0.08f, 0.14f};
    sparks.end_size = 0.02f;

    dust.count = 8;
    dust.lifetime = {0.35f, 0.7f};
    dust.speed = {0.4f, 1.4f};
    dust.spread = 80;
    dust.gravity = -0.05f;   // drifts up a little
    dust.drag = 2;
    dust.start_color = {0.85f, 0.82f, 0.75f, 0.7f};
    dust.end_color = {0.8f, 0.78f, 0.72f, 0};
    dust.start_size = {0.12f, 0.2f};
    dust.end_size = 0.35f;   // blended puffs cost the rasteriser by their area
    dust.additive = false;
}

void hitFeedback::operations(OperationTable& t) {
    t.add("TriggerHitParticle", &hitFeedback::TriggerHitParticle);
    t.add("PlayHitSound", &hitFeedback::PlayHitSound);
    t.add("GamepadVibration", &hitFeedback::GamepadVibration);
}

void hitFeedback::TriggerHitParticle(HittEffectInfo info) {
    ParticleWorld& world = engine().system<ParticleWorld>();
    // A shot strikes sparks; every hit raises a little dust.
    if (info.hitName == "Shot") world.burst(sparks, info.position, info.rotation);
    world.burst(dust, info.position, info.rotation);
}

void hitFeedback::PlayHitSound() { play_hit_sound_once(engine()); }

namespace {
// When the device last shook: one blow asks from both sides (the attacker's
// object and the one hit), and is felt once.
struct LastVibration : EngineSystem {
    explicit LastVibration(Engine&) {}
    double at = -1;
};
}  // namespace

void hitFeedback::GamepadVibration(float) {
    if (!rumble) return;
    const double now = time().time;
    double& last = engine().system<LastVibration>().at;
    if (last >= 0 && now - last < static_cast<double>(vibration_gap)) return;
    last = now;
    // The device decides whether the player wants it (the setting lives there).
    if (Device* d = services().device) d->vibrate();
}

hitFeedback& add_hit_feedback(GameObject& object, bool rumble) {
    auto* h = object.get_component<hitFeedback>();
    if (!h) h = &object.add_component<hitFeedback>();
    h->rumble = rumble;
    return *h;
}

void install_hit_feedback(Engine& e) {
    e.on_scene_loaded([&e](const Scene&) {
        std::vector<GameObject*> hit;
        e.visit_all([&](GameObject& o) {
            // What the scene's builder already gave a receiver keeps its own.
            if (o.get_component<Character>() && !o.get_component<hitFeedback>()) hit.push_back(&o);
            return true;
        });
        for (GameObject* o : hit) add_hit_feedback(*o, o->compare_tag("Player"));
    });
}
