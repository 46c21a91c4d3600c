#pragma once
// Takes a character model's ragdoll apart when the scene starts: its joints,
// then its bodies. The colliders stay, so it still blocks and can be hit.
#include "platform/core/engine.h"

class RagdollScript : public engine::Component {
public:
    engine::Ref<engine::GameObject> player;

    void start() override;
    void DisableRagdoll(bool active);
};
