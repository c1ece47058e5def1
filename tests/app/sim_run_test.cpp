// The runner as a product: whole runs of the real game through the binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct SimResult {
    int status = -1;
    std::string out;   // trace (stdout) and stderr, merged
};

SimResult run_sim(const std::string& args, const std::string& binary = LB_SIM_BINARY) {
    const std::string cmd = binary + " " + args + " 2>&1";
    SimResult r;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool have_content() { return fs::exists(fs::path(LB_CONTENT) / "songs/tutorial/music.ogg"); }

struct SimRun : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        ASSERT_TRUE(have_content()) << "the built content is missing from " << LB_CONTENT;
        dir = fs::temp_directory_path() / ("lb_sim_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { if (!dir.empty()) fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
};

const char* kToTheTutorial =
    "@scene:1+1 click Free_Play_Button\n"
    "@scene:2+1 click Play_Tutorial\n";

TEST_F(SimRun, MenusToAWonSongAndItsRewardAreSaved) {
    const std::string script = write("play.txt", kToTheTutorial);
    const std::string data = (dir / "data").string();
    // The win screen pays a moment after it opens: run on a little past the song.
    SimResult r = run_sim("--script " + script + " --autoplay --data-dir " + data + " --seconds 70");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"ev\":\"scene\",\"index\":6"), std::string::npos);
    EXPECT_NE(r.out.find("\"ev\":\"scene\",\"index\":4,\"name\":\"Win\""), std::string::npos);
    EXPECT_EQ(r.out.find("\"ev\":\"miss\""), std::string::npos) << "the bot missed";
    EXPECT_NE(r.out.find("\"ev\":\"hit\""), std::string::npos);
    EXPECT_NE(r.out.find("scene=4 score="), std::string::npos);
    ASSERT_TRUE(fs::exists(fs::path(data) / "progress.db"));

    // A second run starts from what the first saved.
    SimResult again = run_sim("--data-dir " + data + " --seconds 3 --quiet");
    ASSERT_EQ(again.status, 0) << again.out;
    const size_t at = again.out.find("coins=");
    ASSERT_NE(at, std::string::npos) << again.out;
    EXPECT_GT(std::stoi(again.out.substr(at + 6)), 100) << again.out;   // the win paid something
}

TEST_F(SimRun, DamagedProgressIsReportedAndNeverOverwritten) {
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const std::string garbage = "this is not a database, but it is somebody's progress";
    std::ofstream(data / "progress.db") << garbage;
    SimResult r = run_sim("--data-dir " + data.string() + " --seconds 3");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("progress.db"), std::string::npos);
    EXPECT_NE(r.out.find("\"level\":\"error\""), std::string::npos);
    std::ifstream in(data / "progress.db");
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), garbage);
}

TEST_F(SimRun, ScriptProblemsGiveTheDocumentedExitStatus) {
    const std::string bad = write("bad.txt", "1 tap 1\n2 jump 3\n");
    SimResult r = run_sim("--script " + bad + " --seconds 2");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("bad.txt:2: unknown action 'jump'"), std::string::npos) << r.out;

    const std::string missing = write("missing.txt", "@scene:1+0.5 click No_Such_Button\n");
    SimResult m = run_sim("--script " + missing + " --seconds 3");
    EXPECT_EQ(m.status, 1) << m.out;
    EXPECT_NE(m.out.find("No_Such_Button"), std::string::npos);

    EXPECT_EQ(run_sim("--scene 999 --seconds 1").status, 2);
    EXPECT_EQ(run_sim("--until").status, 2);

    // A content folder that is not there, or holds nothing built, is a bad argument named as such.
    for (const std::string& content : {(dir / "nowhere").string(), dir.string()}) {
        SimResult c = run_sim("--content=" + content + " --seconds 1");
        EXPECT_EQ(c.status, 2) << c.out;
        EXPECT_NE(c.out.find("option --content: "), std::string::npos) << c.out;
        EXPECT_NE(c.out.find(content), std::string::npos) << c.out;
    }
}

