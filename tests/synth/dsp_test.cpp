/*
 * Checks the synth's building blocks on signals made in memory: envelope, filter, oscillator,
 * drums, limiter and resampler, and then whole scores through render(). Each test runs a block
 * sample by sample or over a buffer and reduces the output to a few numbers, such as peak, RMS,
 * largest step or zero crossings, which are held against bounds worked out from the inputs. The
 * envelope and limiter tests take their cases from tables at the INSTANTIATE lines, so a new shape
 * or signal is one more row there. Filters, oscillators and envelopes carry state between samples,
 * so each case builds its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp.h"
#include "render.h"
#include "score.h"

using namespace lb::synth;

namespace {

// a, d and r are times in seconds and s is a level from 0 to 1. The gate may fall before a + d has
// passed, which is how the cases released early are made.
struct EnvCase {
    const char* name;
    float a, d, s, r;
    float gate;   // seconds before release
};

class EnvelopeTest : public ::testing::TestWithParam<EnvCase> {};

TEST_P(EnvelopeTest, StaysInRangeReachesTargetsAndEndsAtZero) {
    const EnvCase c = GetParam();
    Adsr env(c.a, c.d, c.s, c.r);
    const int gate = static_cast<int>(c.gate * k_rate);
    // Attack length in samples, kept at 1 or more because the step bound at the end divides by it.
    const int attack = std::max(1, static_cast<int>(std::lround(c.a * k_rate)));
    float prev = 0.0f, top = 0.0f, max_step = 0.0f;
    int i = 0;
    // The 20 s cap ends the loop even if the envelope never reports done; the ASSERT after it then
    // fails the test instead of letting it hang.
    for (; i < 20 * k_rate && !env.done(); ++i) {
        // Released before next(), so sample number gate is the first of the release and gate - 1
        // is the last one held. The sustain check relies on that.
        if (i == gate) env.release();
        const float v = env.next();
        ASSERT_GE(v, 0.0f) << "sample " << i;
        ASSERT_LE(v, 1.0f) << "sample " << i;
        max_step = std::max(max_step, std::fabs(v - prev));
        top = std::max(top, v);
        // Checked only when attack and decay have finished with 10 ms to spare. For "pluck" 0.5 >
        // 0.212 holds, while the two cases released early skip it.
        if (i == gate - 1 && c.gate > c.a + c.d + 0.01f) {
            EXPECT_NEAR(v, c.s, 1e-4) << "sustain level before the release";
        }
        prev = v;
    }
    ASSERT_TRUE(env.done()) << "the release never finished";
    // prev is the last sample before done() became true. It must be exactly zero, as any remainder
    // would be a small jump when the note is dropped.
    EXPECT_EQ(prev, 0.0f);
    // Done within the release time after the gate.
    EXPECT_LE(i, gate + static_cast<int>(c.r * k_rate) + 2);
    // A note released during its attack, 0.1 s into 0.3 s in the table, can't reach full level, so
    // the peak is not checked for it.
    if (c.gate >= c.a) {
        EXPECT_FLOAT_EQ(top, 1.0f);
    }
    // No jumps: the steepest move is the attack ramp (or a fast release).
    const float allowed = std::max(1.0f / static_cast<float>(attack), 3.0f / (c.r * k_rate)) * 1.01f + 1e-6f;
    // The bound is the steeper of a linear attack and three times a linear release, plus a little
    // for rounding. For "pluck" the attack decides, with 1 / 88 a sample; for "pad" the release
    // does, with 3 / 44100 against 1 / 22050.
    EXPECT_LE(max_step, allowed);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EnvelopeTest,
                         ::testing::Values(EnvCase{"pluck", 0.002f, 0.2f, 0.0f, 0.1f, 0.5f},
                                           EnvCase{"pad", 0.5f, 0.5f, 0.7f, 1.0f, 2.0f},
                                           EnvCase{"released_in_attack", 0.3f, 0.2f, 0.6f, 0.2f, 0.1f},
                                           EnvCase{"released_in_decay", 0.01f, 1.0f, 0.2f, 0.05f, 0.3f},
                                           EnvCase{"full_sustain", 0.01f, 0.1f, 1.0f, 0.3f, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The range is half-open and must not be empty, since its length is the divisor.
float rms_of(const std::vector<float>& v, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i) s += static_cast<double>(v[i]) * v[i];
    return static_cast<float>(std::sqrt(s / static_cast<double>(to - from)));
}

TEST(Filter, LowPassKeepsLowsAndCutsHighs) {
    struct Case {
        float cutoff, freq;
        bool passes;
    };
    for (const Case c : {Case{1000, 100, true}, Case{1000, 8000, false}, Case{300, 80, true}, Case{300, 3000, false}, Case{5000, 1000, true}}) {
        Svf f;
        f.set(c.cutoff, 0.1f);
        std::vector<float> in(k_rate / 2), out(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            in[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * c.freq * static_cast<double>(i) / k_rate));
            out[i] = f.low(in[i]);
        }
        // Only the second half is measured, after the filter's start-up has died away. Dividing by
        // the input's RMS leaves the gain: 1 means unchanged, and 0.1 is a cut of 20 dB.
        const float gain = rms_of(out, in.size() / 2, in.size()) / rms_of(in, in.size() / 2, in.size());
        if (c.passes)
            EXPECT_NEAR(gain, 1.0f, 0.15f) << c.freq << " Hz through " << c.cutoff << " Hz";
        else
            EXPECT_LT(gain, 0.1f) << c.freq << " Hz through " << c.cutoff << " Hz";
    }
}

TEST(Oscillator, EveryWaveStaysBoundedCentredAndHasItsPitch) {
    struct Case {
        Wave w;
        float pw;
    };
    for (const Case c : {Case{Wave::Saw, 0.5f}, Case{Wave::Square, 0.5f}, Case{Wave::Square, 0.125f}, Case{Wave::Square, 0.3f},
                         Case{Wave::Triangle, 0.5f}, Case{Wave::Sine, 0.5f}}) {
        const Wave w = c.w;
        Oscillator o(w, c.pw, 1);
        int crossings = 0;
        float prev = o.next(220.0), mean = 0.0f;
        // One sample was already taken, so the loop completes one second. The number of upward
        // zero crossings then equals the pitch in Hz.
        for (int i = 1; i < k_rate; ++i) {
            const float v = o.next(220.0);
            // The bound is 2 and not 1 because centring shifts narrow pulses. A pulse between -1
            // and 1 with width 0.125 has a mean 0.75 away from zero; once that is removed it
            // reaches 1.75.
            ASSERT_LE(std::fabs(v), 2.0f) << "wave " << static_cast<int>(w);
            if (prev < 0.0f && v >= 0.0f) ++crossings;
            mean += v / k_rate;
            prev = v;
        }
        EXPECT_NEAR(crossings, 220, 2) << "wave " << static_cast<int>(w) << " pw " << c.pw;
        EXPECT_NEAR(mean, 0.0f, 0.02f) << "wave " << static_cast<int>(w) << " pw " << c.pw;
    }
}

TEST(Drums, EveryHitIsNormalisedAndEndsSilent) {
    for (int d = 0; d < k_drum_count; ++d) {
        const auto hit = render_drum(static_cast<Drum>(d), DrumTuning{});
        // Also guarantees that hit.back() below has a sample to return.
        ASSERT_GT(hit.size(), 100u);
        float p = 0;
        for (float x : hit) p = std::max(p, std::fabs(x));
        EXPECT_NEAR(p, 1.0f, 1e-4) << "drum " << d;
        EXPECT_EQ(hit.back(), 0.0f) << "drum " << d;
    }
}

// The dB figures in the case names are measured from the ceiling of 0.8: 1.6 is twice that, or 6
// dB over, and 8.0 is ten times, or 20 dB over.
struct LimitCase {
    const char* name;
    float loud;          // peak of the loud burst
    bool spike;          // a single-sample spike instead of a burst
};

class LimiterTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimiterTest, NeverAboveCeilingLeavesQuietPartsAloneAndMovesSmoothly) {
    const LimitCase c = GetParam();
    const float ceiling = 0.8f;
    const int n = k_rate;
    Stereo in;
    in.resize(n);
    for (int i = 0; i < n; ++i) {
        float v = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * i / k_rate));
        // Rescales the 0.3 sine so that its peak becomes c.loud. Outside the burst it stays under
        // the ceiling and needs no limiting.
        if (!c.spike && i > n / 2 && i < n / 2 + 4000) v *= c.loud / 0.3f;
        in.data[2 * i] = v;
        in.data[2 * i + 1] = -v;
    }
    // Only the left sample is replaced, so the spike stands in one channel while the other
    // continues its sine.
    if (c.spike) in.data[2 * (n / 2)] = c.loud;
    Stereo out = in;
    const int window = 88;
    // limit() works in place, so the input is kept aside to recover the gain from it afterwards.
    // The window of 88 frames is about 2 ms.
    const float min_gain = limit(out, ceiling, window, 0.05f);
    EXPECT_LE(peak(out), ceiling);
    EXPECT_LT(min_gain, 1.0f);
    // Far before the loud part nothing changes.
    for (int i = 0; i < n / 2 - 4 * window; ++i) ASSERT_EQ(out.data[2 * i], in.data[2 * i]) << "frame " << i;
    // The gain never jumps: between neighbouring frames it moves at most
    // the whole dip spread over the smoothing window.
    float prev_gain = 1.0f, max_jump = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float x = in.data[2 * i];
        // The gain is found by dividing output by input, which is unreliable near a zero crossing.
        // Skipping those frames means that neighbouring readings can lie several frames apart.
        if (std::fabs(x) < 0.05f) continue;
        const float g = out.data[2 * i] / x;
        max_jump = std::max(max_jump, std::fabs(g - prev_gain));
        prev_gain = g;
    }
    // Forty times the average slope leaves room for the skipped frames and for a curve steeper
    // than a straight line. With min_gain = 0.5 the limit is 0.5 / 88 * 40 + 0.02, about 0.25.
    EXPECT_LT(max_jump, (1.0f - min_gain) / window * 40.0f + 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Signals, LimiterTest,
                         ::testing::Values(LimitCase{"burst_6dB", 1.6f, false}, LimitCase{"burst_20dB", 8.0f, false},
                                           LimitCase{"spike", 10.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A score that would clip badly without the master stage.
const char* k_loud_score = R"(
tempo 120
tail 0.5
master rms=-6
instrument fat wave=saw wave2=square mix2=0.5 gain=4 attack=0.001 release=0.05
kit kit kick=4 snare=4
pattern stack
  c3+e3+g3+c4+e4+g4:4 c2+g2+c3+e3:4
end
drums bang
  kick X.X.X.X.X.X.X.X.
  snare XXXXXXXXXXXXXXXX
end
section a 2
  fat stack
  kit bang
end
)";

TEST(Master, LoudMixIsLimitedBelowTheCeiling) {
    const Score sc = parse_score(k_loud_score, "loud");
    RenderStats st;
    const Stereo out = render(sc, RenderOptions{}, &st);
    EXPECT_LE(peak(out), k_ceiling);
    // Shows that the limiter really had to act; a mix that was quiet to begin with would pass the
    // ceiling check without testing anything.
    EXPECT_LT(st.min_gain, 1.0f);
    EXPECT_EQ(out.frames(), static_cast<int64_t>(std::llround(sc.clip_seconds() * k_rate)));
}

TEST(Master, LoopWrapsItsTailOntoTheStart) {
    // A long note rings over the loop point; nothing starts at step 0.
    const Score sc = parse_score(R"(
tempo 120
loop
instrument pad wave=sine attack=0.01 decay=0.1 sustain=0.8 release=1.5
pattern late
  r:12 c4:4
end
section a 1
  pad late
end
)",
                                 "loop");
    const Stereo out = render(sc, RenderOptions{}, nullptr);
    // The pattern has 12 + 4 = 16 steps in 2.0 s, so the note starts at 1.5 s and its release of
    // 1.5 s runs past the end. The clip must not grow to hold it.
    ASSERT_EQ(out.frames(), static_cast<int64_t>(std::llround(2.0 * k_rate)));
    // The release is heard at the start...
    EXPECT_GT(std::fabs(out.data[2 * 100]) + std::fabs(out.data[2 * 200]) + std::fabs(out.data[2 * 300]), 0.01f);
    // ...and the join is no bigger a step than the signal makes anywhere.
    float max_step = 0.0f;
    // The largest step within the left channel serves as the measure for the join from the last
    // frame back to frame 0.
    for (int64_t i = 1; i < out.frames(); ++i) max_step = std::max(max_step, std::fabs(out.data[2 * i] - out.data[2 * (i - 1)]));
    EXPECT_LE(std::fabs(out.data[0] - out.data[2 * (out.frames() - 1)]), max_step * 1.05f);
}

// Speech comes at 22050 Hz; doubling the rate must not mirror it above
// 11 kHz. A 5 kHz tone keeps its level, and its image at 17.05 kHz is gone.
TEST(Resample, UpsamplingMakesNoImages) {
    const int from = 22050;
    std::vector<float> tone(from / 2);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 5000.0 * static_cast<double>(i) / from));
    const std::vector<float> out = resample(tone, from, k_rate);
    ASSERT_NEAR(static_cast<double>(out.size()), tone.size() * 2.0, 2.0);
    // Amplitude at a frequency over the middle of the clip (away from the ends).
    auto level = [&](double hz) {
        // Correlates the signal with a cosine and a sine at hz. The root of the squared sums
        // doesn't depend on phase, and the factor 2 over the length turns it into an amplitude, so
        // a tone of 0.5 reads as 0.5.
        double re = 0, im = 0;
        const size_t a = out.size() / 4, b = 3 * out.size() / 4;
        for (size_t i = a; i < b; ++i) {
            const double ph = 2 * std::numbers::pi * hz * static_cast<double>(i) / k_rate;
            re += out[i] * std::cos(ph);
            im += out[i] * std::sin(ph);
        }
        return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(b - a);
    };
    EXPECT_NEAR(level(5000.0), 0.5, 0.01);
    // Taken relative to the tone, -60 dB means the image must stay below an amplitude of 0.0005.
    EXPECT_LT(20 * std::log10(level(22050.0 - 5000.0) / 0.5), -60.0) << "image of the tone";
    // With equal rates the samples must come back bit for bit, without passing through a filter.
    EXPECT_EQ(resample(tone, k_rate, k_rate), tone);
}

}  // namespace
