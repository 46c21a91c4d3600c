#include "platform/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/checked.h"

namespace engine {

namespace {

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

float clip_time(float normalized, float duration, bool loop) {
    if (loop) {
        float f = normalized - std::floor(normalized);
        return f * duration;
    }
    return std::clamp(normalized, 0.0f, 1.0f) * duration;
}

}  // namespace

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

Animator::Animator() = default;
Animator::~Animator() = default;

// --- Binding ------------------------------------------------------------------------

namespace {

std::string where(const Animator& a) {
    std::string s = "Animator on '";
    s.append(a.name()).append("': ");
    return s;
}

void fault(const Animator& a, const std::string& key, const std::string& text) {
    std::string k = "anim/";
    k.append(a.name()).append("/").append(key);
    if (!a.engine().first_time(std::move(k))) return;
    a.log().error(where(a).append(text));
}

int bind_clip(const Animator& a, Animator::Runtime& rt, std::string_view clip_name, const std::string& state) {
    if (clip_name.empty()) return -1;
    const Clip* clip = rt.clips ? rt.clips->find(clip_name) : nullptr;
    if (!clip) {
        std::string text = "state '";
        text.append(state).append("' plays clip '").append(clip_name).append("', which ");
        text.append(rt.clips ? "'" + rt.clips->source + "' does not have" : std::string("no clip file is set for"));
        fault(a, std::string("clip/").append(clip_name), text);
        return -1;
    }
    for (std::size_t i = 0; i < rt.bound.size(); ++i)
        if (rt.bound[i].clip == clip) return static_cast<int>(i);
    BoundClip b;
    b.clip = clip;
    std::string missing;
    for (const Channel& ch : clip->channels) {
        int bone = rt.bone_index(ch.bone);
        if (bone < 0) {
            if (Transform* t = a.transform().find_deep(ch.bone)) {
                rt.bone_names.push_back(ch.bone);
                rt.bone_objects.push_back(t->game_object().ref());
                rt.bones.push_back(t);
                rt.rest.push_back({t->local_position(), t->local_rotation()});
                bone = static_cast<int>(rt.bones.size()) - 1;
            } else {
                if (missing.empty()) missing = ch.bone;
                continue;
            }
        }
        b.links.push_back({bone, &ch});
    }
    if (!missing.empty())
        fault(a, std::string("bones/").append(clip_name),
              std::string("clip '").append(clip_name).append("' moves '").append(missing).append(
                  "', which is not among its bones"));
    rt.bound.push_back(std::move(b));
    return static_cast<int>(rt.bound.size()) - 1;
}

}  // namespace

void Animator::rebind() { rt_.reset(); }

Animator::Runtime& Animator::runtime() const {
    if (rt_ && rt_->controller == controller.get() && rt_->clips == clips.get()) return *rt_;
    auto rt = std::make_unique<Runtime>();
    rt->controller = controller.get();
    rt->clips = clips.get();

    // The bones: the clip file's skeleton names, else the humanoid ones.
    std::vector<std::string> names;
    if (clips && !clips->skeleton.bones.empty()) {
        for (const auto& b : clips->skeleton.bones) names.push_back(b.name);
    } else {
        for (int i = 0; i < human_bone_count; ++i)
            names.emplace_back(human_bone_object_name(static_cast<HumanBone>(i)));
    }
    for (const std::string& n : names) {
        if (Transform* t = transform().find_deep(n)) {
            rt->bone_names.push_back(n);
            rt->bone_objects.push_back(t->game_object().ref());
            rt->bones.push_back(t);
            rt->rest.push_back({t->local_position(), t->local_rotation()});
        }
    }
    for (int i = 0; i < human_bone_count; ++i)
        rt->human[i] = rt->bone_index(human_bone_object_name(static_cast<HumanBone>(i)));

    if (!controller) {
        fault(*this, "controller", "no controller is set, so nothing plays");
        rt_ = std::move(rt);
        return *rt_;
    }
    const AnimatorController& c = *controller;
    for (const ParamDef& p : c.parameters) rt->params.push_back({&p, p.default_value, 0});
    auto param_of = [&](const std::string& name, const std::string& user) {
        if (name.empty()) return -1;
        const int id = rt->param(name);
        if (id < 0)
            fault(*this, "param/" + name,
                  std::string("'").append(user).append("' uses parameter '").append(name).append("', which the controller lacks"));
        return id;
    };

    for (const LayerDef& ld : c.layers) {
        Layer L;
        L.def = &ld;
        L.weight = rt->layers.empty() ? 1.0f : std::clamp(ld.default_weight, 0.0f, 1.0f);
        for (const StateDef& sd : ld.states) {
            State s;
            s.def = &sd;
            if (!sd.blend_tree.children.empty()) {
                s.two_d = sd.blend_tree.kind == BlendTreeDef::Kind::TwoD;
                s.param_x = param_of(sd.blend_tree.parameter_x, sd.name);
                if (s.two_d) s.param_y = param_of(sd.blend_tree.parameter_y, sd.name);
                for (const BlendChild& bc : sd.blend_tree.children)
                    s.children.push_back({bind_clip(*this, *rt, bc.clip, sd.name), bc.threshold, bc.position, bc.speed});
                if (!s.two_d)
                    std::stable_sort(s.children.begin(), s.children.end(),
                                     [](const Child& a, const Child& b) { return a.threshold < b.threshold; });
            } else {
                s.children.push_back({bind_clip(*this, *rt, sd.clip, sd.name), 0, Vec2(0.0f), 1});
            }
            s.speed_param = param_of(sd.speed_parameter, sd.name);
            L.states.push_back(std::move(s));
        }
        auto state_of = [&](const std::string& name) {
            for (std::size_t i = 0; i < ld.states.size(); ++i)
                if (ld.states[i].name == name) return static_cast<int>(i);
            return -1;
        };
        L.from.resize(L.states.size());
        for (const TransitionDef& td : ld.transitions) {
            Transition t;
            t.def = &td;
            t.to = state_of(td.to);
            t.from = td.from.empty() ? -1 : state_of(td.from);
            if (t.to < 0 || (!td.from.empty() && t.from < 0)) {
                const std::string& bad = t.to < 0 ? td.to : td.from;
                fault(*this, "state/" + ld.name + "/" + bad,
                      std::string("layer '").append(ld.name).append("' has a transition with state '").append(bad).append(
                          "', which it lacks"));
                continue;
            }
            bool ok = true;
            for (const Condition& cd : td.conditions) {
                const int p = param_of(cd.parameter, td.from.empty() ? "any state" : td.from);
                if (p < 0) ok = false;
                t.conds.push_back({p, cd.mode, cd.threshold});
            }
            if (!ok) continue;
            if (t.from < 0)
                L.any.push_back(std::move(t));
            else
                L.from[static_cast<std::size_t>(t.from)].push_back(std::move(t));
        }
        if (!ld.mask.empty()) {
            L.mask.assign(rt->bones.size(), 0);
            for (const std::string& m : ld.mask) {
                const int b = rt->bone_index(m);
                if (b >= 0)
                    L.mask[static_cast<std::size_t>(b)] = 1;
                else
                    fault(*this, "mask/" + ld.name + "/" + m,
                          std::string("layer '").append(ld.name).append("' masks bone '").append(m).append("', which it lacks"));
            }
        }
        L.default_state = std::max(0, ld.default_state.empty() ? 0 : state_of(ld.default_state));
        if (!L.states.empty()) L.cur.state = std::min<int>(L.default_state, static_cast<int>(L.states.size()) - 1);
        rt->layers.push_back(std::move(L));
    }
    // masks are sized after every clip has added its bones
    for (Layer& L : rt->layers)
        if (!L.mask.empty()) L.mask.resize(rt->bones.size(), 0);
    rt_ = std::move(rt);
    return *rt_;
}

// --- Parameters ---------------------------------------------------------------------

namespace {
const char* kind_name(ParamType t) {
    switch (t) {
        case ParamType::Float: return "a float";
        case ParamType::Int: return "an int";
        case ParamType::Bool: return "a bool";
        case ParamType::Trigger: return "a trigger";
    }
    return "?";
}

Param* find_param(const Animator& a, Animator::Runtime& rt, std::string_view name, ParamType want, bool or_trigger) {
    const int id = rt.param(name);
    if (id < 0) {
        fault(a, std::string("param/").append(name),
              std::string("no parameter '").append(name).append("'"));
        return nullptr;
    }
    Param& p = rt.params[static_cast<std::size_t>(id)];
    const bool fits = p.def->type == want || (or_trigger && p.def->type == ParamType::Trigger);
    if (!fits) {
        fault(a, std::string("kind/").append(name),
              std::string("parameter '").append(name).append("' is ").append(kind_name(p.def->type)).append(", not ").append(
                  kind_name(want)));
        return nullptr;
    }
    return &p;
}
}  // namespace

int Animator::parameter_id(std::string_view name) const { return runtime().param(name); }

void Animator::set_float(std::string_view name, float value) {
    if (Param* p = find_param(*this, runtime(), name, ParamType::Float, false)) {
        p->value = value;
        p->velocity = 0;
    }
}

void Animator::set_float(std::string_view name, float value, float damp_time, float dt) {
    Param* p = find_param(*this, runtime(), name, ParamType::Float, false);
    if (!p) return;
    if (damp_time <= 0.0f || dt <= 0.0f) {
        if (damp_time <= 0.0f) {
            p->value = value;
            p->velocity = 0;
        }
        return;
    }
    // A critically damped spring, stepped with an exact-enough exponential
    // (the series of e^-x to the third order), so that large steps stay stable.
    const float omega = 2.0f / damp_time;
    const float x = omega * dt;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float offset = p->value - value;
    const float temp = (p->velocity + omega * offset) * dt;
    p->velocity = (p->velocity - omega * temp) * decay;
    float out = value + (offset + temp) * decay;
    // never pass the target: a damped parameter approaches from one side
    if ((offset > 0.0f) == (out < value) && offset != 0.0f) {
        out = value;
        p->velocity = 0;
    }
    p->value = out;
}

void Animator::set_int(std::string_view name, int value) {
    if (Param* p = find_param(*this, runtime(), name, ParamType::Int, false)) p->value = static_cast<float>(value);
}

void Animator::set_bool(std::string_view name, bool value) {
    if (Param* p = find_param(*this, runtime(), name, ParamType::Bool, false)) p->value = value ? 1.0f : 0.0f;
}

void Animator::set_trigger(std::string_view name) {
    if (Param* p = find_param(*this, runtime(), name, ParamType::Trigger, false)) p->value = 1;
}

void Animator::reset_trigger(std::string_view name) {
    if (Param* p = find_param(*this, runtime(), name, ParamType::Trigger, false)) p->value = 0;
}

float Animator::get_float(std::string_view name) const {
    const Param* p = find_param(*this, runtime(), name, ParamType::Float, false);
    return p ? p->value : 0.0f;
}

int Animator::get_int(std::string_view name) const {
    const Param* p = find_param(*this, runtime(), name, ParamType::Int, false);
    return p ? static_cast<int>(p->value) : 0;
}

bool Animator::get_bool(std::string_view name) const {
    const Param* p = find_param(*this, runtime(), name, ParamType::Bool, true);
    return p && p->value != 0.0f;
}

// --- Layers and states -------------------------------------------------------------

namespace {
const Layer* layer_at(const Animator& a, const Animator::Runtime& rt, int layer) {
    if (layer >= 0 && static_cast<std::size_t>(layer) < rt.layers.size()) return &rt.layers[static_cast<std::size_t>(layer)];
    fault(a, "layer/" + std::to_string(layer),
          std::string("layer ").append(std::to_string(layer)).append(" does not exist (there are ").append(
              std::to_string(rt.layers.size())).append(")"));
    return nullptr;
}

float motion_length(const Animator::Runtime& rt, const State& s, const std::vector<float>& weights) {
    float len = 0, total = 0;
    for (std::size_t i = 0; i < s.children.size(); ++i) {
        const Child& c = s.children[i];
        const float w = weights.empty() ? 1.0f : weights[i];
        if (c.clip < 0 || w <= 0.0f) continue;
        const float d = rt.bound[static_cast<std::size_t>(c.clip)].clip->duration / std::max(c.speed, 1e-3f);
        len += d * w;
        total += w;
    }
    // a state without a clip (a wait, or a clip that failed to load) lasts a
    // second, so that exit times still move it on
    return total > 0.0f ? len / total : 1.0f;
}

void blend_weights(const Animator::Runtime& rt, const State& s, std::vector<float>& w) {
    const std::size_t n = s.children.size();
    w.assign(n, 0.0f);
    if (n == 1) {
        w[0] = 1;
        return;
    }
    const float x = s.param_x >= 0 ? rt.params[static_cast<std::size_t>(s.param_x)].value : 0.0f;
    if (!s.two_d) {
        if (x <= s.children.front().threshold) {
            w.front() = 1;
            return;
        }
        if (x >= s.children.back().threshold) {
            w.back() = 1;
            return;
        }
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const float a = s.children[i].threshold, b = s.children[i + 1].threshold;
            if (x >= a && x <= b) {
                const float f = b > a ? (x - a) / (b - a) : 0.0f;
                w[i] = 1 - f;
                w[i + 1] = f;
                return;
            }
        }
        return;
    }
    // 2D: inverse squared distance; a child right on the point takes it all
    const Vec2 at(x, s.param_y >= 0 ? rt.params[static_cast<std::size_t>(s.param_y)].value : 0.0f);
    float total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 d = s.children[i].position - at;
        const float d2 = glm::dot(d, d);
        if (d2 < 1e-8f) {
            w.assign(n, 0.0f);
            w[i] = 1;
            return;
        }
        w[i] = 1.0f / d2;
        total += w[i];
    }
    for (float& v : w) v /= total;
}

