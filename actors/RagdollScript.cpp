#include "actors/RagdollScript.h"

#include <functional>

#include "platform/core/checked.h"
#include "platform/physics/physics.h"

using namespace engine;

void RagdollScript::start() { DisableRagdoll(false); }

void RagdollScript::DisableRagdoll(bool /*active*/) {
    GameObject* root = checked(player, *this, "player");
    if (!root) return;
    // The object itself and its active descendants.
    std::vector<GameObject*> parts;
    std::function<void(GameObject&)> gather = [&](GameObject& o) {
        parts.push_back(&o);
        for (Transform* child : o.transform().children())
            if (child->game_object().active_self()) gather(child->game_object());
    };
    gather(*root);
    // Joints first: a joint outliving its body would hold on to nothing.
    for (GameObject* o : parts)
        for (CharacterJoint* j : o->get_components<CharacterJoint>()) engine().destroy(*j);
    for (GameObject* o : parts)
        for (Rigidbody* b : o->get_components<Rigidbody>()) engine().destroy(*b);
}
