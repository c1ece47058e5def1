// The runner as a product: whole runs of the real game through the binary.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct SimResult {
    int status = -1;
    std::string out;   // trace (stdout) and stderr, merged
};

SimResult run_sim(const std::string& args) {
    const std::string cmd = std::string(LB_SIM_BINARY) + " " + args + " 2>&1";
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
        if (!have_content()) GTEST_SKIP() << "content not built";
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

}  // namespace
