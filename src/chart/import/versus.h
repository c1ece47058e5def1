// One chart of a community chart file turned into a versus song: cut into
// phrases, the opponent singing one and the player answering the next, with
// a scroll speed from the chart's tempo and holds in the game's hold steps.
#pragma once

#include <string>
#include <vector>

#include "chart/import/chart_file.h"
#include "chart/music_story.h"
#include "chart/note_flight.h"

namespace lb::chart_import {

// How far an arrow of the song scene travels to arrive on time, how fast,
// and how long a hold step is (note_flight.h). The first step counts 200
// units in: the hit window's 300 units of padding stay when the hold
// completes.
constexpr double kTravelDistance = flight::kDistance;
constexpr double kUnitsPerSpeed = flight::kUnitsPerSpeed;
constexpr double kHoldStepUnits = flight::kHoldStepLength;
constexpr double kHoldPadding = flight::kHitWindow;
// Spacing of one beat, in canvas units, at the fastest tempo: about what the
// game's own fastest song shows.
constexpr double kUnitsPerBeat = 420.0;
constexpr double kMinSpeed = 70;
constexpr double kMaxSpeed = 250;
// What the song scene draws, for keeping a lane readable: the player's
// arrow is 190 units tall and a hold's bar reaches 500 per step above its
// head with a 48-unit end cap; the rival's lanes show a second of travel in
// 341 units with arrows 72 tall, so two rival arrows of a lane need 72/341 s
// between them at any speed. The hit window is 300 units each side and must
// last a tenth of a second.
constexpr double kArrowSize = 190.0;
constexpr double kHoldCap = 48.0;
constexpr double kRivalGap = 72.0 / 341.0;
constexpr double kHitWindow = flight::kHitWindow;
constexpr double kMinHitWindowSeconds = 0.1;
static_assert(kHitWindow / (kUnitsPerSpeed * kMaxSpeed) >= kMinHitWindowSeconds);
// The longest silence a song may have before its music (the first note
// far before the music starts is a broken file, not a song).
constexpr float kMaxLeadIn = 60;
// Notes closer than this form one row (a jump).
constexpr double kSameRow = 0.001;

// Room in canvas units between a player arrow (tap, or hold of `steps`) and
// the next arrow of its lane `seconds` later, at arrow speed `speed`;
// negative when they would touch on screen.
double lane_room(int steps, double seconds, double speed);

// Hold steps for a hold of `seconds` at arrow speed `speed`, and back.
int hold_steps_for(double seconds, double speed);
double hold_seconds(int steps, double speed);

enum class Side { Opponent, Player };

struct Phrase {
    Side side = Side::Opponent;
    double first = 0, last = 0;         // seconds of its first and last note (a hold's end counts), lead-in included
    double first_measure = 0;           // position of its first note in measures
    int bars = 0;                       // measures it spans, counted by bar line
    int notes = 0;
};

struct VersusSong {
    std::string title, artist, music;
    std::string difficulty;             // the chart's own name
    int meter = 0;
    float level_speed = 0;              // the whole arrow speed: the notes carry 0
    float bpm = 0;                      // the tempo that lasts longest
    double fastest_bpm = 0;
    double lead_in = 0;                 // seconds of silence before the music; the notes' times include it
    Music_Story player, opponent;
    std::vector<Phrase> phrases;
    // What had to change so the game can play it.
    int row_trimmed = 0;                // a row of three or four notes keeps two
    int holds_as_taps = 0;              // a hold while another is held, or no room before the next note
    int holds_shortened = 0;
    int lanes_moved = 0;                // would touch the arrow before it in its lane
    int crowded_dropped = 0;            // ... and no other lane was clear
};

// What a conversion left out of `chart` and what it changed to make `song`,
// each count with its words, in the order lanebeat-import reports them.
struct ConversionCount {
    int count;
    const char* what;       // "mines", "holds as taps", ...
    const char* what_one;   // "mine", "hold as a tap", ...
};
// "3 mines", "1 mine".
std::string count_text(const ConversionCount& c);
std::vector<ConversionCount> left_out_counts(const Chart& chart);
std::vector<ConversionCount> changed_counts(const VersusSong& song);
// The counts that are not 0, on one line ("ignored: 4 mines; changed: 2
// rolls as holds, 1 hold as a tap"); "" when the song plays as written.
std::string conversion_summary(const Chart& chart, const VersusSong& song);

// The chart at `chart_index` as a versus song. False with `error` (one line
// naming the file) when it cannot become one: no notes, or a single phrase.
bool make_versus(const ChartFile& file, size_t chart_index, VersusSong& out, std::string& error);

// The chart for a difficulty: "EASY", "NORMAL" or "HARD" go to the file's
// matching readable difficulty where there is one, else by rank of rating
// and density; any other name must match a chart's own name (any case);
// "NAME#N" is the Nth chart of that name and "#N" the file's Nth chart,
// counted from 1. -1 when nothing matches.
int pick_chart(const ChartFile& file, const std::string& difficulty);

// The chart's name among the file's: its own difficulty, with "#N" (its
// place among the charts of that name) when another chart shares it.
// pick_chart takes it back.
std::string chart_label(const ChartFile& file, size_t index);

}  // namespace lb::chart_import
