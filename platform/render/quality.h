#pragma once
// What the player chose for the picture: the sun's shadows and how far the
// view reaches. The renderer reads it every frame, so a change shows at once.
#include "platform/core/engine.h"

namespace engine {

class GraphicsQuality : public EngineSystem {
public:
    explicit GraphicsQuality(Engine&) {}

    // Auto leaves it to the renderer (on a GPU, off on a software rasteriser).
    enum class Shadows { Auto, On, Off };
    Shadows shadows = Shadows::Auto;
    // Metres; cameras draw nothing farther than this (their own far plane
    // still counts when it is nearer).
    float draw_distance = 1000;
};

}  // namespace engine
