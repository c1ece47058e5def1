// Note charts from the sung phrases: the same notes the listener hears become
// the arrows, lanes follow the melody's shape, long notes become holds.
#pragma once

#include <string>
#include <vector>

#include "render.h"
#include "score.h"

namespace lb::synth {

// Start line (2 x 1920 + 250) to target line (300), in canvas units.
constexpr double k_travel_distance = 3790.0;
// Arrows must be visible this long before the first one arrives.
constexpr double k_lead_in = 0.5;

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
inline double units_per_second(double level_speed, double note_speed) { return 10.0 * (level_speed + note_speed); }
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
// note of their lane.
ChartProblem check_chart(const std::vector<ChartNote>& notes, double level_speed, double clip_seconds, bool is_player);

std::string chart_json(const std::vector<ChartNote>& notes);

}  // namespace lb::synth
