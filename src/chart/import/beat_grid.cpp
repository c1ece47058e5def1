/*
 * Turns tempos, stops, delays and warps given in exact beats into the second at which a note
 * plays, and tells which beats are not played. Beat arithmetic uses 128-bit products, so ordering
 * is exact and rounding comes only with the conversion to seconds. build() must run after the
 * lists are filled: it sorts them, cuts the song into pieces of constant seconds per beat, sums
 * the pauses and then finds the jumps where time runs backwards. The public queries read those
 * results and change nothing.
 */
#include "chart/import/beat_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace lb::chart_import {

namespace {

using i128 = __int128;

bool fits(i128 v) {
    return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

i128 gcd128(i128 a, i128 b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    // gcd(0, d) comes out as d, so a zero beat reduces to 0/1.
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
        // In start order a span can only meet the last one kept. Touching spans join too: [0, 4)
        // and [4, 6) become [0, 6).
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
    auto it = std::upper_bound(spans.begin(), spans.end(), b,
                               [](Beat x, const BeatGrid::Span& s) { return x < s.from; });
    return it == spans.begin() ? nullptr : &*(it - 1);
}

}  // namespace

Beat Beat::of(int64_t num, int64_t den) {
    i128 n = num, d = den;
    // The sign moves to the numerator, since compare() relies on positive denominators: 6/-4
    // becomes -3/2.
    if (d < 0) n = -n, d = -d;
    const i128 g = gcd128(n, d);
    if (g > 1) n /= g, d /= g;
    return Beat{static_cast<int64_t>(n), static_cast<int64_t>(d)};
}

int compare(Beat a, Beat b) {
    // Cross-multiplying avoids division: 1/3 against 1/2 compares 2 with 3.
    const i128 l = i128(a.num) * b.den, r = i128(b.num) * a.den;
    return l < r ? -1 : l > r ? 1 : 0;
}

long double beats_between(Beat from, Beat to) {
    // Subtracting as fractions before converting keeps close beats late in a song from losing
    // digits.
    const i128 n = i128(to.num) * from.den - i128(from.num) * to.den;
    const i128 d = i128(to.den) * from.den;
    return static_cast<long double>(n) / static_cast<long double>(d);
}

bool add(Beat a, Beat b, Beat& out) {
    i128 n = i128(a.num) * b.den + i128(b.num) * a.den;
    i128 d = i128(a.den) * b.den;
    const i128 g = gcd128(n, d);
    if (g > 1) n /= g, d /= g;
    // The size is tested after reducing, so a sum that fits only in lowest terms is accepted. On
    // failure out is left untouched.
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
        // With whole at most 1e9 and scale at most 1e9, the numerator below stays near 1e18 and
        // fits in 64 bits.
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
    // Refuses a lone sign or dot and any trailing text, while "5." and ".5" both pass.
    if (!digits || i != s.size()) return false;
    // "2.50" gives whole 2, frac 50 and scale 100, so 250/100, which reduces to 5/2.
    const int64_t num = whole * scale + frac;
    out = Beat::of(negative ? -num : num, scale);
    return true;
}

void BeatGrid::build() {
    std::stable_sort(tempos.begin(), tempos.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });
    // Two tempos on one beat: the later line wins.
    for (size_t i = 0; i + 1 < tempos.size();) {
        // The stable sort kept equal beats in list order, so the first of the pair is the earlier
        // line. The index stays put to check the next neighbour as well.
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
        const bool warped = warp < warps.size() && warps[warp].from <= p;
        // 120 bpm gives 0.5 seconds per beat and a negative tempo a negative rate; a bpm of 0 must
        // not get this far. Beats before the first tempo use that first tempo.
        const long double rate = warped ? 0.0L : 60.0L / tempos[tempo].bpm;
        // At 120 bpm from beat 0 and 60 bpm from beat 4, the piece at 4 starts with flow 2.0, and
        // beat 6 then lies at 4.0.
        if (i > 0) flow += beats_between(points[i - 1], p) * pieces_.back().rate;
        pieces_.push_back(Piece{p, flow, rate});
    }
    // A tempo or warp may start before beat 0, which puts flow 0 there instead; seconds_at
    // subtracts this value to anchor beat 0. The local variable hides the method, hence this->.
    flow_at_zero_ = this->flow(Beat{0, 1});

    auto sums = [](const std::vector<PauseAt>& v, std::vector<long double>& out) {
        out.assign(v.size() + 1, 0.0L);
        // Entry i is the total of the first i pauses, so stops of 0.5 and 0.25 give 0, 0.5 and
        // 0.75.
        for (size_t i = 0; i < v.size(); ++i) out[i + 1] = out[i] + v[i].seconds;
    };
    sums(stops, stop_sums_);
    sums(delays, delay_sums_);
    // Must come last, because it calls seconds_at, which needs the pieces and both sums.
    find_jumps();
}

