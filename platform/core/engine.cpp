// The engine's frame, in the order Engine::step runs it:
//   clamp the frame time (the only clamp) → starts → Physics (each 0.02 s step:
//   fixed_update, the worlds and their contacts) → Input → Update → Routines
//   and delayed calls → Tweens → Navigation → Animation → LateUpdate → IK and
//   aim (AfterLate) → Audio → Render → EndOfFrame → Destroys → scene switch.
// Layers join a phase by name (add_hook); engine.h and docs/engine.md say more.
#include "platform/core/engine.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scheduler.h"

namespace engine {

namespace {
Engine* g_current = nullptr;

// Sorts by execution order, then by creation. The sequence is unique, so two components never tie:
// (0, 7) runs before (0, 9), and (-5, 12) before both.
bool entry_before(int order_a, std::uint64_t seq_a, int order_b, std::uint64_t seq_b) {
    return order_a != order_b ? order_a < order_b : seq_a < seq_b;
}
}  // namespace

Engine* Engine::current() { return g_current; }

Engine::Engine(Services services, EngineOptions options)
    : services_(services), random_(options.seed), scheduler_(std::make_unique<Scheduler>(*this)) {
    static StderrLog fallback_log;
    if (!services_.log) services_.log = &fallback_log;
    auto persistent = std::make_unique<Scene>();
    persistent->name_ = "DontDestroyOnLoad";
    persistent_ = persistent.get();
    scenes_.push_back(std::move(persistent));
    auto first = std::make_unique<Scene>();
    first->name_ = "Untitled";
    active_ = first.get();
    scenes_.push_back(std::move(first));
    g_current = this;
}

Engine::~Engine() {
    // Components hear on_disable/on_destroy while every part of the engine still
    // exists. Something an on_destroy creates goes in the next pass (a few at most).
    for (int pass = 0; pass < 8; ++pass) {
        bool any = false;
        for (auto& scene : scenes_) {
            const auto roots = scene->roots_;
            for (GameObject* root : roots) destroy_now(*root);
            any = any || !roots.empty();
        }
        compact_components();
        if (!any) break;
    }
    systems_.clear();
    scheduler_.reset();
    objects_.clear();
    if (g_current == this) g_current = nullptr;
}

void Engine::set_time_scale(float scale) {
    // NaN, infinity and negatives all become 0, which stops game time: delta is 0 and no physics
    // step falls due, while update and real_time go on.
    time_.time_scale = std::isfinite(scale) && scale > 0 ? scale : 0.0f;
}

// --- Frame ------------------------------------------------------------------

template <class F>
void Engine::each_live(std::uint8_t which, F&& step) {
    // While this is set, register_component and reorder insert nothing into components_ and
    // remove_entry only blanks entries, so index i keeps its meaning during the callbacks.
    iterating_ = true;
    // Index, not iterator: a step may add components (they wait in added_while_iterating_).
    for (std::size_t i = 0; i < components_.size(); ++i) {
        const Entry& e = components_[i];
        if (!(e.steps & which)) continue;
        Component* c = e.component;
        // A blanked entry, a component that has not started and one marked for destruction are
        // passed over, so a component destroyed earlier in this pass gets no further step.
        if (c && c->live_ && c->started_ && !c->destroy_pending_) step(*c);
    }
    iterating_ = false;
    compact_components();
}

void Engine::step(double real_dt) {
    // The frame time is clamped here and nowhere else.
    if (!std::isfinite(real_dt) || real_dt < 0) real_dt = 0;
    ++time_.frame;
    // real_time takes the unclamped time. With a clamped frame of 0.016 s and a time scale of 0.5,
    // unscaled_delta is 0.016 and delta 0.008, and game time moves on by 0.008.
    time_.real_time += real_dt;
    const double clamped = Time::clamp_delta(real_dt);
    const double scaled = clamped * static_cast<double>(time_.time_scale);
    time_.unscaled_delta = static_cast<float>(clamped);
    time_.delta = static_cast<float>(scaled);
    time_.time += scaled;

    // Components enabled since the last frame's starts, such as those of a scene loaded at its
    // end, start before the first physics step.
    run_starts();
    physics_steps(scaled);   // Phase::Physics, once per step

    if (services_.http) services_.http->poll();
    run_hooks(Phase::Input);
    run_starts();

    each_live(Component::Update, [](Component& c) { c.update(); });
    run_hooks(Phase::Update);

    // Routines and delayed calls come after the updates, so they see this frame's changes; a
    // component they switch on starts next frame, as no run_starts follows.
    scheduler_->resume_due();
    scheduler_->run_due_invokes();
    run_hooks(Phase::Routines);

    run_hooks(Phase::Tweens);
    run_hooks(Phase::Navigation);
    run_hooks(Phase::Animation);

    each_live(Component::LateUpdate, [](Component& c) { c.late_update(); });
    run_hooks(Phase::LateUpdate);
    run_hooks(Phase::AfterLate);

    run_hooks(Phase::Audio);
    run_hooks(Phase::Render);

    scheduler_->resume_end_of_frame();
    run_hooks(Phase::EndOfFrame);

    run_deferred_destroys();
    run_hooks(Phase::Destroys);

    // Runs before the check below, so a load_scene made by the new scene's builder is carried out
    // in this same frame.
    advance_async_load();
    if (pending_load_) {
        const SceneEntry* entry = pending_load_;
        // Cleared first, so that a load_scene made while this one is being performed stands and
        // runs at the end of the next frame.
        pending_load_ = nullptr;
        perform_load(*entry);
    }
    if (quit_requested_) shut_down();
    input_.end_frame();
}

// Physics steps catch up with game time; none while the game stands still.
void Engine::physics_steps(double scaled) {
    // Time left over carries to the next frame: with nothing saved up and 0.05 s of scaled time,
    // two steps run and 0.01 s stays. The 1e-9 lets a sum that rounding left just short of a step
    // still count.
    fixed_accumulator_ += scaled;
    while (fixed_accumulator_ >= Time::fixed_delta - 1e-9) {
        fixed_accumulator_ -= Time::fixed_delta;
        time_.fixed_time += Time::fixed_delta;
        time_.in_fixed_step = true;
        // During the step delta holds the step's length, so code reading time().delta works in
        // fixed_update too; the frame's value is put back before the starts.
        time_.delta = static_cast<float>(Time::fixed_delta);
        each_live(Component::FixedUpdate, [](Component& c) { c.fixed_update(); });
        run_hooks(Phase::Physics);
        time_.in_fixed_step = false;
        time_.delta = static_cast<float>(scaled);
        run_starts();
    }
}

const char* phase_name(Phase phase) {
    switch (phase) {
        case Phase::Physics: return "physics";
        case Phase::Input: return "input";
        case Phase::Update: return "update";
        case Phase::Routines: return "routines";
        case Phase::Tweens: return "tweens";
        case Phase::Navigation: return "navigation";
        case Phase::Animation: return "animation";
        case Phase::LateUpdate: return "late update";
        case Phase::AfterLate: return "ik and aim";
        case Phase::Audio: return "audio";
        case Phase::Render: return "render";
        case Phase::EndOfFrame: return "end of frame";
        case Phase::Destroys: return "destroys";
    }
    return "?";
}

void Engine::add_hook(Phase phase, std::function<void()> hook, int order, std::string name) {
    // The sequence is taken now, even if the hook has to wait, so hooks of equal order run in the
    // order they were added.
    Hook h{phase, order, hook_sequence_++, std::move(hook), std::move(name)};
    if (running_hooks_) {   // a system made inside a hook: its hooks join after this pass
        hooks_added_while_running_.push_back(std::move(h));
        return;
    }
    insert_hook(std::move(h));
}

void Engine::insert_hook(Hook h) {
    // The list is sorted by order and sequence over all phases together; run_hooks picks out its
    // phase. With orders 0 and 10 and a new 0, the new hook lands between them.
    auto at = std::upper_bound(hooks_.begin(), hooks_.end(), h, [](const Hook& a, const Hook& b) {
        return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    });
    hooks_.insert(at, std::move(h));
}

std::vector<Engine::PlannedHook> Engine::frame_plan() const {
    std::vector<PlannedHook> plan;
    for (Phase phase : frame_order)
        for (const Hook& h : hooks_)
            if (h.phase == phase) plan.push_back({h.phase, h.order, h.name});
    return plan;
}

void Engine::run_hooks(Phase phase) {
    // Inserting into hooks_ could move the vector's storage while the loop below walks it, so
    // add_hook parks new hooks until the loop is done.
    running_hooks_ = true;
    for (const Hook& h : hooks_)
        if (h.phase == phase) h.fn();
    running_hooks_ = false;
    if (!hooks_added_while_running_.empty()) {
        auto added = std::move(hooks_added_while_running_);
        hooks_added_while_running_.clear();
        for (Hook& h : added) insert_hook(std::move(h));
    }
}

// --- Lifecycle ----------------------------------------------------------------

void Engine::register_component(Component& c, GameObject& owner) {
    c.owner_ = &owner;
    c.engine_ = this;
    c.id_ = detail::component_slots().add(&c);
    c.sequence_ = next_sequence_++;
    if (iterating_) {
        added_while_iterating_.push_back(&c);
    } else {
        insert_entry(c);
    }
    if (!owner.active_in_hierarchy_) return;
    if (build_depth_ > 0) {
        wake_queue_.emplace_back(&c);
        return;
    }
    wake(c);
    if (c.enabled_ && owner.active_in_hierarchy_ && !c.destroyed_) enable(c);
}

void Engine::insert_entry(Component& c) {
    // The entry copies order and steps, so each_live can filter without touching the component. A
    // change of order_ must therefore go through reorder, or remove_entry would search in the
    // wrong place.
    const Entry e{c.order_, c.sequence_, &c, c.steps_};
    // A new component has the highest sequence, so unless its order is lower than the last entry's
    // it is simply appended. With orders 0, 0, 5 a new 0 goes in front of the 5.
    if (components_.empty() || entry_before(components_.back().order, components_.back().sequence, e.order, e.sequence)) {
        components_.push_back(e);
        return;
    }
    auto at = std::upper_bound(components_.begin(), components_.end(), e, [](const Entry& a, const Entry& b) {
        return entry_before(a.order, a.sequence, b.order, b.sequence);
    });
    components_.insert(at, e);
}

void Engine::remove_entry(Component& c) {
    const Entry key{c.order_, c.sequence_, nullptr, 0};
    auto at = std::lower_bound(components_.begin(), components_.end(), key, [](const Entry& a, const Entry& b) {
        return entry_before(a.order, a.sequence, b.order, b.sequence);
    });
    // The sequence check matters for a component still waiting in added_while_iterating_: the
    // search may then land on some other entry, which must stay. A match is blanked rather than
    // erased, so a running each_live keeps its place.
    if (at != components_.end() && at->sequence == c.sequence_) {
        at->component = nullptr;
        needs_compact_ = true;
    }
    std::erase(added_while_iterating_, &c);
}

void Engine::reorder(Component& c, int order) {
    // Must come before order_ changes, because the old entry is found by its old order. During a
    // pass the new entry joins at the end, so a component not yet reached sits out the rest of
    // that pass.
    remove_entry(c);
    c.order_ = order;
    if (iterating_) {
        added_while_iterating_.push_back(&c);
    } else {
        compact_components();
        insert_entry(c);
    }
}

void Engine::compact_components() {
    if (iterating_) return;
    if (needs_compact_) {
        std::erase_if(components_, [](const Entry& e) { return e.component == nullptr; });
        needs_compact_ = false;
    }
    if (!added_while_iterating_.empty()) {
        auto added = std::move(added_while_iterating_);
        added_while_iterating_.clear();
        for (Component* c : added) insert_entry(*c);
    }
}

void Engine::wake(Component& c) {
    if (c.awoken_ || c.destroyed_) return;
    // Set before the call, so awake runs once even if it leads back here, for example by switching
    // its own object off and on.
    c.awoken_ = true;
    c.awake();
}

void Engine::enable(Component& c) {
    if (c.live_ || c.destroyed_) return;
    if (!c.awoken_) {
        wake(c);
        // awake may have switched its own object off or destroyed itself
        if (!c.owner_->active_in_hierarchy_ || !c.enabled_ || c.destroyed_) return;
    }
    // live_ is set before on_enable so that a set_enabled(false) inside it reaches disable and
    // gets its on_disable; live_ is then false below and no start is queued.
    c.live_ = true;
    c.on_enable();
    if (!c.started_ && !c.queued_start_ && c.live_) {
        c.queued_start_ = true;
        start_queue_.emplace_back(&c);
    }
}

void Engine::disable(Component& c, bool object_deactivated) {
    if (!c.live_) return;
    c.live_ = false;
    c.on_disable();
    if (object_deactivated) scheduler_->stop_all_of(c);
}

void Engine::run_starts() {
    // Starts can switch on more components; those start in the same pass.
    while (!start_queue_.empty()) {
        auto batch = std::move(start_queue_);
        start_queue_.clear();
        // Sorted like the frame's steps; refs whose component is gone go to the back and are
        // skipped. Order holds within a batch: a component switched on by a start waits for the
        // next batch, even with a lower order.
        std::stable_sort(batch.begin(), batch.end(), [](const Ref<Component>& a, const Ref<Component>& b) {
            const Component* x = a.get();
            const Component* y = b.get();
            if (!x || !y) return x != nullptr && y == nullptr;
            return entry_before(x->order_, x->sequence_, y->order_, y->sequence_);
        });
        for (auto& ref : batch) {
            Component* c = ref.get();
            if (!c) continue;
            c->queued_start_ = false;
            // A component switched off since it was queued is dropped; queued_start_ is already
            // clear, so the next enable queues it again.
            if (!c->live_ || c->started_ || c->destroy_pending_) continue;
            c->started_ = true;
            c->start();
        }
    }
}

void Engine::end_build() {
    // Only the outermost build acts; an instantiate nested in another just counts down. One pass
    // wakes the queue and a second enables it, so on_enable can use neighbours whose awake has
    // run.
    if (--build_depth_ > 0) return;
    auto queue = std::move(wake_queue_);
    wake_queue_.clear();
    for (auto& ref : queue)
        if (Component* c = ref.get(); c && c->owner_->active_in_hierarchy_) wake(*c);
    for (auto& ref : queue)
        if (Component* c = ref.get(); c && c->enabled_ && c->owner_->active_in_hierarchy_) enable(*c);
}

void Engine::activation_changed(GameObject& o) {
    const Transform* parent = o.transform_.parent_;
    refresh_activation(o, parent ? parent->owner_.active_in_hierarchy_ : true);
}

void Engine::refresh_activation(GameObject& o, bool parent_active) {
    const bool now = parent_active && o.active_self_;
    // An unchanged result ends the walk here, so a branch that was switched off by itself is left
    // as it is when its parent goes on or off.
    if (now == o.active_in_hierarchy_) return;
    o.active_in_hierarchy_ = now;
    const auto comps = o.components();
    for (Component* c : comps) {
        if (o.active_in_hierarchy_ != now) return;   // a callback flipped it back; that call did the rest
        if (now) {
            if (build_depth_ > 0) {
                wake_queue_.emplace_back(c);
            } else {
                wake(*c);
                if (c->enabled_ && o.active_in_hierarchy_) enable(*c);
            }
        } else {
            disable(*c, true);
        }
    }
    // Copied because callbacks may reparent; a child moved elsewhere meanwhile is left out, as its
    // new parent decides for it.
    const auto children = o.transform_.children_;
    for (Transform* child : children)
        if (child->parent_ == &o.transform_) refresh_activation(child->owner_, o.active_in_hierarchy_);
}

// --- Objects ------------------------------------------------------------------

GameObject& Engine::create_object(std::string name, Transform* parent) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject& o = *owned;
    o.pool_index_ = objects_.size();
    objects_.push_back(std::move(owned));
    if (parent) {
        // A child takes over its parent's scene and active state, so under an inactive parent its
        // components do not awake until the branch is switched on.
        o.transform_.parent_ = parent;
        parent->children_.push_back(&o.transform_);
        set_scene(o, parent->owner_.scene_);
        o.active_in_hierarchy_ = parent->owner_.active_in_hierarchy_;
    } else {
        add_root(o, active_);
    }
    return o;
}

