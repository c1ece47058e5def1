// lanebeat-import from the command line: what each kind of mistake answers,
// and a real conversion into a song folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/import_cli.h"
#include "scenes/catalog.h"
#include "readme_block.h"

namespace fs = std::filesystem;

namespace {

// Runs the importer inside the test process on small files made for each test, then checks the
// exit status, both output streams and what is on disk. The fixture lays down one good chart with
// silent music and one broken chart; variant() derives more charts from the good one, and run()
// turns an argument list into an Outcome. Mistakes in the arguments answer 2, and trouble with the
// files or the chart answers 1. Two tests also load songs through the game's own catalog, to hold
// the importer and the game to the same rules.
struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), "lanebeat-import");
    std::vector<const char*> argv;
    // These pointers lead into the strings of `args`, so the program name has to be inserted
    // before this loop and `args` must stay unchanged until the run is over.
    for (const auto& a : args) argv.push_back(a.c_str());
    char *out_buf = nullptr, *err_buf = nullptr;
    size_t out_len = 0, err_len = 0;
    std::FILE* out = open_memstream(&out_buf, &out_len);
    std::FILE* err = open_memstream(&err_buf, &err_len);
    Outcome r;
    r.status = lb::import_cli::run(int(argv.size()), argv.data(), out, err);
    // A memory stream's buffer and length are settled only by a flush or close, so both streams
    // are closed before the text is copied. The buffers then belong to the caller, who frees them.
    std::fclose(out);
    std::fclose(err);
    r.out.assign(out_buf, out_len);
    r.err.assign(err_buf, err_len);
    std::free(out_buf);
    std::free(err_buf);
    return r;
}

// A silent WAV of `seconds` (8 kHz mono, 8-bit: small even when long).
void write_silence(const fs::path& file, double seconds) {
    // One frame is one byte here, so this is also the size of the data: 60 s gives 480000.
    const uint32_t frames = uint32_t(seconds * 8000);
    // Writes the low byte first, as WAV wants, whatever the byte order of the machine.
    auto le = [](std::ofstream& o, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) o.put(char(v >> (8 * i)));
    };
    std::ofstream o(file, std::ios::binary);
    o << "RIFF";
    // The RIFF size counts everything after itself: 36 bytes of headers and the samples, so 80036
    // for 10 s.
    le(o, 36 + frames, 4);
    o << "WAVEfmt ";
    // The format chunk: 16 bytes long, PCM, one channel, 8000 frames a second, 8000 bytes a
    // second, one byte a frame, 8 bits a sample.
    le(o, 16, 4), le(o, 1, 2), le(o, 1, 2), le(o, 8000, 4), le(o, 8000, 4), le(o, 1, 2), le(o, 8, 2);
    o << "data";
    le(o, frames, 4);
    // 8-bit WAV samples are unsigned, so silence is the middle value 128 and not 0. One second is
    // written again and again, which keeps memory small even for the half-hour file.
    const std::string block(8000, char(128));
    for (uint32_t left = frames; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, 8000);
        o.write(block.data(), n);
        left -= n;
    }
}

class ImportCli : public ::testing::Test {
protected:
    fs::path dir;
    std::string chart;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lb_import_cli_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by a run that was cut off could have the same name, and copy_file below
        // fails on a file that is already there.
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(fs::path(LB_TEST_IMPORT) / "tidewater.sm", dir / "tidewater.sm");
        write_silence(dir / "tidewater.ogg", 60);   // the game reads what a file holds, whatever its name
        // The mode stands on the third line, which is the line number the error test expects.
        std::ofstream(dir / "broken.osu") << "osu file format v14\n[General]\nMode: 1\n";
        chart = (dir / "tidewater.sm").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // tidewater.sm with its #MUSIC line (and title) changed, in folder `sub`.
    std::string variant(const std::string& sub, const std::string& music, const std::string& title = "Tidewater") {
        std::ifstream in(dir / "tidewater.sm");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 21 and 17 are the lengths of the two texts searched for. Should the sample chart lose
        // either one, replace() throws and the test fails instead of going on with an unchanged
        // chart.
        text.replace(text.find("#MUSIC:tidewater.ogg;"), 21, "#MUSIC:" + music + ";");
        text.replace(text.find("#TITLE:Tidewater;"), 17, "#TITLE:" + title + ";");
        // The folder may already exist: some tests put the music in it first.
        fs::create_directories(dir / sub);
        std::ofstream(dir / sub / "song.sm") << text;
        return (dir / sub / "song.sm").string();
    }
    // Nothing of a failed run is left beside --out.
    void expect_nothing_left(const fs::path& parent, const std::string& why) {
        std::error_code ec;
        // With `ec`, a parent that does not exist gives an empty loop instead of an exception.
        // Only names directly in `parent` are looked at.
        for (const auto& e : fs::directory_iterator(parent, ec))
            EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << why << ": " << e.path();
    }
};

