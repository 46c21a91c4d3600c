#pragma once
// Animator: plays a character's clips on its bone objects, as its controller
// describes. Parameters choose states; states play clips or blend trees; layers
// above the base replace the bones of their mask by their weight.
//
//   auto& anim = girl.add_component<Animator>();
//   anim.controller = hero_controller;   // shared content (controller.h)
//   anim.clips = engine.system<AnimationSystem>().clips("assets/characters/clips.glb");
//   anim.set_float("InputMagnitude", speed, 0.1f, dt);   // damped
//   anim.set_layer_weight(anim.layer_index("OnlyArms"), 1);
//   if (anim.current_state().is_tag("Reload")) ...
//
// Evaluation runs in the frame's animation moment, or in each physics step for
// the physics-synchronised mode. After it (in the IK / aim moment) the
// animator's post passes run in their order, only when the pose has been
// written since the last time: that is where code turns bones (head track,
// aim, IK), and what it turns holds until the next evaluation.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/anim/clip.h"
#include "platform/anim/controller.h"
#include "platform/anim/humanoid.h"
#include "platform/core/engine.h"

namespace engine {

enum class AnimatorUpdateMode { Normal, Physics, UnscaledTime };

// A snapshot of a layer's state. The names point into the controller: keep
// the info no longer than the animator keeps that controller.
struct AnimatorStateInfo {
    std::string_view name, tag;
    float normalized_time = 0;   // 1 per pass through the state; keeps growing while a loop repeats
    float length = 0;            // seconds of one pass
    bool loop = false;
    bool valid = false;

    bool is_name(std::string_view n) const { return valid && name == n; }
    bool is_tag(std::string_view t) const { return valid && !t.empty() && tag == t; }
};

struct AnimatorEvent {
    int layer = 0;
    std::string_view state;
    std::string_view name;
};

class Animator : public Component {
public:
    Animator();
    ~Animator() override;

    // --- Set by the scene (read again whenever they change) --------------------
    std::shared_ptr<const AnimatorController> controller;
    std::shared_ptr<const ClipSet> clips;
    AnimatorUpdateMode update_mode = AnimatorUpdateMode::Normal;
    float speed = 1;

    // Finds the bones and resolves the controller again (after bones were added
    // or renamed); the state machines start over.
    void rebind();

    // --- Parameters -------------------------------------------------------------
    // Unknown names and wrong kinds log one error each and change nothing.
    int parameter_id(std::string_view name) const;   // -1 when missing (no error)
    bool has_parameter(std::string_view name) const { return parameter_id(name) >= 0; }
    void set_float(std::string_view name, float value);
    // Moves toward `value` as a critically damped spring that settles in about
    // `damp_time` seconds, `dt` being the caller's step.
    void set_float(std::string_view name, float value, float damp_time, float dt);
    void set_int(std::string_view name, int value);
    void set_bool(std::string_view name, bool value);
    void set_trigger(std::string_view name);
    void reset_trigger(std::string_view name);
    float get_float(std::string_view name) const;
    int get_int(std::string_view name) const;
    bool get_bool(std::string_view name) const;   // also for triggers: still waiting

    // --- Layers -----------------------------------------------------------------
    int layer_count() const;
    int layer_index(std::string_view name) const;   // -1 and one error when missing
    std::string_view layer_name(int layer) const;
    float layer_weight(int layer) const;
    void set_layer_weight(int layer, float weight);   // 0..1; the base layer stays at 1

    // --- States -----------------------------------------------------------------
    AnimatorStateInfo current_state(int layer = 0) const;
    AnimatorStateInfo next_state(int layer = 0) const;   // valid only in a transition
    bool is_in_transition(int layer = 0) const;
    // Straight into a state (no blend), or a cross-fade of `seconds`.
    void play(std::string_view state, int layer = 0, float normalized_time = 0);
    void cross_fade(std::string_view state, float seconds, int layer = 0);

    // --- Bones ------------------------------------------------------------------
    // Null (and one error) when the character has no such bone.
    Transform* bone(HumanBone which) const;
    Transform* bone(std::string_view object_name) const;

    // --- Evaluation ---------------------------------------------------------------
    // Advances by `dt` seconds (times speed) and writes the pose to the bones.
    // The animation system calls it; tests and tools may too.
    void evaluate(float dt);
    std::uint64_t evaluations() const { return evaluations_; }

    // --- Listeners ----------------------------------------------------------------
    // State events, after the pose they belong to is written. Each also goes to
    // the object as a message by its name. A listener with an owner stops when
    // the owner is destroyed.
    void add_event_listener(std::function<void(const AnimatorEvent&)> fn, Component* owner = nullptr);
    // Code that turns bones after animation: lower order first, ties in the
    // order added. Returns an id for remove_post_pass.
    std::uint64_t add_post_pass(int order, std::function<void()> fn, Component* owner = nullptr);
    void remove_post_pass(std::uint64_t id);

    void on_enable() override;
    void on_disable() override;

    // Opaque outside animator.cpp: the bound bones, clips and state machines.
    struct Runtime;

private:
    friend class AnimationSystem;
    Runtime& runtime() const;
    void run_post_passes();
    void enter_state(std::string_view state, int layer, float seconds, float offset);
    bool pose_fresh() const { return pose_fresh_; }

    mutable std::unique_ptr<Runtime> rt_;
    std::uint64_t evaluations_ = 0;
    bool pose_fresh_ = false;

    struct Listener {
        std::function<void(const AnimatorEvent&)> fn;
        Ref<Component> owner;
        bool owned = false;
    };
    std::vector<Listener> listeners_;
    struct PostPass {
        std::uint64_t id;
        int order;
        std::function<void()> fn;
        Ref<Component> owner;
        bool owned = false;
        bool removed = false;
    };
    std::vector<PostPass> passes_;
    std::vector<PostPass> passes_added_while_running_;
    bool running_passes_ = false;
    std::uint64_t next_pass_id_ = 1;
};

// Per engine: the animators to evaluate, and the clip files read so far.
class AnimationSystem : public EngineSystem {
public:
    explicit AnimationSystem(Engine& engine);

    // Reads a clip file once per engine; null (with one error) when it cannot.
    std::shared_ptr<const ClipSet> clips(const std::string& path);
    std::size_t animator_count() const { return animators_.size(); }

private:
    friend class Animator;
    void add(Animator& a);
    void remove(Animator& a);
    void step(bool physics_step);
    void post_passes();

    Engine& engine_;
    std::vector<Ref<Animator>> animators_;
    std::vector<Ref<Animator>> scratch_;
    std::unordered_map<std::string, std::shared_ptr<const ClipSet>> files_;
};

}  // namespace engine
