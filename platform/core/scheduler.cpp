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

Scheduler::Scheduler(Engine& engine) : engine_(engine), components_(detail::component_slots()) {}

Scheduler::~Scheduler() {
    for (std::size_t slot = 1; slot < records_.size(); ++slot)
        if (live_[slot].alive && records_[slot].root) records_[slot].root.destroy();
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
        live_.push_back({});
    }
    Record& r = records_[slot];
    Live& l = live_[slot];
    r.root = routine.release();
    r.owner = &owner;
    r.name = std::move(name);
    l.alive = true;
    l.running = false;
    l.stop_requested = false;
    auto& p = r.root.promise();
    p.scheduler = this;
    p.slot = slot;
    p.generation = l.generation;
    r.owner_key = owner.id_.index;
    auto& owned = owned_by(owner);
    r.owner_index = static_cast<std::uint32_t>(owned.size());
    owned.push_back(slot);
    ++live_count_;
    const RoutineId id{slot, l.generation};
    resume(slot, r.root);
    return id;
}

void Scheduler::resume(std::uint32_t slot, Routine::Handle h) {
    // A routine without a continuation is the top one; otherwise the top one is
    // in its record (h itself may be gone once it has returned to its caller).
    const bool top = !h.promise().continuation;
    // Resuming can start other routines and grow the records: index, never hold references.
    live_[slot].running = true;
    h.resume();
    Live& l = live_[slot];
    l.running = false;
    if (l.stop_requested || (top ? h.done() : records_[slot].root.done())) finish(slot);
}

void Scheduler::finish(std::uint32_t slot) {
    Live& l = live_[slot];
    if (!l.alive) return;
    if (l.running) {   // stopped from inside itself: end it once it next suspends
        l.stop_requested = true;
        return;
    }
    Record& r = records_[slot];
    auto& owned = owned_[r.owner_key];
    const std::uint32_t at = r.owner_index;
    owned[at] = owned.back();
    records_[owned[at]].owner_index = at;
    owned.pop_back();
    Routine::Handle root = r.root;
    r.root = {};
    r.owner = nullptr;
    r.name.clear();
    l.alive = false;
    if (++l.generation == 0) l.generation = 1;
    free_.push_back(slot);
    --live_count_;
    root.destroy();   // last: destroying the frame may run destructors that start routines
}

// A component's list lives here rather than in the component, which stays
// small for the frame steps; its slot in the component table is the key.
std::vector<std::uint32_t>& Scheduler::owned_by(const Component& owner) {
    const auto index = owner.id_.index;
    if (index >= owned_.size()) owned_.resize(index + 1);
    return owned_[index];
}

void Scheduler::stop(RoutineId id) {
    if (id.slot == 0 || id.slot >= records_.size()) return;
    if (live_[id.slot].generation != id.generation) return;
    finish(id.slot);
}

void Scheduler::stop_named(Component& owner, std::string_view name) {
    if (owned_by(owner).empty()) return;
    const auto owned = owned_by(owner);   // finish() edits the list
    for (std::uint32_t slot : owned)
        if (live_[slot].alive && records_[slot].name == name) finish(slot);
}

void Scheduler::stop_all_of(Component& owner) {
    if (owned_by(owner).empty()) return;
    const auto owned = owned_by(owner);
    for (std::uint32_t slot : owned) finish(slot);
}

std::size_t Scheduler::count_owned_by(const Component& owner) const {
    std::size_t n = 0;
    const auto index = owner.id_.index;
    if (index >= owned_.size()) return 0;
    for (std::uint32_t slot : owned_[index])
        if (live_[slot].alive && !live_[slot].stop_requested) ++n;
    return n;
}

// --- Waiting -------------------------------------------------------------------


// The ring is kept only a little larger than the queue: in a frame where the
// routines wake and sleep again, each joins the back in the room that those
// woken a moment before left at the front, which is still in the cache.
Scheduler::Waiter& Scheduler::WaitQueue::push_back() {
    if (size_ == ring_.size()) {   // full: unroll into a ring an eighth larger
        std::vector<Waiter> grown(size_ + size_ / 8 + 64);
        for (std::size_t i = 0, at = head_; i < size_; ++i, at = at + 1 == ring_.size() ? 0 : at + 1)
            grown[i] = ring_[at];
        ring_.swap(grown);
        head_ = 0;
    }
    std::size_t at = head_ + size_++;
    if (at >= ring_.size()) at -= ring_.size();
    return ring_[at];
}

void Scheduler::WaitQueue::pop_front() {
    if (++head_ == ring_.size()) head_ = 0;
    --size_;
}

void Scheduler::stamp(Waiter& w, Routine::Handle h, Kind kind) const {
    const auto& p = h.promise();
    w.handle = h;
    w.slot = p.slot;
    w.generation = p.generation;
    w.frame = static_cast<std::uint32_t>(engine_.time().frame);
    w.kind = kind;
}

void Scheduler::enqueue(Routine::Handle h, Kind kind, double until, std::function<bool()> condition) {
    Waiter& w = queue_.push_back();
    stamp(w, h, kind);
    if (kind != Kind::Until) {
        w.until = until;
    } else if (free_conditions_.empty()) {
        w.condition = static_cast<std::uint32_t>(conditions_.size());
        conditions_.push_back(std::move(condition));
    } else {
        w.condition = free_conditions_.back();
        free_conditions_.pop_back();
        conditions_[w.condition] = std::move(condition);
    }
}

