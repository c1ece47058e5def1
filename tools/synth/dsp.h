// Signal building blocks of lb-synth: oscillators, envelopes, filters, drum
// hits, send effects and the master limiter. Everything works on float
// samples at k_rate; nothing here knows about scores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lb::synth {

constexpr int k_rate = 44100;

enum class Wave { Saw, Square, Triangle, Sine, Noise };

// Stereo buffer, interleaved L R.
struct Stereo {
    std::vector<float> data;
    int64_t frames() const { return static_cast<int64_t>(data.size() / 2); }
    void resize(int64_t frames) { data.assign(static_cast<size_t>(frames) * 2, 0.0f); }
};

class Noise {
public:
    explicit Noise(uint32_t seed = 0x9e3779b9u) : state_(seed ? seed : 1u) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_) * (2.0f / 4294967296.0f) - 1.0f;
    }

private:
    uint32_t state_;
};

// Band-limited (polyBLEP) saw and square; triangle and sine are clean enough.
class Oscillator {
public:
    Oscillator(Wave wave, float pulse_width, uint32_t seed) : wave_(wave), pw_(pulse_width), noise_(seed) {}
    void set_phase(double p) { phase_ = p; }
    float next(double freq);

private:
    Wave wave_;
    float pw_;
    double phase_ = 0.0;
    Noise noise_;
};

// ADSR with a linear attack and curved decay/release that reach their
// targets exactly, so a released note ends at true zero (no click).
class Adsr {
public:
    Adsr(float attack, float decay, float sustain, float release);
    float next();          // one sample
    void release();        // gate off: fall from the current level
    bool done() const { return stage_ == Stage::Done; }
    float level() const { return level_; }

private:
    enum class Stage { Attack, Decay, Sustain, Release, Done };
    float a_, d_, s_, r_;
    Stage stage_ = Stage::Attack;
    int64_t n_ = 0;        // samples in the current stage
    float level_ = 0.0f;
    float from_ = 0.0f;    // level when the release began
};

// Topology-preserving state-variable filter (low-pass / band / high outputs).
class Svf {
public:
    void set(float cutoff_hz, float resonance);   // resonance 0..1
    float low(float x) { step(x); return lp_; }
    float band(float x) { step(x); return bp_; }
    float high(float x) { step(x); return hp_; }

private:
    void step(float x);
    float a1_ = 0, a2_ = 0, a3_ = 0, k_ = 2;
    float ic1_ = 0, ic2_ = 0, lp_ = 0, bp_ = 0, hp_ = 0;
};

enum class Drum { Kick, Snare, Hat, OpenHat, Clap };
constexpr int k_drum_count = 5;

struct DrumTuning {
    float kick_pitch = 50.0f;    // Hz at the end of the sweep
    float kick_decay = 0.35f;    // seconds
    float snare_pitch = 185.0f;
    float snare_decay = 0.16f;
    float hat_decay = 0.045f;
    float hat_tone = 7500.0f;    // high-pass corner
};

// One dry hit, rendered once per kit and mixed in by the sequencer.
std::vector<float> render_drum(Drum drum, const DrumTuning& t);

// Feedback delay, in samples; the feedback path is darkened a little so the
// repeats sit behind the dry sound. Ping-pongs between channels.
void apply_delay(const Stereo& send, Stereo& out, int delay_frames, float feedback, float mix);
// Two slowly modulated short delays, one per channel.
void apply_chorus(const Stereo& send, Stereo& out, float mix);
// Small Schroeder room: four combs and two all-passes per channel.
void apply_reverb(const Stereo& send, Stereo& out, float room, float mix);

// Offline look-ahead peak limiter: the gain curve is a centred minimum then a
// box average of the needed gain, so no sample ends above `ceiling`, and the
// gain changes smoothly over `window` frames on each side. Recovers with the
// one-pole time `release_s`. Returns the smallest gain it used.
float limit(Stereo& buf, float ceiling, int window, float release_s);

// Largest absolute sample.
float peak(const Stereo& buf);

// Band-limited change of sample rate (windowed sinc): nothing above the
// lower rate's Nyquist frequency is made or folded back.
std::vector<float> resample(const std::vector<float>& in, int from_rate, int to_rate);

}  // namespace lb::synth
