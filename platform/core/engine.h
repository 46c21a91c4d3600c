#pragma once
// The engine: owns the objects of the loaded scenes, steps them frame by frame
// and keeps the clocks, the routines and the delayed calls.
//
// One frame, in order (Engine::step spells it out; docs/engine.md says why):
//   the frame time is clamped (once, here) → starts due
//   → Physics: steps of 0.02 s of game time (none at time scale 0), each one
//     fixed_update, then the worlds step and tell their contacts
//   → Input: HTTP completions and anything else that arrives with the frame
//   → Update: update, then its hooks
//   → Routines: resumed routines and due delayed calls
//   → Tweens → Navigation → Animation
//   → LateUpdate: late_update, then its hooks
//   → AfterLate: IK and aim passes
//   → Audio → Render → EndOfFrame: end-of-frame routines, then its hooks
//   → Destroys: deferred destroys, then its hooks
//   → scene switch → quit → input edges cleared.
// A layer joins a phase by name with add_hook; inside a phase hooks run by
// their order number, and only hooks with the same number run in the order
// they were added. The layers of the platform each take a number of their own,
// so when a system happens to be made never changes when it runs.
// A scene that loads (or a prefab copy) wakes every active component (awake),
// then enables them (on_enable), and only then does any of them start.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/services/services.h"

namespace engine {

class Scheduler;

// The moments inside a frame where the layers above the core plug in, in the
// order a frame runs them.
enum class Phase {
    Physics,      // inside each physics step, after fixed_update
    Input,        // after the physics steps, before update
    Update,       // after every component's update
    Routines,     // after resumed routines and due delayed calls
    Tweens,
    Navigation,
    Animation,
    LateUpdate,   // after every component's late_update
    AfterLate,    // IK and aim passes
    Audio,        // after everything that moves things, so sounds follow this frame
    Render,
    EndOfFrame,   // after end-of-frame routines
    Destroys,     // after the deferred destroys
};

inline constexpr std::array<Phase, 13> frame_order = {
    Phase::Physics,   Phase::Input,     Phase::Update,    Phase::Routines, Phase::Tweens,
    Phase::Navigation, Phase::Animation, Phase::LateUpdate, Phase::AfterLate, Phase::Audio,
    Phase::Render,    Phase::EndOfFrame, Phase::Destroys,
};
const char* phase_name(Phase phase);

// Where the platform's own layers stand inside their phase. Game hooks that
// take the default 0 run after the layer that shares their phase at 0.
namespace hook_order {
inline constexpr int physics_world = 0;       // 3D bodies step, then their contacts
inline constexpr int physics_world_2d = 10;   // after the 3D world
inline constexpr int animate_physics = 100;   // animators that move with the bodies
inline constexpr int tweens = 0;
inline constexpr int navigation = 0;
inline constexpr int animation = 0;
inline constexpr int animation_passes = -100;   // before the game's own IK and aim
inline constexpr int audio = 0;
}  // namespace hook_order

// Per-engine state of a layer above the core (tweens, physics world, renderer).
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
};

struct EngineOptions {
    std::uint64_t seed = 1;
};

