// Note charts from the sung phrases: the same notes the listener hears become
// the arrows, lanes follow the melody's shape, long notes become holds.
#pragma once

#include <string>
#include <vector>

#include "chart/note_flight.h"
#include "render.h"
#include "score.h"

namespace lb::synth {

// The game's note flight (src/chart/note_flight.h): start line to target
// line, in canvas units.
constexpr double k_travel_distance = flight::kDistance;
// Arrows must be visible this long before the first one arrives.
constexpr double k_lead_in = 0.5;

// What the song scene draws, for the readability rules. The player's arrow
// is 190 canvas units tall; a hold's bar reaches 500 per step above the
// head and stays 48 clear of the next arrow. The rival's lanes show one
// second of travel in a band of 341 units with arrows 72 tall, so two rival
// arrows of a lane need 72/341 s between them whatever the speed.
constexpr double k_arrow_size = 190.0;
constexpr double k_bar_clearance = 48.0;
constexpr double k_rival_gap = 72.0 / 341.0;
// Each difficulty step adds this to every arrow's speed; three difficulties.
constexpr double k_difficulty_step = flight::kDifficultyStep;
constexpr int k_difficulties = 3;
// Half the hit window (canvas units) and the least it may last in time.
constexpr double k_hit_window = flight::kHitWindow;
// Canvas units of hold bar per hold step.
constexpr double k_hold_step = flight::kHoldStepLength;
constexpr double k_min_window_s = 0.1;

struct ChartNote {
    int lane = 1;             // 1 left, 2 down, 3 up, 4 right
    double delay = 0.0;       // seconds of music when it reaches the target line
    float speed = 0.0f;       // the note's speed term
    int hold = 0;             // hold steps, 0 = tap
    int line = 0;             // score line of the phrase placement
};

struct Charts {
    std::vector<ChartNote> player, opponent;
};

// Speed of an arrow in canvas units per second of music.
inline double units_per_second(double level_speed, double note_speed) {
    return flight::kUnitsPerSpeed * (level_speed + note_speed);
}
inline double travel_seconds(double level_speed, double note_speed) {
    return k_travel_distance / units_per_second(level_speed, note_speed);
}
// Steps of hold bar for a hold of `seconds`, and how long such a hold lasts.
int hold_steps_for(double seconds, double level_speed, double note_speed);
double hold_seconds(int steps, double level_speed, double note_speed);

// Lanes for the notes of one phrase, in order; chords give two lanes.
std::vector<std::vector<int>> phrase_lanes(const Pattern& phrase);

// Builds both charts and checks them (see check_chart). Throws ScoreError
// pointing at the placement that breaks a rule.
Charts make_charts(const Score& score, double level_speed);

struct ChartProblem {
    std::string what;         // empty: the chart keeps every rule
    int note = -1;            // index of the note at fault
};

// Rules every chart keeps: notes present, lanes 1-4, the first arrow has time
// to travel in, spawn times in order and inside the clip, at most two notes
// at one time, holds only for the player and never running into the next
// note of their lane. And it reads at every difficulty: the hit window lasts
// at least k_min_window_s each side, and no arrow (with its hold bar) touches
// the next one of its lane on screen.
ChartProblem check_chart(const std::vector<ChartNote>& notes, double level_speed, double clip_seconds, bool is_player);

// Room on screen between a lane's arrow `prev` and the next one `next` at
// difficulty `difficulty` (negative: they overlap). For the rival, the
// margin in seconds over k_rival_gap.
double lane_gap(const ChartNote& prev, const ChartNote& next, double level_speed, int difficulty, bool is_player);

std::string chart_json(const std::vector<ChartNote>& notes);

}  // namespace lb::synth
