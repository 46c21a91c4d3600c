#pragma once
// Scenes: named builders with a build index, loaded one at a time.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/game_object.h"

namespace engine {

class Engine;

using SceneBuilder = std::function<void(Engine&)>;

class Scene {
public:
    const std::string& name() const { return name_; }
    int build_index() const { return build_index_; }
    const std::vector<GameObject*>& roots() const { return roots_; }

private:
    friend class Engine;
    friend class GameObject;
    friend class Transform;
    std::string name_;
    int build_index_ = -1;
    std::vector<GameObject*> roots_;
};

struct SceneEntry {
    std::string name;
    int build_index = -1;
    SceneBuilder build;
    // Work done a piece per frame before a background load builds the scene
    // (reading models, pictures, sounds); it drives the load's progress.
    std::vector<std::function<void()>> preload;
};

class SceneRegistry {
public:
    void add(std::string name, int build_index, SceneBuilder build,
             std::vector<std::function<void()>> preload = {});
    const SceneEntry* find(std::string_view name) const;
    const SceneEntry* find(int build_index) const;
    const std::deque<SceneEntry>& entries() const { return entries_; }

private:
    std::deque<SceneEntry> entries_;   // stable addresses: loads hold entries
};

// A load in the background. The engine switches to the scene in the frame
// its progress reaches 1.
class SceneLoad {
public:
    float progress() const { return progress_; }
    bool is_done() const { return done_; }
    const std::string& scene_name() const { return name_; }

private:
    friend class Engine;
    std::string name_;
    std::size_t next_task_ = 0;
    std::uint64_t requested_frame_ = 0;
    float progress_ = 0;
    bool done_ = false;
};

// A template for objects: a named builder that fills in a fresh root object.
// Copies are named after the prefab with "(Clone)" added.
struct Prefab {
    std::string name;
    std::function<void(GameObject& root)> build;
    explicit operator bool() const { return static_cast<bool>(build); }
};

}  // namespace engine
