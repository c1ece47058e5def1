// The community chart readers: every timing feature on a small file of our
// own, and broken files rejected with their line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chart/import/chart_file.h"
#include "chart/import/song_folder.h"
#include "chart/import/versus.h"
#include "scenes/catalog.h"

namespace ci = lb::chart_import;

namespace {

// A .sm file around one dance-single chart whose measures are given.
std::string sm(const std::string& timing, const std::string& measures, const std::string& difficulty = "Hard") {
    return "#TITLE:Tiny;\n#ARTIST:Us;\n#MUSIC:tiny.ogg;\n" + timing + "\n#NOTES:\n  dance-single:\n  :\n  " +
           difficulty + ":\n  7:\n  0,0,0,0,0:\n" + measures + ";\n";
}

// n rows of a measure with notes given as {row, "1000"}.
std::string measure(int rows, std::vector<std::pair<int, std::string>> notes) {
    std::string out;
    for (int r = 0; r < rows; ++r) {
        std::string row = "0000";
        for (const auto& [at, text] : notes)
            if (at == r) row = text;
        out += row + "\n";
    }
    return out;
}

ci::ChartFile parsed(const std::string& name, const std::string& text) {
    ci::ChartFile f;
    std::string error;
    EXPECT_TRUE(ci::parse_chart_file(text, name, f, error)) << error;
    return f;
}

struct Expect {
    int lane;
    double time;
    double end;   // = time for a tap
};

void expect_notes(const ci::Chart& chart, const std::vector<Expect>& want) {
    ASSERT_EQ(chart.notes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("note " + std::to_string(i + 1));
        EXPECT_EQ(chart.notes[i].lane, want[i].lane);
        EXPECT_NEAR(chart.notes[i].time, want[i].time, 1e-9);
        EXPECT_NEAR(chart.notes[i].end, want[i].end, 1e-9);
        EXPECT_EQ(chart.notes[i].hold, want[i].end != want[i].time);
    }
}

// --- timing on the beat grid --------------------------------------------------

struct Timing {
    const char* name;
    std::string text;
    std::vector<Expect> notes;
};

class SmTiming : public ::testing::TestWithParam<Timing> {};

TEST_P(SmTiming, PlacesEveryNoteOnItsExactTime) {
    const ci::ChartFile f = parsed("tiny.sm", GetParam().text);
    ASSERT_EQ(f.charts.size(), 1u);
    expect_notes(f.charts[0], GetParam().notes);
}

const double q120 = 0.5;   // a beat at 120 BPM

INSTANTIATE_TEST_SUITE_P(
    Sm, SmTiming,
    ::testing::Values(
        // Beat 0 plays 0.25 s into the music; one measure of quarters at 120.
        Timing{"OffsetAndQuarters", sm("#OFFSET:-0.25;\n#BPMS:0=120;", measure(4, {{0, "1000"}, {1, "0100"}, {3, "0001"}})),
               {{0, 0.25, 0.25}, {1, 0.75, 0.75}, {3, 1.75, 1.75}}},
        // 120 BPM, then 240 from beat 2.5: the change falls between the
        // eighth notes of the measure.
        Timing{"BpmChangeMidMeasure", sm("#BPMS:0.000=120.000,2.500=240.000;",
                                         measure(8, {{4, "1000"}, {5, "0100"}, {6, "0010"}, {7, "0001"}})),
               {{0, 2 * q120, 2 * q120}, {1, 2.5 * q120, 2.5 * q120}, {2, 1.25 + 0.125, 1.25 + 0.125},
                {3, 1.25 + 0.25, 1.25 + 0.25}}},
        // A stop on beat 1 comes after that beat's note; a delay on beat 2
        // comes before that beat's note.
        Timing{"StopsAndDelays", sm("#BPMS:0=120;\n#STOPS:1.000=0.750;\n#DELAYS:2.000=0.300;",
                                    measure(4, {{1, "1000"}, {2, "0100"}, {3, "0010"}})),
               {{0, 0.5, 0.5}, {1, 1.0 + 0.75 + 0.3, 1.0 + 0.75 + 0.3}, {2, 1.5 + 0.75 + 0.3, 1.5 + 0.75 + 0.3}}},
        // 192nd notes: rows 1 and 191 of a 192-row measure.
        Timing{"Notes192nd", sm("#BPMS:0=120;", measure(192, {{1, "1000"}, {191, "0001"}})),
               {{0, 4.0 / 192 * q120, 4.0 / 192 * q120}, {3, 4.0 * 191 / 192 * q120, 4.0 * 191 / 192 * q120}}},
        // A hold from beat 1 to beat 3 across a change to 60 BPM on beat 2,
        // and a roll played as a hold.
        Timing{"HoldAcrossBpmChange", sm("#BPMS:0=120,2=60;", measure(4, {{1, "2004"}, {2, "0003"}, {3, "3000"}})),
               {{0, 0.5, 1.0 + 1.0}, {3, 0.5, 1.0}}},
        // Time running backwards is a jump: a negative tempo from beat 4 takes
        // back two seconds, beat 8 plays when beat 4 did; the notes between
        // were already passed.
        Timing{"NegativeBpmJumps", sm("#BPMS:0=120,4=-120,6=120;",
                                      measure(4, {{0, "1000"}}) + ",\n" +
                                          measure(4, {{0, "0100"}, {1, "0010"}, {2, "0001"}, {3, "1000"}}) + ",\n" +
                                          measure(4, {{0, "0010"}, {1, "0001"}})),
               {{0, 0, 0}, {1, 2.0, 2.0}, {2, 2.0, 2.0}, {3, 2.5, 2.5}}},
        // A hold whose tail lies in that backward stretch (beat 5.5 would play
        // at 1.25 s, before its head at 1.5 s) plays as its head alone.
        Timing{"HoldIntoABackwardStretchIsItsHead", sm("#BPMS:0=120,4=-120,6=120;",
                                                       measure(4, {{3, "2000"}}) + ",\n" + measure(8, {{3, "3000"}})),
               {{0, 1.5, 1.5}}},
        // A negative stop after beat 2's note takes back a second: beat 3 was
        // passed, beat 4 plays when beat 2 did.
        Timing{"NegativeStopJumps", sm("#BPMS:0=120;\n#STOPS:2=-1;",
                                       measure(4, {{1, "1000"}, {2, "0100"}, {3, "0010"}}) + ",\n" +
                                           measure(4, {{0, "0001"}, {1, "1000"}})),
               {{0, 0.5, 0.5}, {1, 1.0, 1.0}, {3, 1.0, 1.0}, {0, 1.5, 1.5}}},
        // Mines and lifts are not notes; a file without ';' after a tag still reads.
        Timing{"MinesLiftsAndAMissingSemicolon", sm("#BPMS:0=120\n#STOPS:;", measure(4, {{0, "M100"}, {2, "00L0"}})),
               {{1, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmFile, CountsWhatItDoesNotPlayAndKeepsEveryFourPanelChart) {
    std::string text = sm("#BPMS:0=120;", measure(4, {{0, "M400"}, {1, "0300"}, {2, "L003"}, {3, "2000"}}), "Easy");
    text += "#NOTES:\n dance-double:\n :\n Hard:\n 9:\n 0:\n00000000\n;\n";
    text += "#NOTES:\n dance-single:\n :\n Challenge:\n 11:\n 0:\n1000\n0000\n0000\n0000\n;\n";
    const ci::ChartFile f = parsed("tiny.sm", text);
    ASSERT_EQ(f.charts.size(), 2u);
    EXPECT_EQ(f.other_charts, 1);
    const ci::Chart& easy = f.charts[0];
    EXPECT_EQ(easy.difficulty, "Easy");
    EXPECT_EQ(easy.meter, 7);
    EXPECT_EQ(easy.mines, 1);
    EXPECT_EQ(easy.lifts, 1);
    EXPECT_EQ(easy.rolls, 1);
    // The end on lane 4 has no head; the head on lane 1 has no end (a tap).
    EXPECT_EQ(easy.dangling, 2);
    expect_notes(easy, {{1, 0, 0.5}, {0, 1.5, 1.5}});
    EXPECT_EQ(f.charts[1].difficulty, "Challenge");
    EXPECT_EQ(f.charts[1].meter, 11);
    EXPECT_EQ(f.title, "Tiny");
    EXPECT_EQ(f.artist, "Us");
    EXPECT_EQ(f.music, "tiny.ogg");
}

TEST(SmFile, OnlyTheChartThatIsImportedMustBeSound) {
    // A broken Edit chart beside a sound Easy one: the file reads, the Edit
    // chart keeps its place with the reason and its line.
    std::string text = sm("#BPMS:0=120;", measure(4, {{0, "1000"}}), "Easy");
    text += "#NOTES:\n dance-single:\n :\n Edit:\n 9:\n 0:\n1000\n00X0\n;\n";
    const ci::ChartFile f = parsed("two.sm", text);
    ASSERT_EQ(f.charts.size(), 2u);
    EXPECT_TRUE(f.charts[0].error.empty());
    EXPECT_EQ(f.charts[1].error.rfind("two.sm: line 23: row \"00X0\"", 0), 0u) << f.charts[1].error;
    EXPECT_TRUE(f.charts[1].notes.empty());
    ci::VersusSong song;
    std::string error;
    EXPECT_FALSE(ci::make_versus(f, 1, song, error));
    EXPECT_EQ(error, f.charts[1].error);
    // A pump chart's bad tempo is never read: it is skipped anyway.
    const ci::ChartFile ssc = parsed(
        "p.ssc", "#TITLE:P;\n#BPMS:0=120;\n#NOTEDATA:;\n#STEPSTYPE:pump-single;\n#BPMS:0=fast;\n#NOTES:\n00000\n;\n"
                 "#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#DIFFICULTY:Hard;\n#NOTES:\n1000\n;\n");
    ASSERT_EQ(ssc.charts.size(), 1u);
    EXPECT_TRUE(ssc.charts[0].error.empty()) << ssc.charts[0].error;
    EXPECT_EQ(ssc.other_charts, 1);
}

TEST(ChartText, NotUtf8IsMendedWithReplacementCharacters) {
    // A Latin-1 title and artist (older editors), a stray continuation byte
    // and a cut-off sequence in the difficulty name.
    const std::string text = "#TITLE:Caf\xE9;\n#ARTIST:\xC9l\xE8ve;\n#MUSIC:m.ogg;\n#BPMS:0=120;\n"
                             "#NOTES:\n dance-single:\n :\n Hard\x80\xE2\x82:\n 7:\n 0:\n1000\n;\n";
    const ci::ChartFile f = parsed("latin.sm", text);
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(f.title, "Caf" + r);
    EXPECT_EQ(f.artist, r + "l" + r + "ve");
    EXPECT_EQ(f.charts[0].difficulty, "Hard" + r + r + r);
    // Well-formed UTF-8 stays as it is; overlong forms and surrogates do not.
    const ci::ChartFile u = parsed("u.sm", "#TITLE:\xE6\x97\xA5\xF0\x9F\x8E\xB5 \xC0\xAF \xED\xA0\x80;\n#BPMS:0=120;\n"
                                           "#NOTES:dance-single::Hard:1::1000;\n");
    EXPECT_EQ(u.title, "\xE6\x97\xA5\xF0\x9F\x8E\xB5 " + r + r + " " + r + r + r);
}

// --- .ssc ----------------------------------------------------------------------

TEST(SscFile, WarpsSkipTimeAndNotesAndChartsMayCarryTheirOwnTiming) {
    const std::string text =
        "#VERSION:0.83;\n#TITLE:Warped;\n#MUSIC:w.ogg;\n#OFFSET:0;\n#BPMS:0=120;\n"
        "#WARPS:1=2;\n#SCROLLS:0=1,2=0.5;\n"
        "#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#DIFFICULTY:Medium;\n#METER:5;\n"
        "#NOTES:\n1000\n0100\n0010\n0001\n,\n1000\n0000\n0000\n0000\n;\n"
        "#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#DIFFICULTY:Hard;\n#METER:8;\n#BPMS:0=60;\n"
        "#NOTES:\n0000\n1000\n0000\n0000\n;\n"
        "#NOTEDATA:;\n#STEPSTYPE:pump-single;\n#NOTES:\n00000\n;\n";
    const ci::ChartFile f = parsed("w.ssc", text);
    ASSERT_EQ(f.charts.size(), 2u);
    EXPECT_EQ(f.other_charts, 1);
    EXPECT_EQ(f.warps, 1);
    // Reaching beat 1 jumps to beat 3: the notes on beats 1 and 2 are never
    // reached, beat 3 plays when beat 1 would have.
    const ci::Chart& medium = f.charts[0];
    expect_notes(medium, {{0, 0, 0}, {3, 0.5, 0.5}, {0, 1.0, 1.0}});
    EXPECT_EQ(medium.fakes, 2);
    EXPECT_EQ(medium.meter, 5);
    // The Hard chart's own 60 BPM and no warp.
    expect_notes(f.charts[1], {{0, 1.0, 1.0}});
}

// --- .osu ----------------------------------------------------------------------

std::string osu(const std::string& timing, const std::string& objects, int keys = 4, int mode = 3) {
    return "osu file format v14\n\n[General]\nAudioFilename: audio.mp3\nMode: " + std::to_string(mode) +
           "\n\n[Metadata]\nTitle:Keys\nArtist:Them\nVersion:Normal 4K\n\n[Difficulty]\nCircleSize:" +
           std::to_string(keys) + "\nOverallDifficulty:7\n\n[TimingPoints]\n" + timing + "\n[HitObjects]\n" + objects;
}

TEST(OsuFile, ReadsNotesHoldsAndTempoButNotInheritedPoints) {
    // 500 ms beats from 1000 ms; an inherited (scroll speed) point at 3000;
    // a new tempo (250 ms beats, 3/4) at 5000.
    const std::string timing =
        "1000,500,4,1,0,100,1,0\n3000,-50,4,1,0,100,0,0\n5000,250,3,1,0,100,1,0\n6000,-200,4,1,0,100,0,1\n";
    const std::string objects =
        "64,192,1000,1,0,0:0:0:0:\n192,192,1500,128,0,2500:0:0:0:0:\n320,192,5000,1,0,0:0:0:0:\n"
        "448,192,5750,5,0,0:0:0:0:\n256,192,6000,2,0,B|300:100,1,100\n";
    const ci::ChartFile f = parsed("keys.osu", osu(timing, objects));
    ASSERT_EQ(f.charts.size(), 1u);
    EXPECT_EQ(f.title, "Keys");
    EXPECT_EQ(f.music, "audio.mp3");
    EXPECT_EQ(f.ignored_timing, 2);
    ASSERT_EQ(f.tempo.size(), 2u);
    EXPECT_DOUBLE_EQ(f.tempo[0].bpm, 120);
    EXPECT_DOUBLE_EQ(f.tempo[1].bpm, 240);
    EXPECT_EQ(f.tempo[1].beats_per_measure, 3);
    const ci::Chart& c = f.charts[0];
    EXPECT_EQ(c.difficulty, "Normal 4K");
    EXPECT_EQ(c.other_objects, 1);
    expect_notes(c, {{0, 1.0, 1.0}, {1, 1.5, 2.5}, {2, 5.0, 5.0}, {3, 5.75, 5.75}});
    // Bar lines: two measures of 2 s from 1000 ms, a fresh bar at 5000 ms,
    // then bars of 750 ms (the inherited points move nothing).
    EXPECT_NEAR(c.notes[1].measure, 0.25, 1e-9);
    EXPECT_NEAR(c.notes[1].end_measure, 0.75, 1e-9);
    EXPECT_NEAR(c.notes[2].measure, 2.0, 1e-9);
    EXPECT_NEAR(c.notes[3].measure, 3.0, 1e-9);
}

TEST(OsuFile, ARedLineOfAFractionOfAMillisecondReadsAndSetsNoSpeed) {
    // Scroll gimmicks: a red line of 0.2 ms beats for 3 ms between two of
    // 500 ms. Note times are absolute; the bars restart after it.
    const std::string timing = "0,500,4,1,0,100,1,0\n4000,0.21750578224997,4,1,0,100,1,0\n4003,500,4,1,0,100,1,0\n";
    std::string objects;
    for (int ms = 0; ms < 12000; ms += 250) objects += std::to_string(64 + 128 * (ms / 250 % 4)) + ",192," + std::to_string(ms) + ",1,0\n";
    const ci::ChartFile f = parsed("gimmick.osu", osu(timing, objects));
    ASSERT_EQ(f.tempo.size(), 3u);
    EXPECT_NEAR(f.charts[0].notes.back().time, 11.75, 1e-9);
    ci::VersusSong song;
    std::string error;
    ASSERT_TRUE(ci::make_versus(f, 0, song, error)) << error;
    EXPECT_DOUBLE_EQ(song.fastest_bpm, 120);
}

TEST(OsuFile, ColumnsOutsideTheFieldPlayOnTheOuterLanes) {
    const ci::ChartFile f = parsed("keys.osu", osu("0,500,4,1,0,100,1,0\n", "-40,192,0,1,0\n1e12,192,500,1,0\n"));
    expect_notes(f.charts[0], {{0, 0, 0}, {3, 0.5, 0.5}});
}

// --- broken files --------------------------------------------------------------

struct Broken {
    const char* name;
    const char* file;
    std::string text;
    const char* error;   // what follows "FILE: "
};

class BrokenChartFile : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenChartFile, IsRejectedWithItsLine) {
    const Broken& c = GetParam();
    ci::ChartFile f;
    std::string error;
    EXPECT_FALSE(ci::parse_chart_file(c.text, c.file, f, error));
    EXPECT_EQ(error.rfind(std::string(c.file) + ": " + c.error, 0), 0u) << error;
    EXPECT_TRUE(f.charts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenChartFile,
    ::testing::Values(
        Broken{"NoTempo", "a.sm", sm("", measure(4, {})), "line 1: no #BPMS"},
        Broken{"ZeroBpm", "a.sm", sm("#BPMS:0=120,\n8=0;", measure(4, {})), "line 5: #BPMS entry 2: BPM \"0\" is 0"},
        Broken{"BpmNotANumber", "a.sm", sm("#BPMS:0=fast;", measure(4, {})), "line 4: #BPMS entry 1: \"fast\" is not a number"},
        Broken{"StopWithoutBeat", "a.sm", sm("#BPMS:0=120;\n#STOPS:0.5;", measure(4, {})), "line 5: #STOPS entry 1 \"0.5\" is not BEAT=VALUE"},
        Broken{"NegativeDelay", "a.sm", sm("#BPMS:0=120;\n#DELAYS:1=-0.5;", measure(4, {})), "line 5: #DELAYS entry 1: length in seconds"},
        Broken{"FivePanelRow", "a.sm", sm("#BPMS:0=120;", "0000\n00000\n0000\n0000\n"), "line 12: row \"00000\" has 5 panels"},
        Broken{"UnknownNoteKind", "a.sm", sm("#BPMS:0=120;", "0000\n0000\n00X0\n0000\n"), "line 13: row \"00X0\": lane 3"},
        Broken{"ShortNotesTag", "a.sm", "#BPMS:0=120;\n#NOTES:dance-single:Hard:1000;\n", "line 2: #NOTES needs six fields"},
        Broken{"OnlyDoubles", "a.sm", "#BPMS:0=120;\n#NOTES:dance-double::Hard:5::00000000;\n", "line 2: no four-panel (dance-single) chart"},
        Broken{"HugeMeasure", "a.sm", sm("#BPMS:0=120;", measure(4000, {})), "line 3084: a measure of more than 3072 rows"},
        Broken{"SscChartWithoutNotes", "a.ssc", "#BPMS:0=120;\n#NOTEDATA:;\n#STEPSTYPE:dance-single;\n", "line 2: the chart has no #NOTES"},
        Broken{"OsuWithoutHeader", "a.osu", "[General]\nMode: 3\n", "line 1: does not start with the format line"},
        Broken{"OsuSevenKeys", "a.osu", osu("0,500,4,1,0,100,1,0\n", "64,192,0,1,0\n", 7), "line 13: a chart for 7 keys"},
        Broken{"OsuNotMania", "a.osu", osu("0,500,4,1,0,100,1,0\n", "64,192,0,1,0\n", 4, 0), "line 5: Mode 0 is not the key mode"},
        Broken{"OsuOnlyInheritedPoints", "a.osu", osu("0,-100,4,1,0,100,0,0\n", "64,192,0,1,0\n"), "line 20: no timing point with a tempo"},
        Broken{"OsuBadTime", "a.osu", osu("0,500,4,1,0,100,1,0\n", "64,192,soon,1,0\n"), "line 20: note time \"soon\""},
        Broken{"OsuHoldWithoutEnd", "a.osu", osu("0,500,4,1,0,100,1,0\n", "64,192,0,128,0\n"), "line 20: hold \"64,192,0,128,0\" has no end time"},
        Broken{"UnknownExtension", "a.txt", "#BPMS:0=120;", "line 1: not a chart file"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- exactness -----------------------------------------------------------------

// Ten minutes with 50 tempo changes at odd beats, notes on 192nd rows: each
// note's time must match the beat grid's exact time (computed here from
// scratch for each note), and still be within half a millisecond of it once
// converted, written as a chart and read back by the game's chart loader.
TEST(SmFile, TenMinutesWithFiftyTempoChangesDoNotDrift) {
    struct Change { double beat, bpm; };
    std::vector<Change> changes;
    std::string bpms = "#BPMS:0.000=143.217";
    changes.push_back({0, 143.217});
    for (int k = 1; k <= 50; ++k) {
        const double beat = k * 29.375;                        // mid-measure, on a 32nd
        const double bpm = 97.311 + (k * 37 % 113) + 0.001 * k;
        char buf[64];
        std::snprintf(buf, sizeof buf, ",\n%.3f=%.3f", beat, bpm);
        bpms += buf;
        changes.push_back({beat, bpm});
    }
    auto exact = [&](double beat) {
        long double t = 0.25L;   // #OFFSET:-0.25
        for (size_t i = 0; i < changes.size(); ++i) {
            const long double from = changes[i].beat;
            const long double to = i + 1 < changes.size() ? changes[i + 1].beat : 1e9;
            if (beat <= from) break;
            t += (std::min<long double>(beat, to) - from) * 60.0L / changes[i].bpm;
        }
        return double(t);
    };
    const int measures = 380;
    std::string rows;
    std::vector<double> beats;
    for (int m = 0; m < measures; ++m) {
        for (int r = 0; r < 192; ++r) {
            const bool note = (m * 192 + r) % 41 == 0;
            rows += note ? "1000\n" : "0000\n";
            if (note) beats.push_back(4.0 * m + 4.0 * r / 192);
        }
        rows += m + 1 < measures ? ",\n" : "";
    }
    const ci::ChartFile f = parsed("long.sm", sm("#OFFSET:-0.25;\n" + bpms + ";", rows));
    ASSERT_EQ(f.charts.size(), 1u);
    const auto& notes = f.charts[0].notes;
    ASSERT_EQ(notes.size(), beats.size());
    ASSERT_GT(notes.back().time, 600.0);
    double worst = 0;
    for (size_t i = 0; i < notes.size(); ++i) worst = std::max(worst, std::fabs(notes[i].time - exact(beats[i])));
    EXPECT_LT(worst, 1e-9) << "worst error " << worst << " s";

    ci::VersusSong song;
    std::string error;
    ASSERT_TRUE(ci::make_versus(f, 0, song, error)) << error;
    std::vector<float> delays;
    for (const Music_Story* side : {&song.player, &song.opponent}) {
        auto story = lb::parse_chart(ci::chart_json(*side), "long.json", error, nullptr);
        ASSERT_NE(story, nullptr) << error;
        for (const auto& n : story->notes) delays.push_back(n.Delay);
    }
    std::sort(delays.begin(), delays.end());
    // Every note is kept, the lead-in before the music counted in.
    ASSERT_EQ(delays.size(), beats.size());
    double worst_played = 0;
    for (size_t i = 0; i < delays.size(); ++i)
        worst_played = std::max(worst_played, std::fabs(double(delays[i]) - song.lead_in - exact(beats[i])));
    EXPECT_LT(worst_played, 0.0005) << "worst error " << worst_played << " s";
    std::printf("[ figures  ] %zu notes over %.0f s: reader %.3g s, played %.3g s from exact\n", delays.size(),
                notes.back().time, worst, worst_played);
}

}  // namespace
