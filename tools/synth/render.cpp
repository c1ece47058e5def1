/*
 * Turns a score into a finished stereo clip in two stages. sequence flattens the placed sections
 * into a Timeline of events counted in steps from the start of the music, and render turns those
 * steps into frames and mixes the events into one set of Buses. Notes are synthesised one at a
 * time as mono voices, panned into the dry bus and added to the effect sends, and the effects
 * return into dry. From there the order matters: high-pass, loop fold or cut, level, limiter,
 * fade, then the statistics, which describe the audio returned.
 */
#include "render.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lb::synth {

namespace {

// The first match wins and -1 means no such instrument; kit_index follows the same convention,
// which is how sequence tells a drum track from a note track.
int index_of(const Score& sc, const std::string& name) {
    for (size_t i = 0; i < sc.instruments.size(); ++i)
        if (sc.instruments[i].name == name) return static_cast<int>(i);
    return -1;
}

int kit_index(const Score& sc, const std::string& name) {
    for (size_t i = 0; i < sc.kits.size(); ++i)
        if (sc.kits[i].name == name) return static_cast<int>(i);
    return -1;
}

// All four buses have the same length and start silent, so one frame index fits them all. dry is
// also the destination of the three effects.
struct Buses {
    Stereo dry, chorus, delay, reverb;
    explicit Buses(int64_t frames) {
        dry.resize(frames);
        chorus.resize(frames);
        delay.resize(frames);
        reverb.resize(frames);
    }
};

// Constant-power panning: pan -1..1 maps to an angle of 0..pi/2, so l*l + r*r stays 1. Centre
// gives about 0.707 on both sides, and -1 gives 1 and 0.
void pan_gains(float pan, float& l, float& r) {
    const double a = (static_cast<double>(pan) + 1.0) * std::numbers::pi / 4.0;
    l = static_cast<float>(std::cos(a));
    r = static_cast<float>(std::sin(a));
}

void add_mono(Stereo& bus, const std::vector<float>& mono, int64_t at, float gl, float gr) {
    if (gl == 0.0f && gr == 0.0f) return;
    // Whatever would run past the end of the bus is dropped. The start is not clamped, so at must
    // not be negative.
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(mono.size()), bus.frames() - at);
    for (int64_t i = 0; i < n; ++i) {
        bus.data[2 * (at + i)] += mono[static_cast<size_t>(i)] * gl;
        bus.data[2 * (at + i) + 1] += mono[static_cast<size_t>(i)] * gr;
    }
}

// One note of an instrument, mono, from its onset to the end of its release.
void render_voice(const Instrument& in, int pitch, float vel, double gate_s, uint32_t seed, std::vector<float>& out) {
    // MIDI note 69 is 440 Hz and 12 semitones double it: pitch 57 with octave 1 also gives 440 Hz.
    const double f0 = 440.0 * std::pow(2.0, (pitch + 12 * in.octave - 69) / 12.0);
    // The second oscillator gets its own seed and a shifted phase, so two equal waves do not start
    // in step and two noise waves differ.
    Oscillator o1(in.wave, in.pw, seed), o2(in.wave2, in.pw, seed * 31u + 7u);
    o2.set_phase(0.37);
    const double detune = std::pow(2.0, in.detune / 1200.0);
    Adsr env(in.attack, in.decay, in.sustain, in.release);
    // At least one sample is played before the release, however short the note.
    const int64_t gate = std::max<int64_t>(1, static_cast<int64_t>(gate_s * k_rate));
    // This is an upper bound, with two spare samples for the envelope to finish; the loop trims
    // the buffer once the envelope is done.
    const int64_t total = gate + static_cast<int64_t>(in.release * k_rate) + 2;
    out.assign(static_cast<size_t>(total), 0.0f);
    Svf filter;
    const bool filtered = in.cutoff < 18000.0f || in.fenv > 0.0f;
    double ratio = 1.0;
    for (int64_t i = 0; i < total; ++i) {
        // Pitch and cutoff are updated once per 16 samples, which keeps exp, sin and pow out of
        // the per-sample work. Sample 0 passes the test, so the filter is set before its first
        // use.
        if ((i & 15) == 0) {
            const double t = static_cast<double>(i) / k_rate;
            if (filtered) filter.set(in.cutoff + in.fenv * static_cast<float>(std::exp(-t / in.fdecay)) * vel, in.reso);
            double semis = 0.0;
            if (in.vib > 0.0f) {
                // Vibrato is absent for the first 0.12 s and reaches full depth at 0.32 s, so
                // short notes stay steady.
                const double ramp = std::clamp((t - 0.12) / 0.2, 0.0, 1.0);
                semis += in.vib / 100.0 * ramp * std::sin(2.0 * std::numbers::pi * in.vibrate * t);
            }
            // The bend grows in a straight line over the gate and holds its full value through the
            // release.
            if (in.bend != 0.0f) semis += in.bend * std::min(1.0, t / gate_s);
            ratio = std::pow(2.0, semis / 12.0);
        }
        // Must come before env.next() below, so that sample number gate is already the first of
        // the release.
        if (i == gate) env.release();
        const double f = f0 * ratio;
        float x = o1.next(f) * (1.0f - in.mix2);
        if (in.mix2 > 0.0f) x += o2.next(f * detune) * in.mix2;
        if (filtered) x = filter.low(x);
        out[static_cast<size_t>(i)] = x * env.next() * vel;
        if (env.done()) {
            out.resize(static_cast<size_t>(i + 1));
            break;
        }
    }
}

}  // namespace

