#pragma once
// The game's own steps inside the character kit: how the camera scales the
// look input, the level's hit sound on every landed blow, and the count of
// defeated enemies. Installed once per engine, before any scene plays.
#include "platform/core/engine.h"
#include "platform/kit/hooks.h"
#include "platform/services/settings.h"

void install_kit_steps(engine::Engine& engine);

// The steps themselves, as the hooks call them.
engine::CameraRotationFactors camera_rotation_factors(const engine::SettingsStore& store);
void play_level_hit_sound(engine::Engine& engine);
// The same, at most once a frame, whichever road asks for it (the melee hook,
// then the "PlayHitSound" message to the attacker): one blow, one sound.
void play_hit_sound_once(engine::Engine& engine);
void count_defeated_enemy();