GameObject& Engine::instantiate(const Prefab& prefab, Transform* parent) {
    BuildScope scope(*this);
    GameObject& root = create_object(prefab.name + "(Clone)", parent);
    if (prefab.build) {
        prefab.build(root);
    } else {
        log().error("prefab '" + prefab.name + "' has no builder");
    }
    // A builder may rename the root while filling it in; copies are still clones.
    if (root.name_.size() < 7 || root.name_.compare(root.name_.size() - 7, 7, "(Clone)") != 0) root.name_ += "(Clone)";
    return root;
}

GameObject& Engine::instantiate(const Prefab& prefab, Vec3 position, Quat rotation, Transform* parent) {
    // This outer scope holds awake back past the inner instantiate, so components first wake with
    // the position and rotation already set.
    BuildScope scope(*this);
    GameObject& root = instantiate(prefab, parent);
    root.transform_.set_position(position);
    root.transform_.set_rotation(rotation);
    return root;
}

void Engine::destroy(GameObject& o, double delay) {
    if (delay > 0) {
        // Not marked yet: the object goes on stepping until it falls due. At game time 10 with a
        // delay of 2, it goes at the end of the first frame whose time reaches 12.
        pending_destroys_.push_back({o.ref(), time_.time + delay});
        return;
    }
    if (o.destroy_pending_) return;
    // From now on nothing in the subtree steps or is found; it goes at the end of the frame.
    struct Mark {
        void operator()(GameObject& g) const {
            g.destroy_pending_ = true;
            for (auto& c : g.components_) c->destroy_pending_ = true;
            for (Transform* child : g.transform_.children_) (*this)(child->owner_);
        }
    };
    Mark{}(o);
    pending_destroys_.push_back({o.ref(), -1});
}

