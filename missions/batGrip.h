#pragma once
// The bat of the two bat-fight levels in the hero's hands. It sits on the
// hero: while the level's bat object is kept (levels 8 and 10), her melee
// manager holds the bat and its look rides in her right hand; elsewhere the
// bat object has been put away and she fights with her fists. A landed swing
// plays the bat's own crack (the level's punch sound stays silent there).
#include "platform/core/engine.h"

namespace engine {
class MeleeWeapon;
}

class batGrip : public engine::Component {
public:
    engine::Ref<engine::GameObject> bat;             // the level's bat object (kept in 8 and 10)
    engine::Ref<engine::MeleeWeapon> weapon;         // the bat as a weapon, with its hit sound
    engine::Ref<engine::GameObject> look;            // the bat's model, in her hand

    void update() override;
    void operations(engine::OperationTable& t) override;
    void PlayHitSound();
    bool holding() const { return holding_; }
    // The bat's hit boxes are there only while she holds it.
    void show_boxes(bool on);

private:
    bool holding_ = false;
    bool settled_ = false;
};
