#pragma once
// The in-play bars for the hero's health and stamina and the companion's
// health. A health bar that runs dry hides the in-play interface and fails the
// level three seconds later (long enough to watch her fall).
#include "platform/core/engine.h"
#include "platform/kit/character.h"

class healthController : public engine::Component {
public:
    engine::Ref<engine::GameObject> Player;
    engine::Ref<engine::Character> m_Player_health;
    bool once = false;

    void start() override;
    void update() override;
    void gameLose();
    void operations(engine::OperationTable& t) override;
};

class companionHealthController : public engine::Component {
public:
    engine::Ref<engine::GameObject> companion;
    engine::Ref<engine::Character> m_Companion_health;
    bool once = false;

    void start() override;
    void update() override;
    void gameLose();
    void operations(engine::OperationTable& t) override;
};

class staminaController : public engine::Component {
public:
    engine::Ref<engine::GameObject> Player;
    engine::Ref<engine::Character> m_Player_stamina;

    void start() override;
    void update() override;
};
