#include "chart/import/versus.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "chart/import/text_util.h"

namespace lb::chart_import {

namespace {

constexpr double kEps = 1e-6;
// A note this close before a bar line, after a breath of at least kBreath,
// leads into the next phrase rather than ending this one (in measures).
constexpr double kPickup = 0.25;
constexpr double kBreath = 0.5;
// What a phrase lasts at least, unless the chart pauses first, and how long
// a rest must be (a measure at least) to count as a pause.
constexpr double kLeastPhrase = 4.0;
constexpr double kPause = 1.0;
// A tempo sets the arrow speed when it holds a measure and this long: a
// gimmick line of a few milliseconds does not.
constexpr double kTempoHold = 1.0;
// The lead-in comes in these steps (an exact number of frames at the usual
// rates), and never longer than this.
constexpr double kLeadInStep = 0.1;

// The bar a phrase starting on this note counts from: a pickup in the last
// quarter of a bar belongs to the next one.
double bar_of(double measure) {
    const double bar = std::floor(measure + kEps);
    return measure - bar >= 1.0 - kPickup - kEps ? bar + 1 : bar;
}

// Fastest tempo held for at least a measure and a second while the chart plays (a
// one-beat spike would slow the whole song down), and the one that lasts
// longest.
void tempo_of(const std::vector<Tempo>& tempo, double from, double to, double& fastest, double& longest) {
    fastest = 0;
    std::map<double, double> lasting;
    for (size_t i = 0; i < tempo.size(); ++i) {
        const double a = i == 0 ? -std::numeric_limits<double>::infinity() : tempo[i].time;
        const double b = i + 1 < tempo.size() ? tempo[i + 1].time : std::numeric_limits<double>::infinity();
        const double lo = std::max(a, from), hi = std::min(b, to);
        if (hi < lo) continue;
        const double measure = tempo[i].beats_per_measure * 60.0 / tempo[i].bpm;
        if (hi - lo >= std::max(measure, kTempoHold) - kEps || (a <= from && b >= to)) fastest = std::max(fastest, tempo[i].bpm);
        lasting[tempo[i].bpm] += hi - lo;
    }
    longest = 0;
    double best = -1;
    for (const auto& [bpm, seconds] : lasting)
        if (seconds > best) best = seconds, longest = bpm;
    if (fastest == 0) fastest = longest;
}

// At most two notes per row, the outer lanes kept: three- and four-note
// rows need more hands than a phone held in two.
std::vector<Note> playable_rows(const std::vector<Note>& in, int& trimmed) {
    std::vector<Note> out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        size_t j = i;
        while (j < in.size() && in[j].time - in[i].time < kSameRow) ++j;
        std::vector<Note> row;
        for (size_t k = i; k < j; ++k) {
            const bool twin = std::any_of(row.begin(), row.end(), [&](const Note& r) { return r.lane == in[k].lane; });
            if (!twin) row.push_back(in[k]);
        }
        std::sort(row.begin(), row.end(), [](const Note& a, const Note& b) { return a.lane < b.lane; });
        if (row.size() > 2) {
            trimmed += int(row.size()) - 2;
            row = {row.front(), row.back()};
        }
        // Back in time order: a row's notes may lie a fraction of a millisecond apart.
        std::stable_sort(row.begin(), row.end(), [](const Note& a, const Note& b) { return a.time < b.time; });
        out.insert(out.end(), row.begin(), row.end());
        i = j;
    }
    return out;
}

struct Cut {
    size_t begin, end;
    double bar;
};

// Seconds from note a's arrival to the last end (hold tails included) of
// the notes [a, b).
double lasting(const std::vector<Note>& notes, size_t a, size_t b) {
    double end = notes[a].time;
    for (size_t k = a; k < b; ++k) end = std::max(end, notes[k].end);
    return end - notes[a].time;
}

// Phrases: a pause (a rest of a measure, and of `pause` seconds at least)
// always ends one; a longer stretch is cut on a bar line after four
// measures, or after two where the music breathes clearly more there; no
// cut leaves a phrase shorter than `least` seconds on either side, so a
// chart written at a very fast tempo is cut after as many measures as
// those seconds take.
std::vector<Cut> phrases_of(const std::vector<Note>& notes, double least, double pause) {
    std::vector<Cut> cuts;
    const size_t n = notes.size();
    size_t i = 0;
    while (i < n) {
        size_t g = i + 1;
        double reach = notes[i].end_measure, reach_time = notes[i].end;
        while (g < n && (notes[g].measure - reach < 1.0 - kEps || notes[g].time - reach_time < pause - kEps)) {
            reach = std::max(reach, notes[g].end_measure);
            reach_time = std::max(reach_time, notes[g].end);
            ++g;
        }

        size_t s = i;
        while (s < g) {
            const double bar = bar_of(notes[s].measure);
            if (notes[g - 1].measure < bar + 4 - kEps || lasting(notes, s, g) < 2 * least) {
                cuts.push_back({s, g, bar});
                break;
            }
            // First note at or after bar line c, and the silence before it.
            auto split_at = [&](double c, double& gap) {
                size_t e = s;
                double held = -std::numeric_limits<double>::infinity();
                while (e < g && notes[e].measure < c - kEps) held = std::max(held, notes[e++].end_measure);
                gap = e < g ? notes[e].measure - held : std::numeric_limits<double>::infinity();
                return e;
            };
            size_t e = g;
            for (double span = 4; notes[g - 1].measure >= bar + span - kEps; span += 4) {
                double gap_far, gap_near;
                e = split_at(bar + span, gap_far);
                const size_t e2 = split_at(bar + span - 2, gap_near);
                double c = bar + span;
                if (e2 > s && gap_near >= gap_far + kPickup) e = e2, c = bar + span - 2;
                // A pickup after a breath goes with the phrase it leads into.
                size_t p = e;
                while (p > s + 1 && notes[p - 1].measure >= c - kPickup - kEps) --p;
                if (p < e) {
                    double held = -std::numeric_limits<double>::infinity();
                    for (size_t k = s; k < p; ++k) held = std::max(held, notes[k].end_measure);
                    if (notes[p].measure - held >= kBreath - kEps) e = p;
                }
                if (e >= g || lasting(notes, s, e) >= least) break;
            }
            if (e >= g || lasting(notes, s, e) < least || lasting(notes, e, g) < least) {
                cuts.push_back({s, g, bar});
                break;
            }
            cuts.push_back({s, e, bar});
            s = e;
        }
        i = g;
    }
    return cuts;
}

std::string stem_of(const std::string& name) { return std::filesystem::path(name).stem().string(); }

// The fastest tempo of the notes' span and the one that lasts longest.
void read_tempo(const ChartFile& file, const std::vector<Note>& notes, VersusSong& out) {
    double last = notes.front().end;
    for (const Note& n : notes) last = std::max(last, n.end);
    double longest = 0;
    tempo_of(file.tempo, notes.front().time, last, out.fastest_bpm, longest);
    out.bpm = static_cast<float>(longest);
}

// Speed from the tempo; where the first arrows could not travel in from
// the start of the music, a lead-in of silence comes before it (the notes
// move with it). False with `error` when that lead-in would be too long.
bool set_speed_and_lead_in(const ChartFile& file, std::vector<Note>& notes, VersusSong& out, double& speed,
                           std::string& error) {
    speed = std::clamp(out.fastest_bpm * kUnitsPerBeat / (60.0 * kUnitsPerSpeed), kMinSpeed, kMaxSpeed);
    speed = std::ceil(speed);
    const double travel = kTravelDistance / (kUnitsPerSpeed * speed);
    const double first = notes.front().time;
    if (first < travel) {
        out.lead_in = std::ceil((travel - first) / kLeadInStep - 1e-9) * kLeadInStep;
        if (out.lead_in > kMaxLeadIn) {
            error = file.name + ": line " + std::to_string(notes.front().line) + ": the first note comes " +
                    std::to_string(int(std::lround(-first))) + " s before the music starts";
            out.lead_in = 0;
            return false;
        }
        for (Note& n : notes) n.time += out.lead_in, n.end += out.lead_in;
    }
    out.level_speed = static_cast<float>(speed);
    return true;
}

// The phrases sung in turn, the opponent first; the side of every note.
std::vector<Side> sing_in_turn(const std::vector<Note>& notes, const std::vector<Cut>& cuts,
                               std::vector<Phrase>& phrases) {
    std::vector<Side> side_of(notes.size());
    for (size_t k = 0; k < cuts.size(); ++k) {
        Phrase p;
        p.side = k % 2 == 0 ? Side::Opponent : Side::Player;
        p.first = notes[cuts[k].begin].time;
        p.first_measure = notes[cuts[k].begin].measure;
        double reach = 0;
        for (size_t i = cuts[k].begin; i < cuts[k].end; ++i) {
            side_of[i] = p.side;
            p.last = std::max(p.last, notes[i].end);
            reach = std::max(reach, notes[i].end_measure);
        }
        p.bars = int(std::floor(reach + kEps)) - int(cuts[k].bar) + 1;
        p.notes = int(cuts[k].end - cuts[k].begin);
        phrases.push_back(p);
    }
    return side_of;
}

// The game follows one hold at a time, and no arrow may touch the one
// before it in its lane: a hold gives way first (shorter, or a tap), then
// the arrow moves to the nearest clear lane, else it goes.
class LanePlacer {
public:
    LanePlacer(double speed, VersusSong& out) : speed_(speed), out_(out) {}

