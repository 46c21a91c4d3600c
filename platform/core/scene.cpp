/*
 * Keeps scene entries unique by name and looks them up by name or build index, in registration
 * order.
 */
#include "platform/core/scene.h"

namespace engine {

void SceneRegistry::add(std::string name, int build_index, SceneBuilder build,
                        std::vector<std::function<void()>> preload) {
    for (SceneEntry& e : entries_)
        if (e.name == name) {   // registering again replaces the builder
            // Overwritten in place, so pointers from an earlier find() stay valid and see the new
            // builder.
            e.build_index = build_index;
            e.build = std::move(build);
            e.preload = std::move(preload);
            return;
        }
    entries_.push_back({std::move(name), build_index, std::move(build), std::move(preload)});
}

const SceneEntry* SceneRegistry::find(std::string_view name) const {
    for (const SceneEntry& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

const SceneEntry* SceneRegistry::find(int build_index) const {
    // Nothing stops two scenes sharing a build index; the one registered first is found.
    for (const SceneEntry& e : entries_)
        if (e.build_index == build_index) return &e;
    return nullptr;
}

}  // namespace engine