// The setup header of an Ogg file garbled, its page checksum put right: the
// file's ends still read as music, only decoding it tells.
void damage_ogg_setup(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string mark = "\x05vorbis";
    const size_t setup = size_t(std::search(b.begin(), b.end(), mark.begin(), mark.end()) - b.begin());
    ASSERT_LT(setup, b.size()) << file;
    std::fill(b.begin() + long(setup + 8), b.begin() + long(setup + 40), uint8_t(0xFF));
    for (size_t page = 0; page + 27 <= b.size();) {
        size_t end = page + 27 + b[page + 26];
        for (size_t i = 0; i < b[page + 26]; ++i) end += b[page + 27 + i];
        if (page <= setup && setup < end) {
            uint32_t crc = 0;
            for (size_t i = page; i < end; ++i) {
                crc ^= uint32_t(i >= page + 22 && i < page + 26 ? 0 : b[i]) << 24;
                for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
            }
            for (size_t k = 0; k < 4; ++k) b[page + 22 + k] = uint8_t(crc >> (8 * k));
        }
        page = end;
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
}

// Music is measured from its ends at launch; music that cannot be decoded
// is found when its song starts, which then says why instead of holding
// the chart at its first note in silence.
TEST_F(SimRun, ASongWhoseMusicCannotBeDecodedSaysSoWhenChosen) {
    const fs::path content = dir / "content";
    fs::copy(LB_CONTENT, content, fs::copy_options::recursive);
    damage_ogg_setup(content / "songs/storm_crown/music.ogg");
    struct Case { const char* name; int scene; };
    for (const Case c : {Case{"free play", 12}, Case{"story level", 14}}) {
        SimResult r = run_sim("--content " + content.string() + " --scene " + std::to_string(c.scene) +
                              " --autoplay --seconds 4");
        EXPECT_EQ(r.status, 0) << c.name << r.out;
        EXPECT_NE(r.out.find(R"("object":"Message","text":"SONG NOT AVAILABLE")"), std::string::npos) << c.name << r.out;
        EXPECT_NE(r.out.find(R"("object":"Detail","text":"songs/storm_crown/music.ogg cannot be played (damaged Ogg Vorbis)"),
                  std::string::npos) << c.name << r.out;
        EXPECT_EQ(r.out.find(R"("ev":"spawn")"), std::string::npos) << c.name;
    }
}

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The runner builds a frame's draw list only while a screenshot is still to
// come: the run itself is the same with pictures or without, and each
// picture is of its own frame.
TEST_F(SimRun, ScreenshotsShowTheirFramesAndChangeNothingOfTheRun) {
    const std::string run = "--scene 12 --autoplay --seconds 8";
    const SimResult plain = run_sim(run);
    const fs::path early = dir / "early.png", late = dir / "late.png";
    const SimResult shot = run_sim(run + " --screenshot 6:" + late.string() + " --screenshot 3:" + early.string());
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(shot.status, 0) << shot.out;
    EXPECT_EQ(shot.out, plain.out);
    const std::string a = file_bytes(early), b = file_bytes(late);
    ASSERT_GT(a.size(), 8u);
    EXPECT_EQ(a.substr(1, 3), "PNG");
    EXPECT_EQ(b.substr(1, 3), "PNG");
    EXPECT_NE(a, b) << "the arrows moved between the two";
}

// The runner draws its screenshots with a module it loads for the first
// one: without it, a run plays as ever and a screenshot fails by name.
TEST_F(SimRun, WithoutItsRendererTheRunnerPlaysAndRefusesScreenshotsByName) {
    const fs::path alone = dir / "lanebeat-sim";
    fs::copy_file(LB_SIM_BINARY, alone);
    const std::string run = "--content " + std::string(LB_CONTENT) + " --scene 12 --autoplay --seconds 2";
    EXPECT_EQ(run_sim(run + " --quiet", alone.string()).status, 0);
    const SimResult r = run_sim(run + " --screenshot 1:" + (dir / "shot.png").string(), alone.string());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("lanebeat-sim-render.so is neither beside the runner nor in its installed place"),
              std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "shot.png"));
}

TEST_F(SimRun, PauseButtonFreezesTheSongUntilResumed) {
    const std::string script = write("pause.txt",
                                     "@scene:6+8 pause-button\n"
                                     "+3 click Resume_Button\n");
    SimResult r = run_sim("--scene 6 --script " + script + " --autoplay --seconds 20");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"ev\":\"ad\",\"kind\":\"interstitial\""), std::string::npos) << "pausing asks for an ad";
    EXPECT_EQ(r.out.find("\"ev\":\"miss\""), std::string::npos) << "a pause must not cost notes";
}