    // The notes in time order, each on its side.
    void place(const Note& n, bool player) {
        // Spacing is judged on the time the game plays: the Delay as a float.
        const double t = static_cast<float>(n.time);
        Music_Story& story = player ? out_.player : out_.opponent;
        Placed* lanes = last_in_[player ? 1 : 0];
        int steps = 0;
        if (player && n.hold) {
            if (t > held_until_) steps = std::max(1, hold_steps_for(n.end - n.time, speed_));
            else ++out_.holds_as_taps;
        }
        auto room = [&](int lane) {
            const Placed& p = lanes[lane];
            if (p.index < 0) return std::numeric_limits<double>::infinity();
            if (!player) return t - p.time - kRivalGap;
            return lane_room(story.notes[size_t(p.index)].Hold_Long, t - p.time, speed_);
        };
        int lane = n.lane;
        if (player && room(lane) < 0 && story.notes[size_t(lanes[lane].index)].Hold_Long > 0)
            shorten_hold(story, lanes[lane], t);
        if (room(lane) < 0) {
            lane = nearest_clear_lane(n.lane, room);
            if (lane < 0) {
                ++out_.crowded_dropped;
                return;
            }
            ++out_.lanes_moved;
        }
        Music_Story::Note m;
        m.Arrow_Index = lane + 1;
        m.Delay = static_cast<float>(n.time);
        m.Speed = 0;
        m.Hold_Long = steps;   // the opponent taps every note
        lanes[lane] = Placed{int(story.notes.size()), t};
        if (steps > 0) {
            held_ = int(story.notes.size());
            held_until_ = t + hold_seconds(steps, speed_);
        }
        story.notes.push_back(m);
    }

private:
    struct Placed {
        int index = -1;   // into the side's notes
        double time = 0;
    };

