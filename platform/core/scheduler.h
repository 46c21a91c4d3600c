#pragma once
// Runs the timed routines and delayed calls of one engine.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/routine.h"

namespace engine {

class Engine;
class Component;

class Scheduler {
public:
    explicit Scheduler(Engine& engine) : engine_(engine) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    RoutineId start(Component& owner, Routine routine, std::string name);
    void stop(RoutineId id);
    void stop_named(Component& owner, std::string_view name);
    // Every routine the component owns, and every one running its member functions.
    void stop_all_of(Component& owner);
    std::size_t count_owned_by(const Component& owner) const;
    std::size_t running() const { return live_; }

    // Called by the awaitables when a routine suspends.
    void suspend_for(Routine::Handle h, double seconds, bool realtime);
    void suspend_next_frame(Routine::Handle h);
    void suspend_end_of_frame(Routine::Handle h);
    // The scheduler keeps its own copy of the condition: the awaited object may
    // not outlive the suspension (GCC 12 destroys some co_await temporaries early).
    void suspend_until(Routine::Handle h, std::function<bool()> condition);
    void report_exception(const Routine::promise_type& p);

    // Frame steps.
    void resume_due();
    void resume_end_of_frame();
    void run_due_invokes();

    // Delayed calls.
    void invoke(Component& target, std::string_view operation, double delay, double interval);
    void cancel_invoke(const Component& target, std::string_view operation);   // empty: all of them
    bool is_invoking(const Component& target, std::string_view operation) const;

private:
    enum class Kind : std::uint8_t { GameTime, RealTime, NextFrame, Until };
    struct Record {
        Routine::Handle root;
        Component* owner = nullptr;
        std::uint32_t owner_index = 0;   // place in the owner's list, for O(1) removal
        std::string name;
        std::uint32_t generation = 1;
        bool alive = false;
        bool running = false;
        bool stop_requested = false;
    };
    struct Waiter {
        std::uint32_t slot, generation;
        Routine::Handle handle;
        Kind kind;
        std::uint64_t frame;          // a wait never ends in the frame it began
        double until;
        // Kind::Until only; held apart so that the many frame-by-frame waiters stay small
        std::unique_ptr<std::function<bool()>> condition;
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

    void enqueue(std::vector<Waiter>& list, Routine::Handle h, Kind kind, double until,
                 std::function<bool()> condition = {});
    bool current(const Waiter& w) const;
    void resume(std::uint32_t slot, Routine::Handle h);
    void finish(std::uint32_t slot);
    bool ready(const Waiter& w) const;
    bool body_gone(const Waiter& w) const;

    Engine& engine_;
    std::vector<Record> records_{Record{}};   // slot 0 unused
    std::vector<std::uint32_t> free_;
    std::size_t live_ = 0;
    std::vector<Waiter> waiting_, end_of_frame_;
    // Emptied lists kept for their room, so a frame of many routines does not regrow them.
    std::vector<Waiter> spare_kept_, spare_waiting_;
    std::vector<Invocation> invokes_;
    std::uint64_t next_invoke_id_ = 1;
};

}  // namespace engine
