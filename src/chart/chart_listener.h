// What the chart side tells whoever referees the song. The schedulers and
// arrows report here as things happen and never reach into the referee's
// own type, so the chart builds, runs and is tested without the match.
#pragma once

#include <cstdint>

#include "platform/audio.h"

class Arrow_Behaviour;

namespace lb {

enum class ChartSide { Player, Opponent };

class ChartListener {
public:
    // A pressed hold note stays in its lane; its bar shrinks while held.
    // Reported before the press is answered, so the referee knows the hold.
    virtual void hold_started(Arrow_Behaviour* arrow, int32_t lane) = 0;
    // The held bar passed a step mark.
    virtual void hold_step(int32_t lane) = 0;
    // The held bar ran out; the scheduler drops the note itself.
    virtual void hold_ran_out() = 0;
    // A player note passed the miss line unplayed (already off its lane).
    virtual void note_missed() = 0;
    // That side has spawned its whole chart and its lanes are empty.
    virtual void phrase_ended(ChartSide side) = 0;
    // An opponent arrow reached the target line in lane 1-4.
    virtual void opponent_sang(int32_t lane) = 0;
    // A story level moves on to its next chart: the song's music takes
    // this clip and plays it from its start.
    virtual void next_chart(AudioClip clip) = 0;
    // The last chart of the song is over: the result is the referee's.
    virtual void song_over() = 0;

protected:
    ~ChartListener() = default;
};

}  // namespace lb
