#pragma once
// A clock label's own numbers, set in the scene. It only remembers its label.
#include "platform/core/engine.h"

namespace engine::ui {
class Text;
}

class TimeHandler : public engine::Component {
public:
    float f_Seconds = 50;
    float f_Munites = 0;
    float f_Miliseconds = 0;

    void start() override;

private:
    engine::Ref<engine::ui::Text> timer;
};
