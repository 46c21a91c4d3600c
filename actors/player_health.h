#pragma once
// On the hero: enemy bullets cost 4 health each, straight off the bar (no
// reaction, no block, no roll protects her), and the level fails the moment
// her health runs out.
#include "platform/core/engine.h"

class player_health : public engine::Component {
public:
    bool once = false;

    void start() override;
    void update() override;
    void on_collision_enter(const engine::Collision& collision) override;
    float getHealth() const;
};
