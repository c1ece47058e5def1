// The song clock against a made-up published stream: what the mixer would
// have published at each frame, and what the chart must read from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/song_clock.h"

namespace {

using lb::SongClock;

struct Event {
    enum class Kind { Start, Resume, Advance } kind;
    int64_t frame = 0;        // start: from; advance: published frames
    uint64_t command = 0;     // start / resume: the command sent; advance: the last one applied
    double seconds = 0;       // resume: the paused position; advance: the publishing render's time
    double now = 0;           // advance: the frame's time
    bool playing = true;      // advance: the clip still plays
    double expect = 0;        // time() afterwards
    bool ended = false;       // ended() afterwards
};

Event start(int64_t frame, uint64_t command, double expect) { return {Event::Kind::Start, frame, command, 0, 0, true, expect}; }
Event resume(double seconds, uint64_t command) { return {Event::Kind::Resume, 0, command, seconds, 0, true, seconds}; }
Event published(int64_t frame, uint64_t applied, double expect) {
    return {Event::Kind::Advance, frame, applied, 0, 0, true, expect};
}
// On a device: the render's time and the frame's.
Event published_at(int64_t frame, double render, double now, double expect) {
    return {Event::Kind::Advance, frame, 1, render, now, true, expect};
}
Event played_out(uint64_t applied) { return {Event::Kind::Advance, 0, applied, 0, 0, false, 0, true}; }

struct Case {
    std::string name;
    SongClock::Terms terms;
    std::vector<Event> events;
};

// Rate 1000, so a frame count reads as milliseconds.
constexpr SongClock::Terms exact{1000, 0, 0, false};
constexpr SongClock::Terms device{1000, 0, 0.02, true};

const Case cases[] = {
    {"ExactFrameCounts", exact, {start(0, 1, 0), published(0, 0, 0), published(250, 1, 0.25), published(1000, 1, 1.0)}},
    {"AStartReadsItsFrameUntilTheMixerAppliedIt",
     exact, {published(700, 1, 0.7), start(2000, 2, 2.0), published(717, 1, 2.0), published(2017, 2, 2.017)}},
    {"OffsetAndLatencyHoldThePositionBack",
     {1000, 0.05, 0.02, false}, {start(0, 1, 0), published(1000, 1, 0.93), published(1500, 1, 1.43)}},
    {"ANegativeOffsetRunsAhead", {1000, -0.05, 0, false}, {start(0, 1, 0.05), published(1000, 1, 1.05)}},
    {"ASeekWithAnOffsetReadsTheNewPlaceLessTheOffset",
     {1000, 0.1, 0, false}, {start(5000, 1, 4.9), published(5017, 1, 4.917)}},
    {"NeverBelowZero", {1000, 0.3, 0, false}, {start(0, 1, 0), published(100, 1, 0), published(400, 1, 0.1)}},
    {"ExtrapolatedWithTheTimerBetweenCallbacks",
     device, {start(0, 1, 0), published_at(1000, 10.0, 10.0, 0.98), published_at(1000, 10.0, 10.03, 1.01)}},
    {"ExtrapolationStopsAfterATenthOfASecond",
     device, {start(0, 1, 0), published_at(1000, 10.0, 10.05, 1.03), published_at(1000, 10.0, 10.5, 1.08)}},
    {"ATimerReadingBeforeTheRenderIsNotExtrapolatedBack",
     device, {start(0, 1, 0), published_at(1000, 10.0, 9.9, 0.98)}},
    // The device played 40 ms in 50 ms of the timer: the clock waits for it.
    {"NeverBackwardsWhenTheDeviceFallsBehindTheTimer",
     device,
     {start(0, 1, 0), published_at(1000, 10.0, 10.05, 1.03), published_at(1040, 10.05, 10.05, 1.03),
      published_at(1100, 10.1, 10.1, 1.08)}},
    {"TheEndOfTheClipEndsTheClock",
     exact, {start(0, 1, 0), published(1990, 1, 1.99), played_out(1), played_out(1)}},
    {"ANewStartAfterTheEndRunsAgain", exact, {start(0, 1, 0), played_out(1), start(0, 2, 0), published(30, 2, 0.03)}},
    {"ALoopingClipStartsAgainFromItsStart",
     device, {start(0, 1, 0), published_at(1990, 5.0, 5.0, 1.97), published_at(100, 5.1, 5.1, 0.08)}},
    {"AResumeReadsThePausedPositionUntilApplied",
     exact, {start(0, 1, 0), published(1000, 1, 1.0), resume(0.99, 3), published(1000, 2, 0.99), published(1017, 3, 1.017)}},
};

class SongClockCase : public ::testing::TestWithParam<Case> {};

TEST_P(SongClockCase, ReadsWhatIsHeard) {
    const Case& c = GetParam();
    SongClock clock;
    for (size_t i = 0; i < c.events.size(); ++i) {
        const Event& e = c.events[i];
        switch (e.kind) {
            case Event::Kind::Start: clock.start(e.frame, e.command, c.terms); break;
            case Event::Kind::Resume: clock.resume(e.seconds, e.command); break;
            case Event::Kind::Advance:
                clock.advance({e.frame, e.playing, e.command, e.seconds}, e.now, c.terms);
                break;
        }
        EXPECT_NEAR(clock.time(), e.expect, 1e-9) << "after event " << i;
        EXPECT_EQ(clock.ended(), e.ended) << "after event " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Stream, SongClockCase, ::testing::ValuesIn(cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