class Engine {
public:
    explicit Engine(Services services, EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process (the last one made that still lives).
    static Engine* current();

    // --- Stepping -------------------------------------------------------------
    // One frame that took `real_dt` seconds of real time.
    void step(double real_dt);
    const Time& time() const { return time_; }
    void set_time_scale(float scale);

    // --- Objects --------------------------------------------------------------
    // A new active object at the origin, in the active scene (or under `parent`).
    GameObject& create_object(std::string name, Transform* parent = nullptr);
    // A copy of a prefab; its name gets "(Clone)".
    GameObject& instantiate(const Prefab& prefab, Transform* parent = nullptr);
    GameObject& instantiate(const Prefab& prefab, Vec3 position, Quat rotation, Transform* parent = nullptr);
    // Deferred to the end of the frame (or `delay` game seconds later).
    void destroy(GameObject& object, double delay = 0);
    void destroy(Component& component);

    // Active objects only. A name with "/" is a path from a root object.
    GameObject* find(std::string_view name_or_path) const;
    GameObject* find_with_tag(std::string_view tag) const;
    std::vector<GameObject*> find_all_with_tag(std::string_view tag) const;
    template <class T>
    T* find_object_of_type() const {
        T* found = nullptr;
        visit_active([&](GameObject& o) {
            if (!found) found = o.get_component<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> find_objects_of_type() const {
        std::vector<T*> out;
        visit_active([&](GameObject& o) {
            for (T* t : o.get_components<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    // Every live object, active or not, depth first in hierarchy order (the
    // persistent objects last). Return false from `fn` to stop early.
    void visit_all(const std::function<bool(GameObject&)>& fn) const;
    // The first object of that name, active or not (tools and tests; the game
    // itself looks up active objects only).
    GameObject* find_including_inactive(std::string_view name) const;
    // Keeps a root object (and its children) alive across scene loads.
    void dont_destroy_on_load(GameObject& object);

    // --- Scenes ---------------------------------------------------------------
    SceneRegistry& scenes() { return registry_; }
    const Scene& active_scene() const { return *active_; }
    // Takes effect at the end of the current frame; unknown scenes log an error.
    void load_scene(std::string_view name);
    void load_scene(int build_index);
    void reload_scene();
    std::shared_ptr<const SceneLoad> load_scene_async(std::string_view name);
    std::shared_ptr<const SceneLoad> load_scene_async(int build_index);
    // Called after a scene has loaded and its components have been created.
    void on_scene_loaded(std::function<void(const Scene&)> listener) { scene_listeners_.push_back(std::move(listener)); }

    // Builders create many objects at once: inside this scope, components wait
    // to be created until the whole batch exists.
    class BuildScope {
    public:
        explicit BuildScope(Engine& e) : e_(e) { ++e_.build_depth_; }
        ~BuildScope() { e_.end_build(); }
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        Engine& e_;
    };

    // --- The app's end --------------------------------------------------------
    // Every component hears on_application_quit at the end of this frame.
    void quit();
    bool quit_requested() const { return quit_requested_; }
    bool has_quit() const { return has_quit_; }
    // Runs the quit moment now (the window closed, the runner's script ended).
    void shut_down();

    // --- Layers above the core ------------------------------------------------
    // The per-engine state of a layer, made on first use.
    template <class S>
    S& system() {
        auto it = systems_.find(std::type_index(typeid(S)));
        if (it == systems_.end())
            it = systems_.emplace(std::type_index(typeid(S)), std::make_unique<S>(*this)).first;
        return static_cast<S&>(*it->second);
    }
    template <class S>
    S* find_system() const {
        auto it = systems_.find(std::type_index(typeid(S)));
        return it == systems_.end() ? nullptr : static_cast<S*>(it->second.get());
    }
    // Runs `hook` in `phase` every frame (every physics step for Physics).
    // `name` is what frame_plan() shows.
    void add_hook(Phase phase, std::function<void()> hook, int order = 0, std::string name = {});
    struct PlannedHook {
        Phase phase;
        int order;
        std::string name;
    };
    // Every hook, in the order a frame runs them.
    std::vector<PlannedHook> frame_plan() const;

    // --- Services -------------------------------------------------------------
    const Services& services() const { return services_; }
    Log& log() const { return *services_.log; }
    Input& input() { return input_; }
    Random& random() { return random_; }
    Scheduler& scheduler() { return *scheduler_; }

    // True the first time it is asked about a key: for log lines said once a run.
    bool first_time(std::string key) { return said_once_.insert(std::move(key)).second; }

    // Numbers for tests and benchmarks.
    std::size_t object_count() const { return objects_.size(); }
    std::size_t live_component_count() const;

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    friend class Scheduler;

    struct Hook {
        Phase phase;
        int order;
        std::uint64_t sequence;
        std::function<void()> fn;
        std::string name;
    };
    struct PendingDestroy {
        Ref<GameObject> object;
        double at;
    };

    // lifecycle plumbing
    void register_component(Component& c, GameObject& owner);
    void reorder(Component& c, int order);
    void insert_entry(Component& c);
    void remove_entry(Component& c);
    void set_scene(GameObject& o, Scene* scene);
    void activation_changed(GameObject& root);   // after active_self or parent changed
    void refresh_activation(GameObject& o, bool parent_active);
    void wake(Component& c);
    void enable(Component& c);
    void disable(Component& c, bool object_deactivated);
    void run_starts();
    void end_build();
    void destroy_now(GameObject& o);
    void destroy_component_now(Component& c);
    void run_deferred_destroys();
    void run_hooks(Phase phase);
    void physics_steps(double scaled);
    void insert_hook(Hook h);
    void compact_components();
    void visit_active(const std::function<bool(GameObject&)>& fn) const;
    bool visit_active(GameObject& o, const std::function<bool(GameObject&)>& fn) const;
    void add_root(GameObject& o, Scene* scene);
    void remove_root(GameObject& o);
    void request_load(const SceneEntry& entry);
    void perform_load(const SceneEntry& entry);
    void advance_async_load();
    const OperationTable& operations_of(Component& c);

    Services services_;
    Time time_;
    double fixed_accumulator_ = 0;
    Input input_;
    Random random_;
    std::unique_ptr<Scheduler> scheduler_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    struct Entry {
        Component* component;   // null once removed; compacted between passes
        int order;
        std::uint8_t steps;     // Component::Step bits it has
        std::uint64_t sequence;
    };
    template <class F>
    void each_live(std::uint8_t which, F&& step);
    std::vector<Entry>& stepping(std::uint8_t which);
    std::vector<Entry> components_;          // sorted by (order, sequence)
    // The same, for each frame step only the components that have it of their
    // own, so a frame walks no entry it would pass over.
    std::array<std::vector<Entry>, 3> stepping_;   // fixed_update, update, late_update
    std::vector<Component*> added_while_iterating_;
    bool iterating_ = false;
    bool needs_compact_ = false;
    std::uint64_t next_sequence_ = 1;

    std::vector<Ref<Component>> start_queue_;
    std::vector<Ref<Component>> wake_queue_;     // held back by a BuildScope
    int build_depth_ = 0;

    std::vector<PendingDestroy> pending_destroys_;
    std::vector<Ref<Component>> pending_component_destroys_;

    SceneRegistry registry_;
    std::vector<std::unique_ptr<Scene>> scenes_;   // [0] is the persistent scene
    Scene* active_ = nullptr;
    Scene* persistent_ = nullptr;
    const SceneEntry* pending_load_ = nullptr;
    std::shared_ptr<SceneLoad> async_load_;
    const SceneEntry* async_entry_ = nullptr;
    std::vector<std::function<void(const Scene&)>> scene_listeners_;

    std::vector<Hook> hooks_;   // sorted by (order, sequence)
    std::vector<Hook> hooks_added_while_running_;
    bool running_hooks_ = false;
    std::uint64_t hook_sequence_ = 0;
    std::unordered_map<std::type_index, std::unique_ptr<EngineSystem>> systems_;
    std::unordered_map<std::type_index, OperationTable> operation_tables_;

    bool quit_requested_ = false;
    bool has_quit_ = false;
    std::set<std::string> said_once_;
};

}  // namespace engine