void Engine::destroy(Component& c) {
    if (c.destroy_pending_ || c.destroyed_) return;
    c.destroy_pending_ = true;
    pending_component_destroys_.emplace_back(&c);
}

void Engine::run_deferred_destroys() {
    if (!pending_component_destroys_.empty()) {
        auto list = std::move(pending_component_destroys_);
        pending_component_destroys_.clear();
        for (auto& ref : list)
            if (Component* c = ref.get()) destroy_component_now(*c);
    }
    if (!pending_destroys_.empty()) {
        std::vector<PendingDestroy> later;
        auto list = std::move(pending_destroys_);
        pending_destroys_.clear();
        for (auto& p : list) {
            GameObject* o = p.object.get();
            // Null when an earlier entry already took the object, as when both it and its parent
            // were destroyed.
            if (!o) continue;
            if (p.at >= 0 && p.at > time_.time) {
                later.push_back(p);
                continue;
            }
            destroy_now(*o);
        }
        // destroyed during this pass (from on_destroy) go first next frame
        later.insert(later.end(), pending_destroys_.begin(), pending_destroys_.end());
        pending_destroys_ = std::move(later);
    }
    compact_components();
}

void Engine::destroy_component_now(Component& c) {
    if (c.destroyed_) return;
    // disable stops routines only for a live component, so the next two lines also cover one that
    // was already off but still has routines or delayed calls.
    disable(c, true);
    scheduler_->stop_all_of(c);
    scheduler_->cancel_invoke(c, {});
    if (c.awoken_) c.on_destroy();
    scheduler_->stop_all_of(c);   // on_destroy may have started one
    scheduler_->cancel_invoke(c, {});
    c.destroyed_ = true;
    // The entry and the slot go before the erase below frees the component, so neither the frame's
    // list nor a Ref still leads to it.
    remove_entry(c);
    detail::component_slots().remove(c.id_);
    auto& list = c.owner_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);   // deletes c
}

