// Chart loading and the content catalog: what a broken file is reported
// as, and that a broken song never takes the rest of the game with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <sys/stat.h>

#include "engine/content_files.h"
#include "headless/app.h"
#include "scenes/catalog.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own and removes it afterwards, so a test can break files
// at will without reaching another test's.
class TempDir : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // A table's test is named "Test/Case": one folder, not a folder in a
        // folder that removing the inner one leaves behind.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_');
        // The process id keeps two runs of the binary apart, and the test name keeps the tests of
        // one run apart.
        dir = fs::temp_directory_path() / ("lb_catalog_" + std::to_string(::getpid()) + "_" + test);
        // Clears what an interrupted run with the same process id may have left behind, since a
        // stale file could change a result. Removing a path that does not exist is not an error.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Replaces the file if it is already there, which is how the catalog tests swap one file of
    // the copied content for a broken one. Folders named in `rel` are made first, so
    // "songs/tock/player.json" works even in an empty `dir`.
    fs::path write(const std::string& rel, const std::string& text) {
        const fs::path p = dir / rel;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the text is on disk before the caller loads it. Binary mode keeps the bytes, and with
        // them the line numbers in parse errors, as written.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

// --- broken charts -------------------------------------------------------------

struct Broken {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // A plain pointer, not a copy: text that is not a literal has to live as long as the tests do,
    // as kDeepDelay does at namespace scope.
    const char* text;
    const char* error;   // what follows "FILE: "
};

// TempDir is already a gtest Test, so the parameter comes from WithParamInterface. TestWithParam
// would bring in a second Test base.
class BrokenChart : public TempDir, public ::testing::WithParamInterface<Broken> {};

// Runs one table row through both ways into the parser, from a file and from memory, and wants no
// story and the same message from each.
TEST_P(BrokenChart, IsRejectedWithFileAndPlace) {
    const Broken& c = GetParam();
    write("chart.json", c.text);
    std::string error;
    std::vector<std::string> warnings;
    auto story = lb::load_chart(lb::content_folder_reader(dir), "chart.json", error,
                                [&](std::string_view w) { warnings.emplace_back(w); });
    EXPECT_EQ(story, nullptr);
    const std::string prefix = "chart.json: ";
    // rfind with start position 0 can match only at the very beginning, so this is a "starts with"
    // test. It is an ASSERT because the next search skips the prefix's length.
    ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
    // The search starts behind the prefix, so the file name cannot supply the match.
    EXPECT_NE(error.find(c.error, prefix.size()), std::string::npos) << error;
    // The same text parsed in memory (as the fuzzer does) says the same.
    std::string in_memory;
    EXPECT_EQ(lb::parse_chart(c.text, "chart.json", in_memory, nullptr), nullptr);
    EXPECT_EQ(in_memory, error);
}

// As deep as a damaged or hostile file may be: the message must not print it.
const std::string kDeepDelay = R"({"notes": [{"Arrow_Index": 1, "Delay": )" + std::string(100000, '[') +
                               std::string(100000, ']') + R"(, "Speed": 20, "Hold_Long": 0}]})";

// A well-formed note for tests that need a good neighbour beside an odd one. Its Delay of 1.0 is
// what makes a following note at 0.5 out of order.
constexpr const char* kNote2 = R"({"Arrow_Index": 2, "Delay": 1.0, "Speed": 20, "Hold_Long": 0})";

// Text that is not JSON is reported by line, and JSON of the wrong shape by note, both counted
// from 1. Some numbers sit just past a limit: 1e999 overflows a double and fails in the parser,
// while 1e39 fits a double but not a float (about 3.4e38) and fails as note 1's Delay. 4294967297
// is 2^32 + 1, which cut to 32 bits would pass for lane 1.
INSTANTIATE_TEST_SUITE_P(
    Chart, BrokenChart,
    ::testing::Values(
        Broken{"Truncated", R"({"notes": [)", "line 1: "},
        Broken{"SyntaxOnLineThree", "{\n  \"notes\": [\n    {\"Arrow_Index\": 1,, }\n  ]\n}", "line 3: "},
        Broken{"NumberOverflow",
               "{\"notes\": [\n{\"Arrow_Index\": 1, \"Delay\": 1e999, \"Speed\": 20, \"Hold_Long\": 0}]}",
               "line 2: "},
        Broken{"NotAnObject", "[1, 2]", "not a JSON object"},
        Broken{"NoNotes", "{}", "\"notes\" is missing"},
        Broken{"NotesNotAnArray", R"({"notes": {"Arrow_Index": 1}})", "\"notes\" is missing or not an array"},
        Broken{"EmptyNotes", R"({"notes": []})", "\"notes\" is empty"},
        Broken{"NoteNotAnObject", R"({"notes": [3]})", "note 1: not an object"},
        Broken{"MissingDelayInNoteTwo",
               R"({"notes": [{"Arrow_Index": 2, "Delay": 1.0, "Speed": 20, "Hold_Long": 0},
                             {"Arrow_Index": 2, "Speed": 20, "Hold_Long": 0}]})",
               "note 2: \"Delay\" is missing"},
        Broken{"MissingHold", R"({"notes": [{"Arrow_Index": 2, "Delay": 1.0, "Speed": 20}]})",
               "note 1: \"Hold_Long\" is missing"},
        Broken{"LaneAsText", R"({"notes": [{"Arrow_Index": "2", "Delay": 1.0, "Speed": 20, "Hold_Long": 0}]})",
               "note 1: \"Arrow_Index\" must be a whole number"},
        Broken{"LaneFraction", R"({"notes": [{"Arrow_Index": 1.5, "Delay": 1.0, "Speed": 20, "Hold_Long": 0}]})",
               "note 1: \"Arrow_Index\" must be a whole number"},
        Broken{"LaneBeyond32Bits",
               R"({"notes": [{"Arrow_Index": 4294967297, "Delay": 1.0, "Speed": 20, "Hold_Long": 0}]})",
               "note 1: \"Arrow_Index\" must be a whole number"},
        Broken{"DelayAsText", R"({"notes": [{"Arrow_Index": 1, "Delay": "1.0", "Speed": 20, "Hold_Long": 0}]})",
               "note 1: \"Delay\" must be a finite number"},
        Broken{"DelayInfiniteAsFloat",
               R"({"notes": [{"Arrow_Index": 1, "Delay": 1e39, "Speed": 20, "Hold_Long": 0}]})",
               "note 1: \"Delay\" must be a finite number"},
        Broken{"SpeedNull", R"({"notes": [{"Arrow_Index": 1, "Delay": 1.0, "Speed": null, "Hold_Long": 0}]})",
               "note 1: \"Speed\" must be a finite number"},
        Broken{"HoldNegative", R"({"notes": [{"Arrow_Index": 1, "Delay": 1.0, "Speed": 20, "Hold_Long": -1}]})",
               "note 1: \"Hold_Long\" must not be negative"},
        Broken{"DelayDeeplyNested", kDeepDelay.c_str(),
               "note 1: \"Delay\" must be a finite number of seconds, not an array"},
        Broken{"HoldAsBool", R"({"notes": [{"Arrow_Index": 1, "Delay": 1.0, "Speed": 20, "Hold_Long": true}]})",
               "note 1: \"Hold_Long\" must be a whole number"}),
    [](const auto& info) { return std::string(info.param.name); });

