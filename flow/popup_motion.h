#pragma once
// A popup that springs into view each time it is shown. It counts real time:
// popups open just as the game freezes (pause, the end of a play), and a
// motion in game time would stand still half-way.
#include "platform/core/engine.h"

class PopIn : public engine::Component {
public:
    float seconds = 0.28f;
    float from_scale = 0.6f;

    void on_enable() override;
    void update() override;

private:
    float elapsed_ = 0;
    void apply();
};