// Walks the placements in order, so a repeated section yields its events again at a later start.
// The sung entries hold the address of phrases inside sc, so sc must outlive the Timeline.
Timeline sequence(const Score& sc) {
    Timeline tl;
    const int opp = index_of(sc, sc.opponent_voice), ply = index_of(sc, sc.player_voice);
    int start = 0;
    for (const Placement& pl : sc.order) {
        const Section& s = sc.sections[static_cast<size_t>(pl.section)];
        const int end = start + s.bars * k_steps_per_bar;
        for (const TrackUse& t : s.tracks) {
            const int kit = kit_index(sc, t.target);
            const int ins = index_of(sc, t.target);
            int pos = start;
            // Patterns play in turn and start over until the section is full. Each pass has to
            // move pos forward, so a track needs a pattern of non-zero length. With 64 steps and
            // one pattern of 48, the second round starts at 48 and only its first 16 steps sound.
            while (pos < end) {
                for (const PatternRef& ref : t.patterns) {
                    if (pos >= end) break;
                    if (kit >= 0) {
                        const DrumPattern& dp = sc.drums.at(ref.name);
                        for (int d = 0; d < k_drum_count; ++d)
                            for (const DrumHit& h : dp.rows[d])
                                if (pos + h.step < end) tl.drums.push_back({kit, static_cast<Drum>(d), pos + h.step, h.vel});
                        pos += dp.length;
                    } else {
                        const Pattern& p = sc.patterns.at(ref.name);
                        for (const Note& n : p.notes) {
                            const int st = pos + n.step;
                            // Stopping here, instead of skipping one note, relies on the notes
                            // being sorted by step.
                            if (st >= end) break;
                            // A note is shortened at the section end: one of 8 steps starting 4
                            // steps before it keeps 4.
                            for (int pitch : n.pitches) tl.notes.push_back({ins, st, std::min(n.len, end - st), pitch + ref.transpose, 1.0f});
                        }
                        pos += p.length;
                    }
                }
            }
        }
        for (const PhraseUse& u : s.phrases) {
            const Pattern& p = sc.phrases.at(u.phrase.name);
            const int at = start + u.bar * k_steps_per_bar;
            // A phrase is recorded twice: whole, with its role and source line, and below as
            // ordinary notes. render reads the notes; unlike pattern notes, these are not cut at
            // the section end.
            tl.sung.push_back({u.role, at, &p, u.phrase.transpose, pl.line});
            const int voice = u.role == Role::Player ? ply : opp;
            for (const Note& n : p.notes)
                for (int pitch : n.pitches) tl.notes.push_back({voice, at + n.step, n.len, pitch + u.phrase.transpose, 1.0f});
        }
        start = end;
    }
    return tl;
}

