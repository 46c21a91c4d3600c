#include "platform/core/scheduler.h"

#include <algorithm>
#include <exception>

#include "platform/core/engine.h"

namespace engine {

// --- Routine plumbing ---------------------------------------------------------

Routine Routine::promise_type::get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    if (auto c = h.promise().continuation) return c;
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() noexcept {
    if (scheduler) scheduler->report_exception(*this);
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = std::exchange(o.h_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

std::coroutine_handle<> Routine::Nested::await_suspend(Handle parent) noexcept {
    auto& cp = child.promise();
    const auto& pp = parent.promise();
    cp.scheduler = pp.scheduler;
    cp.slot = pp.slot;
    cp.generation = pp.generation;
    cp.continuation = parent;
    return child;
}

void WaitSeconds::await_suspend(Routine::Handle h) const { h.promise().scheduler->suspend_for(h, seconds, realtime); }
void WaitNextFrame::await_suspend(Routine::Handle h) const { h.promise().scheduler->suspend_next_frame(h); }
void WaitEndOfFrame::await_suspend(Routine::Handle h) const { h.promise().scheduler->suspend_end_of_frame(h); }
void WaitUntil::await_suspend(Routine::Handle h) const { h.promise().scheduler->suspend_until(h, condition); }

// --- Scheduler ---------------------------------------------------------------

Scheduler::~Scheduler() {
    for (Record& r : records_)
        if (r.alive && r.root) r.root.destroy();
}

RoutineId Scheduler::start(Component& owner, Routine routine, std::string name) {
    if (!routine.valid()) return {};
    if (!owner.game_object().active_in_hierarchy()) {
        engine_.log().error("routine '" + name + "' not started: object '" + owner.name() + "' is inactive");
        return {};
    }
    std::uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(records_.size());
        records_.push_back({});
    }
    Record& r = records_[slot];
    r.root = routine.release();
    r.owner = &owner;
    r.name = std::move(name);
    r.alive = true;
    r.running = false;
    r.stop_requested = false;
    auto& p = r.root.promise();
    p.scheduler = this;
    p.slot = slot;
    p.generation = r.generation;
    r.owner_index = static_cast<std::uint32_t>(owner.routine_slots_.size());
    owner.routine_slots_.push_back(slot);
    ++live_;
    const RoutineId id{slot, r.generation};
    resume(slot, records_[slot].root);
    return id;
}

void Scheduler::resume(std::uint32_t slot, Routine::Handle h) {
    // Resuming can start other routines and grow records_: index, never hold references.
    records_[slot].running = true;
    h.resume();
    records_[slot].running = false;
    if (records_[slot].stop_requested || records_[slot].root.done()) finish(slot);
}

void Scheduler::finish(std::uint32_t slot) {
    Record& r = records_[slot];
    if (!r.alive) return;
    if (r.running) {   // stopped from inside itself: end it once it next suspends
        r.stop_requested = true;
        return;
    }
    auto& owned = r.owner->routine_slots_;
    const std::uint32_t at = r.owner_index;
    owned[at] = owned.back();
    records_[owned[at]].owner_index = at;
    owned.pop_back();
    Routine::Handle root = r.root;
    r.root = {};
    r.owner = nullptr;
    r.alive = false;
    r.name.clear();
    if (++r.generation == 0) r.generation = 1;
    free_.push_back(slot);
    --live_;
    root.destroy();   // last: destroying the frame may run destructors that start routines
}

void Scheduler::stop(RoutineId id) {
    if (id.slot == 0 || id.slot >= records_.size()) return;
    if (records_[id.slot].generation != id.generation) return;
    finish(id.slot);
}

void Scheduler::stop_named(Component& owner, std::string_view name) {
    const auto owned = owner.routine_slots_;   // finish() edits the list
    for (std::uint32_t slot : owned)
        if (records_[slot].alive && records_[slot].name == name) finish(slot);
}

void Scheduler::stop_all_of(Component& owner) {
    const auto owned = owner.routine_slots_;
    for (std::uint32_t slot : owned) finish(slot);
}

std::size_t Scheduler::count_owned_by(const Component& owner) const {
    std::size_t n = 0;
    for (std::uint32_t slot : owner.routine_slots_)
        if (records_[slot].alive && !records_[slot].stop_requested) ++n;
    return n;
}

void Scheduler::enqueue(std::vector<Waiter>& list, Routine::Handle h, Kind kind, double until,
                        std::function<bool()> condition) {
    const auto& p = h.promise();
    list.push_back({p.slot, p.generation, h, kind, engine_.time().frame, until,
                    condition ? std::make_unique<std::function<bool()>>(std::move(condition)) : nullptr});
}

void Scheduler::suspend_for(Routine::Handle h, double seconds, bool realtime) {
    const Time& t = engine_.time();
    if (!(seconds > 0)) seconds = 0;   // also catches NaN
    enqueue(waiting_, h, realtime ? Kind::RealTime : Kind::GameTime,
            (realtime ? t.real_time : t.time) + seconds);
}
void Scheduler::suspend_next_frame(Routine::Handle h) { enqueue(waiting_, h, Kind::NextFrame, 0); }
void Scheduler::suspend_end_of_frame(Routine::Handle h) { enqueue(end_of_frame_, h, Kind::NextFrame, 0); }
void Scheduler::suspend_until(Routine::Handle h, std::function<bool()> condition) {
    enqueue(waiting_, h, Kind::Until, 0, std::move(condition));
}

void Scheduler::report_exception(const Routine::promise_type& p) {
    std::string what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    const Record& r = records_[p.slot];
    engine_.log().error("routine '" + r.name + "' on '" + (r.owner ? r.owner->name() : std::string("?")) +
                        "' ended by an exception: " + what);
}

bool Scheduler::current(const Waiter& w) const {
    const Record& r = records_[w.slot];
    if (!r.alive || r.generation != w.generation || r.stop_requested) return false;
    return true;
}

// A routine whose member function belongs to a destroyed component must not run on.
bool Scheduler::body_gone(const Waiter& w) const {
    const auto body = w.handle.promise().body;
    return body.index != 0 && !detail::component_slots().get(body);
}

// The clocks add up frame times, so 30 frames of 1/60 s can fall a hair short
// of 0.5 s: a wait that ends within a microsecond of now is due now, not a
// whole frame later.
constexpr double kClockSlack = 1e-6;

bool Scheduler::ready(const Waiter& w) const {
    const Time& t = engine_.time();
    if (t.frame <= w.frame) return false;
    switch (w.kind) {
        case Kind::GameTime: return t.time + kClockSlack >= w.until;
        case Kind::RealTime: return t.real_time + kClockSlack >= w.until;
        case Kind::NextFrame: return true;
        case Kind::Until: return !w.condition || !*w.condition || (*w.condition)();
    }
    return true;
}

void Scheduler::resume_due() {
    std::vector<Waiter> pass = std::move(waiting_);
    waiting_ = std::exchange(spare_waiting_, {});
    waiting_.clear();
    waiting_.reserve(pass.size());
    std::vector<Waiter> kept = std::exchange(spare_kept_, {});
    kept.clear();
    for (Waiter& w : pass) {
        if (!current(w)) continue;
        if (body_gone(w)) {
            finish(w.slot);
            continue;
        }
        if (!ready(w)) {
            kept.push_back(std::move(w));
            continue;
        }
        resume(w.slot, w.handle);
    }
    // Routines that suspended during this pass wait behind the ones still waiting.
    if (kept.empty()) {
        kept.swap(waiting_);
    } else {
        kept.insert(kept.end(), std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
    }
    waiting_.swap(kept);
    kept.clear();
    pass.clear();
    spare_waiting_ = std::move(kept);
    spare_kept_ = std::move(pass);
}

void Scheduler::resume_end_of_frame() {
    std::vector<Waiter> pass;
    pass.swap(end_of_frame_);
    for (const Waiter& w : pass) {
        if (!current(w)) continue;
        if (body_gone(w)) {
            finish(w.slot);
            continue;
        }
        resume(w.slot, w.handle);
    }
}

// --- Delayed calls -------------------------------------------------------------

void Scheduler::invoke(Component& target, std::string_view operation, double delay, double interval) {
    const auto id = detail::slot_of(&target);
    if (!(delay > 0)) delay = 0;
    invokes_.push_back({next_invoke_id_++, &target, id.index, id.generation, std::string(operation),
                        engine_.time().time + delay, interval, engine_.time().frame});
}

void Scheduler::cancel_invoke(const Component& target, std::string_view operation) {
    std::erase_if(invokes_, [&](const Invocation& i) {
        return i.target == &target && (operation.empty() || i.operation == operation);
    });
}

bool Scheduler::is_invoking(const Component& target, std::string_view operation) const {
    return std::any_of(invokes_.begin(), invokes_.end(), [&](const Invocation& i) {
        return i.target == &target && (operation.empty() || i.operation == operation);
    });
}

void Scheduler::run_due_invokes() {
    const Time& t = engine_.time();
    std::vector<std::pair<double, std::uint64_t>> due;
    for (const Invocation& i : invokes_)
        if (i.due <= t.time + kClockSlack && i.frame < t.frame) due.emplace_back(i.due, i.id);
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
        auto it = std::find_if(invokes_.begin(), invokes_.end(), [id = id](const Invocation& i) { return i.id == id; });
        if (it == invokes_.end()) continue;   // cancelled by an earlier call in this pass
        Component* target = static_cast<Component*>(
            detail::component_slots().get({it->target_index, it->target_generation}));
        if (!target) {
            invokes_.erase(it);
            continue;
        }
        const std::string operation = it->operation;
        if (it->interval > 0) {
            it->due += it->interval;
            it->frame = t.frame;
        } else {
            invokes_.erase(it);
        }
        target->call(operation);
    }
}

}  // namespace engine
