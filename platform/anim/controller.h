#pragma once
// An animator controller: the authored description of how a character's
// clips are chosen — parameters, layers, states and the transitions between
// them. It is content, built once by a scene or prefab builder and shared by
// every character that uses it:
//
//   auto c = std::make_shared<AnimatorController>();
//   c->add_float("InputMagnitude");
//   c->add_trigger("Dead");
//   LayerDef& base = c->add_layer("Base Layer");
//   base.add_state("Locomotion").blend_1d("InputMagnitude", {{"idle", 0}, {"walk", 0.5f}, {"run", 1}});
//   base.add_state("Dead", "dead").no_loop();
//   base.add_any_state_transition("Dead").when_trigger("Dead").blend(0.1f);
//   LayerDef& arms = c->add_layer("OnlyArms", 0.0f, mask_arms());
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/humanoid.h"
#include "platform/core/math.h"

namespace engine {

enum class ParamType { Float, Int, Bool, Trigger };

struct ParamDef {
    std::string name;
    ParamType type = ParamType::Float;
    float default_value = 0;
};

enum class Compare { If, IfNot, Greater, Less, Equals, NotEqual };

struct Condition {
    std::string parameter;
    Compare mode = Compare::If;
    float threshold = 0;
};

// One clip of a blend tree: where it sits on the tree's parameter axis (1D)
// or in its plane (2D).
struct BlendChild {
    std::string clip;
    float threshold = 0;
    Vec2 position{0.0f};
    float speed = 1;
};

struct BlendTreeDef {
    enum class Kind { OneD, TwoD };
    Kind kind = Kind::OneD;
    std::string parameter_x, parameter_y;
    std::vector<BlendChild> children;
};

// A moment in a state, as a fraction of one pass through it, when the animator
// tells its object (by message and to its event listeners): a hit window that
// opens, a footstep.
struct EventDef {
    float normalized_time = 0;
    std::string name;
};

struct StateDef {
    std::string name;
    std::string tag;
    std::string clip;         // a single clip, or
    BlendTreeDef blend_tree;  // a blend tree, when it has children
    float speed = 1;
    std::string speed_parameter;   // a float that multiplies speed, if set
    bool loop = true;
    std::vector<EventDef> events;

    StateDef& tagged(std::string t) { tag = std::move(t); return *this; }
    StateDef& no_loop() { loop = false; return *this; }
    StateDef& at_speed(float s) { speed = s; return *this; }
    StateDef& speed_from(std::string parameter) { speed_parameter = std::move(parameter); return *this; }
    StateDef& event(float normalized_time, std::string event_name) {
        events.push_back({normalized_time, std::move(event_name)});
        return *this;
    }
    StateDef& blend_1d(std::string parameter, std::vector<BlendChild> children);
    StateDef& blend_2d(std::string parameter_x, std::string parameter_y, std::vector<BlendChild> children);
};

struct TransitionDef {
    std::string from;   // empty: from any state
    std::string to;
    std::vector<Condition> conditions;
    float duration = 0.1f;          // seconds of cross-fade
    bool has_exit_time = false;
    float exit_time = 1;            // normalized time of `from` that allows it
    float offset = 0;               // normalized time `to` starts at
    bool can_transition_to_self = false;   // any-state transitions only

    TransitionDef& when(std::string parameter, Compare mode, float threshold = 0) {
        conditions.push_back({std::move(parameter), mode, threshold});
        return *this;
    }
    TransitionDef& when_trigger(std::string parameter) { return when(std::move(parameter), Compare::If); }
    TransitionDef& blend(float seconds) { duration = seconds; return *this; }
    TransitionDef& after(float normalized_exit_time) {
        has_exit_time = true;
        exit_time = normalized_exit_time;
        return *this;
    }
    TransitionDef& starting_at(float normalized) { offset = normalized; return *this; }
    TransitionDef& to_self(bool on = true) { can_transition_to_self = on; return *this; }
};

struct LayerDef {
    std::string name;
    float default_weight = 1;
    std::vector<std::string> mask;   // bone object names this layer may move; empty: every bone
    std::vector<StateDef> states;
    std::vector<TransitionDef> transitions;
    std::string default_state;   // empty: the first state

    // The returned references hold until the next state or transition is added.
    StateDef& add_state(std::string name, std::string clip = {});
    TransitionDef& add_transition(std::string from, std::string to);
    TransitionDef& add_any_state_transition(std::string to);
};

struct AnimatorController {
    std::vector<ParamDef> parameters;
    std::vector<LayerDef> layers;   // [0] is the base layer; its weight is always 1

    void add_float(std::string name, float value = 0) { parameters.push_back({std::move(name), ParamType::Float, value}); }
    void add_int(std::string name, int value = 0) {
        parameters.push_back({std::move(name), ParamType::Int, static_cast<float>(value)});
    }
    void add_bool(std::string name, bool value = false) {
        parameters.push_back({std::move(name), ParamType::Bool, value ? 1.0f : 0.0f});
    }
    void add_trigger(std::string name) { parameters.push_back({std::move(name), ParamType::Trigger, 0}); }
    LayerDef& add_layer(std::string name, float weight = 1, std::vector<std::string> mask = {});
};

// Avatar masks for layers: bone object names.
std::vector<std::string> mask_of(std::initializer_list<HumanBone> bones);
std::vector<std::string> mask_arms();         // shoulders, upper arms, forearms, hands
std::vector<std::string> mask_upper_body();   // spine up, with head and arms

}  // namespace engine
