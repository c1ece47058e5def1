// The chart clock of one audio source: the position the player hears, in
// seconds. The engine advances it once a frame from what the mixer published
// for the source's voice; every read in between sees the same value, so the
// whole frame judges against one time.
#pragma once

#include <cstdint>

#include "engine/mixer.h"

namespace lb {

class SongClock {
public:
    // What stands between the mixer's frame count and what is heard.
    struct Terms {
        int rate = 44100;          // the mixer's
        double offset = 0;         // the player's audio offset (speakers, headphones)
        double latency = 0;        // the output device's buffer, on a device
        bool extrapolate = false;  // a real-time device: between callbacks the timer runs the position on
    };
    // A device calls back every few milliseconds; a later callback than this
    // is a stall, and the clock waits for it instead of running ahead of the music.
    static constexpr double max_extrapolation = 0.1;

    // A play from `frame` went out as the mixer's command `command`: until the
    // mixer applied it, the clock reads `frame` as heard.
    void start(int64_t frame, uint64_t command, const Terms& terms);
    // A resume went out as `command`: until applied, the clock keeps reading
    // `seconds` (what was heard when it paused).
    void resume(double seconds, uint64_t command);
    // Once a frame, with the voice's published state and the frame's time.
    void advance(const Mixer::Published& published, double now, const Terms& terms);

    double time() const { return time_; }
    // The clip played out (a non-looping one) since the last start.
    bool ended() const { return ended_; }

private:
    double heard(int64_t frame, const Terms& terms) const;

    double time_ = 0;
    uint64_t awaited_ = 0;       // the command the published state must have applied
    int64_t last_frame_ = 0;     // of the last published state used (a looping clip wraps below it)
    bool ended_ = false;
};

}  // namespace lb