    // The hold before, in a lane a note at `t` needs, cut to the steps that
    // leave room (a tap when none do).
    void shorten_hold(Music_Story& story, const Placed& before_at, double t) {
        auto& before = story.notes[size_t(before_at.index)];
        const double dt = t - before_at.time;
        int fit = before.Hold_Long;
        while (fit > 0 && lane_room(fit, dt, speed_) < 0) --fit;
        ++(fit > 0 ? out_.holds_shortened : out_.holds_as_taps);
        before.Hold_Long = fit;
        if (before_at.index == held_) held_until_ = before_at.time + (fit > 0 ? hold_seconds(fit, speed_) : 0);
    }

    // The lane nearest `lane` with room, one side then the other; -1 when none has.
    template <class Room>
    static int nearest_clear_lane(int lane, const Room& room) {
        for (int k : {1, -1, 2, -2, 3, -3}) {
            const int l = lane + k;
            if (l >= 0 && l < 4 && room(l) >= 0) return l;
        }
        return -1;
    }

    double speed_;
    VersusSong& out_;
    Placed last_in_[2][4];
    double held_until_ = -std::numeric_limits<double>::infinity();
    int held_ = -1;
};

}  // namespace

double lane_room(int steps, double seconds, double speed) {
    const double above = steps > 0 ? kHoldStepUnits * steps + kHoldCap : kArrowSize / 2;
    return seconds * kUnitsPerSpeed * speed - above - kArrowSize / 2;
}

