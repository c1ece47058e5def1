// How early or late the player's hits were: each hit's error in
// milliseconds (press time minus the note's crossing of the target line,
// both on the chart clock; negative = early), summed as it comes so that a
// song never allocates for it, and the judgement word each hit earned.
// Beside the score: nothing here counts points or coins.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace lb::judge {

// A hit's word by the size of its error, each window's end included. A
// press outside GOOD but inside the hit window (which keeps its own rule,
// in canvas units) is OK.
enum class Word : int32_t { Perfect, Great, Good, Ok };
constexpr int32_t kWords = 4;
constexpr float kPerfectMs = 25, kGreatMs = 50, kGoodMs = 100;
constexpr const char* kText[kWords] = {"PERFECT", "GREAT", "GOOD", "OK"};
// What each word is worth towards the accuracy, in percent; a miss is 0.
constexpr int32_t kCredit[kWords] = {100, 75, 40, 10};

constexpr Word word_of(float error_ms) {
    const float e = error_ms < 0 ? -error_ms : error_ms;
    return e <= kPerfectMs ? Word::Perfect : e <= kGreatMs ? Word::Great : e <= kGoodMs ? Word::Good : Word::Ok;
}

// Accuracy in hundredths of a percent: the words' credit over every note
// judged (the hits plus the misses, wrong presses among them); -1 when
// nothing was judged.
inline int32_t accuracy(const std::array<int32_t, kWords>& words, int32_t misses) {
    int64_t judged = misses > 0 ? misses : 0, credit = 0;
    for (int32_t i = 0; i < kWords; ++i) {
        judged += words[size_t(i)];
        credit += int64_t(words[size_t(i)]) * kCredit[i];
    }
    if (judged == 0) return -1;
    return int32_t((credit * 100 + judged / 2) / judged);
}

}  // namespace lb::judge

struct Hit_Timing {
    int32_t count = 0;
    float last_ms = 0;
    double sum = 0, sum_squares = 0;
    std::array<int32_t, lb::judge::kWords> words{};   // hits per word

    void record(float ms) {
        ++count;
        last_ms = ms;
        sum += ms;
        sum_squares += double(ms) * ms;
        ++words[size_t(lb::judge::word_of(ms))];
    }
    lb::judge::Word last_word() const { return lb::judge::word_of(last_ms); }
    float mean_ms() const { return count > 0 ? float(sum / count) : 0.0f; }
    // Standard deviation of the errors: how far the hits scatter round their mean.
    float spread_ms() const {
        if (count < 2) return 0.0f;
        const double m = sum / count;
        const double v = sum_squares / count - m * m;
        return v > 0 ? float(std::sqrt(v)) : 0.0f;
    }
};
