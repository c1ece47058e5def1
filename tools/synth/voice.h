// Countdown calls: recorded (or text-to-speech) words dressed with a synth
// hit, or a plain synth blip when no speech is given.
#pragma once

#include <vector>

#include "dsp.h"

namespace lb::synth {

// The quickest count-in steps 60/140 s; a count call ends before that, and
// "go" before the music has got going.
constexpr double k_count_seconds = 0.4;
constexpr double k_go_seconds = 0.8;

// `speech` may be null. `pitch` is the MIDI note of the hit under the word;
// `big` makes the last call ("go") longer and brighter.
Stereo make_call(const std::vector<float>* speech, int pitch, bool big);

}  // namespace lb::synth
