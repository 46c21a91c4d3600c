#pragma once
// On the hero: her walking into the homework, the teacher's desk and the
// classroom door becomes the level's next step.
//
// The class games are played on screen while she stands at the door. The
// controller moves her by its own sweeps, whatever her body says, so she is
// held through the controller's movement lock and the input lock until the
// game that opened is over, then given back.
#include "platform/core/engine.h"

namespace engine {
class Collider;
}

class playerCollection : public engine::Component {
public:
    static inline engine::Ref<playerCollection> Static;

    void start() override;
    void update() override;
    void on_destroy() override;
    void on_trigger_enter(engine::Collider& other) override;

    // The class game has been won or lost: the hero may move again.
    static void class_ended();
    bool hero_held() const { return held_; }

private:
    void hold_hero(bool held);

    engine::Ref<engine::GameObject> class_game_;   // the game the door opened, if any
    bool held_ = false;
};
