/*
 * Checks when routines, coroutines owned by a component, advance, pause and end. One component
 * offers several routines that note their progress in a shared stage number; each test starts one,
 * lets frames or seconds pass and reads how far it came. Starting a routine runs it up to its
 * first wait at once, and the later segments run during frames.
 */
#include <gtest/gtest.h>

#include "headless/app.h"
#include "platform/engine.h"
#include "platform/routine.h"
#include "platform/time.h"

namespace {

struct Waiter : lb::Component {
    int stage = 0;
    lb::RoutineHandle handle;
    lb::Routine game_wait(double s) {
        stage = 1;
        co_await lb::wait_seconds(s);
        stage = 2;
    }
    lb::Routine real_wait(double s) {
        stage = 1;
        co_await lb::wait_real_seconds(s);
        stage = 2;
    }
    lb::Routine frames() {
        // Never ends by itself: the stage rises once at the start and once more on each resume, so
        // it counts the segments run.
        for (;;) { ++stage; co_await lb::next_frame(); }
    }
    lb::Routine stop_self() {
        stage = 1;
        // The first segment runs inside start_routine, before the caller can store the returned
        // handle. Without this wait the stop below would use a handle that is still empty.
        co_await lb::next_frame();
        stop_routine(handle);
        stage = 2;          // the current segment still finishes
        co_await lb::next_frame();
        // Reached only if the stopped routine were resumed, so a final stage of 2 proves that it
        // was not.
        stage = 3;
    }
};

TEST(Routines, FirstSegmentRunsAtOnceAndGameTimeFreezesAtScaleZero) {
    lb::headless::App app;
    auto* w = lb::create_object("w")->add<Waiter>();
    w->start_routine(w->game_wait(1.0));
    EXPECT_EQ(w->stage, 1);
    lb::Time::set_scale(0);
    app.run(3.0);
    EXPECT_EQ(w->stage, 1);
    lb::Time::set_scale(1);
    // The two runs bracket the one-second wait: 0.9 is short of it and 1.1 is past it. The three
    // seconds at scale zero must not count.
    app.run(0.9);
    EXPECT_EQ(w->stage, 1);
    app.run(0.2);
    EXPECT_EQ(w->stage, 2);
}

TEST(Routines, RealTimeWaitsIgnoreTheTimeScale) {
    lb::headless::App app;
    auto* w = lb::create_object("w")->add<Waiter>();
    lb::Time::set_scale(0);
    w->start_routine(w->real_wait(2.0));
    app.run(2.1);
    EXPECT_EQ(w->stage, 2);
    lb::Time::set_scale(1);
}

TEST(Routines, StopByHandleAndEndWithTheOwner) {
    lb::headless::App app;
    auto* w = lb::create_object("w")->add<Waiter>();
    lb::RoutineHandle h = w->start_routine(w->frames());
    app.frames(3);
    EXPECT_TRUE(w->routine_running(h));
    const int seen = w->stage;
    w->stop_routine(h);
    app.frames(3);
    EXPECT_EQ(w->stage, seen);
    EXPECT_FALSE(h);

    auto* o2 = lb::create_object("w2");
    auto* w2 = o2->add<Waiter>();
    w2->start_routine(w2->frames());
    lb::destroy(o2);
    app.frames(3);   // the coroutine frame went with its owner (ASan would catch a resume)
}

TEST(Routines, StoppingItselfFinishesTheSegmentOnly) {
    lb::headless::App app;
    auto* w = lb::create_object("w")->add<Waiter>();
    w->handle = w->start_routine(w->stop_self());
    app.frames(4);
    EXPECT_EQ(w->stage, 2);
}

TEST(Routines, InactiveOwnersDoNotAdvance) {
    lb::headless::App app;
    auto* o = lb::create_object("w");
    auto* w = o->add<Waiter>();
    w->start_routine(w->frames());
    o->set_active(false);
    // The first segment has already run, so this is 1.
    const int seen = w->stage;
    app.frames(5);
    EXPECT_EQ(w->stage, seen);
    o->set_active(true);
    app.frames(2);
    // Two frames give exactly two steps, so the five frames spent inactive are not made up for.
    EXPECT_EQ(w->stage, seen + 2);
}

}  // namespace
