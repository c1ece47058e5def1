// The save folder on disk: a write replaces the whole file or nothing, and
// nothing outside the data folder is written or read through a link.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/file_folder.h"

namespace fs = std::filesystem;

namespace {

// Gives each test two sibling folders: dir is handed to the FileSaveFolder, outside stands for
// what it must not reach.
struct FileFolder : ::testing::Test {
    fs::path dir, outside;
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process id and test name keep parallel runs apart.
        dir = fs::temp_directory_path() / ("lb_folder_" + std::to_string(::getpid()) + "_" + name);
        outside = dir.string() + "_outside";
        // Process ids are reused, so a killed run may have left folders under these names; they go
        // before fresh ones are made.
        fs::remove_all(dir);
        fs::remove_all(outside);
        fs::create_directories(dir);
        fs::create_directories(outside);
    }
    void TearDown() override {
        fs::remove_all(dir);
        fs::remove_all(outside);
    }
    static std::string slurp(const fs::path& p) {
        std::stringstream s;
        // A missing file and an empty one both come out as an empty string.
        s << std::ifstream(p, std::ios::binary).rdbuf();
        return s.str();
    }
};

TEST_F(FileFolder, WritesReplaceTheFileWholeAndLeaveNoTemporaryBehind) {
    int told = 0;
    lb::FileSaveFolder folder(dir, [&told] { ++told; });
    std::string error;
    ASSERT_TRUE(folder.write("replays/a.lbr", "first", error)) << error;
    ASSERT_TRUE(folder.write("replays/a.lbr", "second, longer", error)) << error;
    EXPECT_EQ(slurp(dir / "replays/a.lbr"), "second, longer");
    EXPECT_EQ(folder.read("replays/a.lbr", error), "second, longer");
    // Names come back with their folder prefix, the same form that read and remove take.
    EXPECT_EQ(folder.list("replays"), std::vector<std::string>{"replays/a.lbr"});
    EXPECT_EQ(told, 2);   // the browser writes its folder through after each
    EXPECT_TRUE(folder.remove("replays/a.lbr"));
    EXPECT_TRUE(folder.list("replays").empty());
}

TEST_F(FileFolder, AFailedWriteKeepsTheOldFile) {
    lb::FileSaveFolder folder(dir);
    std::string error;
    ASSERT_TRUE(folder.write("replays/a.lbr", "kept", error));
    // A folder where the temporary file would go cannot take it.
    fs::create_directories(dir / ("replays/a.lbr.tmp-" + std::to_string(::getpid())) / "x");
    // The x inside makes the blocking folder non-empty, so neither a plain remove nor a rename
    // over it can clear the way. The blocker works only while its name matches the temporary name
    // the store picks.
    EXPECT_FALSE(folder.write("replays/a.lbr", "lost", error));
    EXPECT_NE(error.find("a.lbr"), std::string::npos) << error;
    EXPECT_EQ(slurp(dir / "replays/a.lbr"), "kept");
}

TEST_F(FileFolder, NothingOutsideTheFolderIsWrittenOrRead) {
    lb::FileSaveFolder folder(dir);
    std::ofstream(outside / "secret") << "theirs";
    // With replays itself a link, replays/x.lbr looks inside dir by its text but resolves to
    // outside/x.lbr.
    fs::create_directory_symlink(outside, dir / "replays");
    fs::create_symlink(outside / "secret", dir / "link.lbr");
    // Three ways out: through a linked folder, through the parent, and by an absolute path.
    const struct { const char* name; } cases[] = {{"replays/x.lbr"}, {"../x.lbr"}, {"/tmp/x.lbr"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(folder.write(c.name, "mine", error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(folder.read("link.lbr", error));   // a link to a file elsewhere
    // The file does exist behind the link, so failure here means refusal rather than a missing
    // file.
    EXPECT_FALSE(folder.read("replays/secret", error));
    EXPECT_TRUE(folder.list("replays").empty());
    EXPECT_EQ(slurp(outside / "secret"), "theirs");
    // Only the replays/x.lbr case could land here; ../x.lbr would end up beside dir.
    EXPECT_FALSE(fs::exists(outside / "x.lbr"));
}

}  // namespace
