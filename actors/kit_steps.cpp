#include "actors/kit_steps.h"

#include <cstdint>

#include "actors/hit_feedback.h"

#include "flow/GameManager.h"
#include "flow/player_settings.h"
#include "flow/saved_progress.h"
#include "platform/audio/audio_source.h"

using namespace engine;

CameraRotationFactors camera_rotation_factors(const SettingsStore& store) {
    CameraRotationFactors f = GameManager::Instance().mobileControls ? CameraRotationFactors{0.06f, -0.05f}
                                                                     : CameraRotationFactors{0.5f, -0.35f};
    // The player's look speed and inversion hold for mouse, stick and touch alike:
    // they all reach the camera through these factors.
    const player_settings::LookFactors look = player_settings::look_factors(store);
    f.yaw *= look.x;
    f.pitch *= look.y;
    return f;
}

namespace {
// The frame the hit sound last played in: a blow that asks twice (the melee
// hook, then the "PlayHitSound" message to the attacker) is heard once.
struct HitSoundFrame : EngineSystem {
    explicit HitSoundFrame(Engine&) {}
    std::uint64_t frame = ~0ull;
};
}  // namespace

void play_hit_sound_once(Engine& e) {
    auto& played = e.system<HitSoundFrame>();
    if (played.frame == e.time().frame) return;
    played.frame = e.time().frame;
    play_level_hit_sound(e);
}

// Every landed blow is heard. In the two bat fights the bat carries its own
// crack, so the controller's punch stays quiet there. Both sources are on the
// effects volume.
void play_level_hit_sound(Engine& e) {
    const int level = progress::current_level(*e.services().settings);
    if (level == 8 || level == 10) return;
    if (GameObject* controller = e.find("Game_Controller"))
        if (auto* sound = controller->get_component<AudioSource>()) sound->play();
}

void count_defeated_enemy() { GameManager::Instance().count_enemy += 1; }

void install_kit_steps(Engine& e) {
    KitHooks& hooks = e.system<KitHooks>();
    hooks.camera_rotation_factors = [&e] { return camera_rotation_factors(*e.services().settings); };
    hooks.melee_hit_accepted = [&e](HitBox&, Collider&) { play_hit_sound_once(e); };
    hooks.enemy_dead_state = [](EnemyAI&) { count_defeated_enemy(); };
    install_hit_feedback(e);
}
