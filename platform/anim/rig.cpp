#include "platform/anim/rig.h"

#include <vector>

namespace engine {

GameObject* build_rig(GameObject& character, const Skeleton& skeleton) {
    Engine& e = character.engine();
    std::vector<GameObject*> made;
    made.reserve(skeleton.bones.size());
    for (const Skeleton::Bone& b : skeleton.bones) {
        // parents come first in a skeleton; a bad index hangs the bone on the character
        Transform* parent = &character.transform();
        if (b.parent >= 0 && static_cast<std::size_t>(b.parent) < made.size()) parent = &made[static_cast<std::size_t>(b.parent)]->transform();
        GameObject& o = e.create_object(b.name, parent);
        o.transform().set_local_position(b.position);
        o.transform().set_local_rotation(b.rotation);
        o.transform().set_local_scale(b.scale);
        made.push_back(&o);
    }
    return made.empty() ? nullptr : made.front();
}

}  // namespace engine
