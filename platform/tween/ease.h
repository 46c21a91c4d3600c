#pragma once
// Easing curves: progress 0..1 in, shaped progress out. Every curve starts at
// exactly 0 and ends at exactly 1 so a finished motion sits on its target;
// back and elastic curves overshoot in between, which is the point of them.
namespace engine {

enum class Ease {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InSine, OutSine, InOutSine,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

// Progress outside 0..1 is clamped first.
float ease(Ease curve, float t);

}  // namespace engine
