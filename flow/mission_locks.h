#pragma once
// Padlocks on the level selection screen: a mission above the highest
// unlocked level shows its lock and a dimmed face. Play refuses it anyway;
// this only tells the player before she tries.
#include <vector>

#include "platform/core/engine.h"

class MissionLockMarks : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> locks;     // entry n-1 for mission n
    std::vector<engine::Ref<engine::GameObject>> faces;     // the mission buttons, dimmed while locked

    MissionLockMarks() { set_execution_order(10); }   // after the screen has settled the stored level
    void start() override;
};