// Walks the breakpoints while `reached` holds the latest time played so far. A beat after which
// time falls below it opens a jump, and the jump closes at the first beat whose time has caught up
// again.
void BeatGrid::find_jumps() {
    jumps.clear();
    // Between these points the time of a beat is a straight line.
    std::vector<Beat> xs;
    for (const auto& p : pieces_) xs.push_back(p.from);
    for (const auto& s : stops) xs.push_back(s.beat);
    for (const auto& d : delays) xs.push_back(d.beat);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    // A jump's end as an exact beat: rows fall on multiples of 1/768 beat,
    // and the tempo's decimals make the end such a fraction too, give or
    // take the rounding of the division.
    constexpr int64_t kDen = 768000;
    auto beat_near = [](long double v) { return Beat::of(std::llround(v * kDen), kDen); };
    const Beat kNever = Beat::of(4 * kMaxMeasures + 4, 1);

    bool in = false;
    Beat from;
    long double reached = -std::numeric_limits<long double>::infinity();
    for (size_t k = 0; k < xs.size(); ++k) {
        const Beat x = xs[k];
        const long double at = seconds_at(x);   // when the notes on x play
        // Several stops may share a beat, so the two bounds take in all of them. seconds_at(x)
        // leaves them out, as they follow the notes on x.
        const auto s_end = std::upper_bound(stops.begin(), stops.end(), x,
                                            [](Beat b, const PauseAt& p) { return b < p.beat; }) - stops.begin();
        const auto s_begin = std::lower_bound(stops.begin(), stops.end(), x,
                                              [](const PauseAt& p, Beat b) { return p.beat < b; }) - stops.begin();
        const long double after = at + (stop_sums_[size_t(s_end)] - stop_sums_[size_t(s_begin)]);
        auto it = std::upper_bound(pieces_.begin(), pieces_.end(), x, [](Beat b, const Piece& p) { return b < p.from; });
        const long double rate = (it == pieces_.begin() ? pieces_.front() : *(it - 1)).rate;
        const bool last = k + 1 == xs.size();
        const long double len = last ? 0 : beats_between(x, xs[k + 1]);
        // A delay on x can lift the time back at the breakpoint itself. The small tolerance
        // absorbs rounding in the sums.
        if (in && at >= reached - 1e-12L) {
            jumps.push_back({from, x});
            in = false;
        }
        if (!in) {
            reached = std::max(reached, at);
            // A negative rate is tested on its own because at x time has not fallen yet; it does
            // so on the beats that follow.
            if (after < reached - 1e-12L || rate < 0) {
                in = true;
                from = x;
            } else {
                reached = std::max(reached, after + rate * len);
                continue;
            }
        }
        // Inside a jump: does this stretch climb back to the time passed?
        if (rate > 0) {
            // At 120 bpm and offset 0, a stop of -1 second on beat 4 gives reached 2 and after 1.
            // The need is 1 / 0.5 = 2 beats, so the jump runs from 4 to 6.
            const long double need = (reached - after) / rate;
            if (last || need <= len) {
                // The need is negative when a stop on x already carries time past `reached`; the
                // jump then ends on x.
                Beat to = beat_near(x.value() + std::max<long double>(need, 0));
                if (to <= x) to = x;
                jumps.push_back({from, to});
                in = false;
                // The rest of the stretch is played normally, so the time passed is now the one at
                // its end.
                reached = after + rate * len;
            }
        }
    }
    // Still open only when the last stretch runs backwards, so no later beat catches up.
    if (in) jumps.push_back({from, kNever});
}

long double BeatGrid::flow(Beat b) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), b, [](Beat x, const Piece& p) { return x < p.from; });
    // Before the first breakpoint the first piece's rate runs backwards.
    const Piece& p = it == pieces_.begin() ? pieces_.front() : *(it - 1);
    return p.flow + beats_between(p.from, b) * p.rate;
}

double BeatGrid::seconds_at(Beat b) const {
    // The differing bounds put a beat's stops after its notes and its delays before them. At 120
    // bpm and offset 0, a 0.5 second stop and a 0.25 second delay on beat 4 make a note there play
    // at 2.25 and one on beat 5 at 3.25.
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
    // Fakes take their normal time, since build() makes no pieces from them; only their notes drop
    // out.
    if (const Span* f = span_before(fakes, b); f && b < f->to) return true;
    // Jumps are in order and apart; their first beat is played.
    if (const Span* j = span_before(jumps, b); j && j->from < b && b < j->to) return true;
    return false;
}

std::vector<Tempo> BeatGrid::tempo_in_seconds() const {
    std::vector<Tempo> out;
    out.reserve(tempos.size());
    // Backward stretches are jumped over: they hold no tempo the song plays at.
    for (const auto& t : tempos) {
        if (t.bpm <= 0 || skipped(t.beat)) continue;
        const double at = seconds_at(t.beat);
        // Keeps the list in rising time order; of two tempos at the same second, the one on the
        // later beat stays.
        if (!out.empty() && at < out.back().time) continue;
        if (!out.empty() && at == out.back().time) out.pop_back();
        out.push_back(Tempo{at, static_cast<double>(t.bpm), 4});
    }
    // A song whose only tempo is negative leaves nothing above, so its magnitude from beat 0
    // stands in and the result is never empty.
    if (out.empty()) out.push_back(Tempo{seconds_at(Beat{0, 1}), static_cast<double>(std::fabs(tempos.front().bpm)), 4});
    return out;
}

}  // namespace lb::chart_import
