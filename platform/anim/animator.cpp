// The animator: binding to its bones and clips, its parameters, post passes,
// and the system that steps every animator.
#include "platform/anim/animator_runtime.h"

namespace engine {

Animator::Animator() = default;
Animator::~Animator() = default;

// --- Binding ------------------------------------------------------------------------

namespace anim_detail {

std::string where(const Animator& a) {
    std::string s = "Animator on '";
    s.append(a.name()).append("': ");
    return s;
}

// Logs an error only the first time its key is seen, so a fault met in every frame gives one line.
// The key holds the object's name, so two animators of the same name share it and only the first
// one reports.
void fault(const Animator& a, const std::string& key, const std::string& text) {
    std::string k = "anim/";
    k.append(a.name()).append("/").append(key);
    if (!a.engine().first_time(std::move(k))) return;
    a.log().error(where(a).append(text));
}

// Ties a clip's channels to this character's bones and returns its index in rt.bound. An empty
// name gives -1 silently, an unknown clip gives -1 with an error; callers store the -1 in the
// state's child, so it must be checked before it is used as an index.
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
    // States that play the same clip share one binding, so the bone search runs once per clip.
    for (std::size_t i = 0; i < rt.bound.size(); ++i)
        if (rt.bound[i].clip == clip) return static_cast<int>(i);
    BoundClip b;
    b.clip = clip;
    std::string missing;
    for (const Channel& ch : clip->channels) {
        int bone = rt.bone_index(ch.bone);
        if (bone < 0) {
            // A clip may move an object that the bone list did not name. It is appended to all
            // four lists together, because one index serves them all; appending also keeps the
            // indices already handed out valid.
            if (Transform* t = a.transform().find_deep(ch.bone)) {
                rt.bone_names.push_back(ch.bone);
                rt.bone_objects.push_back(t->game_object().ref());
                rt.bones.push_back(t);
                rt.rest.push_back({t->local_position(), t->local_rotation()});
                bone = static_cast<int>(rt.bones.size()) - 1;
            } else {
                // Only the first missing bone is named in the error. Its channel is left out and
                // the rest of the clip still plays.
                if (missing.empty()) missing = ch.bone;
                continue;
            }
        }
        // The link points into the clip itself, so the binding must not outlive the clip set.
        b.links.push_back({bone, &ch});
    }
    if (!missing.empty())
        fault(a, std::string("bones/").append(clip_name),
              std::string("clip '").append(clip_name).append("' moves '").append(missing).append(
                  "', which is not among its bones"));
    rt.bound.push_back(std::move(b));
    return static_cast<int>(rt.bound.size()) - 1;
}

}  // namespace anim_detail

// Nothing is rebuilt here: the next call that needs the runtime does it, and parameters go back to
// their defaults as well.
void Animator::rebind() { rt_.reset(); }