// The saved value of one key, read with the sqlite3 shell as a player's
// support person would.
std::string sqlite_value(const fs::path& db, const std::string& key) {
    const std::string cmd = "sqlite3 '" + db.string() + "' \"SELECT value FROM prefs WHERE key='" + key + "'\"";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char buf[256];
    std::string out;
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The last value the trace shows written under a key.
std::string last_store_write(const std::string& trace, const std::string& key) {
    const std::string tag = "\"ev\":\"store\",\"key\":\"" + key + "\",\"value\":";
    const size_t at = trace.rfind(tag);
    if (at == std::string::npos) return "";
    const size_t start = at + tag.size();
    return trace.substr(start, trace.find('}', start) - start);
}

TEST_F(SimRun, FirstLaunchToStoryLevelOneWithBoughtSongs) {
    const std::string script = write("journey.txt",
                                     "@scene:1+1 click Free_Play_Button\n"
                                     "@scene:2+1 click Play_Tutorial\n"
                                     "@scene:4+4 click Win_Home_Button\n"
                                     "@scene:1+1 click Free_Play_Button\n"
                                     "@scene:2+1 click Buy_Song_1\n"
                                     "+0.5 click Buy_Song_2\n"
                                     "+0.5 click Buy_Song_3\n"
                                     "+0.5 click Back_Button\n"
                                     "@scene:1+1 click Story_Mode_Button\n"
                                     "@scene:3+1 click Level_Right_Button\n"
                                     "+0.5 click Start_Level_Button\n");
    const fs::path data = dir / "data";
    SimResult r = run_sim("--script " + script + " --autoplay --data-dir " + data.string() + " --seconds 600");
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    // The tutorial is won, then story level 1 (the scene after every song) plays to a win.
    const size_t level = r.out.find("\"ev\":\"scene\",\"index\":13");
    ASSERT_NE(level, std::string::npos);
    EXPECT_NE(r.out.find("\"ev\":\"scene\",\"index\":4", level), std::string::npos);
    EXPECT_EQ(r.out.find("\"ev\":\"miss\""), std::string::npos);
    // Its three tracks played in the one scene.
    size_t tracks = 0;
    for (size_t at = r.out.find("music.ogg\",\"source\"", level); at != std::string::npos;
         at = r.out.find("music.ogg\",\"source\"", at + 1))
        ++tracks;
    EXPECT_GE(tracks, 3u);
    // What the game wrote is what the file holds.
    const fs::path db = data / "progress.db";
    const std::string coins = last_store_write(r.out, "Ci888");
    ASSERT_FALSE(coins.empty());
    EXPECT_EQ(sqlite_value(db, "Ci888"), coins);
    // The bought songs stay bought in the next run.
    SimResult again = run_sim("--data-dir " + data.string() + " --seconds 2 --quiet");
    EXPECT_NE(again.out.find("coins=" + coins), std::string::npos) << again.out;
}

TEST_F(SimRun, LostSongContinuesFromItsSnapshotAfterAVideo) {
    const std::string script = write("continue.txt",
                                     "@scene:1+1 click Free_Play_Button\n"
                                     "@scene:2+1 click Play_Tutorial\n"
                                     "@scene:5+3 click Continue_Button\n");
    SimResult r = run_sim("--script " + script + " --seconds 60");
    ASSERT_EQ(r.status, 0) << r.out;
    const size_t lost = r.out.find("\"ev\":\"scene\",\"index\":5");
    ASSERT_NE(lost, std::string::npos) << "no input loses the song";
    const size_t video = r.out.find("\"kind\":\"rewarded\",\"placement\":\"LostContinue\",\"outcome\":\"completed\"", lost);
    ASSERT_NE(video, std::string::npos);
    const size_t back = r.out.find("\"ev\":\"scene\",\"index\":6", video);
    ASSERT_NE(back, std::string::npos);
    // No countdown again, and the chart goes on from where it stopped.
    const size_t spawn = r.out.find("\"ev\":\"spawn\"", back);
    ASSERT_NE(spawn, std::string::npos);
    const size_t note = r.out.find("\"note\":", spawn);
    EXPECT_GT(std::stoi(r.out.substr(note + 7)), 0);
    EXPECT_EQ(r.out.find("count3.ogg", back), std::string::npos);
}

TEST_F(SimRun, RatePromptComesUpAfterTheFifthSongStart) {
    // Lost tutorials, back to the free play screen each time; the prompt's
    // buttons can only be clicked once it is up.
    auto script = [&](int songs) {
        std::string text = "@scene:1+1 click Free_Play_Button\n";
        for (int i = 0; i < songs; ++i) text += "@scene:2+1 click Play_Tutorial\n@scene:5+3 click Lose_Menu_Button\n";
        return write("rate" + std::to_string(songs) + ".txt", text + "@scene:2+2 click Later_Button\n");
    };
    EXPECT_EQ(run_sim("--script " + script(4) + " --seconds 300 --quiet").status, 1);
    EXPECT_EQ(run_sim("--script " + script(5) + " --seconds 300 --quiet").status, 0);
}

// The count-in runs on the song's own beat, every other beat on a fast song,
// and "go" comes with the first sample of the music.
TEST_F(SimRun, CountInFollowsTheSongsBeat) {
    struct Case {
        int scene;
        const char* music;
        double step;   // seconds between calls
    };
    for (const Case c : {Case{6, "songs/tutorial/music.ogg", 60.0 / 92}, Case{10, "songs/paper_comets/music.ogg", 60.0 / 140},
                         Case{11, "songs/midnight_circuit/music.ogg", 120.0 / 156},
                         Case{12, "songs/storm_crown/music.ogg", 120.0 / 172}}) {
        SimResult r = run_sim("--scene " + std::to_string(c.scene) + " --seconds 3");
        ASSERT_EQ(r.status, 0) << r.out;
        auto time_of = [&](const std::string& clip) {
            const size_t at = r.out.find("\"clip\":\"" + clip + "\"");
            if (at == std::string::npos) return -1.0;
            const size_t t = r.out.rfind("{\"t\":", at);
            return std::stod(r.out.substr(t + 5));
        };
        const double calls[4] = {time_of("sound/count3.ogg"), time_of("sound/count2.ogg"), time_of("sound/count1.ogg"),
                                 time_of("sound/go.ogg")};
        for (int i = 1; i < 4; ++i)
            EXPECT_NEAR(calls[i] - calls[i - 1], c.step, 1.0 / 60 + 1e-3) << c.music << " call " << i;
        EXPECT_DOUBLE_EQ(time_of(c.music), calls[3]) << c.music;
    }
}

}  // namespace

