#pragma once
// What a hit looks, sounds and feels like: the receiver of the kit's hit
// messages on every character and prop that can be hit.
//   "TriggerHitParticle" (HittEffectInfo): sparks for a shot, a puff of dust for a blow;
//   "PlayHitSound" (to the attacker): the level's hit sound, once a frame
//       however many roads a blow takes to ask for it;
//   "GamepadVibration" (seconds): the device's vibration, once per blow
//       (both sides of a blow ask; the first asks, the rest within
//       `vibration_gap` seconds are the same blow).
#include "platform/core/engine.h"
#include "platform/kit/damage.h"
#include "platform/render/particles.h"

class hitFeedback : public engine::Component {
public:
    engine::ParticleBurst sparks, dust;
    float vibration_gap = 0.15f;   // seconds: two messages about one blow rumble once
    // Off on the others of a fight (enemies, the companion): the phone shakes
    // for the hero's own blows and for what she hits, not for a brawl between others.
    bool rumble = true;

    hitFeedback();
    void TriggerHitParticle(engine::HittEffectInfo info);
    void PlayHitSound();
    void GamepadVibration(float seconds);
    void operations(engine::OperationTable& t) override;
};

// Puts a receiver on `object` unless it has one.
hitFeedback& add_hit_feedback(engine::GameObject& object, bool rumble = true);
// Every character of each scene that loads gets a receiver (rumbling only on the hero).
void install_hit_feedback(engine::Engine& engine);
