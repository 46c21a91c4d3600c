#pragma once
// A checkpoint of a trail. Reaching one reveals the next by count; reaching
// the last tells the play state the trail is complete (in level 6 that also
// wins the race and halts the walking girl on her path).
#include "platform/core/engine.h"

class checkPoints : public engine::Component {
public:
    void on_trigger_enter(engine::Collider& other) override;
    // What a collider of `other` entering the checkpoint's trigger does.
    void reached_by(engine::GameObject& other);

private:
    bool once = false;
    engine::Ref<engine::GameObject> tmpx;   // the checkpoint revealed last
};
