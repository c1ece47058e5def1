// A running song presses and releases lanes on every note and starts
// routines at phrase ends and at its end: none of those frames may touch the
// heap, from the first. The counting allocator of the benchmarks replaces
// operator new in this binary only.
#include <gtest/gtest.h>

#include <cstdint>

#include "alloc_counter.h"
#include "headless/app.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace {

constexpr lb::Key kLanes[] = {lb::Key::Lane1, lb::Key::Lane2, lb::Key::Lane3, lb::Key::Lane4};

TEST(SteadyFrame, LanePressesAndReleasesAllocateNothing) {
    lb::headless::App app;
    int presses = 0, releases = 0;
    for (lb::Key k : kLanes) {
        auto* b = lb::create_object("lane")->add<lb::Button>();
        b->keys = {k};
        b->on_press.push_back([&presses] { ++presses; });
        b->on_release.push_back([&releases] { ++releases; });
    }
    auto round = [&](uint64_t& down_allocs, uint64_t& up_allocs) {
        for (lb::Key k : kLanes) app.key_down(k);
        {
            const lb::bench::AllocationScope scope;
            app.frame();
            down_allocs = scope.count();
        }
        for (lb::Key k : kLanes) app.key_up(k);
        const lb::bench::AllocationScope scope;
        app.frame();
        up_allocs = scope.count();
    };
    uint64_t down = 0, up = 0;
    app.frame();
    for (int i = 0; i < 4; ++i) {
        round(down, up);
        EXPECT_EQ(down, 0u) << "round " << i;
        EXPECT_EQ(up, 0u) << "round " << i;
    }
    EXPECT_EQ(presses, 16);
    EXPECT_EQ(releases, 16);
}

// A component that starts a short routine when asked, as a song does at a
// phrase end; the routine waits a while, then ends.
class Starter : public lb::Component {
public:
    bool start_now = false;
    int finished = 0;
    void on_update() override {
        if (!start_now) return;
        start_now = false;
        start_routine(wait_then_count(0.1f, 7));
    }

private:
    lb::Routine wait_then_count(float seconds, int extra) {
        co_await lb::wait_seconds(seconds);
        finished += extra > 0 ? 1 : 0;
    }
};

TEST(SteadyFrame, StartingAndEndingRoutinesAllocatesNothing) {
    lb::headless::App app;
    auto* starter = lb::create_object("starter")->add<Starter>();
    app.frames(2);   // the component's start
    for (int i = 0; i < 5; ++i) {
        starter->start_now = true;
        const lb::bench::AllocationScope scope;
        app.frames(12);   // started, waited, ended
        EXPECT_EQ(scope.count(), 0u) << "routine " << i;
    }
    EXPECT_EQ(starter->finished, 5);
}

}  // namespace