namespace {

// The first key written in the trace that starts with `prefix`.
std::string key_of(const std::string& trace, const std::string& prefix) {
    const size_t at = trace.find("\"ev\":\"store\",\"key\":\"" + prefix);
    if (at == std::string::npos) return prefix;
    const size_t start = trace.find(prefix, at);
    return trace.substr(start, trace.find('"', start) - start);
}

// Every saved key and value, one "key|value" line each, in key order.
std::string all_prefs(const fs::path& db) {
    const std::string cmd = "sqlite3 '" + db.string() + "' \"SELECT key, value FROM prefs ORDER BY key\"";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char buf[512];
    std::string out;
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

}  // namespace

// A songs folder with a community chart and a broken one: the chart plays
// as the player's own song to a win, its best score lands under its own
// key, and the built-in songs' saves are exactly what a run without the
// folder leaves.
TEST_F(SimRun, ImportedSongPlaysToAWinAndSavesUnderItsOwnKey) {
    const fs::path songs = dir / "songs";
    fs::create_directories(songs / "tidewater");
    fs::create_directories(songs / "a_broken");
    fs::copy_file(fs::path(LB_TEST_IMPORT) / "tidewater.sm", songs / "tidewater" / "tidewater.sm");
    fs::copy_file(fs::path(LB_CONTENT) / "songs/ember_run/music.ogg", songs / "tidewater" / "tidewater.ogg");
    std::ofstream(songs / "a_broken" / "x.sm") << "#BPMS:0=120;\n#NOTES:dance-single::Hard:3::\n1000\n00X0\n;\n";
    // Seven built-in songs on the first page (the tutorial on top); the
    // broken folder and the song follow on the second.
    const std::string script = write("play.txt",
                                     "@scene:1+1 click Free_Play_Button\n"
                                     "@scene:2+1 click Next_Page_Button\n"
                                     "+0.5 click Play_Song_8\n");
    const fs::path data = dir / "data";
    SimResult r = run_sim("--script " + script + " --autoplay --data-dir " + data.string() + " --songs " +
                          songs.string() + " --seconds 60");
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    EXPECT_NE(r.out.find("\"name\":\"Song_imported/tidewater\""), std::string::npos) << "not the imported song";
    EXPECT_NE(r.out.find("\"ev\":\"scene\",\"index\":4,\"name\":\"Win\""), std::string::npos);
    EXPECT_EQ(r.out.find("\"ev\":\"miss\""), std::string::npos) << "the bot missed";
    EXPECT_NE(r.out.find("imported/a_broken/x.sm: line 4: row "), std::string::npos) << "the broken song's reason";

    // The next run lists the song with that best score.
    SimResult next = run_sim("--script " + script + " --data-dir " + data.string() + " --songs " + songs.string() +
                             " --seconds 3");
    ASSERT_EQ(next.status, 0) << next.out;
    const std::string best = last_store_write(r.out, key_of(r.out, "imported:tidewater:"));
    EXPECT_NE(next.out.find("\"object\":\"Song_Score_8\",\"text\":\"Score: " + best + "\""), std::string::npos)
        << best;
    const std::string prefs = all_prefs(data / "progress.db");
    const size_t key = prefs.find("imported:tidewater:");
    ASSERT_NE(key, std::string::npos) << prefs;
    const size_t bar = prefs.find('|', key);
    EXPECT_GT(std::stoi(prefs.substr(bar + 1)), 1000) << prefs;
    EXPECT_EQ(prefs.find("imported:a_broken"), std::string::npos) << prefs;

    // A start of a song without the folder: every other key the same, the
    // coins apart (the win paid them).
    const fs::path plain = dir / "plain";
    const std::string start = write("start.txt", kToTheTutorial);
    SimResult p = run_sim("--script " + start + " --data-dir " + plain.string() + " --seconds 6 --quiet");
    ASSERT_EQ(p.status, 0) << p.out;
    auto without = [](std::string text, const std::vector<std::string>& prefixes) {
        std::istringstream in(text);
        std::string line, out;
        while (std::getline(in, line)) {
            bool skip = false;
            for (const auto& pre : prefixes) skip = skip || line.rfind(pre, 0) == 0;
            if (!skip) out += line + "\n";
        }
        return out;
    };
    // The win also kept its best accuracy, under the same song key.
    EXPECT_EQ(without(prefs, {"Ci888|", "imported:", "lb.best_accuracy.imported:"}),
              without(all_prefs(plain / "progress.db"), {"Ci888|"}));
}

namespace {

// (lane, time) of every note of a chart file, read with a plain scan.
std::vector<std::pair<int, double>> chart_notes(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    std::vector<std::pair<int, double>> out;
    for (size_t at = s.find("\"Arrow_Index\""); at != std::string::npos; at = s.find("\"Arrow_Index\"", at + 1)) {
        const int lane = std::stoi(s.substr(s.find(':', at) + 1));
        const size_t d = s.find("\"Delay\"", at);
        out.emplace_back(lane >= 1 && lane <= 3 ? lane : 4, std::stod(s.substr(s.find(':', d) + 1)));
    }
    return out;
}

// The first number after `"key":` in each trace line of the kind `ev`.
std::vector<double> field_of(const std::string& trace, const std::string& ev, const std::string& key) {
    std::vector<double> out;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"ev\":\"" + ev + "\"") == std::string::npos) continue;
        const size_t at = line.find("\"" + key + "\":");
        if (at != std::string::npos) out.push_back(std::stod(line.substr(at + key.size() + 3)));
    }
    return out;
}

