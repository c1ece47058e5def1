// Sequencing and mixing: turns a parsed score into stereo audio.
#pragma once

#include "dsp.h"
#include "score.h"

namespace lb::synth {

// One sounding note on the timeline.
struct NoteEvent {
    int instrument = 0;        // index into Score::instruments
    int step = 0;              // absolute start step
    int len = 1;               // steps
    int pitch = 60;            // MIDI, transposition applied
    float vel = 1.0f;
};

struct DrumEvent {
    int kit = 0;
    Drum drum = Drum::Kick;
    int step = 0;
    float vel = 1.0f;
};

// A sung phrase placed on the timeline: the notes the charts are made of.
struct SungPhrase {
    Role role = Role::Opponent;
    int start_step = 0;
    const Pattern* phrase = nullptr;
    int transpose = 0;
    int line = 0;              // placement line in the score
};

struct Timeline {
    std::vector<NoteEvent> notes;
    std::vector<DrumEvent> drums;
    std::vector<SungPhrase> sung;
};

Timeline sequence(const Score& score);

struct RenderOptions {
    bool sung_only = false;     // only the two singing voices, dry: for onset checks
    bool master = true;         // bring to level and limit
};

struct RenderStats {
    float peak = 0.0f;          // after the master stage
    float rms = 0.0f;
    float min_gain = 1.0f;      // deepest limiter gain
    float sung_share = 0.0f;    // RMS of the dry sung voices over the RMS of the whole mix
};

constexpr float k_ceiling = 0.794f;  // -2 dBFS, room for the encoder's overshoot
// No file the build writes may peak above this once encoded.
constexpr double k_max_peak_db = -1.0;

Stereo render(const Score& score, const RenderOptions& opt, RenderStats* stats = nullptr);

}  // namespace lb::synth
