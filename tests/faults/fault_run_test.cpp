// Faults seen from outside: the whole game run by lanebeat-sim on a copy of
// the built content with one file damaged, or on a data folder it cannot
// write. Each must give an error naming the file, keep the game running and
// leave what was saved byte for byte as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

fs::path built_content() {
    const char* c = std::getenv("LB_CONTENT_DIR");
    return c ? fs::path(c) : fs::path();
}

bool have_content() { return fs::exists(built_content() / "songs/tutorial/music.ogg"); }

struct SimRun {
    int status = -1;     // exit status, or 128 + signal
    std::string out;     // trace and standard error together
    bool has(const std::string& part) const { return out.find(part) != std::string::npos; }
    // The error lines of the trace, for failure messages.
    std::string errors() const {
        std::string e;
        for (size_t at = out.find("\"level\":\"error\""); at != std::string::npos;
             at = out.find("\"level\":\"error\"", at + 1))
            e += out.substr(at, out.find('\n', at) - at) + "\n";
        return e;
    }
};

// Runs the game in a child; `setup` runs in the child before exec (drop
// root, set a limit).
SimRun run_sim(const std::vector<std::string>& args, const std::function<void()>& setup = {}) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        if (setup) setup();
        std::vector<char*> argv{const_cast<char*>(LB_SIM_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(LB_SIM_BINARY, argv.data());
        std::_Exit(127);
    }
    close(fds[1]);
    SimRun r;
    std::array<char, 8192> buf;
    ssize_t n;
    while ((n = read(fds[0], buf.data(), buf.size())) > 0) r.out.append(buf.data(), size_t(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// Root writes into read-only folders anyway: run the game as an ordinary user.
void become_nobody() {
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        std::fprintf(stderr, "could not drop root\n");
        std::_Exit(126);
    }
}

struct Scratch : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        ASSERT_TRUE(have_content()) << "the built content is missing from " << built_content();
        std::string tmpl = (fs::temp_directory_path() / "lb-fault-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // The ordinary user that some tests run as must reach the folder.
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override {
        if (dir.empty()) return;
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    // A copy of the built content made of hard links in folders of its own
    // (the content reader takes only regular files inside the folder); a
    // file a test damages is copied first, so the built content is never
    // touched.
    fs::path content() {
        const fs::path c = dir / "content";
        if (!fs::exists(c)) mirror(built_content(), c);
        return c;
    }
    void mirror(const fs::path& from, const fs::path& to) {
        fs::create_directories(to);
        for (const auto& e : fs::recursive_directory_iterator(from)) {
            const fs::path t = to / fs::relative(e.path(), from);
            if (e.is_directory()) {
                fs::create_directories(t);
                continue;
            }
            std::error_code ec;
            fs::create_hard_link(e.path(), t, ec);
            if (ec) fs::copy_file(e.path(), t);
        }
    }
    // Makes `rel` a file of its own that a test may overwrite (or remove).
    fs::path own(const std::string& rel) {
        const fs::path here = content() / rel;
        if (fs::exists(here)) {
            fs::remove(here);
            fs::copy_file(built_content() / rel, here);
        }
        return here;
    }
    void damage(const std::string& rel, const std::function<std::string(const std::string&)>& how) {
        const fs::path f = own(rel);
        const std::string good = read_bytes(f);
        write_bytes(f, how(good));
    }
    void remove(const std::string& rel) { fs::remove(own(rel)); }
};

std::string cut_in_half(const std::string& b) { return b.substr(0, b.size() / 2); }
std::string emptied(const std::string&) { return ""; }
std::string not_a_file_of_its_kind(const std::string&) { return "this is not what the name says\n"; }

const char* kToTheTutorial =
    "@scene:1+1 click Free_Play_Button\n"
    "@scene:2+1 click Play_Tutorial\n";

// --- content ------------------------------------------------------------------

struct ContentFault {
    const char* name;
    const char* file;                                   // relative to the content folder
    std::string (*how)(const std::string&);             // null: the file is removed
    const char* error;                                  // part of the error line
};

void PrintTo(const ContentFault& f, std::ostream* os) { *os << f.name; }

// Pictures and sounds the tutorial uses: the song still plays to its win.
class DamagedAsset : public Scratch, public ::testing::WithParamInterface<ContentFault> {};

TEST_P(DamagedAsset, IsNamedAndTheSongPlaysToItsEnd) {
    const ContentFault& c = GetParam();
    if (c.how) damage(c.file, c.how);
    else remove(c.file);
    const fs::path script = dir / "play.txt";
    write_bytes(script, kToTheTutorial);
    const fs::path shot = dir / "shot.png";
    // The screenshot draws every picture of the song screen, arrows in flight.
    SimRun r = run_sim({"--content", content().string(), "--script", script.string(), "--autoplay", "--seconds", "70",
                     "--screenshot", "16:" + shot.string()});
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    EXPECT_TRUE(r.has(std::string(c.file).substr(std::string(c.file).find('/') + 1))) << r.errors();
    EXPECT_TRUE(r.has(c.error)) << r.errors();
    EXPECT_TRUE(r.has("\"ev\":\"scene\",\"index\":4,\"name\":\"Win\"")) << r.errors();
    EXPECT_FALSE(r.has("\"ev\":\"miss\"")) << "the bot missed";
    EXPECT_EQ(read_bytes(shot).substr(1, 3), "PNG");
}

INSTANTIATE_TEST_SUITE_P(
    Content, DamagedAsset,
    ::testing::Values(
        ContentFault{"MissingArrowPicture", "art/arrow_left.png", nullptr, "cannot be loaded"},
        ContentFault{"EmptyReceptorPicture", "art/receptor_down_idle.png", emptied, "cannot be loaded"},
        ContentFault{"CutOffReceptorPicture", "art/receptor_up_idle.png", cut_in_half, "cannot be loaded"},
        ContentFault{"TextAsStagePicture", "art/stage_level0.png", not_a_file_of_its_kind, "cannot be loaded"},
        ContentFault{"MissingCountdownSound", "sound/count3.ogg", nullptr, "could not be loaded"},
        ContentFault{"EmptyGoSound", "sound/go.ogg", emptied, "could not be loaded"},
        // A cut-off Ogg file reports an unknown length; decoding trusted it.
        ContentFault{"CutOffMenuMusic", "music/menu.ogg", cut_in_half, "\"ev\":\"scene\",\"index\":2"},
        ContentFault{"TextAsWinSound", "sound/win.ogg", not_a_file_of_its_kind, "could not be loaded"},
        // Without the list of sounds the game plays silent, and says why.
        ContentFault{"MissingSoundList", "sounds.json", nullptr, "file not found; the game plays without its sounds"},
        ContentFault{"CutOffSoundList", "sounds.json", cut_in_half, ": line "}),
    [](const auto& info) { return std::string(info.param.name); });

// A song whose files are broken cannot be played and is named; the rest plays.
class BrokenSongFile : public Scratch, public ::testing::WithParamInterface<ContentFault> {};

TEST_P(BrokenSongFile, IsUnplayableNamedAndTheGameRunsOn) {
    const ContentFault& c = GetParam();
    if (c.how) damage(c.file, c.how);
    else remove(c.file);
    const fs::path data = dir / "data";
    const fs::path script = dir / "play.txt";
    write_bytes(script, kToTheTutorial);
    SimRun r = run_sim({"--content", content().string(), "--data-dir", data.string(), "--script", script.string(),
                     "--autoplay", "--seconds", "70"});
    ASSERT_EQ(r.status, 0) << r.errors();
    EXPECT_TRUE(r.has("\"text\":\"songs/lantern_walk/")) << r.errors();
    EXPECT_TRUE(r.has(fs::path(c.file).filename().string())) << r.errors();
    EXPECT_TRUE(r.has(c.error)) << r.errors();
    EXPECT_TRUE(r.has("song \\\"lantern_walk\\\" is not available; the level cannot be played")) << r.errors();
    EXPECT_FALSE(r.has("\"name\":\"Song_lantern_walk\"")) << "a broken song has no playable scene";
    EXPECT_TRUE(r.has("\"ev\":\"scene\",\"index\":4,\"name\":\"Win\"")) << r.errors();
}

INSTANTIATE_TEST_SUITE_P(
    Content, BrokenSongFile,
    ::testing::Values(
        ContentFault{"MissingSongFile", "songs/lantern_walk/song.json", nullptr, "file not found"},
        ContentFault{"CutOffSongFile", "songs/lantern_walk/song.json", cut_in_half, ": line 1: "},
        ContentFault{"CutOffChart", "songs/lantern_walk/player.json", cut_in_half, ": line "},
        ContentFault{"TextAsChart", "songs/lantern_walk/opponent.json", not_a_file_of_its_kind, ": line 1: "},
        // Silence from music that cannot be read would hold the chart clock.
        ContentFault{"TextAsMusic", "songs/lantern_walk/music.ogg", not_a_file_of_its_kind, "cannot be played"},
        ContentFault{"CutOffMusic", "songs/lantern_walk/music.ogg", cut_in_half, "is cut short or damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

// Progress is saved by song position: a broken song must not hand its
// neighbours' saves to each other.
TEST_F(Scratch, ABrokenSongLeavesTheOthersOwnershipWhereItWas) {
    const fs::path data = dir / "data";
    const fs::path buy = dir / "buy.txt";
    write_bytes(buy, std::string(kToTheTutorial) +
                         "@scene:4+4 click Win_Home_Button\n"
                         "@scene:1+1 click Free_Play_Button\n"
                         "@scene:2+1 click Buy_Song_3\n");
    SimRun first = run_sim({"--content", content().string(), "--data-dir", data.string(), "--script", buy.string(),
                            "--autoplay", "--seconds", "75", "--quiet"});
    ASSERT_EQ(first.status, 0) << first.errors();

    damage("songs/glass_harbor/song.json", cut_in_half);   // song 2, before the bought one
    const fs::path play = dir / "play.txt";
    write_bytes(play, "@scene:1+1 click Free_Play_Button\n@scene:2+1 click Play_Song_3\n");
    SimRun second = run_sim({"--content", content().string(), "--data-dir", data.string(), "--script", play.string(),
                             "--seconds", "8"});
    ASSERT_EQ(second.status, 0) << "the bought song is no longer playable: " << second.errors();
    EXPECT_TRUE(second.has("\"name\":\"Song_ember_run\"")) << second.errors();
    EXPECT_TRUE(second.has("songs/glass_harbor/song.json")) << second.errors();
}

// --- the data folder ------------------------------------------------------------

struct Saved : Scratch {
    fs::path data;
    void SetUp() override {
        Scratch::SetUp();
        if (IsSkipped()) return;
        data = dir / "data";
    }
    // A first run that wins the tutorial and saves it; a second one that
    // writes again, so a backup exists too.
    void play_and_save() {
        const fs::path script = dir / "save.txt";
        write_bytes(script, kToTheTutorial);
        SimRun first = run_sim({"--data-dir", data.string(), "--script", script.string(), "--autoplay", "--seconds", "70"});
        ASSERT_EQ(first.status, 0) << first.errors();
        const fs::path toggle = dir / "toggle.txt";
        write_bytes(toggle, "@scene:6+1 pause-button\n@scene:6+2 click Vibrator_Button\n");
        SimRun second = run_sim({"--data-dir", data.string(), "--scene", "6", "--script", toggle.string(), "--seconds", "3"});
        ASSERT_EQ(second.status, 0) << second.errors();
        ASSERT_TRUE(fs::exists(data / "progress.db.bak"));
    }
    std::string coins_in_summary(const SimRun& r) const {
        const size_t at = r.out.rfind("coins=");
        return at == std::string::npos ? "" : r.out.substr(at + 6, r.out.find('\n', at) - at - 6);
    }
    std::string saved_coins() {
        SimRun r = run_sim({"--data-dir", data.string(), "--seconds", "1", "--quiet"});
        return coins_in_summary(r);
    }
    // Every file of the folder (and its replays) with its bytes.
    std::vector<std::pair<std::string, std::string>> snapshot() const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& e : fs::recursive_directory_iterator(data))
            if (e.is_regular_file()) files.emplace_back(fs::relative(e.path(), data), read_bytes(e.path()));
        std::sort(files.begin(), files.end());
        return files;
    }
};

// The folder and the file are there but this user may not write them: the
// progress is read, the song is played and paid, nothing is written.
TEST_F(Saved, ReadOnlyFolderIsReadNamedAndLeftAsItWas) {
    play_and_save();
    const std::string coins = saved_coins();
    ASSERT_FALSE(coins.empty());
    const auto before = snapshot();
    // Readable by everyone, writable by nobody but the owner (root, or us).
    for (const auto& e : fs::directory_iterator(data)) fs::permissions(e.path(), fs::perms(0444));
    fs::permissions(data, fs::perms(0555));

    const fs::path script = dir / "play.txt";
    write_bytes(script, kToTheTutorial);
    SimRun r = run_sim({"--data-dir", data.string(), "--script", script.string(), "--autoplay", "--seconds", "70"},
                    become_nobody);
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    EXPECT_TRUE(r.has((data / "progress.db").string() + " can be read but not written")) << r.errors();
    EXPECT_TRUE(r.has("\"object\":\"Coins_Text\",\"text\":\"" + coins + "\"")) << "saved coins shown";
    EXPECT_TRUE(r.has("\"ev\":\"scene\",\"index\":4,\"name\":\"Win\"")) << r.errors();
    EXPECT_GT(std::stol(coins_in_summary(r)), std::stol(coins)) << "the win pays for this run";
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Saved, ReadOnlyFolderWithoutProgressPlaysWithoutSaving) {
    fs::create_directories(data);
    fs::permissions(data, fs::perms(0555));
    const fs::path script = dir / "play.txt";
    write_bytes(script, kToTheTutorial);
    SimRun r = run_sim({"--data-dir", data.string(), "--script", script.string(), "--autoplay", "--seconds", "70"},
                    become_nobody);
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    EXPECT_TRUE(r.has("Could not create the saved progress file " + (data / "progress.db").string())) << r.errors();
    EXPECT_TRUE(r.has("not being saved")) << r.errors();
    EXPECT_TRUE(r.has("\"ev\":\"scene\",\"index\":4,\"name\":\"Win\"")) << r.errors();
    EXPECT_TRUE(fs::is_empty(data));
}

// No room to write: files may not grow past a few hundred bytes (the limit a
// full disk sets, as EFBIG rather than ENOSPC), so no journal can be written. Every failed save is reported, the
// game plays on, and the file and its backup are as they were.
TEST_F(Saved, FullDiskLosesNothingSaved) {
    play_and_save();
    const std::string coins = saved_coins();
    const auto before = snapshot();
    const fs::path script = dir / "play.txt";
    write_bytes(script, kToTheTutorial);
    SimRun r = run_sim({"--data-dir", data.string(), "--script", script.string(), "--autoplay", "--seconds", "70"}, [] {
        std::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails instead of killing
        const rlimit lim{700, 700};
        setrlimit(RLIMIT_FSIZE, &lim);
    });
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    // The reward and the best score, in one save that was not kept.
    EXPECT_TRUE(r.has("Could not save \\\"Ci888\\\" = ")) << r.errors();
    EXPECT_TRUE(r.has("to " + (data / "progress.db").string() + " (")) << r.errors();
    EXPECT_TRUE(r.has("was not kept") || r.has("none of these changes were kept")) << r.errors();
    EXPECT_TRUE(r.has("Progress not saved: " + (data / "progress.db").string() +
                      " could not be written (the disk is full). Free some space")) << r.errors();
    // The backup comes after the save it protects: none for a save that failed.
    EXPECT_FALSE(r.has("back up " + (data / "progress.db").string())) << r.errors();
    EXPECT_TRUE(r.has("\"ev\":\"scene\",\"index\":4,\"name\":\"Win\"")) << r.errors();
    EXPECT_EQ(snapshot(), before);
    // With room again, the game starts from what was saved before.
    EXPECT_EQ(saved_coins(), coins);
}

// No room on the very first start: the file cannot be made. What is left
// behind must not stop a later start with room from saving.
TEST_F(Saved, FullDiskOnTheFirstStartLeavesNothingInTheWay) {
    const fs::path script = dir / "play.txt";
    write_bytes(script, kToTheTutorial);
    SimRun r = run_sim({"--data-dir", data.string(), "--script", script.string(), "--autoplay", "--seconds", "70"},
                       [] {
                           std::signal(SIGXFSZ, SIG_IGN);
                           const rlimit lim{700, 700};
                           setrlimit(RLIMIT_FSIZE, &lim);
                       });
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    EXPECT_TRUE(r.has("Could not create the saved progress file " + (data / "progress.db").string())) << r.errors();
    EXPECT_TRUE(r.has("\"ev\":\"scene\",\"index\":4,\"name\":\"Win\"")) << r.errors();

    SimRun later = run_sim({"--data-dir", data.string(), "--script", script.string(), "--autoplay", "--seconds", "70"});
    ASSERT_EQ(later.status, 0) << later.errors();
    EXPECT_FALSE(later.has("\"level\":\"error\"")) << later.errors();
    const std::string coins = coins_in_summary(later);
    EXPECT_GT(std::stol(coins), 100);
    EXPECT_EQ(saved_coins(), coins);
}

// A progress file damaged in the middle is named and kept aside, and the
// backup stands in for it: the game plays a song and saves. (Garbage and
// other layouts are covered by the store and runner tests.)
TEST_F(Saved, ProgressDamagedInTheMiddleIsNamedKeptAndRestored) {
    play_and_save();
    std::string bytes = read_bytes(data / "progress.db");
    ASSERT_GT(bytes.size(), 4200u);
    for (size_t i = 4096 + 16; i < 4096 + 200; ++i) bytes[i] = char(0xA5);   // the table's page
    write_bytes(data / "progress.db", bytes);
    const std::string backup = read_bytes(data / "progress.db.bak");
    const fs::path script = dir / "play.txt";
    write_bytes(script, kToTheTutorial);
    SimRun r = run_sim({"--data-dir", data.string(), "--script", script.string(), "--autoplay", "--seconds", "70"});
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    EXPECT_TRUE(r.has((data / "progress.db").string() + " is damaged, so your progress was restored from its backup " +
                      (data / "progress.db.bak").string())) << r.errors();
    EXPECT_TRUE(r.has("the old file is kept as " + (data / "progress.db.damaged").string())) << r.errors();
    EXPECT_TRUE(r.has("\"ev\":\"scene\",\"index\":4,\"name\":\"Win\"")) << r.errors();
    EXPECT_EQ(read_bytes(data / "progress.db.damaged"), bytes);
    EXPECT_EQ(read_bytes(data / "progress.db.bak"), backup);
    EXPECT_EQ(saved_coins(), coins_in_summary(r)) << "the run's win was saved";
}

// Two copies of the game on one data folder (a double launch): the second
// says so and stops before it reads or writes anything; the first plays on.
TEST_F(Saved, ASecondCopyOnTheSameFolderStopsAndSaysWhy) {
    play_and_save();
    const std::string coins = saved_coins();
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(LB_SIM_BINARY, LB_SIM_BINARY, "--data-dir", data.c_str(), "--seconds", "3000", "--quiet", nullptr);
        std::_Exit(127);
    }
    // Wait until the first copy holds the folder.
    bool held = false;
    for (int i = 0; i < 2000 && !held; ++i) {
        const int fd = ::open((data / "lanebeat.lock").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            held = flock(fd, LOCK_EX | LOCK_NB) != 0;
            close(fd);
        }
        if (!held) usleep(5000);
    }
    SimRun second;
    if (held) second = run_sim({"--data-dir", data.string(), "--seconds", "1", "--quiet"});
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    ASSERT_TRUE(held) << "the first copy never took the folder";
    EXPECT_EQ(second.status, 1) << second.out;
    EXPECT_TRUE(second.has("The game is already running with the data folder " + data.string())) << second.out;
    EXPECT_FALSE(second.has("--read-only")) << "the runner has no such option: " << second.out;
    EXPECT_FALSE(second.has("coins=")) << "the second copy ran: " << second.out;
    // The first one gone, the folder is free again with its progress.
    EXPECT_EQ(saved_coins(), coins);
}

// progress.db is a link that leads out of the data folder to nothing: the
// game plays without saving and creates nothing out there.
TEST_F(Saved, ALinkOutOfTheFolderIsRefusedAndNothingIsCreatedThere) {
    fs::create_directories(data);
    const fs::path elsewhere = dir / "elsewhere" / "progress.db";
    fs::create_directories(elsewhere.parent_path());
    fs::create_symlink(elsewhere, data / "progress.db");
    const fs::path script = dir / "play.txt";
    write_bytes(script, kToTheTutorial);
    SimRun r = run_sim({"--data-dir", data.string(), "--script", script.string(), "--autoplay", "--seconds", "70"});
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    EXPECT_TRUE(r.has((data / "progress.db").string() + " is a link to " + elsewhere.string() +
                      ", which is not a file inside the data folder")) << r.errors();
    EXPECT_TRUE(r.has("\"ev\":\"scene\",\"index\":4,\"name\":\"Win\"")) << r.errors();
    EXPECT_TRUE(fs::is_empty(elsewhere.parent_path()));
}

// Another program's database, left mid-transaction with its hot journal: the
// game reads it without rolling anything back, and every byte stays.
TEST_F(Saved, AForeignFileWithItsJournalIsLeftAsItIs) {
    fs::create_directories(data);
    const fs::path db = data / "progress.db";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sqlite3* h = nullptr;
        std::string sql = "CREATE TABLE notes (body TEXT); PRAGMA cache_size=1; BEGIN;";
        for (int i = 0; i < 300; ++i) sql += "INSERT INTO notes VALUES ('" + std::string(300, char('a' + i % 26)) + "');";
        if (sqlite3_open(db.c_str(), &h) != SQLITE_OK || sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::_Exit(3);
        raise(SIGKILL);   // dies inside the transaction
    }
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(fs::exists(fs::path(db).concat("-journal")));
    const auto before = snapshot();
    const fs::path script = dir / "play.txt";
    write_bytes(script, kToTheTutorial);
    SimRun r = run_sim({"--data-dir", data.string(), "--script", script.string(), "--autoplay", "--seconds", "70"});
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    EXPECT_TRUE(r.has(db.string() + " does not hold the progress table. It has been left untouched")) << r.errors();
    auto after = snapshot();
    std::erase_if(after, [](const auto& f) { return f.first == "lanebeat.lock"; });
    EXPECT_EQ(after, before);
}

// progress.db gone (a cleaner, a sync tool) with its backup beside it: the
// game starts from the backup's coins, says so once, and the backup is still
// the player's after the run's saves.
TEST_F(Saved, ALostProgressFileComesBackFromItsBackup) {
    play_and_save();
    const std::string backup = read_bytes(data / "progress.db.bak");
    fs::remove(data / "progress.db");
    const fs::path bak_copy = dir / "bak-copy.db";
    write_bytes(bak_copy, backup);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(bak_copy.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT value FROM prefs WHERE key = 'Ci888'", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const std::string coins = std::to_string(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(h);
    ASSERT_NE(coins, "100");

    SimRun r = run_sim({"--data-dir", data.string(), "--seconds", "1"});
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    EXPECT_TRUE(r.has((data / "progress.db").string() + " was missing, so your progress was restored from its backup " +
                      (data / "progress.db.bak").string())) << r.errors();
    EXPECT_TRUE(r.has("\"object\":\"Coins_Text\",\"text\":\"" + coins + "\"")) << "the backup's coins shown";
    EXPECT_EQ(coins_in_summary(r), coins);
    SimRun later = run_sim({"--data-dir", data.string(), "--seconds", "1"});
    EXPECT_FALSE(later.has("restored")) << "said once: " << later.errors();
    EXPECT_EQ(coins_in_summary(later), coins);
}

// The real game killed at each write, sync, truncation and unlink of its
// very first start: the next start says nothing is wrong and saves.
TEST_F(Saved, AKillAnywhereInTheFirstStartLeavesAFolderThatSaves) {
    if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed (tools/setup.sh)";
    int kills = 0;
    for (const char* call : {"pwrite64", "fsync", "unlink"}) {
        for (int k = 1; k < 30; ++k) {
            SCOPED_TRACE(std::string(call) + " #" + std::to_string(k));
            std::error_code ec;
            fs::remove_all(data, ec);
            const std::string cmd = "strace -f -qq -o /dev/null -e trace=" + std::string(call) + " -e inject=" + call +
                                    ":signal=KILL:when=" + std::to_string(k) + " " + LB_SIM_BINARY +
                                    " --data-dir " + data.string() + " --until scene:1 --quiet > /dev/null 2>&1";
            const int st = std::system(cmd.c_str());
            if (WIFEXITED(st) && WEXITSTATUS(st) == 0) break;   // the start ran past its k-th call
            ++kills;
            SimRun next = run_sim({"--data-dir", data.string(), "--until", "scene:1"});
            ASSERT_EQ(next.status, 0) << next.errors();
            EXPECT_FALSE(next.has("\"level\":\"error\"")) << next.errors();
            EXPECT_EQ(coins_in_summary(next), "100");
            // What the next start saved is in the file.
            sqlite3* h = nullptr;
            std::string coins = "none";
            if (sqlite3_open_v2((data / "progress.db").c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
                sqlite3_stmt* q = nullptr;
                if (sqlite3_prepare_v2(h, "SELECT value FROM prefs WHERE key = 'Ci888'", -1, &q, nullptr) == SQLITE_OK &&
                    sqlite3_step(q) == SQLITE_ROW)
                    coins = std::to_string(sqlite3_column_int(q, 0));
                sqlite3_finalize(q);
            }
            sqlite3_close(h);
            EXPECT_EQ(coins, "100") << "the starting coins are not in the file";
        }
    }
    std::printf("[ kills    ] %d\n", kills);
    EXPECT_GT(kills, 8);
}

}  // namespace
