// Timed routines: C++20 coroutines resumed by the engine once per frame.
//
//   Routine r = some_member(args);        // a member function returning Routine
//   RoutineHandle h = start_routine(std::move(r));
//   co_await wait_seconds(4);              // game time (stops at time scale 0)
//   co_await wait_real_seconds(2);         // real time
//   co_await next_frame();
//   co_await wait_until_done(async_load);
//
// Write routines as member functions taking values; never as capturing
// lambdas or with reference parameters, which would dangle.
#pragma once

#include "platform/coroutine.h"
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace lb {

class AsyncLoad;

struct RoutineWait {
    enum class Kind : uint8_t { None, NextFrame, GameTime, RealTime, Load };
    Kind kind = Kind::None;
    double until = 0;                 // GameTime / RealTime deadline
    std::shared_ptr<void> load;       // AsyncLoad state for Kind::Load
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        Routine get_return_object() { return Routine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
        // Frames come from a pool, so starting a routine mid-song does not
        // reach the heap once the pool has its blocks.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { reset(); h_ = std::exchange(o.h_, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() { reset(); }

    Handle release() { return std::exchange(h_, {}); }

private:
    void reset() { if (h_) h_.destroy(); h_ = {}; }
    Handle h_;
};

// Keeps `count` routine frames of up to `bytes` each ready (the engine
// does this at start for the sizes the game's routines have).
void reserve_routine_frames(std::size_t bytes, int count);

// Identifies a started routine; stays safe to use after the routine ended.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

namespace detail {
double routine_game_time();
double routine_real_time();
struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept { h.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};
}  // namespace detail

inline detail::WaitAwaiter wait_seconds(double s) {
    return {{RoutineWait::Kind::GameTime, detail::routine_game_time() + s, {}}};
}
inline detail::WaitAwaiter wait_real_seconds(double s) {
    return {{RoutineWait::Kind::RealTime, detail::routine_real_time() + s, {}}};
}
inline detail::WaitAwaiter next_frame() { return {{RoutineWait::Kind::NextFrame, 0, {}}}; }
detail::WaitAwaiter wait_until_done(const AsyncLoad& load);

}  // namespace lb
