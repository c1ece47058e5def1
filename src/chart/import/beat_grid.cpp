/*
 * Turns beats held as exact fractions into seconds of music. build() sorts the timing lists and
 * cuts the beat line into pieces of constant seconds per beat; seconds_at() extends the piece a
 * beat falls in and adds the pauses passed so far. build() has to run before the queries, because
 * they binary-search the sorted lists and read its running sums.
 */
#include "chart/import/beat_grid.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace lb::chart_import {

namespace {

using i128 = __int128;

bool fits(i128 v) {
    return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// Euclid's algorithm on absolute values. gcd(0, d) is d, so a zero beat reduces to 0/1.
i128 gcd128(i128 a, i128 b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) {
        const i128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Merges spans into sorted, disjoint ones.
std::vector<BeatGrid::Span> merged(std::vector<BeatGrid::Span> spans) {
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
    std::vector<BeatGrid::Span> out;
    for (const auto& s : spans) {
        // Touching spans join as well: [1,3) and [3,5) become [1,5). A span nested in the previous
        // one leaves its end alone.
        if (!out.empty() && s.from <= out.back().to) {
            if (out.back().to < s.to) out.back().to = s.to;
        } else {
            out.push_back(s);
        }
    }
    return out;
}

// The span of `spans` (sorted, disjoint) whose start is the last at or before b.
const BeatGrid::Span* span_before(const std::vector<BeatGrid::Span>& spans, Beat b) {
    // Finds the first span starting after b; as spans are disjoint, the one before it is the only
    // one that can contain b.
    auto it = std::upper_bound(spans.begin(), spans.end(), b,
                               [](Beat x, const BeatGrid::Span& s) { return x < s.from; });
    return it == spans.begin() ? nullptr : &*(it - 1);
}

}  // namespace

Beat Beat::of(int64_t num, int64_t den) {
    // Widened first, so negating the smallest 64-bit value cannot overflow.
    i128 n = num, d = den;
    if (d < 0) n = -n, d = -d;
    const i128 g = gcd128(n, d);
    if (g > 1) n /= g, d /= g;
    return Beat{static_cast<int64_t>(n), static_cast<int64_t>(d)};
}

int compare(Beat a, Beat b) {
    // Cross-multiplying keeps the order because denominators are positive, and 128 bits hold the
    // products exactly.
    const i128 l = i128(a.num) * b.den, r = i128(b.num) * a.den;
    return l < r ? -1 : l > r ? 1 : 0;
}

long double beats_between(Beat from, Beat to) {
    const i128 n = i128(to.num) * from.den - i128(from.num) * to.den;
    const i128 d = i128(to.den) * from.den;
    return static_cast<long double>(n) / static_cast<long double>(d);
}

bool add(Beat a, Beat b, Beat& out) {
    i128 n = i128(a.num) * b.den + i128(b.num) * a.den;
    i128 d = i128(a.den) * b.den;
    const i128 g = gcd128(n, d);
    if (g > 1) n /= g, d /= g;
    // Checked after reducing, so a sum with a large raw denominator passes if its reduced form
    // fits. On failure out is left untouched.
    if (!fits(n) || !fits(d)) return false;
    out = Beat{static_cast<int64_t>(n), static_cast<int64_t>(d)};
    return true;
}

bool parse_decimal(std::string_view s, Beat& out) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t whole = 0, frac = 0, scale = 1;
    bool digits = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        whole = whole * 10 + (s[i] - '0');
        digits = true;
        // Tested at each digit, so a long run of digits stops before whole can overflow, and whole
        // * scale below stays within 64 bits.
        if (whole > 1000000000) return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (int kept = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            digits = true;
            if (kept < 9) {
                frac = frac * 10 + (s[i] - '0');
                scale *= 10;
                ++kept;
            }
        }
    }
    // Accepts "5." and ".5", but not a lone sign or point, nor trailing text.
    if (!digits || i != s.size()) return false;
    const int64_t num = whole * scale + frac;
    // "-12.375" gives whole 12, frac 375 and scale 1000, so -12375/1000, which reduces to -99/8.
    out = Beat::of(negative ? -num : num, scale);
    return true;
}