// Builds the bindings on first use and again once controller or clips points to another object.
// Everything in the Runtime is then new, so no reference into it, such as a Param pointer, may be
// kept across such a change.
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
    // Names without an object are left out, so a bone's index here need not match its place in the
    // skeleton. The rest pose is whatever the transforms hold at this moment.
    for (const std::string& n : names) {
        if (Transform* t = transform().find_deep(n)) {
            rt->bone_names.push_back(n);
            rt->bone_objects.push_back(t->game_object().ref());
            rt->bones.push_back(t);
            rt->rest.push_back({t->local_position(), t->local_rotation()});
        }
    }
    // Resolved once, so that bone(HumanBone) needs only an array read. A humanoid bone that is not
    // in the list built above gets a negative index.
    for (int i = 0; i < human_bone_count; ++i)
        rt->human[i] = rt->bone_index(human_bone_object_name(static_cast<HumanBone>(i)));

    // The runtime is kept even without a controller: it has no layers or parameters, but bones can
    // still be looked up, and the build is not repeated on each call.
    if (!controller) {
        fault(*this, "controller", "no controller is set, so nothing plays");
        rt_ = std::move(rt);
        return *rt_;
    }
    const AnimatorController& c = *controller;
    for (const ParamDef& p : c.parameters) rt->params.push_back({&p, p.default_value, 0});
    // An empty name means that no parameter is used and gives -1 without an error; a name the
    // controller lacks also gives -1, but is logged.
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
        // The first layer is the base and gets full weight whatever its definition says; only
        // later layers use their default weight.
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
                // Children may be defined in any order: thresholds 1, 0, 0.5 become 0, 0.5, 1, and
                // equal ones keep their defined order. Two-dimensional trees carry positions
                // instead and are left as they are.
                if (!s.two_d)
                    std::stable_sort(s.children.begin(), s.children.end(),
                                     [](const Child& a, const Child& b) { return a.threshold < b.threshold; });
            } else {
                // A plain state becomes a blend of one child at speed 1, so both kinds of state
                // have the same shape.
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
        // Sized before the transitions are read, since each one is filed under the index of the
        // state it leaves.
        L.from.resize(L.states.size());
        for (const TransitionDef& td : ld.transitions) {
            Transition t;
            t.def = &td;
            t.to = state_of(td.to);
            // Here -1 stands for "from any state". A named state that does not exist gives -1 too,
            // so the check below also looks at the name; without that, a misspelt state would turn
            // into a transition from everywhere.
            t.from = td.from.empty() ? -1 : state_of(td.from);
            if (t.to < 0 || (!td.from.empty() && t.from < 0)) {
                const std::string& bad = t.to < 0 ? td.to : td.from;
                fault(*this, "state/" + ld.name + "/" + bad,
                      std::string("layer '").append(ld.name).append("' has a transition with state '").append(bad).append(
                          "', which it lacks"));
                continue;
            }
            bool ok = true;
            // One unresolved parameter drops the whole transition, as leaving out just that
            // condition would let it fire too easily. The loop still runs to its end, so that
            // every unknown name is reported.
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
        // Without mask names L.mask stays empty, which is kept distinct from a mask of zeros that
        // selects no bone.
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
        // An unknown default state gives -1, which the max turns into the first state.
        L.default_state = std::max(0, ld.default_state.empty() ? 0 : state_of(ld.default_state));
        if (!L.states.empty()) L.cur.state = std::min<int>(L.default_state, static_cast<int>(L.states.size()) - 1);
        rt->layers.push_back(std::move(L));
    }
    // masks are sized after every clip has added its bones
    for (Layer& L : rt->layers)
        if (!L.mask.empty()) L.mask.resize(rt->bones.size(), 0);
    // Stored only when complete. Nothing in the build above may call runtime(), which would find
    // the old state and start another build.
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

// The common check behind the setters and getters: null, with one error, for an unknown name or a
// wrong kind. With or_trigger a trigger passes as well, which is how get_bool can read one.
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
        // Speed left over from damped calls would otherwise carry into the next one.
        p->velocity = 0;
    }
}

void Animator::set_float(std::string_view name, float value, float damp_time, float dt) {
    Param* p = find_param(*this, runtime(), name, ParamType::Float, false);
    if (!p) return;
    // No damping time means a jump to the target. With a damping time but no elapsed time, value
    // and velocity both stay as they are.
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
    // For example, from 0 at rest toward 1 with damp_time 0.1 and dt 0.02: omega is 20, x 0.4 and
    // decay about 0.67, so the value moves to about 0.06 and the velocity to about 5.4.
    const float x = omega * dt;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float offset = p->value - value;
    const float temp = (p->velocity + omega * offset) * dt;
    p->velocity = (p->velocity - omega * temp) * decay;
    float out = value + (offset + temp) * decay;
    // never pass the target: a damped parameter approaches from one side
    if ((offset > 0.0f) == (out < value) && offset != 0.0f) {
        // This can happen when the target moves back while the value is still travelling fast. The
        // velocity is dropped too, or the next call would push past again.
        out = value;
        p->velocity = 0;
    }
    p->value = out;
}

// All kinds share one float field, so whole numbers are exact only up to 16777216 in size.
void Animator::set_int(std::string_view name, int value) {
    if (Param* p = find_param(*this, runtime(), name, ParamType::Int, false)) p->value = static_cast<float>(value);
}

void Animator::set_bool(std::string_view name, bool value) {
    if (Param* p = find_param(*this, runtime(), name, ParamType::Bool, false)) p->value = value ? 1.0f : 0.0f;
}

// A flag, not a counter: setting it twice before it is used leaves one request waiting.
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

// --- Bones --------------------------------------------------------------------------

Transform* Animator::bone(HumanBone which) const {
    const Runtime& rt = runtime();
    const int i = static_cast<int>(which);
    if (i < 0 || i >= human_bone_count) return nullptr;
    const int b = rt.human[i];
    // The raw Transform pointer outlives a destroyed object, so the reference stored beside it is
    // tested first.
    if (b >= 0 && rt.bone_objects[static_cast<std::size_t>(b)]) return rt.bones[static_cast<std::size_t>(b)];
    fault(*this, std::string("bone/").append(human_bone_object_name(which)),
          std::string("the character has no bone '").append(human_bone_object_name(which)).append("'"));
    return nullptr;
}