// No warning sink is given, so a null one has to be accepted here.
TEST_F(TempDir, MissingChartFileIsNamed) {
    std::string error;
    EXPECT_EQ(lb::load_chart(lb::content_folder_reader(dir), "nothing.json", error, nullptr), nullptr);
    // The whole message is compared: it carries the name as the caller gave it, without the
    // temporary folder's path.
    EXPECT_EQ(error, "nothing.json: file not found");
}

// Notes that are odd but playable load with their values unchanged. Note 2 breaks two conventions
// at once, a lane outside 1-4 and a Delay of 0.5 after 1.0, and gets one warning for each.
TEST_F(TempDir, OddLanesAndOrderLoadWithWarnings) {
    write("chart.json", std::string(R"({"notes": [)") + kNote2 + "," +
                                               R"({"Arrow_Index": 7, "Delay": 0.5, "Speed": 20, "Hold_Long": 3},)" +
                                               R"({"Arrow_Index": 4, "Delay": 2.0, "Speed": 20.5, "Hold_Long": 0}]})");
    std::string error;
    std::vector<std::string> warnings;
    auto story = lb::load_chart(lb::content_folder_reader(dir), "chart.json", error,
                                [&](std::string_view w) { warnings.emplace_back(w); });
    ASSERT_NE(story, nullptr) << error;
    // Warnings travel only through the callback; `error` stays empty when a story is returned.
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(story->notes.size(), 3u);
    const Music_Story::Note& n = story->notes[1];
    // The loader keeps the 7 as written. Playing it as the right lane, as the warning says, is not
    // done by changing the stored note.
    EXPECT_EQ(n.Arrow_Index, 7);
    EXPECT_FLOAT_EQ(n.Delay, 0.5f);
    EXPECT_FLOAT_EQ(n.Speed, 20);
    EXPECT_EQ(n.Hold_Long, 3);
    // Speed may be a fraction, unlike Arrow_Index and Hold_Long, which must be whole numbers.
    EXPECT_FLOAT_EQ(story->notes[2].Speed, 20.5f);
    // Note 3 at 2.0 follows note 2 at 0.5 and adds nothing. The order is fixed too: the lane
    // warning comes before the one about listing order.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("note 2: lane 7 is not 1-4; it plays as the right lane"), std::string::npos);
    EXPECT_NE(warnings[1].find("note 2: listed out of order"), std::string::npos);
}