AnimatorStateInfo info_of(const Animator::Runtime& rt, const Layer& L, const Playhead& h) {
    AnimatorStateInfo info;
    if (h.state < 0 || static_cast<std::size_t>(h.state) >= L.states.size()) return info;
    const State& s = L.states[static_cast<std::size_t>(h.state)];
    std::vector<float> w;   // a plain clip needs no weights
    if (s.children.size() > 1) blend_weights(rt, s, w);
    info.name = s.def->name;
    info.tag = s.def->tag;
    info.normalized_time = h.time;
    info.length = motion_length(rt, s, w);
    info.loop = s.def->loop;
    info.valid = true;
    return info;
}
}  // namespace

int Animator::layer_count() const { return static_cast<int>(runtime().layers.size()); }

int Animator::layer_index(std::string_view name) const {
    const Runtime& rt = runtime();
    for (std::size_t i = 0; i < rt.layers.size(); ++i)
        if (rt.layers[i].def->name == name) return static_cast<int>(i);
    fault(*this, std::string("layername/").append(name), std::string("no layer '").append(name).append("'"));
    return -1;
}

std::string_view Animator::layer_name(int layer) const {
    const Layer* L = layer_at(*this, runtime(), layer);
    return L ? std::string_view(L->def->name) : std::string_view{};
}

