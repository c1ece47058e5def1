// A chart into a versus song: where the turns fall, what holds and big rows
// become, the speed from the tempo, which chart a difficulty picks, and that
// the game's own loader takes the folder the converter writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "chart/import/song_folder.h"
#include "chart/import/versus.h"
#include "engine/content_files.h"
#include "scenes/catalog.h"

namespace ci = lb::chart_import;
namespace fs = std::filesystem;

namespace {

struct At {
    double measure;
    int lane = 0;
    double hold = 0;   // in measures
};

// A 4/4 chart at `bpm` whose bar 0 starts `start` seconds into the music.
ci::ChartFile file_of(const std::vector<At>& notes, double bpm = 120, double start = 10) {
    ci::ChartFile f;
    f.name = "song.sm";
    f.title = "Song";
    f.music = "song.ogg";
    f.tempo = {{start, bpm, 4}};
    ci::Chart c;
    c.difficulty = "Hard";
    c.line = 7;
    const double bar = 4 * 60.0 / bpm;
    for (const At& a : notes) {
        ci::Note n;
        n.lane = a.lane;
        n.measure = a.measure;
        n.end_measure = a.measure + a.hold;
        n.time = start + a.measure * bar;
        n.end = start + n.end_measure * bar;
        n.hold = a.hold > 0;
        c.notes.push_back(n);
    }
    f.charts.push_back(c);
    return f;
}

// Quarter notes over [from, to) measures, walking the lanes.
std::vector<At> run(double from, double to) {
    std::vector<At> out;
    for (double m = from; m < to - 1e-9; m += 0.25) out.push_back({m, int(out.size() % 4)});
    return out;
}

std::vector<At> join(std::vector<std::vector<At>> parts) {
    std::vector<At> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Half a hold step in seconds: how close a hold can come to the time it stands for.
double kHalfStep(double speed) { return ci::kHoldStepUnits / 2 / (ci::kUnitsPerSpeed * speed); }

ci::VersusSong converted(const ci::ChartFile& f) {
    ci::VersusSong s;
    std::string error;
    EXPECT_TRUE(ci::make_versus(f, 0, s, error)) << error;
    return s;
}

// --- phrases -------------------------------------------------------------------

struct Split {
    const char* name;
    std::vector<At> notes;
    std::vector<double> starts;   // first note of each phrase, in measures
    int most_bars = 4 + 1;        // a hold may ring into the next bar
};

class PhraseSplit : public ::testing::TestWithParam<Split> {};

TEST_P(PhraseSplit, TurnsFallOnPhraseBoundaries) {
    const ci::VersusSong s = converted(file_of(GetParam().notes));
    std::vector<double> starts;
    for (const auto& p : s.phrases) starts.push_back(p.first_measure);
    EXPECT_EQ(starts, GetParam().starts);
    // Turns alternate, the opponent first, and every note lands on one side.
    size_t notes = 0;
    for (size_t i = 0; i < s.phrases.size(); ++i) {
        EXPECT_EQ(s.phrases[i].side, i % 2 == 0 ? ci::Side::Opponent : ci::Side::Player);
        EXPECT_LE(s.phrases[i].bars, GetParam().most_bars) << "phrase " << i;
        notes += size_t(s.phrases[i].notes);
    }
    EXPECT_EQ(notes, s.player.notes.size() + s.opponent.notes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Versus, PhraseSplit,
    ::testing::Values(
        // Two bars, a silent bar, two bars.
        Split{"RestOfAMeasureEndsAPhrase", join({run(0, 2), run(3, 5)}), {0, 3}},
        // A three-quarter-bar breath is not a rest.
        Split{"ShorterRestKeepsThePhrase", join({run(0, 1), run(1.5, 3), run(5, 6)}), {0, 5}},
        // Twelve bars without a breath: four, four, four; with ten the
        // two-bar tail would last under 4 s and stays with the phrase before.
        Split{"LongRunCutEveryFourBars", run(0, 12), {0, 4, 8}},
        Split{"NoTailUnderFourSeconds", run(0, 10), {0, 4}, 6},
        // A half-bar breath before bar 2 of a six-bar run is the cut.
        Split{"BreathAfterTwoBarsIsTheCut", join({run(0, 1.5), run(2, 6)}), {0, 2}},
        // The note that leads into bar 4 after a breath opens the next phrase.
        Split{"PickupGoesWithTheNextPhrase", join({run(0, 3.5), {{3.875, 2}}, run(4, 6)}), {0, 3.875}},
        // A hold that rings through bar 2 is no rest.
        Split{"HoldBridgesARest", join({run(0, 1), {{1, 0, 1.5}}, run(3, 4), run(6, 7)}), {0, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

// Our real-style files (tests/data/import), checked by ear and by hand:
// every turn starts on the first bar of a musical phrase (bars from 0).
struct Song {
    const char* file;
    const char* difficulty;
    std::vector<double> starts;
};

class RealStyle : public ::testing::TestWithParam<Song> {};

TEST_P(RealStyle, TurnsStartOnThePhrasesOfTheMusic) {
    ci::ChartFile f;
    std::string error;
    std::ifstream in(fs::path(LB_TEST_IMPORT) / GetParam().file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(ci::parse_chart_file(text, GetParam().file, f, error)) << error;
    const int pick = ci::pick_chart(f, GetParam().difficulty);
    ASSERT_GE(pick, 0);
    ci::VersusSong s;
    ASSERT_TRUE(ci::make_versus(f, size_t(pick), s, error)) << error;
    std::vector<double> starts;
    for (const auto& p : s.phrases) starts.push_back(std::floor(p.first_measure + 1e-6));
    EXPECT_EQ(starts, GetParam().starts);
}

INSTANTIATE_TEST_SUITE_P(
    Versus, RealStyle,
    ::testing::Values(
        // Two 4-bar verse phrases, a break bar with a stop, the chorus as
        // two 4-bar call-and-answer pairs (the flourish bar after them, under
        // 4 s, stays with the second), the outro.
        Song{"tidewater.sm", "NORMAL", {2, 6, 11, 15, 21}},
        // Three 3-bar phrases with a rest bar each (a tempo change inside
        // the second), a warped bar, two short hits, the closing phrase.
        Song{"relay.ssc", "HARD", {2, 6, 10, 15, 16, 18}},
        // Six 4-bar phrases with a bar of rest between.
        Song{"keys.osu", "NORMAL", {1, 6, 11, 16, 21, 26}}),
    [](const auto& info) { return std::filesystem::path(info.param.file).stem().string(); });

// Phrases last four seconds at least, whatever the notated tempo, unless
// the chart pauses (a rest of a measure and a second) before that.
TEST(Versus, PhrasesLastFourSecondsUnlessTheChartPauses) {
    struct Case {
        const char* name;
        double bpm;
        std::vector<At> notes;
        size_t phrases;
    };
    const Case cases[] = {
        // 720 BPM: a measure is a third of a second; 60 measures of eighths (20 s).
        {"VeryFastTempo", 720, run(0, 60), 3},
        // The same tempo with a two-second pause after every 5 s of notes:
        // the pauses cut, whatever the bars say.
        {"PausesStillCut", 720, join({run(0, 15), run(21, 36), run(42, 57), run(63, 78)}), 4},
        // Short bursts apart by clear pauses stay short.
        {"ShortBurstsBetweenPauses", 120, join({run(0, 1), run(2.5, 3), run(5, 5.5), run(7, 7.5)}), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ci::VersusSong s = converted(file_of(c.notes, c.bpm));
        EXPECT_EQ(s.phrases.size(), c.phrases);
        for (size_t i = 0; i < s.phrases.size(); ++i) {
            const bool paused_before = i == 0 || s.phrases[i].first - s.phrases[i - 1].last >= 1.0;
            const bool paused_after = i + 1 == s.phrases.size() || s.phrases[i + 1].first - s.phrases[i].last >= 1.0;
            if (!(paused_before && paused_after)) {
                EXPECT_GE(s.phrases[i].last - s.phrases[i].first, 4.0 - 1e-9) << "phrase " << i;
            }
        }
    }
}

TEST(Versus, OneNoteAndASingleRunAreNoVersusSongs) {
    for (const auto& notes : {std::vector<At>{{0}}, run(0, 3)}) {
        ci::VersusSong s;
        std::string error;
        EXPECT_FALSE(ci::make_versus(file_of(notes), 0, s, error));
        EXPECT_EQ(error.rfind("song.sm: line 7: the chart is a single phrase", 0), 0u) << error;
    }
}

// --- what the game can play ----------------------------------------------------

TEST(Versus, HoldsBecomeStepsThatFitTheLane) {
    // Opponent: one bar with a hold. Player (from bar 2): a one-bar hold on
    // lane 1; a hold on lane 2 that starts while lane 1 is held; a one-bar
    // hold on lane 3 whose bar would reach the lane-3 note after it.
    const ci::ChartFile f = file_of({{0, 0, 0.5}, {2, 0, 1}, {2.25, 1, 0.5}, {3.25, 2, 1}, {4.5, 2}});
    const ci::VersusSong s = converted(f);
    ASSERT_EQ(s.opponent.notes.size(), 1u);
    EXPECT_EQ(s.opponent.notes[0].Hold_Long, 0);   // the opponent only taps
    ASSERT_EQ(s.player.notes.size(), 4u);
    const double speed = s.level_speed;
    const double bar = 2.0;
    const auto& held = s.player.notes[0];
    EXPECT_EQ(held.Hold_Long, ci::hold_steps_for(bar, speed));
    EXPECT_NEAR(ci::hold_seconds(held.Hold_Long, speed), bar, kHalfStep(speed));
    EXPECT_EQ(s.player.notes[1].Hold_Long, 0);
    const auto& cut = s.player.notes[2];
    EXPECT_GT(cut.Hold_Long, 0);
    EXPECT_LT(cut.Hold_Long, ci::hold_steps_for(bar, speed));
    EXPECT_GE(ci::lane_room(cut.Hold_Long, s.player.notes[3].Delay - cut.Delay, speed), 0);
    EXPECT_LT(ci::lane_room(cut.Hold_Long + 1, s.player.notes[3].Delay - cut.Delay, speed), 0);
    EXPECT_EQ(s.holds_as_taps, 1);
    EXPECT_EQ(s.holds_shortened, 1);
    for (const auto& n : s.player.notes) EXPECT_EQ(n.Speed, 0.0f);
}

TEST(Versus, ArrowsThatWouldTouchInTheirLaneMoveToAClearOne) {
    // Sixteenths on one lane, for the opponent and then the player: at this
    // speed every other one would touch the arrow before it.
    const double sixteenth = 1.0 / 16;
    const ci::VersusSong s = converted(
        file_of({{0, 0}, {sixteenth, 0}, {2 * sixteenth, 0}, {2, 0}, {2 + sixteenth, 0}, {2 + 2 * sixteenth, 0}}));
    for (const Music_Story* side : {&s.opponent, &s.player}) {
        ASSERT_EQ(side->notes.size(), 3u);
        EXPECT_EQ(side->notes[0].Arrow_Index, 1);
        EXPECT_EQ(side->notes[1].Arrow_Index, 2);
        EXPECT_EQ(side->notes[2].Arrow_Index, 1);
    }
    EXPECT_EQ(s.lanes_moved, 2);
    EXPECT_EQ(s.crowded_dropped, 0);
}

TEST(Versus, SpacingHoldsForTheFloatTimesThatPlayFarIntoTheMusic) {
    // Fourteen hours in, a float second has 4 ms steps: arrows just far
    // enough apart in exact time can touch once their Delays are floats.
    for (int k = 0; k < 40; ++k) {
        const double start = 52000 + 0.0007 * k;
        std::vector<At> notes;
        for (int i = 0; i < 6; ++i) notes.push_back({0.1132 * i, 0});
        for (int i = 0; i < 6; ++i) notes.push_back({2 + 0.1132 * i, 0});
        const ci::VersusSong s = converted(file_of(notes, 120, start));
        const Music_Story::Note* before[4] = {};
        for (const auto& n : s.player.notes) {
            if (const auto* b = before[n.Arrow_Index - 1]) {
                EXPECT_GE(ci::lane_room(b->Hold_Long, double(n.Delay) - double(b->Delay), s.level_speed), 0) << k;
            }
            before[n.Arrow_Index - 1] = &n;
        }
    }
}

TEST(Versus, RowsKeepTheirTwoOuterNotes) {
    const ci::VersusSong s = converted(file_of({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {2, 1}, {2, 2}, {2, 3}}));
    ASSERT_EQ(s.opponent.notes.size(), 2u);
    EXPECT_EQ(s.opponent.notes[0].Arrow_Index, 1);
    EXPECT_EQ(s.opponent.notes[1].Arrow_Index, 4);
    ASSERT_EQ(s.player.notes.size(), 2u);
    EXPECT_EQ(s.player.notes[0].Arrow_Index, 2);
    EXPECT_EQ(s.player.notes[1].Arrow_Index, 4);
    EXPECT_EQ(s.row_trimmed, 3);
}

TEST(Versus, ARowSpreadOverLessThanAMillisecondStaysInTimeOrder) {
    // Lane 4 first, lane 1 half a millisecond later: one row, but the
    // scheduler takes notes strictly in order, so they must stay in time order.
    const double later = 0.0005 / 2.0;   // in measures of 2 s
    const ci::VersusSong s = converted(file_of({{0, 3}, {later, 0}, {2, 1}}));
    ASSERT_EQ(s.opponent.notes.size(), 2u);
    EXPECT_EQ(s.opponent.notes[0].Arrow_Index, 4);
    EXPECT_LT(s.opponent.notes[0].Delay, s.opponent.notes[1].Delay);
}

TEST(Versus, SpeedFollowsTheFastestLastingTempo) {
    // 120 BPM, 200 BPM for two bars, a one-beat spike to 480.
    ci::ChartFile f = file_of(join({run(0, 2), run(3, 5), run(6, 8)}));
    f.tempo = {{0, 120, 4}, {14, 200, 4}, {16.4, 480, 4}, {16.525, 120, 4}};
    const ci::VersusSong s = converted(f);
    EXPECT_DOUBLE_EQ(s.fastest_bpm, 200);
    // One beat of the fastest tempo keeps about the spacing of the game's own songs.
    EXPECT_NEAR(10 * s.level_speed * 60 / 200, ci::kUnitsPerBeat, 10);
    EXPECT_FLOAT_EQ(s.bpm, 120);
}

TEST(Versus, EarlyNotesGetALeadInOfSilenceAndAllAreKept) {
    struct Case {
        double start;     // of bar 0, in seconds of music
        bool lead_in;
    } cases[] = {{20, false}, {2, true}, {0.3, true}, {-1.5, true}};
    const std::vector<At> notes = join({run(0, 1), run(2, 3), run(4, 5)});
    const double tempo_speed = converted(file_of(notes, 120, 20)).level_speed;
    for (const Case& c : cases) {
        SCOPED_TRACE("bar 0 at " + std::to_string(c.start) + " s");
        const ci::VersusSong s = converted(file_of(notes, 120, c.start));
        // The speed is the tempo's; the music waits instead.
        EXPECT_FLOAT_EQ(s.level_speed, tempo_speed);
        const double travel = ci::kTravelDistance / (ci::kUnitsPerSpeed * s.level_speed);
        EXPECT_EQ(s.lead_in > 0, c.lead_in) << s.lead_in;
        EXPECT_NEAR(s.lead_in * 10, std::round(s.lead_in * 10), 1e-9);   // in tenths of a second
        EXPECT_LT(s.lead_in, std::max(0.0, travel - c.start) + 0.1 + 1e-9);
        EXPECT_EQ(s.player.notes.size() + s.opponent.notes.size(), notes.size());
        std::vector<float> delays;
        for (const Music_Story* side : {&s.opponent, &s.player})
            for (const auto& n : side->notes) delays.push_back(n.Delay);
        std::sort(delays.begin(), delays.end());
        // Every arrow sets off at or after the song's start, each note as
        // far from the music's start as the chart says.
        EXPECT_GE(double(delays.front()) - travel, 0.0);
        EXPECT_NEAR(delays.front(), c.start + s.lead_in, 1e-5);
    }
    // A first note far before the music is a broken file.
    ci::VersusSong s;
    std::string error;
    EXPECT_FALSE(ci::make_versus(file_of(notes, 120, -600), 0, s, error));
    EXPECT_NE(error.find("before the music starts"), std::string::npos) << error;
}

// --- picking a chart -----------------------------------------------------------

TEST(Versus, DifficultiesMapToTheFilesOwn) {
    auto file = [](std::vector<std::pair<std::string, int>> charts) {
        ci::ChartFile f;
        for (auto& [name, meter] : charts) {
            ci::Chart c;
            c.difficulty = name;
            c.meter = meter;
            f.charts.push_back(c);
        }
        return f;
    };
    const auto sm = file({{"Beginner", 1}, {"Easy", 3}, {"Medium", 6}, {"Challenge", 11}, {"Edit", 12}});
    EXPECT_EQ(ci::pick_chart(sm, "EASY"), 1);
    EXPECT_EQ(ci::pick_chart(sm, "normal"), 2);
    EXPECT_EQ(ci::pick_chart(sm, "HARD"), 3);
    EXPECT_EQ(ci::pick_chart(sm, "edit"), 4);
    EXPECT_EQ(ci::pick_chart(sm, "Expert"), -1);
    const auto osu = file({{"[4K] Insane", 0}, {"[4K] Normal", 0}});
    EXPECT_EQ(ci::pick_chart(osu, "HARD"), 0);
    EXPECT_EQ(ci::pick_chart(osu, "NORMAL"), 1);
    // No names of ours: by rating.
    const auto odd = file({{"Spicy", 9}, {"Mild", 2}, {"Medium-ish", 5}});
    EXPECT_EQ(ci::pick_chart(odd, "EASY"), 1);
    EXPECT_EQ(ci::pick_chart(odd, "HARD"), 0);
    EXPECT_EQ(ci::pick_chart(file({{"Spicy", 9}, {"Mild", 2}, {"Warm", 5}}), "NORMAL"), 2);
    // Charts that share a name are told apart by their place among them.
    const auto edits = file({{"Edit", 10}, {"Hard", 8}, {"edit", 12}});
    EXPECT_EQ(ci::chart_label(edits, 0), "Edit#1");
    EXPECT_EQ(ci::chart_label(edits, 1), "Hard");
    EXPECT_EQ(ci::chart_label(edits, 2), "edit#2");
    for (size_t i = 0; i < edits.charts.size(); ++i) EXPECT_EQ(ci::pick_chart(edits, ci::chart_label(edits, i)), int(i));
    EXPECT_EQ(ci::pick_chart(edits, "#3"), 2);
    for (const char* none : {"Edit#3", "#4", "#0", "Edit#x"}) EXPECT_EQ(ci::pick_chart(edits, none), -1) << none;
    // Ours skip a chart that cannot be read.
    auto broken = file({{"Easy", 2}, {"Medium", 5}, {"Hard", 8}});
    broken.charts[1].error = "x.sm: line 9: bad row";
    EXPECT_NE(ci::pick_chart(broken, "NORMAL"), 1);
    EXPECT_EQ(ci::pick_chart(broken, "Medium"), 1);
}

// --- the song folder -----------------------------------------------------------

class SongFolder : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lb_versus_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(SongFolder, TheGamesLoaderTakesWhatTheConverterWrites) {
    const fs::path music = fs::path(LB_TEST_CONTENT) / "songs/tick/music.wav";
    // The first note a second in: the song gets a lead-in.
    ci::VersusSong s = converted(file_of(join({run(0, 2), {{2.5, 3, 0.5}}, run(4, 6), run(7, 8)}), 120, 1));
    ASSERT_GT(s.lead_in, 0);
    std::string error;
    std::ifstream in(music, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path song_dir = dir / "content/songs/imported";
    ASSERT_TRUE(ci::write_song_folder(s, "music.wav", bytes, song_dir, error)) << error;
    std::ofstream(dir / "content/levels.json")
        << R"({"difficulties": ["EASY", "NORMAL", "HARD"], "songs": ["imported"], "levels": []})";

    std::vector<std::string> problems;
    const lb::Catalog cat = lb::load_catalog(lb::content_folder_reader(dir / "content"), [&](std::string_view l) { problems.emplace_back(l); });
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(cat.songs.size(), 1u);
    const lb::SongDef& song = cat.songs[0];
    ASSERT_TRUE(song.available());
    EXPECT_EQ(song.title, "Song");
    EXPECT_EQ(song.price, 0);
    EXPECT_EQ(song.level_speed, s.level_speed);
    EXPECT_FLOAT_EQ(song.lead_in, float(s.lead_in));
    EXPECT_EQ(song.music, "songs/imported/music.wav");
    for (auto [loaded, made] : {std::pair{song.player.get(), &s.player}, {song.opponent.get(), &s.opponent}}) {
        ASSERT_EQ(loaded->notes.size(), made->notes.size());
        for (size_t i = 0; i < made->notes.size(); ++i) {
            EXPECT_EQ(loaded->notes[i].Arrow_Index, made->notes[i].Arrow_Index);
            EXPECT_EQ(loaded->notes[i].Delay, made->notes[i].Delay);   // the very same float
            EXPECT_EQ(loaded->notes[i].Hold_Long, made->notes[i].Hold_Long);
        }
    }

    // A second write into the same folder changes nothing.
    EXPECT_FALSE(ci::write_song_folder(s, "music.wav", bytes, song_dir, error));
    EXPECT_EQ(error, song_dir.generic_string() + ": already exists and is not empty; nothing written");
}

}  // namespace

namespace {

// --- the songs folder ----------------------------------------------------------

class SongsFolder : public SongFolder {
protected:
    fs::path songs;
    void SetUp() override {
        SongFolder::SetUp();
        songs = dir / "songs";
    }
    // Two phrases with a bar of rest between, inside the 25 s test music.
    void add(const std::string& folder) {
        fs::create_directories(songs / folder);
        std::ofstream(songs / folder / "tiny.sm")
            << "#TITLE:Tiny;\n#ARTIST:Us;\n#MUSIC:tiny.ogg;\n#BPMS:0=120;\n#NOTES:dance-single::Medium:4::\n"
               "0000\n,\n0000\n,\n1000\n0100\n0010\n0001\n,\n0000\n,\n1000\n0001\n0000\n0000\n;\n";
        fs::copy_file(fs::path(LB_TEST_CONTENT) / "songs/tick/music.wav", songs / folder / "tiny.ogg");
    }
    lb::Catalog load(std::vector<std::string>& problems) {
        lb::Catalog cat = lb::load_catalog(lb::content_folder_reader(LB_TEST_CONTENT), nullptr);
        lb::add_imported_songs(cat, songs, [&](std::string_view l) { problems.emplace_back(l); });
        return cat;
    }
};

TEST_F(SongsFolder, ListedAfterTheBuiltInSongsWithKeysOfTheirOwn) {
    add("b_song");
    add("a_copy");
    fs::create_directories(songs / "c_empty");
    fs::create_directories(songs / "d_link");
    std::ofstream(dir / "outside.sm") << "#BPMS:0=120;\n";
    fs::create_symlink(dir / "outside.sm", songs / "d_link" / "song.sm");
    std::vector<std::string> problems;
    const lb::Catalog before = lb::load_catalog(lb::content_folder_reader(LB_TEST_CONTENT), nullptr);
    const lb::Catalog cat = load(problems);

    // The built-in songs keep their places; the folder's follow in name order.
    ASSERT_EQ(cat.builtin_songs, before.songs.size());
    ASSERT_EQ(cat.songs.size(), before.songs.size() + 4);
    for (size_t i = 0; i < before.songs.size(); ++i) EXPECT_EQ(cat.songs[i].id, before.songs[i].id);
    const lb::SongDef* s = &cat.songs[cat.builtin_songs];
    EXPECT_EQ(s[0].id, "imported/a_copy");
    EXPECT_EQ(s[1].id, "imported/b_song");
    for (int i : {0, 1}) {
        EXPECT_TRUE(s[i].available() && s[i].imported);
        EXPECT_EQ(s[i].title, "Tiny");
        EXPECT_EQ(s[i].artist, "Us");
        EXPECT_EQ(s[i].price, 0);
        EXPECT_EQ(s[i].music, s[i].id + "/tiny.ogg");
    }
    // The same chart in two folders: two keys.
    EXPECT_EQ(s[0].save_key.rfind("imported:a_copy:", 0), 0u) << s[0].save_key;
    EXPECT_EQ(s[1].save_key.rfind("imported:b_song:", 0), 0u) << s[1].save_key;
    // No chart, and a chart that is a link out of the folder: listed, with why.
    EXPECT_FALSE(s[2].available());
    EXPECT_EQ(s[2].problem, "imported/c_empty: no .sm, .ssc or .osu chart in it, nor a song.json");
    EXPECT_FALSE(s[3].available());
    EXPECT_EQ(s[3].problem.rfind("imported/d_link/song.sm: ", 0), 0u) << s[3].problem;
    EXPECT_EQ(problems.size(), 2u) << ::testing::PrintToString(problems);

    // Another chart under the same folder name is another song to save for.
    std::ofstream(songs / "b_song" / "tiny.sm", std::ios::app) << "// edited\n";
    problems.clear();
    const lb::Catalog edited = load(problems);
    EXPECT_NE(edited.songs[cat.builtin_songs + 1].save_key, s[1].save_key);
    EXPECT_EQ(edited.songs[cat.builtin_songs].save_key, s[0].save_key);
}

// Every chart a folder offers plays on its own, charts that share a name
// told apart; each saves under a key of its own.
TEST_F(SongsFolder, OffersEveryChartOfAFolder) {
    fs::create_directories(songs / "edits");
    const std::string rows = "1000\n0100\n0010\n0001\n,\n0000\n,\n1000\n0001\n0000\n0000\n";
    std::ofstream(songs / "edits" / "e.sm") << "#TITLE:Edits;\n#MUSIC:e.ogg;\n#BPMS:0=120;\n"
                                               "#NOTES:dance-single::Edit:9::" + rows + ";\n"
                                               "#NOTES:dance-single::Medium:5::" + rows + ";\n"
                                               "#NOTES:dance-single::Edit:12::" + rows + "0000\n00X0\n;\n";
    fs::copy_file(fs::path(LB_TEST_CONTENT) / "songs/tick/music.wav", songs / "edits" / "e.ogg");
    std::string error;
    const std::vector<lb::ImportedChart> charts = lb::imported_charts(songs, "edits", error);
    ASSERT_EQ(charts.size(), 3u) << error;
    EXPECT_EQ(charts[0].label, "Edit#1");
    EXPECT_EQ(charts[1].label, "Medium");
    EXPECT_EQ(charts[2].label, "Edit#2");
    EXPECT_EQ(charts[2].meter, 12);
    EXPECT_NE(charts[2].problem.find("row \"00X0\""), std::string::npos) << charts[2].problem;
    std::vector<std::string> keys;
    for (size_t i = 0; i < 2; ++i) {
        lb::SongDef song;
        ASSERT_TRUE(lb::load_imported_song(songs, "edits", i, song, error)) << error;
        EXPECT_TRUE(song.available());
        keys.push_back(song.save_key);
    }
    EXPECT_NE(keys[0], keys[1]);
    lb::SongDef song;
    EXPECT_FALSE(lb::load_imported_song(songs, "edits", 2, song, error));
    EXPECT_NE(error.find("row \"00X0\""), std::string::npos) << error;
    // An .osu folder: a map for seven keys beside a four-key one costs only its own chart.
    fs::create_directories(songs / "maps");
    std::string objects;
    for (int ms = 0; ms < 8000; ms += 250)
        if (ms < 3000 || ms >= 5000) objects += std::to_string(64 + 128 * (ms / 250 % 4)) + ",192," + std::to_string(ms + 6000) + ",1,0\n";
    auto map = [&](int keys, const char* version) {
        return "osu file format v14\n[General]\nAudioFilename: m.ogg\nMode: 3\n[Metadata]\nTitle:Maps\nVersion:" +
               std::string(version) + "\n[Difficulty]\nCircleSize:" + std::to_string(keys) +
               "\n[TimingPoints]\n0,500,4,1,0,100,1,0\n[HitObjects]\n" + objects;
    };
    std::ofstream(songs / "maps" / "a.osu") << map(7, "7K Hard");
    std::ofstream(songs / "maps" / "b.osu") << map(4, "4K Normal");
    fs::copy_file(fs::path(LB_TEST_CONTENT) / "songs/tick/music.wav", songs / "maps" / "m.ogg");
    const std::vector<lb::ImportedChart> maps = lb::imported_charts(songs, "maps", error);
    ASSERT_EQ(maps.size(), 2u) << error;
    EXPECT_NE(maps[0].problem.find("a chart for 7 keys"), std::string::npos) << maps[0].problem;
    EXPECT_TRUE(maps[1].problem.empty()) << maps[1].problem;
    EXPECT_EQ(maps[1].label, "4K Normal");

    // NORMAL is what the list plays by default, under the key it always had.
    std::vector<std::string> problems;
    const lb::Catalog cat = load(problems);
    ASSERT_EQ(cat.songs.size(), cat.builtin_songs + 2);
    EXPECT_EQ(cat.songs[cat.builtin_songs].save_key, keys[1]);
    EXPECT_TRUE(cat.songs[cat.builtin_songs + 1].available()) << cat.songs[cat.builtin_songs + 1].problem;
}

}  // namespace