int hold_steps_for(double seconds, double speed) {
    return static_cast<int>(std::lround((seconds * kUnitsPerSpeed * speed + kHoldPadding) / kHoldStepUnits));
}

double hold_seconds(int steps, double speed) {
    return (kHoldStepUnits * steps - kHoldPadding) / (kUnitsPerSpeed * speed);
}

bool make_versus(const ChartFile& file, size_t chart_index, VersusSong& out, std::string& error) {
    out = VersusSong{};
    error.clear();
    if (chart_index >= file.charts.size()) {
        error = file.name + ": no chart number " + std::to_string(chart_index + 1);
        return false;
    }
    const Chart& chart = file.charts[chart_index];
    const std::string where = file.name + ": line " + std::to_string(chart.line) + ": ";
    if (!chart.error.empty()) {
        error = chart.error;
        return false;
    }
    if (chart.notes.empty()) {
        error = where + "the " + (chart.difficulty.empty() ? "chart" : chart.difficulty + " chart") + " has no notes";
        return false;
    }
    out.title = file.title.empty() ? stem_of(file.name) : file.title;
    out.artist = file.artist;
    out.music = file.music;
    out.difficulty = chart.difficulty;
    out.meter = chart.meter;

    std::vector<Note> notes = playable_rows(chart.notes, out.row_trimmed);
    read_tempo(file, notes, out);
    double speed = 0;
    if (!set_speed_and_lead_in(file, notes, out, speed, error)) return false;

    std::vector<Cut> cuts = phrases_of(notes, kLeastPhrase, kPause);
    // A short chart still gets its two singers.
    if (cuts.size() < 2) cuts = phrases_of(notes, 0, 0);
    if (cuts.size() < 2) {
        error = where + "the chart is a single phrase; a versus song needs two at least, one for each singer";
        return false;
    }
    const std::vector<Side> side_of = sing_in_turn(notes, cuts, out.phrases);
    LanePlacer placer(speed, out);
    for (size_t i = 0; i < notes.size(); ++i) placer.place(notes[i], side_of[i] == Side::Player);
    if (out.player.notes.empty() || out.opponent.notes.empty()) {
        error = where + "the notes are too crowded to read on one side";
        return false;
    }
    return true;
}

std::string chart_label(const ChartFile& file, size_t index) {
    const std::string name = lower(file.charts[index].difficulty);
    int place = 0, sharing = 0;
    for (size_t i = 0; i < file.charts.size(); ++i)
        if (lower(file.charts[i].difficulty) == name) {
            ++sharing;
            if (i <= index) ++place;
        }
    return sharing > 1 ? file.charts[index].difficulty + "#" + std::to_string(place) : file.charts[index].difficulty;
}