Transform* Animator::bone(std::string_view object_name) const {
    const Runtime& rt = runtime();
    const int b = rt.bone_index(object_name);
    if (b >= 0 && rt.bone_objects[static_cast<std::size_t>(b)]) return rt.bones[static_cast<std::size_t>(b)];
    // Finds objects outside the bound list, such as ones added later. The result is not stored, so
    // each such call searches the hierarchy again.
    if (Transform* t = transform().find_deep(object_name)) return t;
    fault(*this, std::string("bone/").append(object_name),
          std::string("the character has no bone '").append(object_name).append("'"));
    return nullptr;
}

void Animator::add_event_listener(std::function<void(const AnimatorEvent&)> fn, Component* owner) {
    // The last value records whether an owner was given: an empty reference alone could mean
    // either no owner or a destroyed one.
    listeners_.push_back({std::move(fn), Ref<Component>(owner), owner != nullptr});
}

std::uint64_t Animator::add_post_pass(int order, std::function<void()> fn, Component* owner) {
    PostPass p{next_pass_id_++, order, std::move(fn), Ref<Component>(owner), owner != nullptr, false};
    const std::uint64_t id = p.id;
    // Inserting now could shift the entries under the index loop of run_post_passes(), so the pass
    // waits in a second list until that loop is done.
    if (running_passes_) {
        passes_added_while_running_.push_back(std::move(p));
        return id;
    }
    // The upper bound places the pass behind those of equal order: with 0, 10, 10 present, a new
    // 10 goes last and a new 5 goes second.
    auto at = std::upper_bound(passes_.begin(), passes_.end(), order,
                               [](int o, const PostPass& q) { return o < q.order; });
    passes_.insert(at, std::move(p));
    return id;
}

void Animator::remove_post_pass(std::uint64_t id) {
    // Marked first and erased only outside a run, so the running loop's indices hold. A marked
    // pass that the loop has not reached yet is skipped in that same run.
    for (PostPass& p : passes_)
        if (p.id == id) p.removed = true;
    for (PostPass& p : passes_added_while_running_)
        if (p.id == id) p.removed = true;
    if (!running_passes_)
        passes_.erase(std::remove_if(passes_.begin(), passes_.end(), [](const PostPass& p) { return p.removed; }),
                      passes_.end());
}

void Animator::run_post_passes() {
    // Cleared before the passes run, so that they do not turn the same pose a second time.
    pose_fresh_ = false;
    running_passes_ = true;
    // A pass may destroy this animator. The reference shows it, and the loop then leaves without
    // touching a member again.
    const Ref<Animator> me = self<Animator>();
    for (std::size_t i = 0; i < passes_.size(); ++i) {
        if (passes_[i].removed || (passes_[i].owned && !passes_[i].owner)) continue;
        auto fn = passes_[i].fn;   // the pass may add or remove passes
        fn();
        if (!me) return;
    }
    // Must come before the waiting passes are added below, or add_post_pass() would only queue
    // them again.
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
    // The two hooks split the animators between them: the physics hook takes those in Physics
    // mode, this one all others, so none is advanced by both.
    engine_.add_hook(Phase::Animation, [this] { step(false); }, hook_order::animation, "animation");
    // before the game's own IK and aim passes in the same moment
    engine_.add_hook(Phase::AfterLate, [this] { post_passes(); }, hook_order::animation_passes, "animation passes");
}

std::shared_ptr<const ClipSet> AnimationSystem::clips(const std::string& path) {
    auto it = files_.find(path);
    // The test is for an entry, not for a clip set, so a stored null counts as an answer. Entries
    // are found by the path as written: two spellings of one file are read twice.
    if (it != files_.end()) return it->second;
    auto set = load_clip_set(path, engine_.log());
    files_.emplace(path, set);   // a file that failed is not read again
    return set;
}

// Adding an animator twice has no effect; a second entry would advance it twice per step.
void AnimationSystem::add(Animator& a) {
    for (const Ref<Animator>& r : animators_)
        if (r.get() == &a) return;
    animators_.emplace_back(&a);
}

// Also clears out references to animators that have been destroyed.
void AnimationSystem::remove(Animator& a) {
    animators_.erase(std::remove_if(animators_.begin(), animators_.end(),
                                    [&](const Ref<Animator>& r) { return !r || r.get() == &a; }),
                     animators_.end());
}

void AnimationSystem::step(bool physics_step) {
    const Time& t = engine_.time();
    // Works on a copy, because code run by an evaluation may enable or disable animators and so
    // change the list. The copy is a member so that its memory is reused.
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
        // A Physics animator may get several steps in one frame or none: its passes then run once,
        // or not at all, rather than again on a pose they have already turned.
        if (a && a->is_active_and_enabled() && a->pose_fresh()) a->run_post_passes();
    }
}

}  // namespace engine
