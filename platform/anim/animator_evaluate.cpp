// Each frame: the state machines move on, then the pose is sampled and blended.
#include "platform/anim/animator_runtime.h"

namespace engine {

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

}  // namespace engine
