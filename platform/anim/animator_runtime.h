#pragma once
// The animator's insides, shared by its parts and by nothing else:
//   animator.cpp           binding to the bones and clips, parameters, bones,
//                          post passes and the system that steps animators
//   animator_layers.cpp    layers and states: what plays, blend weights, fades
//   animator_evaluate.cpp  each frame: the state machines move on, then the pose
#include "platform/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/checked.h"

namespace engine {

namespace anim_detail {

struct BonePose {
    Vec3 t{0.0f};
    Quat r{1, 0, 0, 0};
};
using Pose = std::vector<BonePose>;

// A clip with its channels resolved to the animator's bones.
struct BoundClip {
    const Clip* clip = nullptr;
    struct Link {
        int bone;
        const Channel* channel;
    };
    std::vector<Link> links;
};

struct Child {
    int clip = -1;   // into Runtime::bound; -1 plays nothing
    float threshold = 0;
    Vec2 position{0.0f};
    float speed = 1;
};

struct State {
    const StateDef* def = nullptr;
    std::vector<Child> children;   // one for a plain clip
    bool two_d = false;
    int param_x = -1, param_y = -1, speed_param = -1;
};

struct Cond {
    int param;
    Compare mode;
    float threshold;
};

struct Transition {
    const TransitionDef* def = nullptr;
    int from = -1;   // -1: any state
    int to = 0;
    std::vector<Cond> conds;
};

struct Playhead {
    int state = -1;
    float time = 0;       // normalized
    bool fresh = true;    // entered since the last advance: events at 0 still fire
};

struct Layer {
    const LayerDef* def = nullptr;
    std::vector<State> states;
    std::vector<Transition> any;
    std::vector<std::vector<Transition>> from;   // per state
    std::vector<char> mask;                      // per bone; empty: every bone
    int default_state = 0;
    float weight = 1;
    Playhead cur, next;
    bool fading = false;
    float elapsed = 0, duration = 0;
};

struct Param {
    const ParamDef* def;
    float value = 0;
    float velocity = 0;   // of the damped float
};

inline float clip_time(float normalized, float duration, bool loop) {
    if (loop) {
        float f = normalized - std::floor(normalized);
        return f * duration;
    }
    return std::clamp(normalized, 0.0f, 1.0f) * duration;
}

}  // namespace anim_detail

using namespace anim_detail;

struct Animator::Runtime {
    const AnimatorController* controller = nullptr;
    const ClipSet* clips = nullptr;
    std::vector<Ref<GameObject>> bone_objects;
    std::vector<Transform*> bones;
    std::vector<std::string> bone_names;
    Pose rest;
    int human[human_bone_count];
    std::vector<BoundClip> bound;
    std::vector<Param> params;
    std::vector<Layer> layers;
    // scratch poses, reused every evaluation
    Pose pose, layer_pose, fade_pose, child_pose;
    std::vector<float> weights;
    struct Fired {
        int layer, state;
        std::size_t event;
    };
    std::vector<Fired> fired;

    int param(std::string_view name) const {
        for (std::size_t i = 0; i < params.size(); ++i)
            if (params[i].def->name == name) return static_cast<int>(i);
        return -1;
    }
    int bone_index(std::string_view name) const {
        for (std::size_t i = 0; i < bone_names.size(); ++i)
            if (bone_names[i] == name) return static_cast<int>(i);
        return -1;
    }
};

namespace anim_detail {

// An authoring fault of this animator, logged once a run.
void fault(const Animator& a, const std::string& key, const std::string& text);
float motion_length(const Animator::Runtime& rt, const State& s, const std::vector<float>& weights);
void blend_weights(const Animator::Runtime& rt, const State& s, std::vector<float>& w);
// Starts `state` on the layer, fading over `seconds` (0: at once).
void enter(Layer& L, int state, float seconds, float offset);

}  // namespace anim_detail

}  // namespace engine