void BeatGrid::build() {
    // A stable sort keeps tempos on one beat in list order, which the loop below relies on to keep
    // the last.
    std::stable_sort(tempos.begin(), tempos.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });
    // Two tempos on one beat: the later line wins.
    for (size_t i = 0; i + 1 < tempos.size();) {
        if (tempos[i].beat == tempos[i + 1].beat) tempos.erase(tempos.begin() + long(i));
        else ++i;
    }
    auto by_beat = [](const PauseAt& a, const PauseAt& b) { return a.beat < b.beat; };
    std::stable_sort(stops.begin(), stops.end(), by_beat);
    std::stable_sort(delays.begin(), delays.end(), by_beat);
    warps = merged(std::move(warps));
    fakes = merged(std::move(fakes));

    // Breakpoints where the seconds-per-beat can change: tempo changes and
    // both ends of every warp (a warp's beats take no time).
    std::vector<Beat> points{Beat{0, 1}};
    for (const auto& t : tempos) points.push_back(t.beat);
    for (const auto& w : warps) {
        points.push_back(w.from);
        points.push_back(w.to);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());

    pieces_.clear();
    pieces_.reserve(points.size());
    size_t tempo = 0, warp = 0;
    long double flow = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Beat p = points[i];
        while (tempo + 1 < tempos.size() && tempos[tempo + 1].beat <= p) ++tempo;
        while (warp < warps.size() && warps[warp].to <= p) ++warp;
        // warp points at the first warp that has not ended by p, so only its start needs testing.
        // Likewise, points before the first tempo change use the first tempo.
        const bool warped = warp < warps.size() && warps[warp].from <= p;
        const long double rate = warped ? 0.0L : 60.0L / tempos[tempo].bpm;
        // At 120 bpm with a warp on [4,6), flow is 2 s at beat 4, still 2 s at beat 6, and 3 s at
        // beat 8.
        if (i > 0) flow += beats_between(points[i - 1], p) * pieces_.back().rate;
        pieces_.push_back(Piece{p, flow, rate});
    }
    // The first piece may start at a negative beat; subtracting this value later pins beat 0 to
    // -offset.
    flow_at_zero_ = this->flow(Beat{0, 1});

    auto sums = [](const std::vector<PauseAt>& v, std::vector<long double>& out) {
        out.assign(v.size() + 1, 0.0L);
        // Entry k is the total of the first k pauses, so a count from a binary search indexes it
        // directly.
        for (size_t i = 0; i < v.size(); ++i) out[i + 1] = out[i] + v[i].seconds;
    };
    sums(stops, stop_sums_);
    sums(delays, delay_sums_);
}

long double BeatGrid::flow(Beat b) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), b, [](Beat x, const Piece& p) { return x < p.from; });
    // Before the first breakpoint the first piece's rate runs backwards.
    const Piece& p = it == pieces_.begin() ? pieces_.front() : *(it - 1);
    return p.flow + beats_between(p.from, b) * p.rate;
}

double BeatGrid::seconds_at(Beat b) const {
    // lower_bound leaves out a stop on b itself, while upper_bound below counts a delay on b. A
    // 0.5 s stop on beat 4 shifts only later notes; a 0.5 s delay there shifts the note on beat 4
    // too.
    const auto stops_before = std::lower_bound(stops.begin(), stops.end(), b,
                                               [](const PauseAt& s, Beat x) { return s.beat < x; }) -
                              stops.begin();
    const auto delays_upto = std::upper_bound(delays.begin(), delays.end(), b,
                                              [](Beat x, const PauseAt& s) { return x < s.beat; }) -
                             delays.begin();
    const long double t =
        -offset + (flow(b) - flow_at_zero_) + stop_sums_[size_t(stops_before)] + delay_sums_[size_t(delays_upto)];
    return static_cast<double>(t);
}

bool BeatGrid::skipped(Beat b) const {
    // The warp jumps as its first beat is reached: notes from there to its end are never reached.
    if (const Span* w = span_before(warps, b); w && b < w->to) return true;
    if (const Span* f = span_before(fakes, b); f && b < f->to) return true;
    return false;
}

std::vector<Tempo> BeatGrid::tempo_in_seconds() const {
    std::vector<Tempo> out;
    out.reserve(tempos.size());
    // Each stretch starts when a note on its beat would play, with measures fixed at 4 beats.
    for (const auto& t : tempos) out.push_back(Tempo{seconds_at(t.beat), static_cast<double>(t.bpm), 4});
    return out;
}

}  // namespace lb::chart_import
