// A practice run in free play: the song and its options, chosen on the
// practice page, and the figures of the passes played so far (a looped
// section is played over and over). It lives for the run of the app; a
// practice pays nothing, saves nothing and unlocks nothing.
#pragma once

#include <cstdint>

#include "state/replay.h"
#include "state/song_report.h"

struct Practice_Session {
    static constexpr int32_t kMinRate = 50, kMaxRate = 150, kRateStep = 5;
    int32_t song = 0;              // free-play song index
    Replay::Practice options;
    int32_t passes = 0;            // sections played to their end (or ended from the pause page)
    Song_Report total;             // over every pass

    void start(int32_t song_index);   // a song chosen: its first run, no passes yet
    void add(const Song_Report& pass);
};

Practice_Session& practice_session();

// Two reports as one: counts and words added, the best combo the best of
// both, the timing's mean and spread over all the hits of both; the
// accuracy is left for the judge to work out again (-1).
Song_Report combined(const Song_Report& a, const Song_Report& b);
