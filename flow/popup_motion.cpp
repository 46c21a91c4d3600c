/*
 * Scales its object from from_scale to 1 along an overshooting curve, restarting on every enable.
 */
#include "flow/popup_motion.h"

#include <algorithm>

#include "platform/tween/ease.h"

using namespace engine;

void PopIn::on_enable() {
    elapsed_ = 0;
    apply();
}

void PopIn::update() {
    if (elapsed_ >= seconds) return;
    elapsed_ += time().unscaled_delta;
    apply();
}

void PopIn::apply() {
    // With no duration the popup stands at full size at once.
    const float t = seconds > 0 ? std::clamp(elapsed_ / seconds, 0.0f, 1.0f) : 1.0f;
    const float k = from_scale + (1.0f - from_scale) * ease(Ease::OutBack, t);
    transform().set_local_scale({k, k, 1});
}