float Animator::layer_weight(int layer) const {
    const Layer* L = layer_at(*this, runtime(), layer);
    return L ? L->weight : 0.0f;
}

void Animator::set_layer_weight(int layer, float weight) {
    Runtime& rt = runtime();
    if (!layer_at(*this, rt, layer) || layer == 0) return;
    rt.layers[static_cast<std::size_t>(layer)].weight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

AnimatorStateInfo Animator::current_state(int layer) const {
    const Layer* L = layer_at(*this, runtime(), layer);
    return L ? info_of(*rt_, *L, L->cur) : AnimatorStateInfo{};
}

AnimatorStateInfo Animator::next_state(int layer) const {
    const Layer* L = layer_at(*this, runtime(), layer);
    return L && L->fading ? info_of(*rt_, *L, L->next) : AnimatorStateInfo{};
}

bool Animator::is_in_transition(int layer) const {
    const Layer* L = layer_at(*this, runtime(), layer);
    return L && L->fading;
}

namespace {
void enter(Layer& L, int state, float seconds, float offset) {
    if (seconds <= 0.0f) {
        L.cur = {state, offset, true};
        L.fading = false;
        return;
    }
    // a fade that is interrupted continues from whichever side showed more
    if (L.fading && L.elapsed >= 0.5f * L.duration) L.cur = L.next;
    L.next = {state, offset, true};
    L.fading = true;
    L.elapsed = 0;
    L.duration = seconds;
}
}  // namespace

void Animator::play(std::string_view state, int layer, float normalized_time) {
    enter_state(state, layer, 0, normalized_time);
}

void Animator::cross_fade(std::string_view state, float seconds, int layer) { enter_state(state, layer, seconds, 0); }

void Animator::enter_state(std::string_view state, int layer, float seconds, float offset) {
    Runtime& rt = runtime();
    if (!layer_at(*this, rt, layer)) return;
    Layer& L = rt.layers[static_cast<std::size_t>(layer)];
    for (std::size_t i = 0; i < L.states.size(); ++i) {
        if (L.states[i].def->name != state) continue;
        enter(L, static_cast<int>(i), seconds, offset);
        return;
    }
    fault(*this, std::string("play/").append(state),
          std::string("layer '").append(L.def->name).append("' has no state '").append(state).append("'"));
}

// --- Bones --------------------------------------------------------------------------

Transform* Animator::bone(HumanBone which) const {
    const Runtime& rt = runtime();
    const int i = static_cast<int>(which);
    if (i < 0 || i >= human_bone_count) return nullptr;
    const int b = rt.human[i];
    if (b >= 0 && rt.bone_objects[static_cast<std::size_t>(b)]) return rt.bones[static_cast<std::size_t>(b)];
    fault(*this, std::string("bone/").append(human_bone_object_name(which)),
          std::string("the character has no bone '").append(human_bone_object_name(which)).append("'"));
    return nullptr;
}

Transform* Animator::bone(std::string_view object_name) const {
    const Runtime& rt = runtime();
    const int b = rt.bone_index(object_name);
    if (b >= 0 && rt.bone_objects[static_cast<std::size_t>(b)]) return rt.bones[static_cast<std::size_t>(b)];
    if (Transform* t = transform().find_deep(object_name)) return t;
    fault(*this, std::string("bone/").append(object_name),
          std::string("the character has no bone '").append(object_name).append("'"));
    return nullptr;
}

// --- Evaluation ---------------------------------------------------------------------

namespace {

bool holds(const Animator::Runtime& rt, const Transition& t) {
    for (const Cond& c : t.conds) {
        const float v = rt.params[static_cast<std::size_t>(c.param)].value;
        bool ok = false;
        switch (c.mode) {
            case Compare::If: ok = v != 0.0f; break;
            case Compare::IfNot: ok = v == 0.0f; break;
            case Compare::Greater: ok = v > c.threshold; break;
            case Compare::Less: ok = v < c.threshold; break;
            case Compare::Equals: ok = v == c.threshold; break;
            case Compare::NotEqual: ok = v != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

void consume_triggers(Animator::Runtime& rt, const Transition& t) {
    for (const Cond& c : t.conds) {
        Param& p = rt.params[static_cast<std::size_t>(c.param)];
        if (p.def->type == ParamType::Trigger) p.value = 0;
    }
}

// Whether the exit time of `t` lies in (before, now]: each pass through a loop
// for exit times below 1, once and for good from then on for later ones.
bool exit_reached(const TransitionDef& t, float before, float now) {
    if (!t.has_exit_time) return true;
    if (t.exit_time >= 1.0f) return now >= t.exit_time;
    return std::floor(now - t.exit_time) > std::floor(before - t.exit_time);
}

float state_rate(const Animator::Runtime& rt, const State& s, std::vector<float>& w) {
    blend_weights(rt, s, w);
    const float len = motion_length(rt, s, w);
    float sp = s.def->speed;
    if (s.speed_param >= 0) sp *= rt.params[static_cast<std::size_t>(s.speed_param)].value;
    return len > 1e-4f ? sp / len : 0.0f;
}

void collect_events(Animator::Runtime& rt, int layer, const Layer& L, const Playhead& h, float before) {
    const State& s = L.states[static_cast<std::size_t>(h.state)];
    for (std::size_t e = 0; e < s.def->events.size(); ++e) {
        const float at = s.def->events[e].normalized_time;
        const bool hit = s.def->loop ? std::floor(h.time - at) > std::floor(before - at)
                                     : before < at && h.time >= at;
        if (hit) rt.fired.push_back({layer, h.state, e});
    }
}

void advance_layer(Animator::Runtime& rt, int index, float dt) {
    Layer& L = rt.layers[static_cast<std::size_t>(index)];
    if (L.cur.state < 0) return;
    auto step = [&](Playhead& h) {
        // a state just entered also hears the events at its very first moment
        const float before = h.fresh ? h.time - 1e-4f : h.time;
        h.fresh = false;
        h.time += dt * state_rate(rt, L.states[static_cast<std::size_t>(h.state)], rt.weights);
        if (L.weight > 0.0f) collect_events(rt, index, L, h, before);
        return before;
    };
    float cur_before = step(L.cur);
    if (L.fading) {
        const float next_before = step(L.next);
        L.elapsed += dt;
        if (L.elapsed >= L.duration) {
            L.cur = L.next;
            L.fading = false;
            cur_before = next_before;
        }
    }
    // any-state transitions may interrupt anything but themselves
    for (const Transition& t : L.any) {
        // a fade already on its way there is left to finish
        if (L.fading && t.to == L.next.state) continue;
        if (t.to == L.cur.state && !t.def->can_transition_to_self) continue;
        if (!holds(rt, t)) continue;
        consume_triggers(rt, t);
        enter(L, t.to, t.def->duration, t.def->offset);
        return;
    }
    if (L.fading) return;
    for (const Transition& t : L.from[static_cast<std::size_t>(L.cur.state)]) {
        if (!exit_reached(*t.def, cur_before, L.cur.time) || !holds(rt, t)) continue;
        if (t.def->has_exit_time == false && t.conds.empty()) continue;   // would fire every frame
        consume_triggers(rt, t);
        enter(L, t.to, t.def->duration, t.def->offset);
        return;
    }
}

void sample_state(Animator::Runtime& rt, const State& s, float normalized, Pose& out, const Pose& base) {
    blend_weights(rt, s, rt.weights);
    float acc = 0;
    for (std::size_t i = 0; i < s.children.size(); ++i) {
        const float w = rt.weights[i];
        const Child& c = s.children[i];
        if (w <= 0.0f || c.clip < 0) continue;
        const BoundClip& bc = rt.bound[static_cast<std::size_t>(c.clip)];
        const float t = clip_time(normalized, bc.clip->duration, s.def->loop);
        Pose& target = acc == 0.0f ? out : rt.child_pose;
        if (acc != 0.0f) rt.child_pose = base;
        for (const BoundClip::Link& l : bc.links) {
            BonePose& bp = target[static_cast<std::size_t>(l.bone)];
            if (!l.channel->rotation.empty()) bp.r = l.channel->rotation.rotation_at(t);
            if (!l.channel->translation.empty()) bp.t = l.channel->translation.translation_at(t);
        }
        if (acc != 0.0f) {
            const float f = w / (acc + w);
            for (std::size_t b = 0; b < out.size(); ++b) {
                out[b].r = glm::slerp(out[b].r, rt.child_pose[b].r, f);
                out[b].t = glm::mix(out[b].t, rt.child_pose[b].t, f);
            }
        }
        acc += w;
    }
}

// The layer's pose on top of `base`, in `out` (which starts as a copy of base).
void sample_layer(Animator::Runtime& rt, const Layer& L, Pose& out, const Pose& base) {
    if (L.cur.state < 0) return;
    sample_state(rt, L.states[static_cast<std::size_t>(L.cur.state)], L.cur.time, out, base);
    if (!L.fading) return;
    rt.fade_pose = base;
    sample_state(rt, L.states[static_cast<std::size_t>(L.next.state)], L.next.time, rt.fade_pose, base);
    const float f = L.duration > 0.0f ? std::clamp(L.elapsed / L.duration, 0.0f, 1.0f) : 1.0f;
    for (std::size_t b = 0; b < out.size(); ++b) {
        out[b].r = glm::slerp(out[b].r, rt.fade_pose[b].r, f);
        out[b].t = glm::mix(out[b].t, rt.fade_pose[b].t, f);
    }
}

}  // namespace

void Animator::evaluate(float dt) {
    Runtime& rt = runtime();
    // without bones (a bare animator in a test, a model that failed to load)
    // the state machines still run, so the game's logic sees the same states
    if (rt.layers.empty()) return;
    dt *= speed;
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0;

    rt.fired.clear();
    for (std::size_t i = 0; i < rt.layers.size(); ++i) advance_layer(rt, static_cast<int>(i), dt);

    rt.pose = rt.rest;
    for (std::size_t i = 0; i < rt.layers.size(); ++i) {
        const Layer& L = rt.layers[i];
        if (i == 0) {
            rt.layer_pose = rt.pose;
            sample_layer(rt, L, rt.layer_pose, rt.rest);
            rt.pose.swap(rt.layer_pose);
            continue;
        }
        if (L.weight <= 0.0f) continue;
        rt.layer_pose = rt.pose;
        sample_layer(rt, L, rt.layer_pose, rt.pose);
        for (std::size_t b = 0; b < rt.pose.size(); ++b) {
            if (!L.mask.empty() && !L.mask[b]) continue;
            rt.pose[b].r = glm::slerp(rt.pose[b].r, rt.layer_pose[b].r, L.weight);
            rt.pose[b].t = glm::mix(rt.pose[b].t, rt.layer_pose[b].t, L.weight);
        }
    }
    for (std::size_t b = 0; b < rt.bones.size(); ++b) {
        if (!rt.bone_objects[b]) continue;   // a bone destroyed by game code
        rt.bones[b]->set_local_position(rt.pose[b].t);
        rt.bones[b]->set_local_rotation(rt.pose[b].r);
    }
    ++evaluations_;
    pose_fresh_ = true;

    if (rt.fired.empty()) return;
    // Listeners may change this animator (a trigger, another controller): hand
    // them copies of what fired, taken before any of them runs.
    const std::vector<Runtime::Fired> fired = rt.fired;
    const Ref<Animator> me = self<Animator>();
    for (const Runtime::Fired& f : fired) {
        if (!me || !rt_ || rt_.get() != &rt) return;
        const StateDef& sd = *rt.layers[static_cast<std::size_t>(f.layer)].states[static_cast<std::size_t>(f.state)].def;
        const AnimatorEvent ev{f.layer, sd.name, sd.events[f.event].name};
        game_object().send_message(ev.name);
        for (std::size_t i = 0; i < listeners_.size(); ++i) {
            if (listeners_[i].owned && !listeners_[i].owner) continue;
            auto fn = listeners_[i].fn;
            fn(ev);
        }
    }
}

void Animator::add_event_listener(std::function<void(const AnimatorEvent&)> fn, Component* owner) {
    listeners_.push_back({std::move(fn), Ref<Component>(owner), owner != nullptr});
}

std::uint64_t Animator::add_post_pass(int order, std::function<void()> fn, Component* owner) {
    PostPass p{next_pass_id_++, order, std::move(fn), Ref<Component>(owner), owner != nullptr, false};
    const std::uint64_t id = p.id;
    if (running_passes_) {
        passes_added_while_running_.push_back(std::move(p));
        return id;
    }
    auto at = std::upper_bound(passes_.begin(), passes_.end(), order,
                               [](int o, const PostPass& q) { return o < q.order; });
    passes_.insert(at, std::move(p));
    return id;
}

void Animator::remove_post_pass(std::uint64_t id) {
    for (PostPass& p : passes_)
        if (p.id == id) p.removed = true;
    for (PostPass& p : passes_added_while_running_)
        if (p.id == id) p.removed = true;
    if (!running_passes_)
        passes_.erase(std::remove_if(passes_.begin(), passes_.end(), [](const PostPass& p) { return p.removed; }),
                      passes_.end());
}

void Animator::run_post_passes() {
    pose_fresh_ = false;
    running_passes_ = true;
    const Ref<Animator> me = self<Animator>();
    for (std::size_t i = 0; i < passes_.size(); ++i) {
        if (passes_[i].removed || (passes_[i].owned && !passes_[i].owner)) continue;
        auto fn = passes_[i].fn;   // the pass may add or remove passes
        fn();
        if (!me) return;
    }
    running_passes_ = false;
    passes_.erase(std::remove_if(passes_.begin(), passes_.end(),
                                 [](const PostPass& p) { return p.removed || (p.owned && !p.owner); }),
                  passes_.end());
    auto added = std::move(passes_added_while_running_);
    passes_added_while_running_.clear();
    for (PostPass& p : added)
        if (!p.removed) add_post_pass(p.order, std::move(p.fn), p.owner.get());
}

void Animator::on_enable() { engine().system<AnimationSystem>().add(*this); }
void Animator::on_disable() {
    if (auto* s = engine().find_system<AnimationSystem>()) s->remove(*this);
}

// --- The system ---------------------------------------------------------------------

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) {
    // after the physics world's own step in the same hook, so bodies have moved
    engine_.add_hook(Phase::Physics, [this] { step(true); }, hook_order::animate_physics, "animate physics");
    engine_.add_hook(Phase::Animation, [this] { step(false); }, hook_order::animation, "animation");
    // before the game's own IK and aim passes in the same moment
    engine_.add_hook(Phase::AfterLate, [this] { post_passes(); }, hook_order::animation_passes, "animation passes");
}

std::shared_ptr<const ClipSet> AnimationSystem::clips(const std::string& path) {
    auto it = files_.find(path);
    if (it != files_.end()) return it->second;
    auto set = load_clip_set(path, engine_.log());
    files_.emplace(path, set);   // a file that failed is not read again
    return set;
}

void AnimationSystem::add(Animator& a) {
    for (const Ref<Animator>& r : animators_)
        if (r.get() == &a) return;
    animators_.emplace_back(&a);
}

void AnimationSystem::remove(Animator& a) {
    animators_.erase(std::remove_if(animators_.begin(), animators_.end(),
                                    [&](const Ref<Animator>& r) { return !r || r.get() == &a; }),
                     animators_.end());
}

void AnimationSystem::step(bool physics_step) {
    const Time& t = engine_.time();
    scratch_ = animators_;
    for (const Ref<Animator>& r : scratch_) {
        Animator* a = r.get();
        if (!a || !a->is_active_and_enabled()) continue;
        const bool wants_physics = a->update_mode == AnimatorUpdateMode::Physics;
        if (wants_physics != physics_step) continue;
        const float dt = a->update_mode == AnimatorUpdateMode::UnscaledTime ? t.unscaled_delta : t.delta;
        a->evaluate(dt);
    }
}

void AnimationSystem::post_passes() {
    scratch_ = animators_;
    for (const Ref<Animator>& r : scratch_) {
        Animator* a = r.get();
        if (a && a->is_active_and_enabled() && a->pose_fresh()) a->run_post_passes();
    }
}

}  // namespace engine