// --- catalog -------------------------------------------------------------------

class Catalog : public TempDir {
protected:
    // A copy of the test content that a test may break.
    void SetUp() override {
        // Must come first: it creates the folder that the copy goes into.
        TempDir::SetUp();
        // The target folder exists, so the content's own files and folders land directly in it,
        // and paths such as "songs/tock/player.json" are relative to `dir`.
        fs::copy(LB_TEST_CONTENT, dir, fs::copy_options::recursive);
    }
    // `ends`: music measured from its two ends, as the game's launch does.
    lb::Catalog load(bool ends = false) {
        // Some tests load several times; without this, a message from an earlier load could
        // satisfy a later check.
        errors.clear();
        // The files are read afresh on each call, so a test writes its changes first and loads
        // after. An empty ends reader means the music is measured from the whole file.
        return lb::load_catalog(
            lb::content_folder_reader(dir), [&](std::string_view e) { errors.emplace_back(e); },
            ends ? lb::content_folder_ends_reader(dir) : lb::ContentEndsReader());
    }
    // Everything the last load() reported, in order. Errors and warnings share this one list, so a
    // count of its entries covers both.
    std::vector<std::string> errors;
    // Ids by position, with unplayable songs included, so comparing this list shows that no song
    // has moved or dropped out.
    static std::vector<std::string> ids(const lb::Catalog& c) {
        std::vector<std::string> out;
        for (const auto& s : c.songs) out.push_back(s.id);
        return out;
    }
    // The songs that can be played, in catalog order. Set against ids(), it shows which songs a
    // fault has cost.
    static std::vector<std::string> playable(const lb::Catalog& c) {
        std::vector<std::string> out;
        for (const auto& s : c.songs)
            if (s.available()) out.push_back(s.id);
        return out;
    }
    // Looks for `part` anywhere in any message, so a check does not depend on how many others came
    // or in what order. Tests that care about that compare `errors` directly.
    bool any_error(const std::string& part) const {
        for (const auto& e : errors)
            if (e.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(Catalog, TestContentLoadsWhole) {
    const lb::Catalog c = load();
    // The message after << is evaluated only when the check fails, and then the list has an entry,
    // so front() is never called on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(c.difficulties, (std::vector<std::string>{"EASY", "NORMAL", "HARD"}));
    ASSERT_EQ(ids(c), (std::vector<std::string>{"tick", "tock", "duet"}));
    const lb::SongDef& tock = c.songs[1];
    EXPECT_EQ(tock.title, "TOCK");
    EXPECT_EQ(tock.price, 150);
    EXPECT_FLOAT_EQ(tock.level_speed, 80);
    EXPECT_FLOAT_EQ(tock.bpm, 100);
    EXPECT_EQ(tock.music, "songs/tock/music.wav");
    // Stops the test here if either chart is null, since the next lines go through the player's
    // pointer.
    ASSERT_TRUE(tock.player && tock.opponent);
    EXPECT_EQ(tock.player->notes.size(), 6u);
    EXPECT_EQ(tock.player->notes[5].Hold_Long, 3);
    ASSERT_EQ(c.levels.size(), 2u);
    EXPECT_EQ(c.levels[1].name, "BACK TO BACK");
    // A level refers to its songs by index into `songs`, not by id: 1 and 2 are tock and duet.
    EXPECT_EQ(c.levels[1].songs, (std::vector<int>{1, 2}));
    EXPECT_EQ(c.levels[1].disc, "disc_level1");
    EXPECT_EQ(c.levels[1].background, "stage_level1");
}

TEST_F(Catalog, BrokenChartMakesItsSongAndLevelsUnplayableButKeepsEveryPlace) {
    // Valid JSON with one bad value, so the fault is found in the note and not by the parser.
    write("songs/tock/player.json",
          R"({"notes": [{"Arrow_Index": 1, "Delay": 1.0, "Speed": 20, "Hold_Long": -2}]})");
    const lb::Catalog c = load();
    // Saved progress goes by position: the broken song must not move the others.
    EXPECT_EQ(ids(c), (std::vector<std::string>{"tick", "tock", "duet"}));
    EXPECT_EQ(playable(c), (std::vector<std::string>{"tick", "duet"}));
    EXPECT_TRUE(any_error("songs/tock/player.json: note 1: \"Hold_Long\" must not be negative"));
    ASSERT_EQ(c.levels.size(), 2u);
    EXPECT_EQ(c.levels[0].name, "WARM UP");
    EXPECT_TRUE(c.levels[0].available);
    // One unplayable song closes the whole level, although its other song, duet, can still be
    // played by itself.
    EXPECT_FALSE(c.levels[1].available);
    EXPECT_EQ(c.levels[1].songs.size(), 2u);   // its run still covers its songs' places
    EXPECT_TRUE(any_error("song \"tock\" is not available; the level cannot be played"));
}

// One broken song.json for duet, with a piece of the message it must produce. The name ends up in
// the test's name, under the same limits as in Broken.
struct BadSong {
    const char* name;
    const char* song_json;
    const char* error;
};

// Takes the copied content from Catalog and adds the table row, so each case starts from a whole
// catalog with only duet's song.json replaced.
class BrokenSong : public Catalog, public ::testing::WithParamInterface<BadSong> {};

TEST_P(BrokenSong, CannotBePlayedAndSaysWhy) {
    write("songs/duet/song.json", GetParam().song_json);
    // Both ways of measuring music must refuse the song with the same reason, including the cases
    // where the music file itself is at fault.
    for (const bool ends : {false, true}) {
        const lb::Catalog c = load(ends);
        EXPECT_EQ(ids(c), (std::vector<std::string>{"tick", "tock", "duet"}));
        EXPECT_EQ(playable(c), (std::vector<std::string>{"tick", "tock"}));
        // Unlike a check that the list is empty, this one can fail with no messages at all, so
        // front() needs the guard.
        EXPECT_TRUE(any_error("songs/duet/")) << (errors.empty() ? "" : errors.front());
        EXPECT_TRUE(any_error(GetParam().error)) << (errors.empty() ? "" : errors.front());
    }
}

// The launch measures each song's music from its two ends; the lengths,
// the warnings against them and the refusals are the whole files' own.
TEST_F(Catalog, MusicMeasuredFromItsEndsIsMeasuredAsTheWholeFile) {
    write("songs/tick/opponent.json",   // spawns after the 25 s of music at HARD
          R"({"notes": [{"Arrow_Index": 1, "Delay": 3.0, "Speed": 20, "Hold_Long": 0},
                        {"Arrow_Index": 2, "Delay": 27.0, "Speed": 20, "Hold_Long": 0}]})");
    // A usual WAV header takes 44 bytes, so 30 leave no complete header and no samples. With the
    // late note above, the comparison now covers both a warning and a refusal.
    fs::resize_file(dir / "songs/tock/music.wav", 30);   // its header cut off
    // The damaged copy exercises the messages; the second folder repeats the comparison on other
    // content.
    for (const fs::path& content : {dir, fs::path(LB_CONTENT)}) {
        // Does what load() does, but for a folder of choice and with its own list of messages, so
        // the two results can be held side by side.
        const auto read = [&](const lb::ContentEndsReader& ends) {
            std::vector<std::string> lines;
            lb::Catalog c = lb::load_catalog(
                lb::content_folder_reader(content), [&](std::string_view e) { lines.emplace_back(e); }, ends);
            return std::pair{std::move(c), lines};
        };
        const auto [whole, whole_lines] = read({});
        const auto [ends, ends_lines] = read(lb::content_folder_ends_reader(content));
        ASSERT_EQ(ends.songs.size(), whole.songs.size()) << content;
        // Two empty catalogs would agree on everything, so a minimum number of songs is required
        // for the comparison to mean something.
        ASSERT_GE(whole.songs.size(), 3u) << content;
        for (size_t i = 0; i < whole.songs.size(); ++i) {
            // Compared exactly, with no tolerance: a length that differs slightly could move a
            // note across the end of the music and change the warnings.
            EXPECT_EQ(ends.songs[i].length, whole.songs[i].length) << whole.songs[i].music;
            EXPECT_EQ(ends.songs[i].available(), whole.songs[i].available()) << whole.songs[i].music;
        }
        // Same messages, same wording, same order.
        EXPECT_EQ(ends_lines, whole_lines);
    }
    // Equal lists could also both be silent, so this load of the damaged copy checks that the two
    // faults planted above are really reported.
    const lb::Catalog c = load(true);
    EXPECT_TRUE(any_error("songs/tick/opponent.json: note 2: spawns at 25.5423 s, after the end of the music (25 s)"));
    EXPECT_TRUE(any_error("songs/tock/song.json: music file \"music.wav\" cannot be played ("));
}

// Supplies valid values for every field except the three file names, so a row differs only in what
// it tests. `fields` must be a string literal, because the pieces are joined by literal
// concatenation.
#define SONG(fields) "{\"title\": \"DUET\", \"price\": 300, \"level_speed\": 90, \"bpm\": 140, " fields "}"
// The rows on title and price are written out in full because SONG supplies those fields itself.
// "../tick/player.json" names a chart that exists, so it is refused for where it points and not
// for being missing. The music row names duet's own chart for the same reason: the file is found,
// and only decoding it fails.
INSTANTIATE_TEST_SUITE_P(
    Song, BrokenSong,
    ::testing::Values(
        BadSong{"Malformed", "{\"title\": ", "line 1: "},
        BadSong{"NoTitle", R"({"price": 1, "level_speed": 90, "bpm": 1, "music": "music.wav",
                 "player_chart": "player.json", "opponent_chart": "opponent.json"})",
                "\"title\" is missing"},
        BadSong{"NegativePrice", R"({"title": "D", "price": -5, "level_speed": 90, "bpm": 1, "music": "music.wav",
                 "player_chart": "player.json", "opponent_chart": "opponent.json"})",
                "\"price\" must be a whole number"},
        BadSong{"ChartOutsideTheFolder",
                SONG(R"("music": "music.wav", "player_chart": "../tick/player.json", "opponent_chart": "opponent.json")"),
                "\"player_chart\" must name a file inside the song's folder"},
        BadSong{"AbsoluteMusic",
                SONG(R"("music": "/etc/passwd", "player_chart": "player.json", "opponent_chart": "opponent.json")"),
                "\"music\" must name a file inside the song's folder"},
        BadSong{"MissingMusic",
                SONG(R"("music": "music.ogg", "player_chart": "player.json", "opponent_chart": "opponent.json")"),
                "music file \"music.ogg\" is missing"},
        // Silence from an unreadable file would hold the chart clock at zero.
        BadSong{"MusicThatIsNotAudio",
                SONG(R"("music": "player.json", "player_chart": "player.json", "opponent_chart": "opponent.json")"),
                "music file \"player.json\" cannot be played"},
        BadSong{"MissingChart",
                SONG(R"("music": "music.wav", "player_chart": "player.json", "opponent_chart": "nobody.json")"),
                "songs/duet/nobody.json: file not found"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef SONG

TEST_F(Catalog, BrokenLevelsFileGivesAnEmptyCatalogAndSaysWhere) {
    write("levels.json", "{\n  \"difficulties\": [\"EASY\"],\n  \"songs\": [\"tick\" \"tock\"]\n}");
    const lb::Catalog c = load();
    EXPECT_TRUE(c.songs.empty());
    EXPECT_TRUE(c.levels.empty());
    // One message only: with no list to go by, nothing is reported about single songs or levels.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("levels.json: line 3: ", 0), 0u) << errors[0];
}

// A listed id that cannot be used becomes an unplayable entry and is not skipped. Of three
// entries, one "tick" can be played; the path and the repeat are refused.
TEST_F(Catalog, SongIdsThatAreNotPlainFolderNamesAreRefused) {
    write("levels.json", R"({"difficulties": ["EASY"], "songs": ["tick", "../tick", "tick"], "levels": []})");
    const lb::Catalog c = load();
    EXPECT_EQ(playable(c), std::vector<std::string>{"tick"});
    EXPECT_EQ(c.songs.size(), 3u);   // the refused entries keep their places
    EXPECT_TRUE(any_error("song id \"../tick\" is not a plain folder name"));
    EXPECT_TRUE(any_error("song \"tick\" is listed twice"));
}

// A note spawns at its Delay minus 3790 units of travel at (level speed + note speed) x 10
// units/s. With tick's level speed of 80, the first note moves at 1800 and spawns at 5.0 - 2.11 =
// 2.89 s; the second moves at 400 and spawns at 5.1 - 9.48 = -4.38 s. A negative Speed is
// accepted, as the sum is still above zero.
TEST_F(Catalog, ChartOutOfSpawnOrderAtItsLevelSpeedIsAWarningOnly) {
    // Listed in Delay order, but the slow second note must spawn 7 s
    // before the fast first one.
    write("songs/tick/player.json",
          R"({"notes": [{"Arrow_Index": 1, "Delay": 5.0, "Speed": 100, "Hold_Long": 0},
                        {"Arrow_Index": 2, "Delay": 5.1, "Speed": -40, "Hold_Long": 0}]})");
    const lb::Catalog c = load();
    EXPECT_EQ(c.songs.size(), 3u);
    EXPECT_TRUE(any_error("songs/tick/player.json: note 2: spawns before the note listed before it"));
}

