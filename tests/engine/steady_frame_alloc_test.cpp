// A running song presses and releases lanes on every note: once the input
// storage has grown, those frames must not touch the heap. The counting
// allocator of the benchmarks replaces operator new in this binary only.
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
    round(down, up);   // storage grows here
    for (int i = 0; i < 3; ++i) {
        round(down, up);
        EXPECT_EQ(down, 0u) << "round " << i;
        EXPECT_EQ(up, 0u) << "round " << i;
    }
    EXPECT_EQ(presses, 16);
    EXPECT_EQ(releases, 16);
}

}  // namespace