int pick_chart(const ChartFile& file, const std::string& difficulty) {
    const std::string want = lower(trim(difficulty));
    // "NAME#N": the Nth chart of that name; "#N": the file's Nth chart.
    if (const size_t hash = want.rfind('#'); hash != std::string::npos) {
        long place = 0;
        if (!parse_int(want.substr(hash + 1), place) || place < 1) return -1;
        const std::string name(trim(std::string_view(want).substr(0, hash)));
        long seen = 0;
        for (size_t i = 0; i < file.charts.size(); ++i)
            if ((name.empty() || lower(file.charts[i].difficulty) == name) && ++seen == place) return int(i);
        return -1;
    }
    // The file's own names for each of our three, most fitting first.
    static const std::map<std::string, std::vector<std::string>> names = {
        {"easy", {"easy", "beginner", "light", "basic"}},
        {"normal", {"medium", "normal", "standard", "trick", "another"}},
        {"hard", {"hard", "heavy", "maniac", "challenge", "expert", "insane"}},
    };
    const auto ours = names.find(want);
    if (ours == names.end()) {
        for (size_t i = 0; i < file.charts.size(); ++i)
            if (lower(file.charts[i].difficulty) == want || (!want.empty() && lower(file.charts[i].description) == want))
                return int(i);
        return -1;
    }
    // Ours are matched among the charts that can be read.
    auto readable = [&](size_t i) { return file.charts[i].error.empty(); };
    for (const std::string& name : ours->second)
        for (size_t i = 0; i < file.charts.size(); ++i)
            if (readable(i) && lower(file.charts[i].difficulty) == name) return int(i);
    // Free-text names (".osu" versions): a word of ours inside them.
    for (const std::string& name : ours->second)
        for (size_t i = 0; i < file.charts.size(); ++i)
            if (readable(i) && lower(file.charts[i].difficulty).find(name) != std::string::npos) return int(i);
    // Otherwise by rank: rating first, then notes per second.
    std::vector<size_t> order;
    for (size_t i = 0; i < file.charts.size(); ++i)
        if (readable(i)) order.push_back(i);
    if (order.empty()) return file.charts.empty() ? -1 : 0;
    auto density = [&](size_t i) {
        const auto& notes = file.charts[i].notes;
        if (notes.size() < 2) return double(notes.size());
        return notes.size() / std::max(1.0, notes.back().time - notes.front().time);
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (file.charts[a].meter != file.charts[b].meter) return file.charts[a].meter < file.charts[b].meter;
        return density(a) < density(b);
    });
    if (want == "easy") return int(order.front());
    if (want == "hard") return int(order.back());
    return int(order[order.size() / 2]);
}

std::vector<ConversionCount> left_out_counts(const Chart& c) {
    return {{c.mines, "mines", "mine"},
            {c.lifts, "lifts", "lift"},
            {c.fakes, "fakes", "fake"},
            {c.dangling, "broken holds", "broken hold"},
            {c.other_objects, "other objects", "other object"}};
}

std::vector<ConversionCount> changed_counts(const VersusSong& s) {
    return {{s.row_trimmed, "notes of big rows dropped", "note of a big row dropped"},
            {s.holds_as_taps, "holds as taps", "hold as a tap"},
            {s.holds_shortened, "holds shortened", "hold shortened"},
            {s.lanes_moved, "notes moved to a clear lane", "note moved to a clear lane"},
            {s.crowded_dropped, "notes dropped as too crowded", "note dropped as too crowded"}};
}

std::string count_text(const ConversionCount& c) {
    return std::to_string(c.count) + " " + (c.count == 1 ? c.what_one : c.what);
}

std::string conversion_summary(const Chart& chart, const VersusSong& song) {
    std::string out;
    auto part = [&out](const char* head, const std::vector<ConversionCount>& counts) {
        std::string items;
        for (const ConversionCount& c : counts)
            if (c.count != 0) items += (items.empty() ? "" : ", ") + count_text(c);
        if (!items.empty()) out += (out.empty() ? "" : "; ") + std::string(head) + ": " + items;
    };
    part("ignored", left_out_counts(chart));
    std::vector<ConversionCount> changed = changed_counts(song);
    changed.insert(changed.begin(), {chart.rolls, "rolls as holds", "roll as a hold"});
    part("changed", changed);
    return out;
}

}  // namespace lb::chart_import