double trace_time(const std::string& trace, const std::string& needle) {
    const size_t at = trace.find(needle);
    if (at == std::string::npos) return -1;
    const size_t line = trace.rfind('\n', at);
    return std::stod(trace.substr(trace.find("\"t\":", line == std::string::npos ? 0 : line) + 4));
}

}  // namespace

// A player who hears everything 30 ms late: calibration finds it, and the
// next song judges the same late taps on time. Runs at 1000 frames a second
// so that the script's taps land within a millisecond of where they are written.
TEST_F(SimRun, CalibrationOfLateTapsPutsTheNextSongsHitsOnTime) {
    const std::string data = (dir / "data").string();
    std::string cal = "@scene:1+1 click Settings_Button\n+0.5 click Calibrate_Button\n";
    // The calibration scene is the last of the build list; its clicks come every 0.6 s.
    for (int k = 0; k < 20; ++k)
        cal += "@scene:15+" + std::to_string(1.2 + 0.6 * k + 0.030) + " tap " + std::to_string(1 + k % 4) + "\n";
    cal += "+0.5 click Calibration_Use_Button\n+0.5 click Calibration_Back_Button\n";
    SimResult r = run_sim("--fps 1000 --script " + write("cal.txt", cal) + " --data-dir " + data + " --seconds 20");
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_NE(r.out.find("\"key\":\"lb.audio_offset_ms\""), std::string::npos) << r.out;
    const size_t at = r.out.rfind("\"key\":\"lb.audio_offset_ms\",\"value\":");
    const int offset = std::stoi(r.out.substr(at + 35));
    EXPECT_NEAR(offset, 30, 1);   // the click starts a frame after its screen

    // Where the song's music starts after the countdown, then the same late taps.
    const std::string to_song = kToTheTutorial;
    SimResult probe = run_sim("--fps 1000 --script " + write("probe.txt", to_song) + " --data-dir " + data +
                              " --until hit --autoplay");
    ASSERT_EQ(probe.status, 0) << probe.out;
    const double loaded = trace_time(probe.out, "\"ev\":\"scene\",\"index\":6");
    const double music = trace_time(probe.out, "\"clip\":\"songs/tutorial/music.ogg\"");
    ASSERT_GT(music, loaded) << probe.out;
    std::string play = to_song;
    for (const auto& [lane, t] : chart_notes(fs::path(LB_CONTENT) / "songs/tutorial/player.json"))
        if (t < 25)
            play += "@scene:6+" + std::to_string(music - loaded + t + 0.030) + " tap " + std::to_string(lane) + "\n";
    SimResult song = run_sim("--fps 1000 --script " + write("play.txt", play) + " --data-dir " + data + " --seconds 35");
    ASSERT_EQ(song.status, 0) << song.out;
    const std::vector<double> errors = field_of(song.out, "hit", "error_ms");
    ASSERT_GE(errors.size(), 8u) << song.out;
    for (double e : errors) EXPECT_LT(std::abs(e), 4.0) << "a late tap judged " << e << " ms off";
    EXPECT_EQ(song.out.find("\"ev\":\"wrong\""), std::string::npos);
}

namespace {

// The bot presses when an arrow is drawn on the target line, as a player who
// hits what they see: judged on the chart clock, its hits must be on the
// beat at any frame rate, each within half a frame.
TEST_F(SimRun, AutoplayHitsWhatItSeesOnTheBeat) {
    for (const int fps : {60, 144}) {
        SimResult r = run_sim("--scene 6 --autoplay --until scene:4 --fps " + std::to_string(fps));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<double> errors = field_of(r.out, "hit", "error_ms");
        ASSERT_GE(errors.size(), 20u) << fps;
        double sum = 0;
        for (double e : errors) {
            sum += e;
            EXPECT_LE(std::abs(e), 500.0 / fps + 1) << fps << " fps";
        }
        EXPECT_NEAR(sum / double(errors.size()), 0, 3) << fps << " fps";
    }
}

}  // namespace

// --- replays -------------------------------------------------------------------

// The judged events of a trace, without when they happened (a replay starts
// at another moment of the run): "ev" onwards of every hit, wrong, miss and
// hold_end line.
std::vector<std::string> judgements(const std::string& trace) {
    std::vector<std::string> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("\"ev\":");
        if (at == std::string::npos) continue;
        const std::string ev = line.substr(at);
        for (const char* kind : {"\"ev\":\"hit\"", "\"ev\":\"wrong\"", "\"ev\":\"miss\"", "\"ev\":\"hold_end\""})
            if (ev.starts_with(kind)) out.push_back(ev);
    }
    return out;
}

