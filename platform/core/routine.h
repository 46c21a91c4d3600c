#pragma once
// Timed routines: C++20 coroutines owned by a component.
//
//   Routine fade_script::fadeIn() {
//       co_await wait(0.5f);          // game time: halts while the time scale is 0
//       co_await wait_realtime(1);    // real time: runs on while the game is frozen
//       co_await next_frame();
//       co_await other_routine();     // runs another routine to its end first
//   }
//   start_routine(fadeIn(), "fadeIn");
//
// A routine runs at once up to its first wait. Write routines as member
// functions or free functions taking their state by value: never as lambdas
// with captures, whose captures die at the first wait.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/core/pool.h"
#include "platform/core/ref.h"

namespace engine {

class Scheduler;

class [[nodiscard]] Routine {
public:
    struct promise_type {
        promise_type() = default;
        // Member coroutines of a component: remember whose `this` the frame holds,
        // so the routine ends instead of running on after that component is gone.
        template <class Self, class... Args>
            requires std::is_base_of_v<Component, std::remove_cvref_t<Self>>
        explicit promise_type(Self& self, Args&&...) : body(detail::slot_of(static_cast<const Component*>(&self))) {}
        template <class Self, class... Args>
            requires(!std::is_base_of_v<Component, std::remove_cvref_t<Self>>)
        explicit promise_type(Self&&, Args&&...) {}

        // Routine frames share blocks of memory like components do (see pool.h).
        static void* operator new(std::size_t bytes) { return pool::allocate(bytes); }
        static void operator delete(void* p, std::size_t bytes) noexcept { pool::release(p, bytes); }

        Routine get_return_object() noexcept;
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;

        Scheduler* scheduler = nullptr;
        std::uint32_t slot = 0;                  // the top routine's record in the scheduler
        std::uint32_t generation = 0;
        std::coroutine_handle<> continuation;    // the routine waiting for this one to end
        detail::SlotTable::Id body;              // the component whose member this is, if any
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    ~Routine();

    bool valid() const { return static_cast<bool>(h_); }
    Handle release() { return std::exchange(h_, {}); }

    // `co_await inner();` inside a routine: the inner one runs to its end.
    struct Nested {
        Handle child;
        bool await_ready() noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() noexcept {}
    };
    Nested operator co_await() && noexcept { return Nested{h_}; }

private:
    Handle h_;
};

// Identifies one started routine, for stop_routine.
struct RoutineId {
    std::uint32_t slot = 0, generation = 0;
    explicit operator bool() const { return slot != 0; }
};

// --- What a routine can wait for --------------------------------------------

struct WaitSeconds {
    double seconds;
    bool realtime;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct WaitUntil {
    std::function<bool()> condition;   // checked once a frame, after the frame step
    bool await_ready() const { return condition && condition(); }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Game time: counts scaled time, so it stands still while the time scale is 0.
inline WaitSeconds wait(double seconds) { return {seconds, false}; }
inline WaitSeconds wait_realtime(double seconds) { return {seconds, true}; }
inline WaitNextFrame next_frame() { return {}; }
// After the frame has been drawn, before deferred destroys.
inline WaitEndOfFrame end_of_frame() { return {}; }
// Name the condition before awaiting it:
//   const std::function<bool()> ready = [req] { return req->done; };
//   co_await wait_until(ready);
// GCC 12 destroys a temporary made inside a co_await expression twice, so a
// lambda written in place (with captures that own something) would be freed
// early; that form does not compile.
inline WaitUntil wait_until(const std::function<bool()>& condition) { return {condition}; }
WaitUntil wait_until(std::function<bool()>&& condition) = delete;

}  // namespace engine
