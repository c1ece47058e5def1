// Where the binaries find content: the explicit folder, then the one
// installed beside the binary, then the build tree's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/install_paths.h"

namespace fs = std::filesystem;

namespace {

// Checks which content folder is picked, using a small made-up install tree, and that the running
// binary finds its own folder. Each row says which sources are there and which one must win; the
// fixture makes prefix/bin, and the test adds the installed content only when the row asks for it.
struct ContentCase {
    const char* name;
    const char* env;          // LB_CONTENT_DIR ("" = unset)
    bool installed;           // prefix/share/lanebeat exists
    const char* expect;       // "env", "installed" or "build"
};

class ContentDir : public ::testing::TestWithParam<ContentCase> {
protected:
    fs::path root;
    void SetUp() override {
        root = fs::temp_directory_path() / ("lb_install_paths_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "prefix" / "bin");
    }
    void TearDown() override { fs::remove_all(root); }
};

TEST_P(ContentDir, FollowsTheOrder) {
    const ContentCase& c = GetParam();
    if (c.installed) fs::create_directories(root / "prefix" / "share" / "lanebeat");
    // This folder is never made: the last choice is returned whether or not it exists.
    const fs::path build = root / "build" / "content";
    const fs::path got = lb::wiring::pick_content_dir(c.env, root / "prefix" / "bin", build);
    const std::string expect = c.expect;
    if (expect == "env") {
        EXPECT_EQ(got, fs::path(c.env));
    } else if (expect == "installed") {
        EXPECT_EQ(got, root / "prefix" / "share" / "lanebeat");
    } else {
        // Stops a misspelt `expect` in a row from passing as the build case.
        ASSERT_EQ(expect, "build");
        EXPECT_EQ(got, build);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Install, ContentDir,
    ::testing::Values(ContentCase{"InstalledBeatsTheBuildTree", "", true, "installed"},
                      ContentCase{"BuildTreeWhenNotInstalled", "", false, "build"},
                      ContentCase{"EnvBeatsInstalled", "/elsewhere/content", true, "env"},
                      ContentCase{"EnvBeatsTheBuildTree", "/elsewhere/content", false, "env"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContentDir, NoBinaryFolderFallsBackToTheBuildTree) {
    // With no binary folder there is no place to look for installed content, so that step drops
    // out.
    EXPECT_EQ(lb::wiring::pick_content_dir("", {}, "/b/content"), fs::path("/b/content"));
}

TEST(ContentDir, TheRunningBinaryIsFound) {
    const fs::path dir = lb::wiring::executable_dir(nullptr);
    ASSERT_FALSE(dir.empty());
    // This is the test program's own file name, so renaming the program means changing it here
    // too.
    EXPECT_TRUE(fs::exists(dir / "install_paths_tests"));
}

}  // namespace
