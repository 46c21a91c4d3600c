#pragma once
// On the hero: every hit she takes, by any road (a blow, a bullet, a fall of
// the bar), flashes the screen's edge red and gives the camera a short shake,
// so a player who is looking elsewhere on the screen still feels it.
#include "platform/core/engine.h"

class heroHitFlash : public engine::Component {
public:
    engine::Ref<engine::GameObject> flash;   // a full-screen image, clear in the middle
    float flash_seconds = 0.45f;
    float flash_alpha = 0.75f;               // at the moment of the hit
    float shake_seconds = 0.22f;
    float shake_metres = 0.06f;

    // After the camera has placed itself, so the shake sits on top of its move.
    heroHitFlash() { set_execution_order(1000); }

    void start() override;
    void late_update() override;

    bool flashing() const { return flash_left_ > 0; }
    bool shaking() const { return shake_left_ > 0; }

private:
    float health() const;
    float last_health_ = 0;
    float flash_left_ = 0, shake_left_ = 0;
};