void Engine::destroy_now(GameObject& o) {
    if (o.transform_.parent_) {
        o.transform_.parent_->detach_child(&o.transform_);
        o.transform_.parent_ = nullptr;
    } else {
        remove_root(o);
    }
    // Children first, so a parent's on_destroy can still trust its own fields.
    struct Walk {
        Engine& e;
        void operator()(GameObject& g) {
            const auto children = g.transform_.children_;
            for (Transform* child : children) (*this)(child->owner_);
            g.transform_.children_.clear();
            const auto comps = g.components();
            for (Component* c : comps) e.disable(*c, true);
            for (Component* c : comps) {
                e.scheduler_->stop_all_of(*c);
                e.scheduler_->cancel_invoke(*c, {});
                if (c->awoken_) c->on_destroy();
                e.scheduler_->stop_all_of(*c);
                e.scheduler_->cancel_invoke(*c, {});
                c->destroyed_ = true;
                e.remove_entry(*c);
                detail::component_slots().remove(c->id_);
            }
            detail::object_slots().remove(g.id_);
            g.id_ = {};
            // free the object: swap it with the last one in the pool
            const std::size_t at = g.pool_index_;
            // Removing index 2 of 5 puts the object from index 4 at index 2, corrects its
            // pool_index_ and pops g, which frees it. If g is the last one, the swap changes
            // nothing.
            std::swap(e.objects_[at], e.objects_.back());
            e.objects_[at]->pool_index_ = at;
            e.objects_.pop_back();
        }
    };
    Walk{*this}(o);
}

