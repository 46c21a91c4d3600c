#pragma once
// Runs the timed routines and delayed calls of one engine.
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace engine {

class Engine;
class Component;

class Scheduler {
public:
    explicit Scheduler(Engine& engine);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    RoutineId start(Component& owner, Routine routine, std::string name);
    void stop(RoutineId id);
    void stop_named(Component& owner, std::string_view name);
    // Every routine the component owns, and every one running its member functions.
    void stop_all_of(Component& owner);
    std::size_t count_owned_by(const Component& owner) const;
    std::size_t running() const { return live_count_; }

    // Called by the awaitables when a routine suspends.
    void suspend_for(Routine::Handle h, double seconds, bool realtime);
    void suspend_next_frame(Routine::Handle h);
    void suspend_end_of_frame(Routine::Handle h);
    // The scheduler keeps its own copy of the condition: the awaited object may
    // not outlive the suspension (GCC 12 destroys some co_await temporaries early).
    void suspend_until(Routine::Handle h, std::function<bool()> condition);
    void report_exception(const Routine::promise_type& p);

    // Frame steps. resume_due looks at the waiting routines in the order they
    // wait: those an earlier pass left waiting, then those that suspended since,
    // each group in the order it suspended. One that suspends during the pass
    // (or is started by it) waits behind all of them, and no wait ends in the
    // frame it began. Stopping a routine or switching its object off during the
    // pass is safe: its place is passed over (destroys wait for the frame's end).
    void resume_due();
    void resume_end_of_frame();
    void run_due_invokes();

    // Delayed calls.
    void invoke(Component& target, std::string_view operation, double delay, double interval);
    void cancel_invoke(const Component& target, std::string_view operation);   // empty: all of them
    bool is_invoking(const Component& target, std::string_view operation) const;

private:
    enum class Kind : std::uint8_t { GameTime, RealTime, NextFrame, Until };
    // What every frame's pass reads for each waiting routine, kept apart from
    // the rest of its record so that a pass over many routines stays small.
    struct Live {
        std::uint32_t generation = 1;
        bool alive = false;
        bool running = false;
        bool stop_requested = false;
    };
    struct Record {
        Routine::Handle root;
        Component* owner = nullptr;
        std::uint32_t owner_key = 0;     // the owner's list in owned_
        std::uint32_t owner_index = 0;   // place in the owner's list, for O(1) removal
        std::string name;
    };
    struct Waiter {
        Routine::Handle handle;
        std::uint32_t slot, generation;
        union {
            double until;             // GameTime, RealTime
            std::uint32_t condition;  // Until: its place in conditions_
        };
        // A wait never ends in the frame it began. The frame's low 32 bits are
        // enough: only a waiter 2^32 frames old (two years at 60 a second)
        // would be taken for a new one, and wake one frame late.
        std::uint32_t frame;
        Kind kind;
    };
    // The routines that suspended since the last pass, oldest first. A pass takes
    // them from the front; those that suspend again during it join the back, so
    // the ring is reused in place frame after frame.
    class WaitQueue {
    public:
        std::size_t size() const { return size_; }
        Waiter& push_back();   // filled in place by the caller

        Waiter& front() { return ring_[head_]; }
        void pop_front();

    private:
        std::vector<Waiter> ring_;
        std::size_t head_ = 0, size_ = 0;
    };

    struct Invocation {
        std::uint64_t id;
        Component* target;
        std::uint32_t target_index, target_generation;
        std::string operation;
        double due;
        double interval;              // < 0: once
        std::uint64_t frame;
    };

    void enqueue(Routine::Handle h, Kind kind, double until, std::function<bool()> condition = {});
    // Who waits and since which frame (a routine never wakes in the frame it slept).
    void stamp(Waiter& w, Routine::Handle h, Kind kind) const;
    bool current(const Waiter& w) const;
    void resume(std::uint32_t slot, Routine::Handle h);
    enum class Look : std::uint8_t { Stale, BodyGone, Waiting, Due };
    Look look_at(const Waiter& w) const;
    void wake(const Waiter& w);
    void finish(std::uint32_t slot);
    std::vector<std::uint32_t>& owned_by(const Component& owner);
    bool ready(const Waiter& w) const;
    bool body_gone(const Waiter& w) const;
    void drop(const Waiter& w);
    void release_condition(std::uint32_t condition);

    Engine& engine_;
    const detail::SlotTable& components_;   // to tell whether a routine's component still lives
    std::vector<Record> records_{Record{}};   // slot 0 unused
    std::vector<Live> live_{Live{}};          // alongside records_
    std::vector<std::uint32_t> free_;
    std::size_t live_count_ = 0;
    std::vector<std::vector<std::uint32_t>> owned_;   // by the owner's slot in the component table

    // The waiting routines, in the order a pass looks at them: first those an
    // earlier pass left waiting (held_), then those that suspended since (queue_).
    std::vector<Waiter> held_;
    WaitQueue queue_;
    std::vector<Waiter> end_of_frame_, end_of_frame_spare_;
    std::deque<std::function<bool()>> conditions_;   // of Kind::Until waiters; a deque keeps them in place
    std::vector<std::uint32_t> free_conditions_;
    std::vector<Invocation> invokes_;
    std::uint64_t next_invoke_id_ = 1;
};

}  // namespace engine