std::vector<fs::path> replays_in(const fs::path& data) {
    std::vector<fs::path> out;
    if (fs::is_directory(data / "replays"))
        for (const auto& e : fs::directory_iterator(data / "replays")) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// A won song by the bot and a lost one by scripted taps, at two frame
// rates: each leaves one replay, which the runner plays back to the very
// same judgements, error_ms included.
TEST_F(SimRun, AFinishedSongsReplayPlaysBackToTheSameJudgements) {
    std::string taps;
    for (int i = 0; i < 200; ++i)
        taps += std::to_string(5.0 + 0.173 * i) + " tap " + std::to_string(1 + (i * 7) % 4) + " hold " +
                std::to_string(0.03 + 0.011 * (i % 13)) + "\n";
    const std::string script = write("taps.txt", taps);
    const struct { const char* name; std::string args; const char* result; } cases[] = {
        {"won by the bot at 144 fps", "--scene 6 --autoplay --fps 144 --until scene:4", "result won"},
        {"lost by taps at 60 fps", "--scene 8 --script " + script + " --until scene:5", "result lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = dir / (std::string("data_") + std::to_string(&c - cases));
        SimResult played = run_sim("--data-dir " + data.string() + " " + c.args);
        ASSERT_EQ(played.status, 0) << played.out;
        const std::vector<fs::path> files = replays_in(data);
        ASSERT_EQ(files.size(), 1u);
        std::ifstream f(files[0]);
        std::stringstream text;
        text << f.rdbuf();
        EXPECT_NE(text.str().find(c.result), std::string::npos) << text.str().substr(0, 400);

        SimResult watched = run_sim("--replay " + files[0].string());
        ASSERT_EQ(watched.status, 0) << watched.out.substr(0, 2000);
        const std::vector<std::string> want = judgements(played.out), got = judgements(watched.out);
        ASSERT_GT(want.size(), 10u);
        EXPECT_EQ(got, want);
        // Watching pays nothing and counts nothing.
        EXPECT_EQ(watched.out.find("\"ad\""), std::string::npos);
        EXPECT_NE(watched.out.find("coins=100"), std::string::npos);
    }
}

// A damaged replay is refused, naming the file, and left as it is; so is
// one that is not a replay at all.
TEST_F(SimRun, ADamagedReplayIsRefusedByName) {
    const fs::path data = dir / "data";
    ASSERT_EQ(run_sim("--data-dir " + data.string() + " --scene 6 --autoplay --until scene:4 --quiet").status, 0);
    const std::vector<fs::path> files = replays_in(data);
    ASSERT_EQ(files.size(), 1u);
    std::stringstream text;
    text << std::ifstream(files[0]).rdbuf();
    const std::string good = text.str();
    std::string flipped = good;
    flipped[flipped.find("event 0 ") + 8] ^= 1;   // one digit of a time
    const struct { const char* name; std::string bytes; const char* says; } cases[] = {
        {"a changed byte", flipped, "checksum"},
        {"cut short", good.substr(0, good.size() / 2), "cut short"},
        {"not a replay", "SQLite format 3\n", "not a replay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write("bad.lbr", c.bytes);
        SimResult r = run_sim("--replay " + file);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find(file + " is damaged"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        std::stringstream after;
        after << std::ifstream(file).rdbuf();
        EXPECT_EQ(after.str(), c.bytes);
    }
}

// --- the songs folder's songs in the other scenes -------------------------------

namespace {

// A songs folder holding tidewater.sm (an Easy and a Medium chart: EASY and
// HARD here, HARD picked at first) with music long enough for it.
fs::path tidewater_songs(const fs::path& dir) {
    const fs::path songs = dir / "songs";
    fs::create_directories(songs / "tidewater");
    fs::copy_file(fs::path(LB_TEST_IMPORT) / "tidewater.sm", songs / "tidewater" / "tidewater.sm",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(LB_CONTENT) / "songs/ember_run/music.ogg", songs / "tidewater" / "tidewater.ogg",
                  fs::copy_options::overwrite_existing);
    return songs;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// The songs folder's scenes follow every given one: with a folder present
// each given index opens what it opens without one, and the first index
// past them opens the folder's first song.
TEST_F(SimRun, GivenScenesKeepTheirIndicesWithASongsFolder) {
    const fs::path songs = tidewater_songs(dir);
    auto opened = [&](int scene, bool with_songs) {
        const SimResult r = run_sim("--scene " + std::to_string(scene) + " --until scene:" + std::to_string(scene) +
                                    " --seconds 2" + (with_songs ? " --songs " + songs.string() : std::string()));
        const std::string at = "\"ev\":\"scene\",\"index\":" + std::to_string(scene) + ",\"name\":\"";
        const size_t p = r.out.find(at);
        return r.status != 0 || p == std::string::npos ? "status " + std::to_string(r.status)
                                                         : r.out.substr(p + at.size(), r.out.find('"', p + at.size()) - p - at.size());
    };
    // Without a folder the last index is the last given scene.
    const SimResult past = run_sim("--scene 999 --seconds 1");
    ASSERT_EQ(past.status, 2) << past.out;
    const size_t to = past.out.find("(0 to ");
    ASSERT_NE(to, std::string::npos) << past.out;
    const int last_given = std::stoi(past.out.substr(to + 6));
    ASSERT_GT(last_given, 14);
    for (int scene : {1, 2, 6, 14, last_given - 1, last_given}) {
        SCOPED_TRACE(scene);
        const std::string plain = opened(scene, false);
        EXPECT_EQ(plain.rfind("status", 0), std::string::npos) << plain;
        EXPECT_EQ(opened(scene, true), plain);
    }
    EXPECT_EQ(opened(last_given + 1, true), "Song_imported/tidewater");
}

// Picking a difficulty (or previewing the row) shows under the list what
// importing that chart changed, as lanebeat-import words it.
TEST_F(SimRun, FreePlayShowsWhatTheImportChangedInThePickedChart) {
    const fs::path songs = tidewater_songs(dir);
    const std::string script = write("pick.txt",
                                     "@scene:1+1 click Free_Play_Button\n"
                                     "@scene:2+1 click Next_Page_Button\n"
                                     "+0.5 click Difficulty_Song_7\n"
                                     "+0.5 click Difficulty_Song_7\n");
    const SimResult r = run_sim("--script " + script + " --songs " + songs.string() + " --seconds 4");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
    const std::string label = "\"object\":\"Song_Changes_Text\",\"text\":\"";
    const size_t easy = r.out.find(label + "Tidewater, EASY: every note as written\"");
    const size_t hard = r.out.find(label + "Tidewater, HARD: changed: 9 notes moved to a clear lane\"");
    EXPECT_NE(easy, std::string::npos) << r.out.substr(0, 3000);
    EXPECT_NE(hard, std::string::npos);
    EXPECT_LT(easy, hard);
}

// PRACTICE on an imported row practises that song at the difficulty the
// row shows: the bot hits as many notes as when it plays that difficulty.
TEST_F(SimRun, PracticeOnAnImportedRowPlaysItsPickedChart) {
    const fs::path songs = tidewater_songs(dir);
    auto hits = [&](const std::string& steps, const char* until) {
        const std::string script = write("row.txt", std::string("@scene:1+1 click Free_Play_Button\n"
                                                                "@scene:2+1 click Next_Page_Button\n") + steps);
        const SimResult r = run_sim("--script " + script + " --autoplay --songs " + songs.string() + " --data-dir " +
                                    (dir / "data").string() + " --until " + until + " --seconds 120");
        EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
        EXPECT_NE(r.out.find("\"clip\":\"imported/tidewater/tidewater.ogg\",\"source\":\"Song_Music\""),
                  std::string::npos);
        return count_of(r.out, "\"ev\":\"hit\"");
    };
    const std::string easy = "+0.5 click Difficulty_Song_7\n";
    const std::string practice = "+0.5 click Practice_Song_7\n+1 click Practice_Start_Button\n";
    const size_t easy_played = hits(easy + "+0.5 click Play_Song_7\n", "scene:4");
    const size_t hard_played = hits("+0.5 click Play_Song_7\n", "scene:4");
    ASSERT_GT(easy_played, 0u);
    ASSERT_NE(easy_played, hard_played);
    EXPECT_EQ(hits(easy + practice, "scene:20"), easy_played);
    EXPECT_EQ(hits(practice, "scene:20"), hard_played);
}

// A replay finds its imported song by the key it saved under and plays the
// chart it was recorded on, whichever difficulty is picked when it is
// watched; once the chart file changed it is refused, saying so.
TEST_F(SimRun, AReplayOfAnImportedSongPlaysTheChartItWasRecordedOn) {
    const fs::path songs = tidewater_songs(dir);
    const fs::path data = dir / "data";
    const std::string script = write("easy.txt",
                                     "@scene:1+1 click Free_Play_Button\n"
                                     "@scene:2+1 click Next_Page_Button\n"
                                     "+0.5 click Difficulty_Song_7\n"
                                     "+0.5 click Play_Song_7\n");
    const SimResult played = run_sim("--script " + script + " --autoplay --songs " + songs.string() + " --data-dir " +
                                     data.string() + " --until scene:4 --seconds 120");
    ASSERT_EQ(played.status, 0) << played.out.substr(0, 2000);
    ASSERT_NE(played.out.find("\"text\":\"EASY\""), std::string::npos) << "EASY was not picked";
    const std::vector<fs::path> files = replays_in(data);
    ASSERT_EQ(files.size(), 1u);

    // A new run picks HARD again; the replay still plays EASY.
    const SimResult watched = run_sim("--replay " + files[0].string() + " --songs " + songs.string());
    ASSERT_EQ(watched.status, 0) << watched.out.substr(0, 2000);
    EXPECT_NE(watched.out.find("\"clip\":\"imported/tidewater/tidewater.ogg\""), std::string::npos);
    const std::vector<std::string> want = judgements(played.out), got = judgements(watched.out);
    ASSERT_GE(want.size(), 3u);   // the Easy chart is short
    EXPECT_EQ(got, want);

    // The file now has its Medium chart only: the EASY it was played on is gone.
    std::stringstream text;
    text << std::ifstream(songs / "tidewater" / "tidewater.sm").rdbuf();
    const std::string sm = text.str();
    std::ofstream(songs / "tidewater" / "tidewater.sm", std::ios::trunc) << sm.substr(0, sm.rfind("#NOTES:"));
    const SimResult refused = run_sim("--replay " + files[0].string() + " --songs " + songs.string());
    EXPECT_EQ(refused.status, 2) << refused.out.substr(0, 2000);
    EXPECT_NE(refused.out.find("Tidewater: the chart file of tidewater in the songs folder has changed since"),
              std::string::npos)
        << refused.out.substr(0, 2000);
}

// --- practice ------------------------------------------------------------------

struct TraceLine {
    double t = 0;
    std::string text;
};

std::vector<TraceLine> trace_lines(const std::string& out) {
    std::vector<TraceLine> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("{\"t\":")) lines.push_back({std::stod(line.substr(5)), line});
    return lines;
}

// From the start screen to the tutorial's practice page, the rate down to
// `rate`, START, then whatever `then` adds.
std::string practice_script(int rate, const std::string& then = "") {
    std::string s = "@scene:1+1 click Free_Play_Button\n@scene:2+1 click Practice_Tutorial\n";
    for (int r = 100, i = 1; r > rate; r -= 5, ++i) s += "@scene:18+1." + std::to_string(i) + " click Rate_Down_Button\n";
    return s + "@scene:18+3 click Practice_Start_Button\n" + then;
}

// The whole tutorial as practice by the bot: at 75 % the music from its
// start to the last note takes 4/3 as long as at 100 %, the bot still hits
// every note, and the run pays, saves and shows nothing (no advertisement).
TEST_F(SimRun, PracticeAtThreeQuartersTakesFourThirdsAsLongAndPaysNothing) {
    double span[2] = {0, 0};
    const int rates[2] = {100, 75};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(rates[k]);
        const std::string script = write("practice.txt", practice_script(rates[k]));
        const std::string data = (dir / ("data" + std::to_string(k))).string();
        SimResult r = run_sim("--data-dir " + data + " --script " + script + " --autoplay --until scene:20");
        ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
        double music = -1, last = -1, practice_from = -1;
        int hits = 0;
        for (const TraceLine& l : trace_lines(r.out)) {
            if (l.text.find("\"ev\":\"scene\",\"index\":19") != std::string::npos) practice_from = l.t;
            if (practice_from < 0) continue;
            if (music < 0 && l.text.find("\"source\":\"Song_Music\"") != std::string::npos) music = l.t;
            if (l.text.find("\"ev\":\"phrase_end\",\"side\":\"player\"") != std::string::npos) last = l.t;
            hits += l.text.find("\"ev\":\"hit\"") != std::string::npos;
            EXPECT_EQ(l.text.find("\"ev\":\"miss\""), std::string::npos) << l.text;
            EXPECT_EQ(l.text.find("\"ev\":\"ad\""), std::string::npos) << l.text;
            // The first song ever saves the vibration switch as on; nothing else.
            if (l.text.find("\"ev\":\"store\"") != std::string::npos) {
                EXPECT_NE(l.text.find("\"key\":\"fr77JFF\""), std::string::npos) << l.text;
            }
        }
        ASSERT_GT(music, 0);
        ASSERT_GT(last, music);
        EXPECT_GT(hits, 20);
        span[k] = last - music;
        EXPECT_NE(r.out.find("\"name\":\"Practice_Result\""), std::string::npos);
        EXPECT_NE(r.out.find("coins=100\n"), std::string::npos) << r.out.substr(r.out.size() - 200);
    }
    EXPECT_NEAR(span[1] / span[0], 4.0 / 3.0, 0.001) << span[0] << " s at 100 %, " << span[1] << " s at 75 %";
}

// A looped section starts again at its end; END PRACTICE on the pause page
// shows the passes so far, and WATCH plays the last whole one to the same
// judgements.
TEST_F(SimRun, ALoopedSectionRepeatsUntilEndedAndItsLastPassCanBeWatched) {
    const std::string then =
        "@scene:18+1.6 click Start_Bar_Up_Button\n@scene:18+1.7 click Start_Bar_Up_Button\n"
        "@scene:18+1.8 click Length_Down_Button\n@scene:18+1.9 click Length_Down_Button\n"
        "@scene:18+2.0 click Loop_Button\n";
    std::string s = practice_script(75, then);
    // Two passes of the looped section, then pause and end.
    s += "@scene:19+60 pause-button\n+0.5 click Menu_Button\n@scene:20+3 click Practice_Watch_Button\n";
    const std::string script = write("loop.txt", s);
    SimResult r = run_sim("--data-dir " + (dir / "data").string() + " --script " + script +
                          " --autoplay --until scene:16 --seconds 200");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    int practice_loads = 0;
    std::vector<std::vector<std::string>> passes;
    std::vector<std::string> watched;
    int scene = -1;
    for (const TraceLine& l : trace_lines(r.out)) {
        if (l.text.find("\"ev\":\"scene\"") != std::string::npos) {
            scene = std::stoi(l.text.substr(l.text.find("\"index\":") + 8));
            if (scene == 19) {
                ++practice_loads;
                passes.emplace_back();
            }
            continue;
        }
        for (const std::string& j : judgements(l.text)) (scene == 19 ? passes.back() : watched).push_back(j);
    }
    EXPECT_GE(practice_loads, 2) << "the section did not start again";
    EXPECT_NE(r.out.find("\"object\":\"Practice_Passes_Text\",\"text\":\"" + std::to_string(practice_loads) + " PASSES\""),
              std::string::npos);
    EXPECT_NE(r.out.find("75 %   FROM BAR 3   8 BARS   LOOP"), std::string::npos);
    ASSERT_GE(passes.size(), 2u);
    EXPECT_FALSE(watched.empty());
    EXPECT_EQ(watched, passes[passes.size() - 2]);   // the last pass played to its end
}