void Engine::set_scene(GameObject& o, Scene* scene) {
    o.scene_ = scene;
    for (Transform* child : o.transform_.children_) set_scene(child->owner_, scene);
}

void Engine::add_root(GameObject& o, Scene* scene) {
    if (o.transform_.parent_) {
        set_scene(o, o.transform_.parent_->owner_.scene_);
        return;
    }
    if (!scene) scene = active_;
    scene->roots_.push_back(&o);
    set_scene(o, scene);
}

void Engine::remove_root(GameObject& o) {
    if (!o.scene_) return;
    std::erase(o.scene_->roots_, &o);
}

void Engine::dont_destroy_on_load(GameObject& o) {
    // The whole tree moves, not just o: a child cannot outlive its root, which perform_load
    // destroys with the old scene.
    GameObject& root = o.transform_.root().owner_;
    if (root.scene_ == persistent_) return;
    remove_root(root);
    persistent_->roots_.push_back(&root);
    set_scene(root, persistent_);
}

// Goes depth first through the active scene, then the persistent one, until fn returns false. An
// inactive or doomed object hides its whole subtree.
void Engine::visit_active(const std::function<bool(GameObject&)>& fn) const {
    for (Scene* scene : {active_, persistent_}) {
        const auto roots = scene->roots_;
        for (GameObject* root : roots)
            if (!visit_active(*root, fn)) return;
    }
}

