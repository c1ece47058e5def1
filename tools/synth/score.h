// Score files: the data model and the parser. The text format is described
// at the top of main.cpp (and in `lb-synth --help`).
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp.h"

namespace lb::synth {

constexpr int k_steps_per_beat = 4;
constexpr int k_steps_per_bar = 16;

// A problem in a score, with the line it comes from (0 = whole file).
class ScoreError : public std::runtime_error {
public:
    ScoreError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

struct Note {
    int step = 0;               // offset from the start of its pattern/phrase
    int len = 1;                // steps
    std::vector<int> pitches;   // MIDI numbers; empty = rest
    int line = 0;
};

struct Pattern {
    std::string name;
    std::vector<Note> notes;
    int length = 0;             // steps
    int line = 0;
};

struct DrumHit {
    int step = 0;
    float vel = 1.0f;
};

struct DrumPattern {
    std::string name;
    std::vector<DrumHit> rows[k_drum_count];
    int length = 0;
    int line = 0;
};

struct Instrument {
    std::string name;
    Wave wave = Wave::Saw;
    Wave wave2 = Wave::Saw;
    float mix2 = 0.0f, detune = 0.0f, pw = 0.5f;
    float attack = 0.005f, decay = 0.2f, sustain = 0.7f, release = 0.1f, gate = 0.9f;
    float cutoff = 8000.0f, reso = 0.1f, fenv = 0.0f, fdecay = 0.2f;
    float gain = 0.5f, pan = 0.0f;
    int octave = 0;
    float vib = 0.0f, vibrate = 5.0f, bend = 0.0f;
    float chorus = 0.0f, delay = 0.0f, reverb = 0.0f;
    int line = 0;
};

struct Kit {
    std::string name;
    float gain[k_drum_count] = {0.9f, 0.6f, 0.25f, 0.25f, 0.5f};
    DrumTuning tuning;
    float reverb = 0.05f, delay = 0.0f;
    int line = 0;
};

struct PatternRef {
    std::string name;
    int transpose = 0;
    int line = 0;
};

struct TrackUse {
    std::string target;          // instrument or kit name
    std::vector<PatternRef> patterns;
    int line = 0;
};

enum class Role { Opponent, Player };

struct PhraseUse {
    Role role = Role::Opponent;
    int bar = 0;
    PatternRef phrase;
};

struct Section {
    std::string name;
    int bars = 0;
    std::vector<TrackUse> tracks;
    std::vector<PhraseUse> phrases;
    int line = 0;
};

struct Placement {
    int section = 0;             // index into Score::sections
    int line = 0;                // where it was placed (section or repeat line)
};

struct Master {
    float delay_steps = 3.0f, feedback = 0.35f, room = 0.8f;
    float rms_db = -16.0f;       // loudness the mix is brought to
    bool by_peak = false;        // short sounds: level by peak instead
    float peak_db = -3.0f;
};

struct Score {
    std::string file;
    float tempo = 120.0f;
    float tail = 2.0f;
    float length = 0.0f;         // > 0: the clip is cut to this many seconds
    bool loop = false;
    float note_speed = 50.0f;
    int hold_steps = 6;
    Master master;
    std::vector<Instrument> instruments;
    std::vector<Kit> kits;
    std::map<std::string, Pattern> patterns;
    std::map<std::string, Pattern> phrases;
    std::map<std::string, DrumPattern> drums;
    std::vector<Section> sections;
    std::vector<Placement> order;
    std::string opponent_voice, player_voice;
    int voices_line = 0;

    double step_seconds() const { return 60.0 / tempo / k_steps_per_beat; }
    int total_steps() const;
    double music_seconds() const { return total_steps() * step_seconds(); }
    double clip_seconds() const {
        if (loop) return music_seconds();
        return length > 0.0f ? static_cast<double>(length) : music_seconds() + tail;
    }
    const Instrument* instrument(const std::string& name) const;
    const Kit* kit(const std::string& name) const;
};

// Parses score text; `file` is only used for messages. Throws ScoreError.
Score parse_score(const std::string& text, const std::string& file);

// Reads and parses a file. Throws ScoreError (line 0 when unreadable).
Score load_score(const std::string& path);

}  // namespace lb::synth
