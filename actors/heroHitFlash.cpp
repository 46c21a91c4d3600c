#include "actors/heroHitFlash.h"

#include <cmath>

#include "platform/kit/character.h"
#include "platform/render/components.h"
#include "platform/ui/ui.h"

using namespace engine;

float heroHitFlash::health() const {
    const auto* c = get_component<Character>();
    return c ? c->currentHealth : 0.0f;
}

void heroHitFlash::start() {
    last_health_ = health();
    if (GameObject* f = flash.get()) f->set_active(false);
}

void heroHitFlash::late_update() {
    const float now = health();
    if (now < last_health_) {
        flash_left_ = flash_seconds;
        shake_left_ = shake_seconds;
    }
    last_health_ = now;

    // Real time: a hit that ends the play still fades out on the frozen failure popup.
    const float dt = time().unscaled_delta;
    if (GameObject* f = flash.get()) {
        f->set_active(flash_left_ > 0);
        if (auto* img = f->get_component<ui::Image>(); img && flash_seconds > 0)
            img->color.w = flash_alpha * std::max(flash_left_, 0.0f) / flash_seconds;
    }
    flash_left_ -= dt;

    // The shake is a small sideways and upward jitter that dies away; only while
    // the game runs (a frozen game keeps its camera still).
    if (shake_left_ > 0 && time().time_scale > 0 && shake_seconds > 0) {
        if (Camera* cam = Camera::main(engine())) {
            const float k = shake_metres * shake_left_ / shake_seconds;
            const float t = shake_left_ * 90.0f;
            Transform& tr = cam->transform();
            tr.set_position(tr.position() + tr.right() * (std::sin(t) * k) + tr.up() * (std::cos(t * 1.3f) * k));
        }
    }
    shake_left_ -= dt;
}