void Scheduler::release_condition(std::uint32_t condition) {
    conditions_[condition] = nullptr;
    free_conditions_.push_back(condition);
}

// A waiter that will never be resumed: its copy of the condition goes with it.
void Scheduler::drop(const Waiter& w) {
    if (w.kind == Kind::Until) release_condition(w.condition);
}

void Scheduler::suspend_for(Routine::Handle h, double seconds, bool realtime) {
    const Time& t = engine_.time();
    if (!(seconds > 0)) seconds = 0;   // also catches NaN
    enqueue(h, realtime ? Kind::RealTime : Kind::GameTime, (realtime ? t.real_time : t.time) + seconds);
}
void Scheduler::suspend_next_frame(Routine::Handle h) { enqueue(h, Kind::NextFrame, 0); }
void Scheduler::suspend_end_of_frame(Routine::Handle h) {
    Waiter& w = end_of_frame_.emplace_back();
    stamp(w, h, Kind::NextFrame);
    w.until = 0;
}
void Scheduler::suspend_until(Routine::Handle h, std::function<bool()> condition) {
    enqueue(h, Kind::Until, 0, std::move(condition));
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
    const Live& l = live_[w.slot];
    return l.alive && l.generation == w.generation && !l.stop_requested;
}

// A routine whose member function belongs to a destroyed component must not run on.
bool Scheduler::body_gone(const Waiter& w) const {
    const auto body = w.handle.promise().body;
    return body.index != 0 && !components_.get(body);
}

// The clocks add up frame times, so 30 frames of 1/60 s can fall a hair short
// of 0.5 s: a wait that ends within a microsecond of now is due now, not a
// whole frame later.
constexpr double kClockSlack = 1e-6;

bool Scheduler::ready(const Waiter& w) const {
    const Time& t = engine_.time();
    if (static_cast<std::uint32_t>(t.frame) == w.frame) return false;
    switch (w.kind) {
        case Kind::GameTime: return t.time + kClockSlack >= w.until;
        case Kind::RealTime: return t.real_time + kClockSlack >= w.until;
        case Kind::NextFrame: return true;
        case Kind::Until: {
            const auto& condition = conditions_[w.condition];
            return !condition || condition();
        }
    }
    return true;
}

// Looking may run a wait_until condition, which may start routines and so
// move the queue: callers look the waiter up again afterwards.
Scheduler::Look Scheduler::look_at(const Waiter& w) const {
    if (!current(w)) return Look::Stale;
    if (body_gone(w)) return Look::BodyGone;
    return ready(w) ? Look::Due : Look::Waiting;
}

void Scheduler::wake(const Waiter& w) {
    const Routine::Handle h = w.handle;
    const std::uint32_t slot = w.slot;
    const bool has_condition = w.kind == Kind::Until;
    const std::uint32_t condition = has_condition ? w.condition : 0;
    resume(slot, h);   // may queue more waiters: w is not read past here
    if (has_condition) release_condition(condition);   // kept until after the resume
}

void Scheduler::resume_due() {
    // Counted first: routines that suspend during this pass queue behind these.
    const std::size_t queued = queue_.size();

    // Those an earlier pass left waiting, in place; the ones still waiting close up.
    std::size_t kept = 0;
    const std::size_t held = held_.size();
    for (std::size_t i = 0; i < held; ++i) {
        switch (look_at(held_[i])) {
            case Look::Stale: drop(held_[i]); break;
            case Look::BodyGone: {
                const std::uint32_t slot = held_[i].slot;
                drop(held_[i]);
                finish(slot);
                break;
            }
            case Look::Waiting: held_[kept++] = held_[i]; break;
            case Look::Due: wake(held_[i]); break;
        }
    }
    held_.resize(kept);

    // Then those that suspended since the last pass; the ones still waiting
    // join the held ones, behind them. The front stays where it is while
    // more join the back, so it is popped once dealt with.
    for (std::size_t i = 0; i < queued; ++i) {
        switch (look_at(queue_.front())) {
            case Look::Stale: drop(queue_.front()); break;
            case Look::BodyGone: {
                const std::uint32_t slot = queue_.front().slot;
                drop(queue_.front());
                queue_.pop_front();
                finish(slot);
                continue;
            }
            case Look::Waiting: held_.push_back(queue_.front()); break;
            case Look::Due: wake(queue_.front()); break;
        }
        queue_.pop_front();
    }
}

void Scheduler::resume_end_of_frame() {
    // Those that wait for the end of the frame during this pass wait for the next one.
    std::vector<Waiter> pass = std::exchange(end_of_frame_, std::move(end_of_frame_spare_));
    end_of_frame_.clear();
    for (const Waiter& w : pass) {
        if (!current(w)) continue;
        if (body_gone(w)) {
            finish(w.slot);
            continue;
        }
        resume(w.slot, w.handle);
    }
    pass.clear();
    end_of_frame_spare_ = std::move(pass);   // kept for its room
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
