#pragma once
// A loading bar that fills over a fixed time while its screen is shown (the
// screens that wait a set time before the next scene loads).
#include "platform/core/engine.h"

class LoadingBarFill : public engine::Component {
public:
    engine::Ref<engine::GameObject> bar;   // an image clipped from the right
    float seconds = 4;

    void on_enable() override { elapsed_ = 0; }
    void update() override;

private:
    float elapsed_ = 0;
};
