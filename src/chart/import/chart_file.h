// Community four-lane chart files (.sm, .ssc, 4-key .osu) read into one
// neutral shape: the song's names and timing, and every four-lane chart with
// its notes in seconds of music. Converting that into a versus song is
// versus.h's job.
//
// Times come from the beat grid: note positions stay exact fractions of a
// beat, and each note's seconds are computed once from them (never summed
// row by row), so long songs with many tempo changes do not drift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lb::chart_import {

// Limits on what a file may ask us to build; anything beyond is an error
// naming the line, so a hostile or damaged file cannot make us allocate or
// loop without bound.
constexpr size_t kMaxFileBytes = 8u << 20;
constexpr size_t kMaxCharts = 64;
constexpr size_t kMaxNotesPerChart = 60000;
constexpr size_t kMaxTimingEvents = 10000;   // tempo changes, stops, delays, warps ... each
constexpr int64_t kMaxMeasures = 20000;
constexpr int64_t kMaxRowsPerMeasure = 3072;
constexpr double kMaxBpm = 100000;
constexpr double kMaxSeconds = 24 * 3600;    // for stops, offsets and note times

struct Note {
    int lane = 0;              // 0 left, 1 down, 2 up, 3 right
    double time = 0;           // seconds of music when it reaches the target
    double end = 0;            // a hold's end; = time for a tap
    double measure = 0;        // position in measures, bar lines at whole numbers
    double end_measure = 0;
    bool hold = false;         // holds and rolls
    int line = 0;              // line of the file the note comes from
};

struct Chart {
    std::string difficulty;    // as the file names it ("Hard", "Challenge", an .osu version name)
    int meter = 0;             // the file's rating; 0 when it has none
    std::string description;
    int line = 0;              // where the chart starts in its file
    std::string error;         // "NAME: line L: what" when it cannot be read (then no notes)
    std::vector<Note> notes;   // in time order, then lane
    // What the file has that we do not play, counted for the report.
    int rolls = 0;             // played as holds
    int mines = 0;
    int lifts = 0;
    int fakes = 0;             // fake notes and notes inside fake or warp sections
    int dangling = 0;          // a hold head without an end (played as a tap) or an end without a head
    int other_objects = 0;     // .osu objects that are neither a note nor a hold
};

// One stretch of steady tempo, from `time` until the next one.
struct Tempo {
    double time = 0;
    double bpm = 0;
    int beats_per_measure = 4;
};

struct ChartFile {
    std::string name;          // the file, as messages name it
    std::string title;
    std::string artist;
    std::string music;         // the music file named by the chart, relative to its folder
    double offset = 0;         // seconds of music before beat 0
    std::vector<Tempo> tempo;  // in time order; the first also covers everything before it
    int stops = 0;             // stops and delays in the timing
    int warps = 0;
    int ignored_timing = 0;    // .osu inherited (scroll speed) points
    std::vector<Chart> charts; // only the four-lane ones
    int other_charts = 0;      // charts for other pads or key counts, skipped
};

// Each parser fills `out` and returns true, or returns false with `error`
// set to one line "NAME: line L: what is wrong". `name` stands for the file
// in messages. A file with no four-lane chart at all is an error; a chart
// whose notes or own timing cannot be read keeps its place with `error`
// set, unless no chart of the file can be read.
bool parse_sm(std::string_view text, const std::string& name, ChartFile& out, std::string& error);
bool parse_ssc(std::string_view text, const std::string& name, ChartFile& out, std::string& error);
bool parse_osu(std::string_view text, const std::string& name, ChartFile& out, std::string& error);

// Picks the parser by the file name's extension (.sm, .ssc, .osu; any case).
bool parse_chart_file(std::string_view text, const std::string& name, ChartFile& out, std::string& error);

// True when the name ends in an extension parse_chart_file reads.
bool is_chart_file_name(std::string_view name);

}  // namespace lb::chart_import