bool Engine::visit_active(GameObject& o, const std::function<bool(GameObject&)>& fn) const {
    if (!o.active_in_hierarchy_ || o.destroy_pending_) return true;
    if (!fn(o)) return false;
    for (Transform* child : o.transform_.children_)
        if (!visit_active(child->owner_, fn)) return false;
    return true;
}

namespace {
bool visit_tree(GameObject& o, const std::function<bool(GameObject&)>& fn) {
    if (!fn(o)) return false;
    for (Transform* child : o.transform().children())
        if (!visit_tree(child->game_object(), fn)) return false;
    return true;
}
}  // namespace

void Engine::visit_all(const std::function<bool(GameObject&)>& fn) const {
    for (Scene* scene : {active_, persistent_}) {
        const auto roots = scene->roots_;
        for (GameObject* root : roots)
            if (!root->destroy_pending_ && !visit_tree(*root, fn)) return;
    }
}

GameObject* Engine::find_including_inactive(std::string_view name) const {
    GameObject* found = nullptr;
    visit_all([&](GameObject& o) {
        if (o.name() == name) found = &o;
        return found == nullptr;
    });
    return found;
}

// Without a slash the name matches at any depth. With one it is a path from a root: for
// /HUD/Panel/Title, first is HUD and rest is Panel/Title; for /HUD, rest is empty and the root
// itself is the answer.
GameObject* Engine::find(std::string_view name) const {
    if (const auto slash = name.find('/'); slash != std::string_view::npos) {
        std::string_view path = name;
        if (path.front() == '/') path.remove_prefix(1);
        const auto first = path.substr(0, path.find('/'));
        const auto rest = path.find('/') == std::string_view::npos ? std::string_view{} : path.substr(path.find('/') + 1);
        for (Scene* scene : {active_, persistent_})
            for (GameObject* root : scene->roots_) {
                if (root->name_ != first) continue;
                GameObject* hit = rest.empty() ? root : root->find_child(rest);
                if (hit && hit->active_in_hierarchy_ && !hit->destroy_pending_) return hit;
            }
        return nullptr;
    }
    GameObject* found = nullptr;
    visit_active([&](GameObject& o) {
        if (o.name_ == name) found = &o;
        return found == nullptr;
    });
    return found;
}

