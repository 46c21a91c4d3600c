/*
 * Reshapes linear progress into eased progress with pure functions that share no state. The entry
 * point settles both ends first, so each formula sees t strictly between 0 and 1, with u = 1 - t
 * as the progress left. Out curves are the In shape mirrored through 1 - f(u), and InOut curves
 * join a half-size In to a half-size Out at 0.5.
 */
#include "platform/tween/ease.h"

#include <cmath>

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;            // about a tenth of overshoot
// InOut halves its output, so it needs a larger constant to overshoot by the same tenth.
constexpr float kBackInOut = kBack * 1.525f;
// One swing takes 3 units of 10t, or 0.3 of the progress; the InOut constant gives 4.5 units of
// 20t, or 0.225.
constexpr float kElastic = 2.0f * kPi / 3.0f;
constexpr float kElasticInOut = 2.0f * kPi / 4.5f;

// Four parabolas that meet at height 1, each measured from its own lowest point. For t = 0.5 the
// second piece applies: t becomes about -0.045 and the result is 0.015625 + 0.75 = 0.765625.
float out_bounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

float cube(float x) { return x * x * x; }
float quart(float x) { return x * x * x * x; }

}  // namespace

// NaN progress fails the first comparison and gives 0.
float ease(Ease curve, float t) {
    // The ends are pinned here rather than trusted to each formula: sin, pow and
    // the bounce pieces do not land on 0 and 1 exactly in float.
    if (!(t > 0.0f)) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    const float u = 1.0f - t;
    switch (curve) {
        case Ease::Linear: return t;

        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1.0f - u * u;
        // The factor 2 (4 for cubic, 8 for quartic) makes both halves reach 0.5 at the middle; t =
        // 0.75 gives 1 - 2 * 0.0625 = 0.875.
        case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * u * u;

        case Ease::InCubic: return cube(t);
        case Ease::OutCubic: return 1.0f - cube(u);
        case Ease::InOutCubic: return t < 0.5f ? 4.0f * cube(t) : 1.0f - 4.0f * cube(u);

        case Ease::InQuart: return quart(t);
        case Ease::OutQuart: return 1.0f - quart(u);
        case Ease::InOutQuart: return t < 0.5f ? 8.0f * quart(t) : 1.0f - 8.0f * quart(u);

        case Ease::InSine: return 1.0f - std::cos(t * kPi / 2.0f);
        case Ease::OutSine: return std::sin(t * kPi / 2.0f);
        case Ease::InOutSine: return (1.0f - std::cos(t * kPi)) / 2.0f;

        case Ease::InExpo: return std::exp2(10.0f * t - 10.0f);
        case Ease::OutExpo: return 1.0f - std::exp2(-10.0f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::exp2(20.0f * t - 10.0f) / 2.0f : 1.0f - std::exp2(10.0f - 20.0f * t) / 2.0f;

        case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
        case Ease::OutCirc: return std::sqrt(1.0f - u * u);
        case Ease::InOutCirc:
            // Each half keeps the value under its root from going negative, since t or u is at
            // most 0.5 there.
            return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                            : (1.0f + std::sqrt(1.0f - 4.0f * u * u)) / 2.0f;

        case Ease::InBack: return (kBack + 1.0f) * cube(t) - kBack * t * t;
        case Ease::OutBack: return 1.0f - ((kBack + 1.0f) * cube(u) - kBack * u * u);
        case Ease::InOutBack: {
            if (t < 0.5f) {
                const float s = 2.0f * t;
                return s * s * ((kBackInOut + 1.0f) * s - kBackInOut) / 2.0f;
            }
            const float s = 2.0f * u;
            return 1.0f - s * s * ((kBackInOut + 1.0f) * s - kBackInOut) / 2.0f;
        }

        case Ease::InElastic:
            // The 10.75 shift puts the sine at -1 when t reaches 1, so the curve arrives at 1
            // without a jump.
            return -std::exp2(10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * kElastic);
        case Ease::OutElastic:
            return std::exp2(-10.0f * t) * std::sin((10.0f * t - 0.75f) * kElastic) + 1.0f;
        case Ease::InOutElastic: {
            const float s = std::sin((20.0f * t - 11.125f) * kElasticInOut);
            return t < 0.5f ? -std::exp2(20.0f * t - 10.0f) * s / 2.0f
                            : std::exp2(10.0f - 20.0f * t) * s / 2.0f + 1.0f;
        }

        case Ease::InBounce: return 1.0f - out_bounce(u);
        case Ease::OutBounce: return out_bounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - out_bounce(1.0f - 2.0f * t)) / 2.0f : (1.0f + out_bounce(2.0f * t - 1.0f)) / 2.0f;
    }
    // Reached only by a value that is no enumerator; it is treated as linear.
    return t;
}

}  // namespace engine