// Faster arrows travel for less time and so spawn later, which is why the hardest setting decides.
// Free play gives (80 + 20) x 10 = 1000 units/s and 3.79 s of travel; a bonus of 160 gives 2600
// units/s and 1.46 s.
TEST_F(Catalog, NoteThatWouldSpawnAfterTheMusicEndsIsAWarning) {
    // The click tracks are 25 s long. This note spawns at 23.21 s in free
    // play but at 27 - 3790 / 2600 = 25.54 s at HARD (bonus 160).
    write("songs/tick/opponent.json",
          R"({"notes": [{"Arrow_Index": 1, "Delay": 3.0, "Speed": 20, "Hold_Long": 0},
                        {"Arrow_Index": 2, "Delay": 27.0, "Speed": 20, "Hold_Long": 0}]})");
    const lb::Catalog c = load();
    EXPECT_EQ(c.songs.size(), 3u);
    // The late note is reported once, and the note at 3.0 s not at all.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("songs/tick/opponent.json: note 2: spawns at 25.5423 s, after the end of "
                             "the music (25 s)"),
              std::string::npos)
        << errors[0];
}

// Content that would hang or exhaust the game, or read outside its folder:
// each costs its own song (or picture), named, and the rest loads.
TEST_F(Catalog, ChartsThatAreNotRegularFilesInsideTheFolderCostTheirSongOnly) {
    const fs::path chart = dir / "songs/tock/player.json";
    // The name is built from `dir` but lies next to it, so TearDown does not remove it; the test
    // does so itself at its end.
    const fs::path outside = dir.string() + "_outside.json";   // a good chart, beside the folder
    // Being a good chart, it would load if the link were followed, so a refusal can only come from
    // where it lies. Overwriting deals with a file left by an interrupted run.
    fs::copy_file(chart, outside, fs::copy_options::overwrite_existing);
    struct Fault {
        const char* name;
        // A function, not a ready-made file, because the faults take turns at the same path and
        // each can be made only after the one before is removed.
        std::function<void()> make;
        const char* error;
    };
    // Opening a FIFO that nobody writes to blocks, and /dev/zero never ends, so both have to be
    // refused before any reading. The ASSERT in the first lambda leaves only that lambda, not the
    // test.
    const Fault faults[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(chart.c_str(), 0600), 0); }, "songs/tock/player.json: a FIFO, not a regular file"},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", chart); },
         "songs/tock/player.json: leads out of the content folder"},
        {"link out of the folder", [&] { fs::create_symlink(outside, chart); },
         "songs/tock/player.json: leads out of the content folder"},
        {"larger than a chart may be",
         [&] {
             std::ofstream(chart) << "{}";
             // Extends the file with zero bytes to one byte past the limit: 32 x 1024 x 1024 + 1 =
             // 33554433, the size in the expected message.
             fs::resize_file(chart, lb::content_size_cap(lb::ContentKind::Chart) + 1);
         },
         "songs/tock/player.json: is 33554433 bytes, over the 32 MB limit of a chart"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        // Removes a link itself and not its target, so `outside` survives the rounds. It has to go
        // before the next fault is made: mkfifo and create_symlink fail on an existing path, and
        // the ofstream would write through a link.
        fs::remove(chart);
        f.make();
        const lb::Catalog c = load();
        EXPECT_EQ(ids(c), (std::vector<std::string>{"tick", "tock", "duet"}));
        EXPECT_EQ(playable(c), (std::vector<std::string>{"tick", "duet"}));
        EXPECT_TRUE(any_error(f.error)) << (errors.empty() ? "" : errors.front());
    }
    fs::remove(outside);
}

