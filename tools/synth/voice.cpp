#include "voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render.h"

namespace lb::synth {

namespace {

// Cuts leading and trailing near-silence so the word starts on the beat.
std::vector<float> trim(const std::vector<float>& in) {
    float p = 0.0f;
    for (float x : in) p = std::max(p, std::fabs(x));
    const float thr = p * 0.02f;
    size_t a = 0, b = in.size();
    while (a < b && std::fabs(in[a]) < thr) ++a;
    while (b > a && std::fabs(in[b - 1]) < thr) --b;
    a = a > 200 ? a - 200 : 0;
    std::vector<float> out(in.begin() + static_cast<std::ptrdiff_t>(a), in.begin() + static_cast<std::ptrdiff_t>(b));
    return out;
}

}  // namespace

Stereo make_call(const std::vector<float>* speech, int pitch, bool big) {
    const double f0 = 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
    std::vector<float> word;
    if (speech) word = trim(*speech);
    const double hit_len = big ? 0.7 : 0.35;
    // A count is over before the next one, even at the quickest count-in.
    const size_t longest = static_cast<size_t>((big ? k_go_seconds : k_count_seconds) * k_rate);
    const size_t n = std::min(longest, std::max(word.size() + static_cast<size_t>(0.08 * k_rate), static_cast<size_t>(hit_len * k_rate) + 1));
    Stereo out;
    out.resize(static_cast<int64_t>(n));
    Oscillator sq(Wave::Square, 0.3f, 7), sine(Wave::Sine, 0.5f, 9), fifth(Wave::Saw, 0.5f, 11);
    Svf lp;
    lp.set(big ? 5000.0f : 3000.0f, 0.2f);
    Svf speech_hp;
    speech_hp.set(120.0f, 0.1f);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / k_rate;
        const float env = static_cast<float>(std::exp(-t / (hit_len / 4.0)));
        float tone = 0.5f * sine.next(f0 / 2.0) + 0.35f * sq.next(f0);
        if (big) tone += 0.3f * fifth.next(f0 * 1.5);
        tone = lp.low(tone) * env * (speech ? 0.35f : 0.9f);
        float voice = 0.0f;
        if (i < word.size()) voice = speech_hp.high(word[i]);
        const float s = tone + voice;
        out.data[2 * i] = s;
        out.data[2 * i + 1] = s;
    }
    // A short slap-back widens the dry speech a little.
    Stereo send = out;
    apply_delay(send, out, static_cast<int>(0.09 * k_rate), 0.25f, 0.25f);
    // Loud enough to cut through the music: 4 dB into the limiter.
    const float p = peak(out);
    if (p > 0.0f)
        for (float& x : out.data) x *= 1.6f * k_ceiling / p;
    limit(out, k_ceiling, static_cast<int>(0.002 * k_rate), 0.05f);
    // Fade out so a word cut short never clicks.
    const size_t fade = std::min(n, static_cast<size_t>(0.04 * k_rate));
    for (size_t i = 0; i < fade; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(fade);
        out.data[2 * (n - 1 - i)] *= g;
        out.data[2 * (n - 1 - i) + 1] *= g;
    }
    return out;
}

}  // namespace lb::synth