TEST_F(ImportCli, ConvertsIntoASongFolderAndListsThePhrases) {
    const std::string out = (dir / "song").string();
    const Outcome r = run({chart, "--difficulty", "NORMAL", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Tidewater - Lanebeat Test Band: chart Medium (meter 6)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("5 phrases"), std::string::npos) << r.out;
    for (const char* f : {"song.json", "player.json", "opponent.json", "tidewater.ogg"})
        EXPECT_TRUE(fs::is_regular_file(dir / "song" / f)) << f;
    // Once written, the folder is not written over.
    const Outcome again = run({chart, "--out=" + out, "--difficulty=EASY"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already exists and is not empty; nothing written"), std::string::npos) << again.err;
}

TEST_F(ImportCli, EveryMistakeSaysWhatAndWhere) {
    // The cases can share one output folder because none of them may create it; each checks that
    // it is still absent.
    const std::string out = (dir / "song").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{}, 2, "no chart file given"},
        {{chart}, 2, "no --out DIR given"},
        {{chart, "--out"}, 2, "option --out needs a value"},
        {{chart, "--speed", "2", "--out", out}, 2, "unknown option '--speed'"},
        {{chart, "extra", "--out", out}, 2, "unexpected argument 'extra'"},
        {{(dir / "none.sm").string(), "--out", out}, 1, (dir / "none.sm").generic_string() + ": cannot be read"},
        {{(dir / "broken.osu").string(), "--out", out}, 1, (dir / "broken.osu").generic_string() + ": line 3: Mode 1"},
        {{chart, "--difficulty", "Expert", "--out", out}, 1, "no chart \"Expert\""},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.says;
    }
}

// What a chart names and where it lies must not make the importer copy,
// block on or trip over anything outside the chart's own folder.
TEST_F(ImportCli, RefusesWhatLeadsOutOfTheChartsFolderAndNeverBlocks) {
    // Long enough for the chart and a real sound, so only the place where it lies can be the
    // reason for a refusal.
    write_silence(dir / "outside.wav", 60);
    fs::create_directories(dir / "linked");
    // By its name the link is inside the chart's folder; only following it shows that it leads
    // out.
    fs::create_symlink(dir / "outside.wav", dir / "linked" / "m.wav");
    // Opening a FIFO to read normally waits for a writer, and none ever comes here, so an importer
    // that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo.sm").c_str(), 0600), 0);
    fs::create_directories(dir / "fifo_music");
    ASSERT_EQ(::mkfifo((dir / "fifo_music" / "m.ogg").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string chart;
        std::string says;
    } cases[] = {
        {"ParentFolder", variant("up", "../outside.wav"), "the music \"../outside.wav\" the chart names lies outside its folder"},
        {"AbsolutePath", variant("abs", (dir / "outside.wav").string()), "lies outside its folder"},
        {"LinkOut", variant("linked", "m.wav"), "the music \"m.wav\" the chart names lies outside its folder"},
        {"FifoChart", (dir / "fifo.sm").string(), "fifo.sm: a FIFO, not a regular file"},
        {"FifoMusic", variant("fifo_music", "m.ogg"), "m.ogg: a FIFO, not a regular file"},
    };
    for (const Case& c : cases) {
        const fs::path out = dir / (std::string("out_") + c.name);
        const Outcome r = run({c.chart, "--out", out.string()});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    // Every output folder of this test would lie directly in `dir`, so one look covers all the
    // cases.
    expect_nothing_left(dir, "refused");
}

// The importer refuses what the game would refuse, in the game's words,
// and a failed run leaves nothing behind, parents included.
TEST_F(ImportCli, RefusesWhatTheGameRefusesAndLeavesNothing) {
    fs::create_directories(dir / "short");
    write_silence(dir / "short" / "m.wav", 10);
    fs::create_directories(dir / "text");
    std::ofstream(dir / "text" / "m.ogg") << "not a sound";
    fs::create_directories(dir / "long");
    // 31 minutes are 1860 s, the number in the expected message, just over the limit of 1800 s.
    write_silence(dir / "long" / "m.wav", 31 * 60);
    struct Case {
        const char* name;
        std::string chart;
        std::string says;
    } cases[] = {
        {"MusicShorterThanTheChart", variant("short", "m.wav"), "m.wav: the chart goes on after the music ends"},
        {"NotASound", variant("text", "m.ogg"), "m.ogg: cannot be played (not a WAV, Ogg Vorbis or MP3 file)"},
        {"OverHalfAnHour", variant("long", "m.wav"), "m.wav: cannot be played (too long (1860 s, at most 1800 s))"},
    };
    for (const Case& c : cases) {
        // Neither `made` nor `for` exists beforehand. Checking the topmost one afterwards catches
        // a leftover at any level.
        const fs::path out = dir / "made" / "for" / c.name;
        const Outcome r = run({c.chart, "--out", out.string()});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "made")) << c.name;
    }
    // The same refusal from the game's songs folder, the same words after the name.
    fs::create_directories(dir / "songs");
    // The folder by now also holds the song.sm that variant() wrote while the table was built.
    fs::copy(dir / "short", dir / "songs" / "short");
    lb::Catalog cat;
    lb::add_imported_songs(cat, dir / "songs", nullptr);
    // A song that cannot be played is still listed, with the reason in its `problem`.
    ASSERT_EQ(cat.songs.size(), 1u);
    const Outcome r = run({(dir / "short" / "song.sm").string(), "--out", (dir / "x").string()});
    const std::string game = cat.songs[0].problem, ours = r.err;
    ASSERT_NE(game.find(": the chart goes on"), std::string::npos) << game;
    // The two name the file differently, so only the text from the colon on is compared.
    EXPECT_NE(ours.find(game.substr(game.find(": the chart goes on"))), std::string::npos) << ours << " / " << game;
    EXPECT_EQ(game.rfind("imported/short/m.wav: ", 0), 0u) << game;
}

TEST_F(ImportCli, MendsTextAndFindsTheMusicUnderAnotherName) {
    // A Latin-1 title, and a chart naming an MP3 that was converted to Ogg.
    const std::string c = variant("latin", "Song.mp3", "Caf\xE9");
    // The chart asks for Song.mp3, so the match has to get past both the extension and the capital
    // letter.
    write_silence(dir / "latin" / "song.ogg", 60);
    const fs::path out = dir / "latin_out";
    const Outcome r = run({c, "--out", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(out / "song.json");
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The lone byte E9 is not valid UTF-8. It comes out as EF BF BD, the replacement character,
    // and not as a guessed letter.
    EXPECT_NE(json.find("\"title\": \"Caf\xEF\xBF\xBD\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"music\": \"song.ogg\""), std::string::npos) << json;
    EXPECT_TRUE(fs::is_regular_file(out / "song.ogg"));
}

// lanebeat-import's folder put in the songs folder plays as it was made.
TEST_F(ImportCli, ItsFolderPlaysFromTheSongsFolder) {
    // The songs folder does not exist yet; the importer has to make it on the way.
    const Outcome r = run({chart, "--out", (dir / "songs" / "tide").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> problems;
    lb::Catalog cat;
    lb::add_imported_songs(cat, dir / "songs", [&](std::string_view l) { problems.emplace_back(l); });
    ASSERT_EQ(cat.songs.size(), 1u);
    const lb::SongDef& s = cat.songs[0];
    ASSERT_TRUE(s.available()) << s.problem;
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_TRUE(s.imported);
    EXPECT_EQ(s.title, "Tidewater");
    EXPECT_EQ(s.music, "imported/tide/tidewater.ogg");
    EXPECT_EQ(s.save_key.rfind("imported:tide:", 0), 0u) << s.save_key;
    EXPECT_GT(s.lead_in, 0);   // tidewater's first note comes early
    // The importer's count must agree with the notes the game loads back from the written folder.
    EXPECT_NE(r.out.find(std::to_string(s.player->notes.size()) + " player notes"), std::string::npos) << r.out;
}

TEST(ImportCliHelp, MatchesTheReadme) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> documented =
        readme_block(LB_README, "    lanebeat-import FILE [--difficulty NAME] --out DIR");
    // An empty block would let the loop below pass without checking anything.
    ASSERT_GT(documented.size(), 4u);
    size_t at = 0;
    for (const std::string& line : documented) {
        // Each search starts where the last line was found, which enforces the order. The newlines
        // on both sides demand whole lines, and a newline that ends one line may also begin the
        // next.
        at = r.out.find("\n" + line + "\n", at);
        ASSERT_NE(at, std::string::npos) << "README line not in --help (or out of order): " << line << "\n" << r.out;
    }
}

}  // namespace