// Pictures are given by bare name: a path that climbs out, an absolute path and a subfolder are
// all refused. The cost is that one picture; the level stays playable and its other picture is
// kept.
TEST_F(Catalog, LevelPicturesOutsideTheArtFolderAreLeftOut) {
    write("levels.json", R"({"difficulties": ["EASY"], "songs": ["tick", "tock"], "levels": [
        {"name": "A", "songs": ["tick"], "disc": "../../etc/passwd", "background": "/dev/zero"},
        {"name": "B", "songs": ["tock"], "disc": "disc_b", "background": "sub/stage"}]})");
    const lb::Catalog c = load();
    ASSERT_EQ(c.levels.size(), 2u);
    EXPECT_TRUE(c.levels[0].available);
    EXPECT_EQ(c.levels[0].disc, "");
    EXPECT_EQ(c.levels[0].background, "");
    EXPECT_EQ(c.levels[1].disc, "disc_b");
    EXPECT_EQ(c.levels[1].background, "");
    EXPECT_TRUE(any_error("level 0: \"disc\" must name a picture in art/, not \"../../etc/passwd\""));
    EXPECT_TRUE(any_error("level 0: \"background\" must name a picture in art/, not \"/dev/zero\""));
    EXPECT_TRUE(any_error("level 1: \"background\" must name a picture in art/"));
    // One message for each refused name, and none for "disc_b".
    EXPECT_EQ(errors.size(), 3u);
}

// Goes through the global lb::catalog() instead of load_catalog. It changes no files, so it reads
// the test content in place and needs no temporary copy.
TEST(CatalogOfTheRunningGame, ComesFromTheContentFolder) {
    // Has to exist before the first lb::catalog() call below, since it sets the folder the catalog
    // is loaded from.
    lb::headless::App app({.content_dir = LB_TEST_CONTENT});
    const lb::Catalog& c = lb::catalog();
    EXPECT_EQ(c.songs.size(), 3u);
    // Compares addresses: a second call must hand back the same object, so references held
    // elsewhere keep pointing at the catalog in use.
    EXPECT_EQ(&c, &lb::catalog()) << "loaded once";
    EXPECT_TRUE(app.error_log().empty());
}

}  // namespace