GameObject* Engine::find_with_tag(std::string_view tag) const {
    GameObject* found = nullptr;
    visit_active([&](GameObject& o) {
        if (o.tag_ == tag) found = &o;
        return found == nullptr;
    });
    return found;
}

std::vector<GameObject*> Engine::find_all_with_tag(std::string_view tag) const {
    std::vector<GameObject*> out;
    visit_active([&](GameObject& o) {
        if (o.tag_ == tag) out.push_back(&o);
        return true;
    });
    return out;
}

std::size_t Engine::live_component_count() const {
    return static_cast<std::size_t>(std::count_if(components_.begin(), components_.end(), [](const Entry& e) {
        return e.component && e.component->live_;
    }));
}

const OperationTable& Engine::operations_of(Component& c) {
    // Keyed by the concrete type, and the first component asked fills the table for the whole
    // type, so operations() must not depend on one instance's state.
    auto key = std::type_index(typeid(c));
    auto it = operation_tables_.find(key);
    if (it == operation_tables_.end()) {
        OperationTable table;
        c.operations(table);
        it = operation_tables_.emplace(key, std::move(table)).first;
    }
    return it->second;
}

// --- Scenes ---------------------------------------------------------------------

void Engine::load_scene(std::string_view name) {
    if (const SceneEntry* e = registry_.find(name)) {
        request_load(*e);
    } else {
        log().error("no scene named '" + std::string(name) + "'");
    }
}

void Engine::load_scene(int build_index) {
    if (const SceneEntry* e = registry_.find(build_index)) {
        request_load(*e);
    } else {
        log().error("no scene with build index " + std::to_string(build_index));
    }
}

