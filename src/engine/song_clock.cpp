#include "engine/song_clock.h"

#include <algorithm>

namespace lb {

double SongClock::heard(int64_t frame, const Terms& terms) const {
    return double(frame) / terms.rate - terms.offset - terms.latency;
}

void SongClock::start(int64_t frame, uint64_t command, const Terms& terms) {
    time_ = std::max(heard(frame, terms), 0.0);
    awaited_ = command;
    last_frame_ = frame;
    ended_ = false;
}

void SongClock::resume(double seconds, uint64_t command) {
    time_ = seconds;
    awaited_ = command;
}

void SongClock::advance(const Mixer::Published& p, double now, const Terms& terms) {
    if (ended_ || p.applied < awaited_) return;   // the mixer has not started what we last asked
    if (!p.playing) {
        ended_ = true;
        time_ = 0;
        return;
    }
    double pos = heard(p.frame, terms);
    if (terms.extrapolate) pos += std::clamp(now - p.time, 0.0, max_extrapolation);
    // Never backwards while playing, except where a looping clip starts again.
    const bool wrapped = p.frame < last_frame_;
    last_frame_ = p.frame;
    if (!wrapped) pos = std::max(pos, time_);
    time_ = std::max(pos, 0.0);
}

}  // namespace lb
