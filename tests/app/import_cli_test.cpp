// lanebeat-import from the command line: what each kind of mistake answers,
// and a real conversion into a song folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/import_cli.h"
#include "readme_block.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), "lanebeat-import");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    char *out_buf = nullptr, *err_buf = nullptr;
    size_t out_len = 0, err_len = 0;
    std::FILE* out = open_memstream(&out_buf, &out_len);
    std::FILE* err = open_memstream(&err_buf, &err_len);
    Outcome r;
    r.status = lb::import_cli::run(int(argv.size()), argv.data(), out, err);
    std::fclose(out);
    std::fclose(err);
    r.out.assign(out_buf, out_len);
    r.err.assign(err_buf, err_len);
    std::free(out_buf);
    std::free(err_buf);
    return r;
}

class ImportCli : public ::testing::Test {
protected:
    fs::path dir;
    std::string chart;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lb_import_cli_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(fs::path(LB_TEST_IMPORT) / "tidewater.sm", dir / "tidewater.sm");
        std::ofstream(dir / "tidewater.ogg") << "music";
        std::ofstream(dir / "broken.osu") << "osu file format v14\n[General]\nMode: 1\n";
        chart = (dir / "tidewater.sm").string();
    }
    void TearDown() override { fs::remove_all(dir); }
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

TEST(ImportCliHelp, MatchesTheReadme) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> documented =
        readme_block(LB_README, "    lanebeat-import FILE [--difficulty NAME] --out DIR");
    ASSERT_GT(documented.size(), 4u);
    size_t at = 0;
    for (const std::string& line : documented) {
        at = r.out.find("\n" + line + "\n", at);
        ASSERT_NE(at, std::string::npos) << "README line not in --help (or out of order): " << line << "\n" << r.out;
    }
}

}  // namespace
