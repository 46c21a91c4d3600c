// Layers and states: which state plays on each layer, blend weights, fades.
#include "platform/anim/animator_runtime.h"

namespace engine {

// --- Layers and states -------------------------------------------------------------

namespace anim_detail {
// Bounds check shared by the public accessors: a bad index is reported through fault and comes
// back as null, which callers turn into a neutral result. The pointer is const and leads into
// rt.layers, so code that writes to a layer uses this as a test and then indexes rt.layers itself.
const Layer* layer_at(const Animator& a, const Animator::Runtime& rt, int layer) {
    if (layer >= 0 && static_cast<std::size_t>(layer) < rt.layers.size()) return &rt.layers[static_cast<std::size_t>(layer)];
    fault(a, "layer/" + std::to_string(layer),
          std::string("layer ").append(std::to_string(layer)).append(" does not exist (there are ").append(
              std::to_string(rt.layers.size())).append(")"));
    return nullptr;
}

// Average seconds of one pass, weighted by each child's share: clips of 1 s and 2 s at weights
// 0.25 and 0.75 give 1.75 s. state_rate divides the state's speed by this, so blended children
// share one normalized clock. An empty weights vector counts each child as 1.
float motion_length(const Animator::Runtime& rt, const State& s, const std::vector<float>& weights) {
    float len = 0, total = 0;
    for (std::size_t i = 0; i < s.children.size(); ++i) {
        const Child& c = s.children[i];
        const float w = weights.empty() ? 1.0f : weights[i];
        if (c.clip < 0 || w <= 0.0f) continue;
        // A faster child counts as shorter, so a 1 s clip at speed 2 adds 0.5 s. The floor keeps a
        // zero or negative speed from dividing by zero or giving a negative length.
        const float d = rt.bound[static_cast<std::size_t>(c.clip)].clip->duration / std::max(c.speed, 1e-3f);
        len += d * w;
        total += w;
    }
    // a state without a clip (a wait, or a clip that failed to load) lasts a
    // second, so that exit times still move it on
    return total > 0.0f ? len / total : 1.0f;
}

// Fills w with one share per child, overwriting what the caller's buffer held. The 1D branch
// relies on children standing in ascending threshold order, since it takes the first and last as
// the ends of the range.
void blend_weights(const Animator::Runtime& rt, const State& s, std::vector<float>& w) {
    const std::size_t n = s.children.size();
    w.assign(n, 0.0f);
    if (n == 1) {
        w[0] = 1;
        return;
    }
    const float x = s.param_x >= 0 ? rt.params[static_cast<std::size_t>(s.param_x)].value : 0.0f;
    if (!s.two_d) {
        // Outside the thresholds the nearest end child plays alone; nothing is extrapolated.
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
                // With thresholds 0, 0.5 and 1, x = 0.6 falls in the second gap: f = 0.1 / 0.5 =
                // 0.2, so the weights are 0, 0.8 and 0.2. Neighbours with equal thresholds take f
                // = 0 rather than divide by zero.
                const float f = b > a ? (x - a) / (b - a) : 0.0f;
                w[i] = 1 - f;
                w[i + 1] = f;
                return;
            }
        }
        // A NaN parameter fails each comparison above and ends here with all weights zero, for
        // which motion_length answers one second.
        return;
    }
    // 2D: inverse squared distance; a child right on the point takes it all
    const Vec2 at(x, s.param_y >= 0 ? rt.params[static_cast<std::size_t>(s.param_y)].value : 0.0f);
    float total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 d = s.children[i].position - at;
        const float d2 = glm::dot(d, d);
        // Catches the distance that would make 1 / d2 blow up. The weights already written for
        // earlier children have to be cleared again.
        if (d2 < 1e-8f) {
            w.assign(n, 0.0f);
            w[i] = 1;
            return;
        }
        w[i] = 1.0f / d2;
        total += w[i];
    }
    // Scales the shares to sum to 1: children at distances 1 and 2 get 1 and 0.25, which become
    // 0.8 and 0.2.
    for (float& v : w) v /= total;
}

// A playhead without a usable state yields the default info; valid is set only once the rest is
// filled in. The length follows the parameters as they are now, so it can change while a blend
// tree plays.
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
}  // namespace anim_detail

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

// Layer 0 is left alone because evaluate applies its pose in full whatever its weight. NaN would
// pass through clamp, so non-finite input becomes 0. At weight 0 a layer's states still advance,
// but its pose is skipped and its events are not collected.
void Animator::set_layer_weight(int layer, float weight) {
    Runtime& rt = runtime();
    if (!layer_at(*this, rt, layer) || layer == 0) return;
    rt.layers[static_cast<std::size_t>(layer)].weight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

// During a fade this still reports the outgoing state; the incoming one shows in next_state until
// advance_layer completes the fade.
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

namespace anim_detail {
// A duration of zero or less replaces the current state and drops a running fade. Otherwise only
// one outgoing state is kept: interrupting a 0.4 s fade at 0.3 s fades on from the incoming state,
// at 0.1 s from the old one.
void enter(Layer& L, int state, float seconds, float offset) {
    if (seconds <= 0.0f) {
        L.cur = {state, offset, true};
        L.fading = false;
        return;
    }
    // a fade that is interrupted continues from whichever side showed more
    if (L.fading && L.elapsed >= 0.5f * L.duration) L.cur = L.next;
    // Must follow the line above, which may still need the old next. The fresh flag lets the next
    // advance fire events lying exactly at the offset.
    L.next = {state, offset, true};
    L.fading = true;
    L.elapsed = 0;
    L.duration = seconds;
}
}  // namespace anim_detail

void Animator::play(std::string_view state, int layer, float normalized_time) {
    enter_state(state, layer, 0, normalized_time);
}

void Animator::cross_fade(std::string_view state, float seconds, int layer) { enter_state(state, layer, seconds, 0); }

// Takes the first state with that name and does not ask whether it is already playing, so naming
// the current state restarts it. An unknown name is reported and leaves the layer as it was.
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

}  // namespace engine
