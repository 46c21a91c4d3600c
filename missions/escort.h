#pragma once
// The escort of levels 4 and 10: the goal zone that wins when the companion
// walks in, and the stop advancer that moves the companion's stop point on and
// brings in new enemies as the hero defeats the ones on the way.
#include <vector>

#include "platform/core/engine.h"

class escortStoryScript : public engine::Component {
public:
    engine::Ref<engine::GameObject> Anim;   // shown when the companion arrives
    bool once = false;

    void start() override;
    void on_trigger_enter(engine::Collider& other) override;
};

class waypointHandler : public engine::Component {
public:
    enum LevelType { level4 = 0, level10 = 1 };
    using ObjectRef = engine::Ref<engine::GameObject>;

    LevelType lvl = level4;
    std::vector<ObjectRef> positions;   // the four stops
    std::vector<ObjectRef> enemies;     // level 4: 0 to 3; level 10: 0 and 4
    ObjectRef stopPoint;
    bool firstTime = false;
    bool secondTime = false;
    bool thirdTime = false;

    void start() override;
    void update() override;

private:
    void stop_at(std::size_t position);
    void bring_in(std::size_t enemy, bool chase);
};
