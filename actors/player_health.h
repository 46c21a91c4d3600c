#pragma once
// On the hero: enemy bullets cost 4 health each, straight off the bar (no
// reaction, no block, no roll protects her), and the level fails the moment
// her health runs out. Out of a fight she gets her breath back: health
// returns slowly once she has gone a few seconds without being hit.
#include "platform/core/engine.h"

class player_health : public engine::Component {
public:
    bool once = false;
    float regeneration = 6;        // health per second, out of a fight
    float regenerationDelay = 4;   // seconds without a hit before it starts

    void start() override;
    void update() override;
    void on_collision_enter(const engine::Collision& collision) override;
    float getHealth() const;
};