Stereo render(const Score& sc, const RenderOptions& opt, RenderStats* stats) {
    const Timeline tl = sequence(sc);
    const double step_s = sc.step_seconds();
    const int64_t music = static_cast<int64_t>(std::llround(sc.music_seconds() * k_rate));
    const int64_t clip = static_cast<int64_t>(std::llround(sc.clip_seconds() * k_rate));
    // A loop gets 4 s of ring-out to fold back later. Otherwise frames comes out equal to clip,
    // and tail may be negative: 2 s of music with a 0.2 s clip gives -79380 and leaves 8820
    // frames.
    const int64_t tail = sc.loop ? static_cast<int64_t>(4.0 * k_rate) : clip - music;
    const int64_t frames = music + tail;
    Buses b(frames);
    const int opp = index_of(sc, sc.opponent_voice), ply = index_of(sc, sc.player_voice);

    std::vector<float> voice;
    // Counts up per rendered note, so noise differs between notes yet repeats exactly from one run
    // to the next.
    uint32_t seed = 1;
    double sung_energy = 0.0;
    for (const NoteEvent& e : tl.notes) {
        // Decided by instrument, so a pattern track that uses a singer's instrument counts as sung
        // too.
        const bool sung_voice = e.instrument == opp || e.instrument == ply;
        if (opt.sung_only && !sung_voice) continue;
        const Instrument& in = sc.instruments[static_cast<size_t>(e.instrument)];
        // Rounded from the absolute step, so errors do not pile up: with steps of 0.125 s, step 1
        // lands on frame 5513 and step 2 on 11025.
        const int64_t at = static_cast<int64_t>(std::llround(e.step * step_s * k_rate));
        if (at >= frames) continue;
        render_voice(in, e.pitch, e.vel, e.len * step_s * in.gate, seed++, voice);
        float l = 0, r = 0;
        pan_gains(in.pan, l, r);
        const float g = in.gain * 0.3f;
        add_mono(b.dry, voice, at, l * g, r * g);
        // Notes of one voice never overlap much, so their energies add up.
        if (sung_voice)
            for (float x : voice) sung_energy += static_cast<double>(x) * x * g * g;
        if (opt.sung_only) continue;
        // Sends ignore the pan and feed both channels equally.
        add_mono(b.chorus, voice, at, in.chorus * g, in.chorus * g);
        add_mono(b.delay, voice, at, in.delay * g, in.delay * g);
        add_mono(b.reverb, voice, at, in.reverb * g, in.reverb * g);
    }

    if (!opt.sung_only) {
        // One row of drums per kit, in the order of Drum: the snare of kit 1 sits at 1 * 5 + 1 =
        // 6. drum_pan follows the same order.
        std::vector<std::vector<float>> hits(sc.kits.size() * k_drum_count);
        for (size_t k = 0; k < sc.kits.size(); ++k)
            for (int d = 0; d < k_drum_count; ++d) hits[k * k_drum_count + d] = render_drum(static_cast<Drum>(d), sc.kits[k].tuning);
        static constexpr float drum_pan[k_drum_count] = {0.0f, 0.05f, 0.25f, 0.3f, -0.15f};
        for (const DrumEvent& e : tl.drums) {
            const Kit& kit = sc.kits[static_cast<size_t>(e.kit)];
            const int d = static_cast<int>(e.drum);
            const int64_t at = static_cast<int64_t>(std::llround(e.step * step_s * k_rate));
            if (at >= frames) continue;
            const auto& hit = hits[static_cast<size_t>(e.kit) * k_drum_count + static_cast<size_t>(d)];
            float l = 0, r = 0;
            pan_gains(drum_pan[d], l, r);
            const float g = kit.gain[d] * e.vel * 0.5f;
            add_mono(b.dry, hit, at, l * g, r * g);
            add_mono(b.reverb, hit, at, kit.reverb * g, kit.reverb * g);
            add_mono(b.delay, hit, at, kit.delay * g, kit.delay * g);
        }
        // Runs after all events are in, since each effect needs its complete send. The effects do
        // not feed one another.
        apply_chorus(b.chorus, b.dry, 0.8f);
        apply_delay(b.delay, b.dry, static_cast<int>(sc.master.delay_steps * step_s * k_rate), sc.master.feedback, 0.8f);
        apply_reverb(b.reverb, b.dry, sc.master.room, 1.0f);
    }
    Stereo out = std::move(b.dry);
    // Whatever offset is left (drum tails, filter ringing) goes: a gentle
    // high-pass well below the bass.
    if (!opt.sung_only) {
        // Feedback factor for a corner near 15 Hz, about 0.9979. A constant input cancels in x -
        // x1, and what is left in y1 dies away.
        const float k = 1.0f - 2.0f * static_cast<float>(std::numbers::pi) * 15.0f / k_rate;
        for (int c = 0; c < 2; ++c) {
            float x1 = 0.0f, y1 = 0.0f;
            for (int64_t i = 0; i < out.frames(); ++i) {
                float& x = out.data[2 * i + c];
                const float y = x - x1 + k * y1;
                // x refers to the buffer itself, so the input has to be saved before the output
                // overwrites it.
                x1 = x;
                y1 = y;
                x = y;
            }
        }
    }

    // The modulo lets a tail longer than the music wrap more than once: with 44100 frames of
    // music, tail frame 50000 is added to frame 5900. Folding before the master stage lets the
    // limiter see the summed level.
    if (sc.loop) {
        // What rings past the loop point is heard again at its start.
        for (int64_t i = music; i < frames; ++i)
            for (int c = 0; c < 2; ++c) out.data[2 * ((i - music) % music) + c] += out.data[2 * i + c];
        out.data.resize(static_cast<size_t>(music) * 2);
    } else {
        out.data.resize(static_cast<size_t>(clip) * 2);
    }

    RenderStats st;
    {
        // Measured before the master scaling, because sung_energy was gathered at that same level.
        double sum = 0.0;
        for (float x : out.data) sum += static_cast<double>(x) * x;
        if (sum > 0.0) st.sung_share = static_cast<float>(std::sqrt(sung_energy / (0.5 * sum)));
    }
    // Silence skips the whole stage, which keeps rms and p from being zero divisors.
    if (opt.master && peak(out) > 0.0f) {
        double sum = 0.0;
        for (float x : out.data) sum += static_cast<double>(x) * x;
        const float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(out.data.size())));
        const float p = peak(out);
        float scale = 0.0f;
        if (sc.master.by_peak) {
            scale = std::pow(10.0f, sc.master.peak_db / 20.0f) / p;
        } else {
            // Aim at the loudness, but never ask the limiter for more than 6 dB.
            scale = std::pow(10.0f, sc.master.rms_db / 20.0f) / rms;
            // When this cap wins, the clip ends up quieter than rms_db asks for.
            scale = std::min(scale, 2.0f * k_ceiling / p);
        }
        for (float& x : out.data) x *= scale;
        const int window = static_cast<int>(0.002 * k_rate);
        if (sc.loop) {
            // Limit three copies and keep the middle, so the gain at the loop
            // point matches on both sides.
            Stereo three;
            three.data.reserve(out.data.size() * 3);
            for (int k = 0; k < 3; ++k) three.data.insert(three.data.end(), out.data.begin(), out.data.end());
            st.min_gain = limit(three, k_ceiling, window, 0.1f);
            std::copy(three.data.begin() + static_cast<std::ptrdiff_t>(out.data.size()),
                      three.data.begin() + static_cast<std::ptrdiff_t>(2 * out.data.size()), out.data.begin());
        } else {
            st.min_gain = limit(out, k_ceiling, window, 0.1f);
            // Short fade so the clip never ends on a step.
            const int64_t fade = std::min<int64_t>(out.frames(), static_cast<int64_t>(0.05 * k_rate));
            // Counts back from the end, so the last frame is multiplied by 0. A clip shorter than
            // 0.05 s fades over its whole length.
            for (int64_t i = 0; i < fade; ++i) {
                const float g = static_cast<float>(i) / static_cast<float>(fade);
                out.data[2 * (out.frames() - 1 - i)] *= g;
                out.data[2 * (out.frames() - 1 - i) + 1] *= g;
            }
        }
    }
    st.peak = peak(out);
    double sum = 0.0;
    for (float x : out.data) sum += static_cast<double>(x) * x;
    st.rms = out.data.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(out.data.size())));
    if (stats) *stats = st;
    return out;
}

}  // namespace lb::synth
