// The content reader: what it refuses (and how it says so) and what it reads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/content_files.h"
#include "headless/app.h"
#include "platform/content.h"

namespace {

namespace fs = std::filesystem;

// Missing parent folders are made first, since ofstream creates none. Binary mode keeps the byte
// count exact, and the temporary stream closes at the end of the statement, so the file is
// complete before anything reads it.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A content folder next to a folder outside it, so links can lead out.
struct ContentFolder : ::testing::Test {
    // The process id in the name keeps test processes that run side by side apart. root lies one
    // level below top, so top/outside is a sibling of the content folder.
    fs::path top, root;
    void SetUp() override {
        top = fs::temp_directory_path() / ("lb_content_" + std::to_string(::getpid()));
        // A run that died before TearDown may have left its folder behind, and creating a link
        // whose name already exists would throw.
        fs::remove_all(top);
        root = top / "content";
        write(root / "songs/a/song.json", "{\"title\":\"A\"}");
        write(top / "outside/secret.json", "{}");
    }
    void TearDown() override { fs::remove_all(top); }
};

// One row of the table: make alters a freshly built folder, then path is read from it as kind.
struct Case {
    const char* name;
    std::function<void(const fs::path& root, const fs::path& top)> make;
    const char* path;
    lb::ContentKind kind;
    // The text is searched for within the message, so a row may give just the telling part of it.
    const char* error;       // nullptr: the read succeeds
};

TEST_F(ContentFolder, RefusesWhatIsNotARegularFileInsideTheFolderAndWithinItsCap) {
    using K = lb::ContentKind;
    const Case cases[] = {
        {"plain file", nullptr, "songs/a/song.json", K::Description, nullptr},
        {"link inside the folder", [](auto& r, auto&) { fs::create_symlink("a/song.json", r / "songs/b.json"); },
         "songs/b.json", K::Description, nullptr},
        {"empty file", [](auto& r, auto&) { write(r / "empty.json", ""); }, "empty.json", K::Chart, nullptr},
        {"FIFO", [](auto& r, auto&) { ASSERT_EQ(::mkfifo((r / "songs/a/fifo.json").c_str(), 0600), 0); },
         "songs/a/fifo.json", K::Chart, "songs/a/fifo.json: a FIFO, not a regular file"},
        {"link to /dev/zero", [](auto& r, auto&) { fs::create_symlink("/dev/zero", r / "songs/a/zero.json"); },
         "songs/a/zero.json", K::Chart, "songs/a/zero.json: leads out of the content folder"},
        {"link out of the folder", [](auto& r, auto& t) { fs::create_symlink(t / "outside/secret.json", r / "s.json"); },
         "s.json", K::Description, "s.json: leads out of the content folder"},
        {"folder link out of the folder",
         [](auto& r, auto& t) { fs::create_directory_symlink(t / "outside", r / "songs/out"); }, "songs/out/secret.json",
         K::Description, "songs/out/secret.json: leads out of the content folder"},
        {"dot-dot", nullptr, "songs/../../outside/secret.json", K::Description,
         "songs/../../outside/secret.json: \"..\" leads out of the content folder"},
        {"dot-dot that stays inside", nullptr, "songs/a/../a/song.json", K::Description, "\"..\" leads out"},
        {"absolute path", nullptr, "/etc/passwd", K::Description, "/etc/passwd: absolute path"},
        {"empty path", nullptr, "", K::Description, "empty content path"},
        {"folder", nullptr, "songs/a", K::Description, "songs/a: a folder, not a regular file"},
        {"missing file", nullptr, "songs/a/none.json", K::Chart, "songs/a/none.json: file not found"},
        {"dangling link", [](auto& r, auto&) { fs::create_symlink("nowhere.json", r / "dangling.json"); },
         "dangling.json", K::Chart, "dangling.json: file not found"},
        {"over the cap",
         [](auto& r, auto&) {
             // One byte past the cap: the expected message counts 1048577 bytes, which is 1048576
             // + 1.
             write(r / "big.json", std::string(lb::content_size_cap(lb::ContentKind::Description) + 1, ' '));
         },
         "big.json", K::Description, "big.json: is 1048577 bytes, over the 1 MB limit of a description"},
        {"cap is per kind",
         [](auto& r, auto&) {
             // The same size that was refused as a description has to pass as a chart, so a cap
             // shared by both kinds would fail one of these two rows.
             write(r / "big.json", std::string(lb::content_size_cap(lb::ContentKind::Description) + 1, ' '));
         },
         "big.json", K::Chart, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already run SetUp once for the whole test. Running the pair again gives
        // each row a clean folder, so links and files of earlier rows, such as the big.json used
        // twice, cannot affect it.
        TearDown();
        SetUp();
        // A row with nullptr here holds an empty std::function, and calling that would throw.
        if (c.make) c.make(root, top);
        const lb::ContentBytes got = lb::read_content_file(root, c.path, c.kind);
        if (!c.error) {
            EXPECT_TRUE(got) << got.error;
            // With an error code, file_size reports a failure as a huge value instead of throwing,
            // which then shows up as a size mismatch. It follows links, so songs/b.json is
            // compared with the size of its target.
            std::error_code ec;
            EXPECT_EQ(got.bytes.size(), fs::file_size(root / c.path, ec));
        } else {
            EXPECT_FALSE(got);
            // A refusal must hand out no partial content, and its message must stay on one line.
            EXPECT_TRUE(got.bytes.empty());
            EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
            EXPECT_EQ(got.error.find('\n'), std::string::npos) << got.error;
        }
    }
}

// A device inside the folder (here the folder is /dev itself) is refused by
// its type before a byte is read.
TEST(ContentFiles, RefusesADeviceByItsType) {
    const lb::ContentBytes got = lb::read_content_file("/dev", "zero", lb::ContentKind::Chart);
    // The whole message is compared here, so the path in it must be the one relative to the
    // folder, without /dev.
    EXPECT_EQ(got.error, "zero: a device, not a regular file");
}

// Through the platform: the running engine's backend reads its own folder.
TEST_F(ContentFolder, ReadContentGoesThroughTheRunningBackend) {
    // read_content takes no folder, so the app has to exist before the call and stay alive through
    // it; its options supply the folder.
    lb::headless::App app({.content_dir = root});
    const lb::ContentBytes got = lb::read_content("songs/a/song.json", lb::ContentKind::Description);
    ASSERT_TRUE(got) << got.error;
    EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), "{\"title\":\"A\"}");
    // SetUp did write this file, so the refusal cannot come from the file being absent.
    EXPECT_FALSE(lb::read_content("../outside/secret.json", lb::ContentKind::Description));
}

}  // namespace
