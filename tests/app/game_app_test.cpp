// The app object every entry point opens: what a failed open says and
// leaves behind, and that everything it opened is gone with it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/game_app.h"
#include "engine/engine_impl.h"
#include "headless/headless_backend.h"
#include "headless/scripted_services.h"

namespace fs = std::filesystem;

namespace {

// Opens the app through factories that count their calls, so a test can tell how far an open got
// as well as what it answered. Each test starts from the fixture's options, changes what it is
// about, and hands headless_platform a fresh Opened. It then reads the returned app or error, the
// counts, and lb::current(), which must be null once no app is left.
struct Opened {
    int backends = 0, services = 0;
    lb::headless::ScriptedServices* last_services = nullptr;
};

// Both factories keep a reference to `opened`, so it must outlive the Platform and any open that
// uses it.
lb::GameApp::Platform headless_platform(Opened& opened) {
    return {[&opened](std::string&) {
                ++opened.backends;
                return std::make_unique<lb::headless::HeadlessBackend>(60);
            },
            [&opened](lb::Backend&) {
                ++opened.services;
                auto s = std::make_unique<lb::headless::ScriptedServices>();
                // The services go to whoever takes the returned pointer, so this raw one is good
                // only while they live, and the next open overwrites it.
                opened.last_services = s.get();
                return s;
            }};
}

struct GameAppTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // The process id keeps test programs running side by side apart. Tests within one process
        // share the name, which works because TearDown removes the folder before the next SetUp.
        dir = fs::temp_directory_path() / ("lb_game_app_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    lb::AppOptions options() const {
        lb::AppOptions o;
        o.content = LB_CONTENT;
        o.echo_logs = false;
        return o;
    }
};

struct BadOpen {
    std::string name;
    std::function<void(lb::AppOptions&, const fs::path& dir)> change;
    lb::AppError::Kind kind;
    std::string message;
    bool backend_made;   // a bad songs folder is refused before anything opens
};

// The table is built before any fixture exists, so a row that needs the temporary folder gets it
// as an argument. The content row names that folder itself: it exists but is empty.
const BadOpen bad_opens[] = {
    {"SongsFolderMissing", [](lb::AppOptions& o, const fs::path& d) { o.songs = (d / "nowhere").string(); },
     lb::AppError::Kind::BadOption, "option --songs: ", false},
    {"SceneOutsideTheBuildList", [](lb::AppOptions& o, const fs::path&) { o.scene = 999; },
     lb::AppError::Kind::BadOption, "option --scene 999 is outside the build list (0 to ", true},
    {"NegativeScene", [](lb::AppOptions& o, const fs::path&) { o.scene = -1; }, lb::AppError::Kind::BadOption,
     "option --scene -1 is outside", true},
    {"ContentThatIsNotContent", [](lb::AppOptions& o, const fs::path& d) { o.content = d.string(); },
     lb::AppError::Kind::BadOption, "option --content: ", false},
};

// GameAppTest already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GameAppBadOpen : public GameAppTest, public ::testing::WithParamInterface<BadOpen> {};

TEST_P(GameAppBadOpen, SaysWhyAndLeavesNoEngine) {
    const BadOpen& c = GetParam();
    lb::AppOptions o = options();
    c.change(o, dir);
    Opened opened;
    lb::AppError error;
    EXPECT_EQ(lb::GameApp::open(o, headless_platform(opened), error), nullptr);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.exit_status(), 2);
    // A search from the end limited to position 0 can match only at the start, so the row need not
    // know the rest of the message, such as the last scene's index.
    EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << error.message;
    EXPECT_EQ(opened.backends > 0, c.backend_made);
    EXPECT_EQ(lb::current(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Options, GameAppBadOpen, ::testing::ValuesIn(bad_opens),
                         [](const auto& info) { return info.param.name; });

TEST_F(GameAppTest, AnOutOfRangeSceneCanOpenTheFirstInstead) {
    lb::AppOptions o = options();
    o.scene = 999;
    o.bad_scene_opens_first = true;
    Opened opened;
    lb::AppError error;
    auto app = lb::GameApp::open(o, headless_platform(opened), error);
    ASSERT_NE(app, nullptr) << error.message;
    EXPECT_EQ(app->engine().active_scene_index(), 0);
}

// A second copy on the same folder stops before it makes a backend, and the
// first one's saves are untouched; once the first has gone the folder is free.
TEST_F(GameAppTest, OneCopyPerDataFolderAndTheFolderIsFreedOnClose) {
    lb::AppOptions o = options();
    o.data_dir = dir;
    // With separate counts, the refused open's zero backends cannot be mixed up with the first
    // open's one.
    Opened first_opened, second_opened;
    lb::AppError error;
    auto first = lb::GameApp::open(o, headless_platform(first_opened), error);
    ASSERT_NE(first, nullptr) << error.message;
    ASSERT_TRUE(first->store().set("lb.test", 7));
    EXPECT_TRUE(first_opened.last_services->installed());

    // The lock is per process: a second open from here must still be refused
    // while the first holds the folder.
    EXPECT_EQ(lb::GameApp::open(o, headless_platform(second_opened), error), nullptr);
    EXPECT_EQ(error.kind, lb::AppError::Kind::AlreadyRunning);
    EXPECT_EQ(error.exit_status(), 1);
    EXPECT_NE(error.message.find(dir.string()), std::string::npos) << error.message;
    EXPECT_EQ(second_opened.backends, 0);
    EXPECT_EQ(first->store().get("lb.test", 0), 7);

    first.reset();
    EXPECT_EQ(lb::current(), nullptr);
    auto again = lb::GameApp::open(o, headless_platform(second_opened), error);
    ASSERT_NE(again, nullptr) << error.message;
    // The first app is gone by now, so the 7 can only come from the data folder.
    EXPECT_EQ(again->store().get("lb.test", 0), 7);
}

TEST_F(GameAppTest, TheStoresNoticeReachesTheServicesAndAGivenOneWins) {
    lb::AppOptions o = options();
    o.memory_notice = "nothing is saved";
    Opened opened;
    lb::AppError error;
    {
        auto app = lb::GameApp::open(o, headless_platform(opened), error);
        ASSERT_NE(app, nullptr) << error.message;
        // Read inside the block, because the services may go with the app.
        EXPECT_EQ(opened.last_services->notices, std::vector<std::string>{"nothing is saved"});
    }
    o.notice = "another tab has the saves";
    auto app = lb::GameApp::open(o, headless_platform(opened), error);
    ASSERT_NE(app, nullptr) << error.message;
    // memory_notice is still set here. Comparing the whole list shows that the given notice
    // replaces it and is not added to it.
    EXPECT_EQ(opened.last_services->notices, std::vector<std::string>{"another tab has the saves"});
}

}  // namespace
