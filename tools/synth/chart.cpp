/*
 * Turns the sung phrases of a score into arrow charts for the player and the opponent, and writes
 * a chart as JSON. make_charts takes the timeline from sequence(), checks that phrases don't
 * overlap, gives notes lanes through phrase_lanes, adds holds for the player, lets spread_lanes
 * separate crowded arrows and ends with check_chart, which rejects what still breaks a rule. Holds
 * come before the spreading because lane_gap counts the hold bar, and the code relies on notes
 * sorted by delay.
 */
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <map>
#include <sstream>

namespace lb::synth {

namespace {

// Delays are rounded to 0.0001 s, so two that differ are well over this apart.
constexpr double k_same_time = 1e-6;
// A hold must let go this long before the next note it could collide with.
constexpr double k_hold_gap = 0.1;

double round4(double x) { return std::round(x * 10000.0) / 10000.0; }

std::string fmt(double x) {
    std::ostringstream s;
    s.precision(3);
    s << std::fixed << x;
    return s.str();
}

// Notes closer than this that move in pitch should move in lane too.
constexpr double k_quick = 0.2;

// A chart note with what the lane and hold steps still need from the score. Both notes of a chord
// carry the chord's first pitch.
struct Pending {
    ChartNote note;
    int len = 0;     // steps of the sung note
    int pitch = 0;
    bool chord = false;
};

// Tests note i as if it sat in the given lane, against the last note placed there; last_in holds
// -1 for a lane still empty. The player's room depends on the arrow speed, so each difficulty is
// tried, while the rival's margin is the same at all of them.
bool lane_clear(const std::vector<ChartNote>& notes, const std::vector<int>& last_in, size_t i, int lane, double level_speed, bool is_player) {
    const int j = last_in[static_cast<size_t>(lane)];
    if (j < 0) return true;
    ChartNote n = notes[i];
    n.lane = lane;
    for (int d = 0; d < (is_player ? k_difficulties : 1); ++d)
        if (lane_gap(notes[static_cast<size_t>(j)], n, level_speed, d, is_player) < 0.0) return false;
    return true;
}

// A note that would touch the arrow before it in its lane moves to the
// nearest lane that is clear, first the way the melody goes; the notes of
// a chord keep apart. Where no lane is clear it stays, and the check says so.
void spread_lanes(std::vector<ChartNote>& notes, const std::vector<Pending>& sung, double level_speed, bool is_player) {
    std::vector<int> last_in(5, -1);
    for (size_t i = 0; i < notes.size(); ++i) {
        ChartNote& n = notes[i];
        if (!lane_clear(notes, last_in, i, n.lane, level_speed, is_player)) {
            const int up = i > 0 && sung[i].pitch < sung[i - 1].pitch ? -1 : 1;
            // From lane 2 with a falling melody this tries 1, 3, 0, 4, -1 and 5, and the bounds
            // check drops 0, -1 and 5.
            const int order[6] = {up, -up, 2 * up, -2 * up, 3 * up, -3 * up};
            for (int k : order) {
                const int lane = n.lane + k;
                if (lane < 1 || lane > 4) continue;
                bool taken = false;
                // Looks at later notes too, because a chord's second note has not had its turn yet
                // when the first one moves.
                for (size_t j = 0; j < notes.size(); ++j)
                    if (j != i && notes[j].lane == lane && std::fabs(notes[j].delay - n.delay) < k_same_time) taken = true;
                if (taken || !lane_clear(notes, last_in, i, lane, level_speed, is_player)) continue;
                n.lane = lane;
                break;
            }
        }
        last_in[static_cast<size_t>(n.lane)] = static_cast<int>(i);
    }
}

}  // namespace

// Inverse of hold_seconds, rounded to the nearest step, so the hold may come out longer than
// asked. If a step were 500 units, the window 100 and the speed 1000 units per second, 0.9 s would
// give (900 + 100) / 500 = 2 steps.
int hold_steps_for(double seconds, double level_speed, double note_speed) {
    return static_cast<int>(std::lround((seconds * units_per_second(level_speed, note_speed) + k_hit_window) / k_hold_step));
}

// Needs at least one step to mean anything: 0 steps gives a negative time, so callers test for a
// hold above 0 first.
double hold_seconds(int steps, double level_speed, double note_speed) {
    return (k_hold_step * steps - k_hit_window) / units_per_second(level_speed, note_speed);
}

// Rests get no entry in the result, so a caller must skip them when it pairs notes with lanes.
std::vector<std::vector<int>> phrase_lanes(const Pattern& phrase) {
    // Each pitch goes by the average rank of its notes among all the phrase's
    // notes, low to high: the melody's shape reads left to right, and the
    // lanes fill about evenly even when a melody dwells on a few pitches.
    std::map<int, int> count;
    int total = 0;
    for (const Note& n : phrase.notes)
        for (int p : n.pitches) {
            ++count[p];
            ++total;
        }
    std::map<int, int> lane_of;
    int below = 0;
    // The map runs from low to high pitch, which the running count in below relies on. Pitches 60,
    // 60, 62, 64 sit at 0.5/3, 2/3 and 3/3, which gives lanes 1, 3 and 4; the min keeps the top
    // position from becoming lane 5.
    for (const auto& [pitch, c] : count) {
        // With one pitch there is no shape to follow, and a single note would make total - 1 zero.
        if (count.size() == 1) {
            lane_of[pitch] = 1 + pitch % 4;
            break;
        }
        const double pos = (below + (c - 1) / 2.0) / (total - 1);
        lane_of[pitch] = 1 + std::min(3, static_cast<int>(4.0 * pos));
        below += c;
    }
    std::vector<std::vector<int>> out;
    for (const Note& n : phrase.notes) {
        if (n.pitches.empty()) continue;
        std::vector<int> lanes;
        for (int p : n.pitches) lanes.push_back(lane_of[p]);
        std::sort(lanes.begin(), lanes.end());
        // Two pitches of a chord can share a lane; 2 and 2 become 2 and 3, while 4 and 4 become 3
        // and 4.
        if (lanes.size() == 2 && lanes[0] == lanes[1]) {
            if (lanes[1] < 4) ++lanes[1];
            else --lanes[0];
        }
        out.push_back(lanes);
    }
    return out;
}

// For the player, this is the distance an arrow covers in dt, less what both arrows take up. Two
// taps 0.2 s apart at 1000 units per second leave 200 - 95 - 95 = 10 units; after a hold, the bar
// and its clearance replace the first 95.
double lane_gap(const ChartNote& prev, const ChartNote& next, double level_speed, int difficulty, bool is_player) {
    const double dt = next.delay - prev.delay;
    if (!is_player) return dt - k_rival_gap;
    const double v = units_per_second(level_speed + k_difficulty_step * difficulty, prev.speed);
    const double above = prev.hold > 0 ? k_hold_step * prev.hold + k_bar_clearance : k_arrow_size / 2;
    return dt * v - above - k_arrow_size / 2;
}

// Expects notes sorted by delay and returns the first broken rule it meets, so a later fault shows
// only after that one is gone.
ChartProblem check_chart(const std::vector<ChartNote>& notes, double level_speed, double clip_seconds, bool is_player) {
    if (notes.empty()) return {"the chart has no notes", -1};
    const double first_ok = travel_seconds(level_speed, notes[0].speed) + k_lead_in;
    if (notes[0].delay + 1e-9 < first_ok)
        return {"the first note arrives at " + fmt(notes[0].delay) + " s, before its arrow can travel in (needs at least " + fmt(first_ok) +
                    " s)",
                0};
    double last_spawn = -1e9;
    for (size_t i = 0; i < notes.size(); ++i) {
        const ChartNote& n = notes[i];
        const int at = static_cast<int>(i);
        if (n.lane < 1 || n.lane > 4) return {"lane " + std::to_string(n.lane) + " is not 1-4", at};
        if (n.speed + level_speed <= 0) return {"the arrow speed is not positive", at};
        const double spawn = n.delay - travel_seconds(level_speed, n.speed);
        if (spawn + 1e-9 < last_spawn) return {"spawns before the note above it", at};
        last_spawn = spawn;
        if (spawn > clip_seconds) return {"spawns after the music has ended", at};
        if (n.hold < 0 || (!is_player && n.hold != 0)) return {"hold of " + std::to_string(n.hold) + " steps is not allowed here", at};
        const double end = n.delay + (n.hold > 0 ? hold_seconds(n.hold, level_speed, n.speed) : 0.0);
        if (end > clip_seconds) return {"arrives at " + fmt(end) + " s, after the music has ended", at};
        // The window lasts least where arrows are fastest, so passing at the top difficulty covers
        // the others.
        const double fastest = units_per_second(level_speed + k_difficulty_step * (k_difficulties - 1), n.speed);
        if (is_player && k_hit_window / fastest < k_min_window_s - 1e-9)
            return {"at the hardest difficulty the hit window is +-" + fmt(1000.0 * k_hit_window / fastest) + " ms (needs +-" +
                        fmt(1000.0 * k_min_window_s) + ")",
                    at};
        // Walks back to the nearest earlier note of the lane and stops there; testing before the
        // decrement ends the loop cleanly at index 0 with an unsigned counter.
        for (size_t j = i; j-- > 0;)
            if (notes[j].lane == n.lane) {
                for (int d = 0; d < (is_player ? k_difficulties : 1); ++d) {
                    const double gap = lane_gap(notes[j], n, level_speed, d, is_player);
                    if (gap < -1e-6)
                        return {is_player ? "overlaps the arrow " + fmt(n.delay - notes[j].delay) + " s before it in its lane by " +
                                                fmt(-gap) + " units (difficulty " + std::to_string(d) + ")"
                                          : "comes " + fmt(n.delay - notes[j].delay) + " s after the rival's arrow before it in its lane (needs " +
                                                fmt(k_rival_gap) + " s)",
                                at};
                }
                break;
            }
        int together = 0;
        for (size_t j = 0; j < notes.size(); ++j)
            if (std::fabs(notes[j].delay - n.delay) < k_same_time) ++together;
        if (together > 2) return {std::to_string(together) + " notes at " + fmt(n.delay) + " s (two at most)", at};
        if (n.hold > 0)
            for (size_t j = i + 1; j < notes.size(); ++j)
                if (notes[j].lane == n.lane) {
                    if (end > notes[j].delay - k_hold_gap + 1e-9) return {"the hold runs into the next note of its lane", at};
                    break;
                }
        // Taps may fall inside a hold; a second hold may not, whatever its lane.
        if (n.hold > 0)
            for (size_t j = 0; j < i; ++j)
                if (notes[j].hold > 0 && n.delay <= notes[j].delay + hold_seconds(notes[j].hold, level_speed, notes[j].speed) + 1e-9)
                    return {"a hold starts while another is held", at};
    }
    return {};
}

Charts make_charts(const Score& sc, double level_speed) {
    const Timeline tl = sequence(sc);
    const double step_s = sc.step_seconds();

    // Phrases take turns: the opponent first, and no two sung at once.
    std::vector<const SungPhrase*> spans;
    for (const SungPhrase& p : tl.sung) spans.push_back(&p);
    std::stable_sort(spans.begin(), spans.end(), [](auto* a, auto* b) { return a->start_step < b->start_step; });
    int busy_until = 0;
    const SungPhrase* busy_by = nullptr;
    for (const SungPhrase* p : spans) {
        // busy_by is null only for the first phrase, so this requires the opponent to open; later
        // turns may fall in any order.
        if (busy_by == nullptr && p->role != Role::Opponent) throw ScoreError(p->line, "the player sings before the opponent has");
        if (p->start_step < busy_until)
            throw ScoreError(p->line, "phrase '" + p->phrase->name + "' starts while '" + busy_by->phrase->name + "' (line " +
                                          std::to_string(busy_by->line) + ") is still sung");
        int end = p->start_step;
        // A phrase ends with its last sounding note, not with its written length, so the next
        // singer may start during trailing rests.
        for (const Note& n : p->phrase->notes)
            if (!n.pitches.empty()) end = p->start_step + n.step + n.len;
        busy_until = end;
        busy_by = p;
    }

    std::vector<Pending> sides[2];
    for (const SungPhrase* p : spans) {
        const auto lanes = phrase_lanes(*p->phrase);
        size_t k = 0;
        for (const Note& n : p->phrase->notes) {
            if (n.pitches.empty()) continue;
            for (int lane : lanes[k]) {
                Pending pn;
                pn.note.lane = lane;
                pn.note.delay = round4((p->start_step + n.step) * step_s);
                pn.note.speed = sc.note_speed;
                pn.note.line = p->line;
                pn.len = n.len;
                pn.pitch = n.pitches[0];
                pn.chord = n.pitches.size() > 1;
                sides[p->role == Role::Player ? 0 : 1].push_back(pn);
            }
            // Counts sounding notes only, to stay in step with phrase_lanes.
            ++k;
        }
    }

    Charts out;
    for (int side = 0; side < 2; ++side) {
        auto& v = sides[side];
        std::stable_sort(v.begin(), v.end(), [](const Pending& a, const Pending& b) { return a.note.delay < b.note.delay; });
        // A quick step to another pitch that landed in the same lane as the
        // note before moves one lane the way the melody goes, where there is one.
        for (size_t i = 1; i < v.size(); ++i) {
            Pending& cur = v[i];
            const Pending& prev = v[i - 1];
            if (cur.chord || prev.chord || cur.pitch == prev.pitch || cur.note.lane != prev.note.lane) continue;
            if (cur.note.delay - prev.note.delay >= k_quick) continue;
            const int lane = cur.note.lane + (cur.pitch > prev.pitch ? 1 : -1);
            if (lane >= 1 && lane <= 4) cur.note.lane = lane;
        }
        std::vector<ChartNote>& dst = side == 0 ? out.player : out.opponent;
        // The match follows one held note at a time: of a chord's two long
        // notes only the first is held, the other is a tap.
        double held_until = -1e9;
        for (size_t i = 0; i < v.size(); ++i) {
            ChartNote n = v[i].note;
            if (side == 0 && v[i].len >= sc.hold_steps && n.delay > held_until + k_same_time) {
                // Hold for the sounding part of the note, let go before the next.
                double room = sc.clip_seconds() - n.delay;
                // The next note in any lane counts, so spread_lanes can move notes afterwards
                // without running one into this hold.
                for (size_t j = i + 1; j < v.size(); ++j)
                    if (v[j].note.delay > n.delay + k_same_time) {
                        room = v[j].note.delay - n.delay - k_hold_gap;
                        break;
                    }
                // One step short of the written length. With 0.125 s steps an 8-step note asks for
                // 0.875 s; a next note 1 s later leaves room for 0.9 s.
                const double want = (v[i].len - 1) * step_s;
                // Rounding may overshoot the room, so steps come off until the hold fits; at 0 the
                // note is a tap.
                int steps = hold_steps_for(want, level_speed, n.speed);
                while (steps > 0 && hold_seconds(steps, level_speed, n.speed) > room) --steps;
                n.hold = steps;
                if (steps > 0) held_until = n.delay + hold_seconds(steps, level_speed, n.speed);
            }
            dst.push_back(n);
        }
        spread_lanes(dst, v, level_speed, side == 0);
        const ChartProblem pr = check_chart(dst, level_speed, sc.clip_seconds(), side == 0);
        if (!pr.what.empty()) {
            const int line = pr.note >= 0 ? dst[static_cast<size_t>(pr.note)].line : 0;
            throw ScoreError(line, std::string(side == 0 ? "player" : "opponent") + " chart, note " + std::to_string(pr.note + 1) + ": " + pr.what);
        }
    }
    return out;
}

std::string chart_json(const std::vector<ChartNote>& notes) {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const ChartNote& n : notes) {
        nlohmann::ordered_json j;
        j["Arrow_Index"] = n.lane;
        j["Delay"] = n.delay;
        j["Speed"] = n.speed;
        j["Hold_Long"] = n.hold;
        arr.push_back(j);
    }
    nlohmann::ordered_json doc;
    doc["notes"] = arr;
    return doc.dump(1) + "\n";
}

}  // namespace lb::synth
