/*
 * Makes and shapes sound one sample at a time. Oscillator, Adsr and Svf keep their state between
 * calls, so each sound needs its own. render_drum builds whole drum hits from noise, simple waves
 * and the filter; the delay, chorus and reverb read a send buffer and add only their wet sound to
 * an output buffer. limit pulls peaks under a ceiling, and resample converts between sample rates.
 * Stereo buffers interleave left and right, so frame i sits at 2 * i and 2 * i + 1.
 */
#include "dsp.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

namespace lb::synth {

namespace {

constexpr double k_two_pi = 2.0 * std::numbers::pi;

// Correction around a discontinuity of a naive saw/square (polyBLEP).
double blep(double t, double dt) {
    // t is the phase from 0 to 1 and dt its step per sample. The value climbs from -1 right after
    // the jump to 0 one step later, and from 0 one step before the jump to 1 at it; elsewhere, and
    // for dt 0, it is 0.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

int64_t to_samples(float seconds) {
    // At least one sample, so the envelope stages never divide by a zero length.
    return std::max<int64_t>(1, static_cast<int64_t>(std::lround(seconds * k_rate)));
}

void normalise(std::vector<float>& v) {
    float p = 0.0f;
    for (float x : v) p = std::max(p, std::fabs(x));
    if (p > 0.0f)
        for (float& x : v) x /= p;
}

}  // namespace

float Oscillator::next(double freq) {
    // The clamp keeps the pitch below half the sample rate, and a step under 1 lets a single
    // subtraction wrap the phase.
    const double dt = std::clamp(freq / k_rate, 0.0, 0.49);
    const double t = phase_;
    double y = 0.0;
    switch (wave_) {
    case Wave::Saw:
        y = 2.0 * t - 1.0 - blep(t, dt);
        break;
    case Wave::Square: {
        y = t < pw_ ? 1.0 : -1.0;
        y += blep(t, dt);
        // The falling edge lies at pw_; shifting the phase by it puts that edge at 0 for blep. A
        // width of 0.25 averages 2 * 0.25 - 1 = -0.5, which is what the last term removes.
        y -= blep(std::fmod(t + 1.0 - pw_, 1.0), dt);
        // A narrow pulse sits off centre; take that out, or every note
        // envelope would push the speaker with a thump.
        y -= 2.0 * pw_ - 1.0;
        break;
    }
    case Wave::Triangle:
        y = 4.0 * std::fabs(t - 0.5) - 1.0;
        break;
    case Wave::Sine:
        y = std::sin(k_two_pi * t);
        break;
    case Wave::Noise:
        y = noise_.next();
        break;
    }
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= 1.0;
    return static_cast<float>(y);
}

Adsr::Adsr(float attack, float decay, float sustain, float release)
    : a_(attack), d_(decay), s_(std::clamp(sustain, 0.0f, 1.0f)), r_(release) {}

// Each call yields one sample and moves to the next stage when n_ reaches the stage's length.
// Sustain has no end of its own: it holds until release() is called.
float Adsr::next() {
    switch (stage_) {
    case Stage::Attack: {
        const int64_t len = to_samples(a_);
        level_ = static_cast<float>(n_ + 1) / static_cast<float>(len);
        if (++n_ >= len) {
            level_ = 1.0f;
            stage_ = Stage::Decay;
            n_ = 0;
        }
        break;
    }
    case Stage::Decay: {
        const int64_t len = to_samples(d_);
        const float x = static_cast<float>(n_ + 1) / static_cast<float>(len);
        // Falls fast, then eases in: with sustain 0.5, halfway through it stands at 0.5 + 0.5 *
        // 0.25 = 0.625.
        level_ = s_ + (1.0f - s_) * (1.0f - x) * (1.0f - x);
        if (++n_ >= len) {
            level_ = s_;
            stage_ = Stage::Sustain;
            n_ = 0;
        }
        break;
    }
    case Stage::Sustain:
        level_ = s_;
        break;
    case Stage::Release: {
        const int64_t len = to_samples(r_);
        const float x = static_cast<float>(n_ + 1) / static_cast<float>(len);
        const float k = 1.0f - x;
        level_ = from_ * k * k * k;
        if (++n_ >= len) {
            level_ = 0.0f;
            stage_ = Stage::Done;
        }
        break;
    }
    case Stage::Done:
        level_ = 0.0f;
        break;
    }
    return level_;
}

void Adsr::release() {
    // A second call must not restart the fade.
    if (stage_ == Stage::Release || stage_ == Stage::Done) return;
    // Starting from the current level avoids a jump when the note ends during attack or decay.
    from_ = level_;
    stage_ = Stage::Release;
    n_ = 0;
}

void Svf::set(float cutoff_hz, float resonance) {
    // tan() grows without bound at half the sample rate, so the cutoff stops short of it.
    const float fc = std::clamp(cutoff_hz, 20.0f, 0.45f * k_rate);
    const float g = static_cast<float>(std::tan(std::numbers::pi * fc / k_rate));
    // Damping runs from 2 at no resonance to 0.1 at full; it stays above 0 so that the ringing
    // dies away.
    k_ = 2.0f - 1.9f * std::clamp(resonance, 0.0f, 1.0f);
    a1_ = 1.0f / (1.0f + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

void Svf::step(float x) {
    // v1 and v2 must be computed before ic1_ and ic2_ change, since they use the state left by the
    // previous sample. The outputs add up to the input as hp_ + k_ * bp_ + lp_.
    const float v3 = x - ic2_;
    const float v1 = a1_ * ic1_ + a2_ * v3;
    const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0f * v1 - ic1_;
    ic2_ = 2.0f * v2 - ic2_;
    lp_ = v2;
    bp_ = v1;
    hp_ = x - k_ * v1 - v2;
}

std::vector<float> render_drum(Drum drum, const DrumTuning& t) {
    Noise noise(0x1234567u + static_cast<uint32_t>(drum) * 7919u);
    std::vector<float> out;
    auto sec = [](int64_t i) { return static_cast<float>(i) / k_rate; };
    switch (drum) {
    case Drum::Kick: {
        out.resize(static_cast<size_t>(to_samples(t.kick_decay * 1.2f + 0.05f)));
        double phase = 0.0;
        for (size_t i = 0; i < out.size(); ++i) {
            const float s = sec(static_cast<int64_t>(i));
            // The pitch starts at six times kick_pitch and falls toward it; since it keeps
            // changing, the phase is summed step by step. With kick_pitch 50 it begins at 300 Hz
            // and is near 142 Hz after 30 ms.
            const double f = t.kick_pitch * (1.0 + 5.0 * std::exp(-s / 0.03));
            phase += f / k_rate;
            const float body = static_cast<float>(std::sin(k_two_pi * phase)) * std::exp(-s * 4.0f / t.kick_decay);
            const float click = noise.next() * std::exp(-s / 0.0015f) * 0.4f;
            out[i] = std::tanh(1.8f * (body + click));
        }
        break;
    }
    case Drum::Snare: {
        out.resize(static_cast<size_t>(to_samples(t.snare_decay * 1.5f + 0.03f)));
        Svf hp;
        hp.set(1800.0f, 0.1f);
        double phase = 0.0;
        for (size_t i = 0; i < out.size(); ++i) {
            const float s = sec(static_cast<int64_t>(i));
            // The phase must not wrap at 1, since the partial at 1.6 times the pitch would jump
            // there.
            phase += t.snare_pitch * (1.0 + 0.4 * std::exp(-s / 0.01)) / k_rate;
            const float tone = static_cast<float>(0.6 * std::sin(k_two_pi * phase) + 0.3 * std::sin(k_two_pi * phase * 1.6)) *
                               std::exp(-s / 0.045f);
            const float rattle = hp.high(noise.next()) * std::exp(-s * 3.0f / t.snare_decay);
            out[i] = tone + 0.9f * rattle;
        }
        break;
    }
    case Drum::Hat:
    case Drum::OpenHat: {
        const float decay = drum == Drum::Hat ? t.hat_decay : t.hat_decay * 6.0f;
        out.resize(static_cast<size_t>(to_samples(decay * 1.5f + 0.01f)));
        // Six detuned squares give the metallic ring; noise adds the sizzle.
        static constexpr double ratios[6] = {2.0, 3.0, 4.16, 5.43, 6.79, 8.21};
        double ph[6] = {};
        Svf hp;
        hp.set(t.hat_tone, 0.25f);
        for (size_t i = 0; i < out.size(); ++i) {
            const float s = sec(static_cast<int64_t>(i));
            float metal = 0.0f;
            for (int k = 0; k < 6; ++k) {
                ph[k] += 205.3 * ratios[k] / k_rate;
                ph[k] -= std::floor(ph[k]);
                metal += ph[k] < 0.5 ? 1.0f : -1.0f;
            }
            const float x = 0.08f * metal + 0.6f * noise.next();
            out[i] = hp.high(x) * std::exp(-s * 3.0f / decay);
        }
        break;
    }
    case Drum::Clap: {
        out.resize(static_cast<size_t>(to_samples(0.3f)));
        Svf bp;
        bp.set(1150.0f, 0.35f);
        for (size_t i = 0; i < out.size(); ++i) {
            const float s = sec(static_cast<int64_t>(i));
            float env = 0.0f;
            // Three bursts start at 0, 11 and 22 ms, and a longer tail joins the last one. Taking
            // the maximum instead of a sum keeps the overlaps from growing louder.
            for (int k = 0; k < 3; ++k) {
                const float tk = s - 0.011f * static_cast<float>(k);
                if (tk >= 0.0f) env = std::max(env, std::exp(-tk / 0.004f));
            }
            if (s >= 0.022f) env = std::max(env, 0.7f * std::exp(-(s - 0.022f) / 0.08f));
            out[i] = bp.band(noise.next()) * env;
        }
        break;
    }
    }
    normalise(out);
    // Last samples fade to zero so a hit never ends on a step.
    const size_t fade = std::min<size_t>(out.size(), 64);
    for (size_t i = 0; i < fade; ++i) out[out.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    return out;
}

// Echoes swap sides: the input feeds only the left line, and each line feeds the other. With
// feedback 0.5, an impulse of 1 on both channels comes out left as 1 * mix after one delay, then
// right as 0.45 * 0.5 = 0.225 * mix after two, as the low-pass softens each pass. The feedback
// must stay below 1 for the echoes to die away.
void apply_delay(const Stereo& send, Stereo& out, int delay_frames, float feedback, float mix) {
    if (delay_frames <= 0 || mix <= 0.0f) return;
    std::vector<float> line_l(static_cast<size_t>(delay_frames), 0.0f), line_r(line_l);
    float lp_l = 0.0f, lp_r = 0.0f;
    size_t pos = 0;
    const int64_t n = std::min(send.frames(), out.frames());
    for (int64_t i = 0; i < n; ++i) {
        const float in = 0.5f * (send.data[2 * i] + send.data[2 * i + 1]);
        const float dl = line_l[pos], dr = line_r[pos];
        lp_l += 0.45f * (dl - lp_l);
        lp_r += 0.45f * (dr - lp_r);
        out.data[2 * i] += dl * mix;
        out.data[2 * i + 1] += dr * mix;
        line_l[pos] = in + lp_r * feedback;
        line_r[pos] = lp_l * feedback;
        if (++pos == line_l.size()) pos = 0;
    }
}

void apply_chorus(const Stereo& send, Stereo& out, float mix) {
    if (mix <= 0.0f) return;
    // The delay swings between 8 and 16 ms, so a 40 ms line holds it with room to spare.
    const size_t len = static_cast<size_t>(0.04 * k_rate);
    std::vector<float> line[2] = {std::vector<float>(len, 0.0f), std::vector<float>(len, 0.0f)};
    size_t pos = 0;
    const int64_t n = std::min(send.frames(), out.frames());
    for (int64_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / k_rate;
        for (int c = 0; c < 2; ++c) {
            line[c][pos] = send.data[2 * i + c];
            // Each channel has its own sweep rate and phase, which makes the two sides differ.
            const double d = (0.012 + 0.004 * std::sin(k_two_pi * (0.31 + 0.07 * c) * t + c * 1.7)) * k_rate;
            double rp = static_cast<double>(pos) - d;
            while (rp < 0) rp += static_cast<double>(len);
            const size_t i0 = static_cast<size_t>(rp);
            const size_t i1 = (i0 + 1) % len;
            const float fr = static_cast<float>(rp - static_cast<double>(i0));
            const float wet = line[c][i0] * (1.0f - fr) + line[c][i1] * fr;
            out.data[2 * i + c] += wet * mix;
        }
        if (++pos == len) pos = 0;
    }
}

void apply_reverb(const Stereo& send, Stereo& out, float room, float mix) {
    if (mix <= 0.0f) return;
    static constexpr int combs[4] = {1116, 1188, 1277, 1356};
    static constexpr int alls[2] = {556, 441};
    for (int c = 0; c < 2; ++c) {
        const int spread = c * 23;
        std::vector<float> cb[4], ab[2];
        size_t cp[4] = {}, ap[2] = {};
        float damp[4] = {};
        for (int k = 0; k < 4; ++k) cb[k].assign(static_cast<size_t>(combs[k] + spread), 0.0f);
        for (int k = 0; k < 2; ++k) ab[k].assign(static_cast<size_t>(alls[k] + spread), 0.0f);
        const int64_t n = std::min(send.frames(), out.frames());
        for (int64_t i = 0; i < n; ++i) {
            const float in = 0.12f * (send.data[2 * i] + send.data[2 * i + 1]);
            float acc = 0.0f;
            // Four combs run side by side and their sum passes through two all-pass stages in
            // turn. room is the comb feedback, and damp dulls the highs on each trip; at room 1 or
            // more the tail would not fade.
            for (int k = 0; k < 4; ++k) {
                const float y = cb[k][cp[k]];
                damp[k] += 0.3f * (y - damp[k]);
                cb[k][cp[k]] = in + damp[k] * room;
                if (++cp[k] == cb[k].size()) cp[k] = 0;
                acc += y;
            }
            for (int k = 0; k < 2; ++k) {
                const float b = ab[k][ap[k]];
                const float y = b - acc;
                ab[k][ap[k]] = acc + b * 0.5f;
                if (++ap[k] == ab[k].size()) ap[k] = 0;
                acc = y;
            }
            out.data[2 * i + c] += acc * mix;
        }
    }
}

// Look-ahead limiter: with ceiling 0.5, window 10 and a lone peak of 1.0 at frame 100, the gain
// starts to fall at frame 80, is about 0.74 at 90 and reaches 0.5 at 100. Both channels share the
// gain, so their balance stays the same. Returns the lowest gain used, 1 if nothing was turned
// down.
float limit(Stereo& buf, float ceiling, int window, float release_s) {
    const int64_t n = buf.frames();
    if (n == 0) return 1.0f;
    const int64_t w = std::max(1, window);
    // Needed gain per frame, padded with 1 by 2w on both sides.
    std::vector<float> need(static_cast<size_t>(n + 4 * w), 1.0f);
    for (int64_t i = 0; i < n; ++i) {
        const float p = std::max(std::fabs(buf.data[2 * i]), std::fabs(buf.data[2 * i + 1]));
        if (p > ceiling) need[static_cast<size_t>(i + 2 * w)] = ceiling / p;
    }
    // m[e] = min of need over [e - w, e + w], for padded index e in [w, n + 3w).
    std::vector<float> m(need.size(), 1.0f);
    // Holds indices with rising need, so the front is the minimum of the window; each index enters
    // and leaves at most once, which keeps the pass linear.
    std::deque<int64_t> q;
    const int64_t total = static_cast<int64_t>(need.size());
    for (int64_t j = 0; j < total; ++j) {
        while (!q.empty() && need[static_cast<size_t>(q.back())] >= need[static_cast<size_t>(j)]) q.pop_back();
        q.push_back(j);
        const int64_t centre = j - w;
        if (centre < 0) continue;
        while (q.front() < centre - w) q.pop_front();
        m[static_cast<size_t>(centre)] = need[static_cast<size_t>(q.front())];
    }
    // Box average of m over [i - w, i + w]: every term is <= need[i], so the
    // mean is too, and the curve has no corners.
    std::vector<double> prefix(need.size() + 1, 0.0);
    for (size_t k = 0; k < m.size(); ++k) prefix[k + 1] = prefix[k] + m[k];
    const double coef = 1.0 - std::exp(-1.0 / (std::max(0.001f, release_s) * k_rate));
    double g = 1.0;
    float smallest = 1.0f;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t e = i + 2 * w;
        const double avg = (prefix[static_cast<size_t>(e + w + 1)] - prefix[static_cast<size_t>(e - w)]) / static_cast<double>(2 * w + 1);
        // A drop is taken at once and a rise is slowed by release_s. Either way g never exceeds
        // avg, hence never the needed gain, and the clamp below is left with rounding error.
        if (avg < g)
            g = avg;
        else
            g += (avg - g) * coef;
        const float gf = static_cast<float>(g);
        smallest = std::min(smallest, gf);
        for (int c = 0; c < 2; ++c) {
            float& s = buf.data[2 * i + c];
            s = std::clamp(s * gf, -ceiling, ceiling);
        }
    }
    return smallest;
}

float peak(const Stereo& buf) {
    float p = 0.0f;
    for (float x : buf.data) p = std::max(p, std::fabs(x));
    return p;
}

// Windowed-sinc interpolation. From 48000 to 24000, step is 2, cutoff 0.225 and half about 71
// input samples, so the kernel widens as the rate drops.
std::vector<float> resample(const std::vector<float>& in, int from_rate, int to_rate) {
    if (from_rate == to_rate || in.empty()) return in;
    const double step = static_cast<double>(from_rate) / to_rate;   // input samples per output sample
    // Cut a little below the lower Nyquist frequency, in cycles per input sample,
    // so the window's transition band ends before it.
    const double cutoff = 0.45 * std::min(1.0, 1.0 / step);
    const double half = 32.0 / (2.0 * cutoff);                       // kernel half-width in input samples
    const size_t n = static_cast<size_t>(static_cast<double>(in.size()) / step);
    std::vector<float> out(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        const double centre = static_cast<double>(i) * step;
        const auto lo = static_cast<int64_t>(std::ceil(centre - half)), hi = static_cast<int64_t>(std::floor(centre + half));
        double acc = 0.0, weight = 0.0;
        // Near either end part of the kernel is missing; dividing by the summed weights keeps the
        // level right there.
        for (int64_t k = std::max<int64_t>(lo, 0); k <= std::min<int64_t>(hi, static_cast<int64_t>(in.size()) - 1); ++k) {
            const double x = static_cast<double>(k) - centre;
            const double arg = 2.0 * cutoff * x;
            const double sinc = std::fabs(arg) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
            const double u = x / half;   // -1..1, Blackman window
            const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * u) + 0.08 * std::cos(2.0 * std::numbers::pi * u);
            acc += in[static_cast<size_t>(k)] * sinc * w;
            weight += sinc * w;
        }
        out[i] = weight != 0.0 ? static_cast<float>(acc / weight) : 0.0f;
    }
    return out;
}

}  // namespace lb::synth