void Engine::reload_scene() {
    if (const SceneEntry* e = registry_.find(active_->name_)) {
        request_load(*e);
    } else {
        log().error("the active scene '" + active_->name_ + "' cannot be reloaded: it is not registered");
    }
}

void Engine::request_load(const SceneEntry& entry) {
    // Only a pointer is kept until the frame ends, so the registry must not move or drop the entry
    // meanwhile. A second request replaces the first.
    pending_load_ = &entry;
    async_load_.reset();   // a load at once overrides one in the background
    async_entry_ = nullptr;
}

std::shared_ptr<const SceneLoad> Engine::load_scene_async(std::string_view name) {
    const SceneEntry* e = registry_.find(name);
    if (!e) {
        log().error("no scene named '" + std::string(name) + "'");
        return nullptr;
    }
    auto load = std::make_shared<SceneLoad>();
    load->name_ = e->name;
    load->requested_frame_ = time_.frame;
    async_load_ = load;
    async_entry_ = e;
    return load;
}

std::shared_ptr<const SceneLoad> Engine::load_scene_async(int build_index) {
    const SceneEntry* e = registry_.find(build_index);
    if (!e) {
        log().error("no scene with build index " + std::to_string(build_index));
        return nullptr;
    }
    return load_scene_async(e->name);
}

void Engine::advance_async_load() {
    if (!async_load_ || pending_load_) return;
    SceneLoad& load = *async_load_;
    if (time_.frame <= load.requested_frame_) return;   // the work starts the frame after the request
    const std::size_t tasks = async_entry_->preload.size();
    // One preload task runs per frame. Progress counts the build as one task more: with 3 tasks it
    // goes 0.25, 0.5, 0.75, and reaches 1 in the fourth frame, once the scene is built.
    if (load.next_task_ < tasks) {
        async_entry_->preload[load.next_task_++]();
        load.progress_ = static_cast<float>(load.next_task_) / static_cast<float>(tasks + 1);
        return;
    }
    const SceneEntry* entry = async_entry_;
    // keep holds the handle so it can be marked done after the load, and the fields are cleared
    // first so a load_scene_async made by the builder is not lost.
    auto keep = async_load_;
    async_load_.reset();
    async_entry_ = nullptr;
    perform_load(*entry);
    keep->progress_ = 1.0f;
    keep->done_ = true;
}

void Engine::perform_load(const SceneEntry& entry) {
    // The old scenes are taken down, on_destroy calls included, before the new builder runs; the
    // persistent scene stays.
    for (auto& scene : scenes_) {
        if (scene.get() == persistent_) continue;
        const auto roots = scene->roots_;
        for (GameObject* root : roots) destroy_now(*root);
    }
    compact_components();
    std::erase_if(scenes_, [&](const auto& s) { return s.get() != persistent_; });
    auto scene = std::make_unique<Scene>();
    scene->name_ = entry.name;
    scene->build_index_ = entry.build_index;
    active_ = scene.get();
    scenes_.push_back(std::move(scene));
    fixed_accumulator_ = 0;   // a scene's physics steps start with its first frame
    {
        // The inner block closes the build before the listeners are told, so by then the new
        // scene's active, enabled components have had awake and on_enable. Their start follows in
        // the next frame.
        BuildScope scope(*this);
        if (entry.build) entry.build(*this);
    }
    for (auto& listener : scene_listeners_) listener(*active_);
}

// --- Quit -------------------------------------------------------------------------

void Engine::quit() { quit_requested_ = true; }

void Engine::shut_down() {
    if (has_quit_) return;
    has_quit_ = true;
    quit_requested_ = true;
    // Refs are gathered first, because a quit callback may change components_; one freed meanwhile
    // reads as null and is skipped.
    std::vector<Ref<Component>> all;
    for (const Entry& e : components_)
        if (e.component && e.component->awoken_) all.emplace_back(e.component);
    for (auto& ref : all)
        if (Component* c = ref.get()) c->on_application_quit();
}

}  // namespace engine
