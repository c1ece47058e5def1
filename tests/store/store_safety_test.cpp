// What keeps saved progress whole: writes grouped into one save, one copy of
// the game per data folder, files that are not ours left byte for byte as
// they are (side files included), and links that lead out of the folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "faulty_disk.h"
#include "store/sqlite_store.h"
#include "store_fixture.h"

namespace {

using namespace lbtest;
using Rows = std::vector<std::string>;

constexpr const char* kSchema = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";

// Every file in the folder (links as links) with its bytes.
std::map<std::string, std::string> folder(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        if (e.is_symlink()) out[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) out[rel] = read_bytes(e.path());
        else out[rel] = "<dir>";
    }
    return out;
}

class StoreSafety : public ::testing::Test {
protected:
    TempDir tmp;
    Lines errors;
    std::vector<std::string> told;   // what the player is shown during play
    lb::StoreOpenResult open(bool read_only = false) {
        lb::StoreOpenOptions so;
        so.read_only = read_only;
        so.on_unsaved = [this](std::string_view l) { told.emplace_back(l); };
        return lb::open_progress_store(tmp.path, errors.sink(), so);
    }
    void SetUp() override { FaultyDisk::install(); }
    void TearDown() override { FaultyDisk::heal(); }
};

// --- groups ------------------------------------------------------------------

TEST_F(StoreSafety, AGroupIsSavedInOneGoAndGroupsNest) {
    auto r = open();
    ASSERT_TRUE(r.persistent) << r.problem;
    r.store->set("Ci888", 250);
    r.store->begin_group();
    EXPECT_TRUE(r.store->set("fzeNNN", 0));
    r.store->begin_group();   // an inner group joins the outer one
    EXPECT_TRUE(r.store->set("Ci888", 150));
    EXPECT_TRUE(r.store->end_group());
    // Served at once, but nothing reaches the file before the outer end.
    EXPECT_EQ(r.store->get("Ci888", 0), 150);
    EXPECT_EQ(file_rows(tmp.db()), Rows{"Ci888|250"});
    EXPECT_TRUE(r.store->end_group());
    EXPECT_EQ(file_rows(tmp.db()), (Rows{"Ci888|150", "fzeNNN|0"}));
    EXPECT_TRUE(errors.lines.empty());
}

// A disk that fills part-way through the save, at every point in turn: the
// group is in the file whole or not at all, and memory says the same as the
// file, the first time and after a restart.
TEST_F(StoreSafety, AGroupCutShortByAFullDiskLeavesFileAndMemoryAsBefore) {
    int first_whole = -1;
    for (int writes = 0; writes < 40 && first_whole < 0; ++writes) {
        SCOPED_TRACE("writes let through: " + std::to_string(writes));
        fs::remove_all(tmp.path);
        fs::create_directories(tmp.path);
        errors.lines.clear();
        told.clear();
        bool saved = false;
        {
            auto r = open();
            ASSERT_TRUE(r.persistent) << r.problem;
            ASSERT_TRUE(r.store->set("Ci888", 250));
            FaultyDisk::fail_after(writes);
            r.store->begin_group();
            r.store->set("fzeNNN", 0);
            r.store->set("Ci888", 150);
            saved = r.store->end_group();
            FaultyDisk::heal();
            if (saved) {
                first_whole = writes;
            } else {
                EXPECT_FALSE(r.store->has("fzeNNN"));
                EXPECT_EQ(r.store->get("Ci888", 0), 250);
                ASSERT_EQ(errors.lines.size(), 1u);
                EXPECT_NE(errors.lines[0].find("Could not save \"fzeNNN\" = 0, \"Ci888\" = 150 to "), std::string::npos)
                    << errors.lines[0];
                EXPECT_NE(errors.lines[0].find("none of these changes were kept"), std::string::npos);
                ASSERT_EQ(told.size(), 1u);
                EXPECT_NE(told[0].find("(the disk is full). Free some space"), std::string::npos) << told[0];
            }
            // With room again, the same run saves again.
            EXPECT_TRUE(r.store->set("Lgg00", 1));
        }
        // As the next program to open the file finds it (a journal left by
        // the failed save rolled back).
        const Rows whole{"Ci888|150", "Lgg00|1", "fzeNNN|0"}, none{"Ci888|250", "Lgg00|1"};
        EXPECT_EQ(raw_sql(tmp.db(), "SELECT key, value FROM prefs ORDER BY key"), saved ? whole : none);
        auto again = open();
        ASSERT_TRUE(again.persistent) << again.problem;
        EXPECT_EQ(again.store->has("fzeNNN"), saved);
        EXPECT_EQ(again.store->get("Ci888", 0), saved ? 150 : 250);
    }
    EXPECT_GT(first_whole, 0) << "the disk never let the save through";
}

// --- one copy of the game per data folder ---------------------------------------

TEST_F(StoreSafety, ASecondCopyIsToldTheFolderIsTakenAndWritesNothing) {
    auto first = open();
    ASSERT_TRUE(first.persistent) << first.problem;
    first.store->set("Ci888", 100);
    const auto before = folder(tmp.path);

    auto second = open();
    EXPECT_TRUE(second.already_running);
    EXPECT_FALSE(second.persistent);
    EXPECT_NE(second.problem.find("already running with the data folder " + tmp.path.string()), std::string::npos)
        << second.problem;
    EXPECT_EQ(second.store->get("Ci888", -1), -1) << "a copy that quits reads nothing";
    second.store.reset();
    EXPECT_EQ(folder(tmp.path), before);

    // With the flag, it reads the progress and keeps its own changes in memory.
    auto looking = open(/*read_only=*/true);
    EXPECT_FALSE(looking.already_running);
    EXPECT_FALSE(looking.persistent);
    EXPECT_NE(looking.problem.find("was opened read-only"), std::string::npos) << looking.problem;
    EXPECT_EQ(looking.store->get("Ci888", 0), 100);
    EXPECT_TRUE(looking.store->set("Ci888", 5));
    looking.store.reset();
    EXPECT_EQ(folder(tmp.path), before);

    // The first copy still saves; once it is gone the folder is free.
    EXPECT_TRUE(first.store->set("Ci888", 120));
    first.store.reset();
    auto later = open();
    ASSERT_TRUE(later.persistent) << later.problem;
    EXPECT_EQ(later.store->get("Ci888", 0), 120);
}

TEST_F(StoreSafety, TheLockGoesWithAKilledProcess) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto r = open();
        if (!r.persistent) _exit(3);
        r.store->set("Ci888", 7);
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto r = open();
    ASSERT_TRUE(r.persistent) << r.problem;
    EXPECT_EQ(r.store->get("Ci888", 0), 7);
}

// Someone who may only read the folder (another user, a read-only mount)
// reads the progress and never holds the lock the owner needs.
TEST_F(StoreSafety, AReaderWhoCannotWriteTheFolderNeverBlocksTheOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a second user";
    fs::permissions(tmp.path, fs::perms(0755));
    { open().store->set("Ci888", 640); }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        auto r = open();
        const char ok = !r.persistent && !r.already_running && r.store->get("Ci888", 0) == 640 ? 'y' : 'n';
        if (write(fds[1], &ok, 1) != 1) _exit(4);
        pause();   // holds whatever it took until killed
        _exit(0);
    }
    close(fds[1]);
    char ok = 0;
    ASSERT_EQ(read(fds[0], &ok, 1), 1);
    close(fds[0]);
    auto owner = open();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(ok, 'y') << "the reader did not read the progress";
    EXPECT_FALSE(owner.already_running) << owner.problem;
    ASSERT_TRUE(owner.persistent) << owner.problem;
    EXPECT_TRUE(owner.store->set("Ci888", 700));
}

// --read-only creates nothing, not even the folder.
TEST_F(StoreSafety, AReaderCreatesNothing) {
    const fs::path dir = tmp.path / "not-yet";
    lb::StoreOpenOptions so;
    so.read_only = true;
    auto r = lb::open_progress_store(dir, errors.sink(), so);
    EXPECT_FALSE(r.persistent);
    EXPECT_NE(r.problem.find("There is no saved progress in " + dir.string() + " yet"), std::string::npos) << r.problem;
    EXPECT_FALSE(fs::exists(dir));
}

// A lanebeat.lock that cannot be a lock: the progress is read, nothing is
// written, and the message names the lock file, not the progress file.
struct LockCase {
    const char* name;
    void (*make)(const fs::path& lock);
    const char* what;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class BadLock : public StoreSafety, public ::testing::WithParamInterface<LockCase> {};

TEST_P(BadLock, IsNamedAndTheProgressIsReadOnly) {
    const LockCase& c = GetParam();
    { open().store->set("Ci888", 410); }
    const fs::path lock = tmp.path / lb::progress_lock_name;
    fs::remove(lock);
    c.make(lock);
    const auto before = folder(tmp.path);
    {
        auto r = open();
        EXPECT_FALSE(r.persistent);
        EXPECT_FALSE(r.already_running);
        EXPECT_NE(r.problem.find("The lock file " + lock.string() + " " + c.what), std::string::npos) << r.problem;
        EXPECT_NE(r.problem.find("not being saved"), std::string::npos) << r.problem;
        EXPECT_EQ(r.problem.find("Saved progress file"), std::string::npos) << r.problem;
        EXPECT_EQ(r.store->get("Ci888", 0), 410);
        r.store->set("Ci888", 1);
    }
    EXPECT_EQ(folder(tmp.path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, BadLock,
    ::testing::Values(LockCase{"Folder", [](const fs::path& l) { fs::create_directory(l); }, "is a folder"},
                      LockCase{"Link", [](const fs::path& l) { fs::create_symlink("/nonexistent/lock", l); }, "is a link"},
                      LockCase{"Fifo", [](const fs::path& l) { ASSERT_EQ(mkfifo(l.c_str(), 0644), 0); },
                               "is not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the backup on a nearly full disk ----------------------------------------

// The second run's first save makes the backup; the disk has room for
// `writes` more writes, or says it has `free` bytes left. The save always
// comes first: either it fails and nothing changed, or it lands and the
// backup is made, or skipped with a notice; the old backup is never lost.
struct RoomCase {
    const char* name;
    int writes;               // -1: no limit; -2: exactly the save's own
    std::uintmax_t free;      // what the system says is free
    bool saved, backed_up;
    const char* told;         // part of the player's notice, or "" for none
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

class Room : public StoreSafety, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(Room, TheSaveWinsOverTheBackup) {
    const RoomCase& c = GetParam();
    { open().store->set("Ci888", 100); }
    { open().store->set("Ci888", 250); }   // backup: 100
    ASSERT_EQ(file_rows(tmp.bak()), Rows{"Ci888|100"});
    lb::StoreOpenOptions so;
    so.on_unsaved = [this](std::string_view l) { told.emplace_back(l); };
    so.free_space = [&](const fs::path&) { return c.free; };
    auto r = lb::open_progress_store(tmp.path, errors.sink(), so);
    ASSERT_TRUE(r.persistent) << r.problem;
    int writes = c.writes;
    if (writes == -2) {
        // As many writes as a save of this state takes without a backup.
        TempDir other;
        { lb::open_progress_store(other.path, {}).store->set("Ci888", 100); }
        { lb::open_progress_store(other.path, {}).store->set("Ci888", 250); }
        auto o = lb::open_progress_store(other.path, {});
        o.store->set("Ci888", 300);   // the backup is made here
        const int before = FaultyDisk::writes_seen();
        o.store->set("Ci888", 400);
        writes = FaultyDisk::writes_seen() - before;
    }
    if (writes >= 0) FaultyDisk::fail_after(writes);
    EXPECT_EQ(r.store->set("Ci888", 400), c.saved);
    FaultyDisk::heal();
    EXPECT_EQ(file_rows(tmp.db()), Rows{c.saved ? "Ci888|400" : "Ci888|250"});
    EXPECT_EQ(file_rows(tmp.bak()), Rows{c.backed_up ? "Ci888|250" : "Ci888|100"});
    if (*c.told) {
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
    } else {
        EXPECT_TRUE(told.empty()) << told.front();
    }
    for (const auto& [name, bytes] : folder(tmp.path)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Disk, Room,
    ::testing::Values(RoomCase{"Plenty", -1, UINTMAX_MAX, true, true, ""},
                      RoomCase{"TooLittleForTheBackup", -1, 9000, true, false,
                               "Backup skipped: the disk is nearly full"},
                      // The save's own writes (journal, file) land; the backup's do not.
                      RoomCase{"FullDuringTheBackup", -2, UINTMAX_MAX, true, false, "Backup skipped: the disk is full"},
                      RoomCase{"FullDuringTheSave", 1, UINTMAX_MAX, false, false, "(the disk is full)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Left by a run that died while copying the backup: cleared, and the backup
// is made under this process's own name.
TEST_F(StoreSafety, BackupCopiesOfDeadRunsAreCleared) {
    { open().store->set("Ci888", 1); }
    write_bytes(fs::path(tmp.bak()).concat(".tmp"), "half a copy");
    write_bytes(fs::path(tmp.bak()).concat(".tmp-99999999"), "half a copy");
    auto r = open();
    ASSERT_TRUE(r.store->set("Ci888", 2));
    EXPECT_EQ(file_rows(tmp.bak()), Rows{"Ci888|1"});
    for (const auto& [name, bytes] : folder(tmp.path)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    EXPECT_TRUE(errors.lines.empty());
}

// --- files that are not ours, with what another program left beside them -------

// Runs `sql` on `file` in a child that is killed before it closes, so what
// SQLite keeps beside a file mid-transaction (-journal, -wal) stays there.
void die_inside(const fs::path& file, const std::string& sql) {
    const pid_t pid = fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) _exit(3);
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "die_inside: %s\n", sqlite3_errmsg(db));
            _exit(4);
        }
        raise(SIGKILL);
        _exit(5);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed: " << WEXITSTATUS(status);
}

std::string many_rows(const std::string& table, int n) {
    std::string sql;
    for (int i = 0; i < n; ++i) sql += "INSERT INTO " + table + " VALUES ('row" + std::to_string(i) + std::string(200, 'x') + "', " + std::to_string(i) + ");";
    return sql;
}

struct SideFileCase {
    const char* name;
    std::string sql;           // run by a process that dies before it closes
    const char* side;          // the side file it leaves
    const char* what;          // part of the problem text
};

void PrintTo(const SideFileCase& c, std::ostream* os) { *os << c.name; }

class SideFiles : public StoreSafety, public ::testing::WithParamInterface<SideFileCase> {};

TEST_P(SideFiles, AreNeitherRolledBackNorCheckpointed) {
    const SideFileCase& c = GetParam();
    die_inside(tmp.db(), c.sql);
    const fs::path side = fs::path(tmp.db()).concat(c.side);
    ASSERT_TRUE(fs::exists(side)) << "the case did not leave " << side;
    ASSERT_GT(fs::file_size(side), 0u);
    const auto before = folder(tmp.path);

    {
        auto r = open();
        EXPECT_FALSE(r.persistent);
        EXPECT_NE(r.problem.find(tmp.db().string() + " " + c.what), std::string::npos) << r.problem;
        EXPECT_NE(r.problem.find("left untouched"), std::string::npos) << r.problem;
        r.store->set("Ci888", 1);   // plays on in memory
    }
    auto after = folder(tmp.path);
    after.erase(std::string(lb::progress_lock_name));
    EXPECT_EQ(after, before);
}

const std::string kNotes = "CREATE TABLE notes (body TEXT, n INTEGER);";
INSTANTIATE_TEST_SUITE_P(
    Left, SideFiles,
    ::testing::Values(
        // A rollback journal still hot: its pages went into the file already.
        SideFileCase{"ForeignWithHotJournal",
                     kNotes + many_rows("notes", 20) + "PRAGMA cache_size=1; BEGIN; UPDATE notes SET n = n + 1; " +
                         many_rows("notes", 300),
                     "-journal", "does not hold the progress table"},
        // Commits that are only in the write-ahead log.
        SideFileCase{"ForeignWithWal", kNotes + "PRAGMA journal_mode=WAL;" + many_rows("notes", 30), "-wal",
                     "does not hold the progress table"},
        // Even our own table: changes in a log we never write are another program's.
        SideFileCase{"OursWithWal",
                     std::string(kSchema) + "; PRAGMA journal_mode=WAL; INSERT INTO prefs VALUES ('Ci888', 99999);",
                     "-wal", "has a progress.db-wal file beside it"}),
    [](const auto& info) { return std::string(info.param.name); });

// Our own file with a hot journal is a save cut short: it is rolled back, so
// the value before the cut-short save is what opens.
// A reader sees the same, and the file and its journal stay as they are.
TEST_F(StoreSafety, OurOwnHotJournalIsRolledBack) {
    { open().store->set("Ci888", 300); }
    die_inside(tmp.db(), "PRAGMA cache_size=1; BEGIN; UPDATE prefs SET value = 1; " + many_rows("prefs", 300));
    ASSERT_TRUE(fs::exists(fs::path(tmp.db()).concat("-journal")));
    {
        const auto before = folder(tmp.path);
        auto reader = open(/*read_only=*/true);
        EXPECT_FALSE(reader.persistent);
        EXPECT_EQ(reader.store->get("Ci888", 0), 300) << reader.problem;
        EXPECT_FALSE(reader.store->has("row0" + std::string(200, 'x')));
        reader.store.reset();
        EXPECT_EQ(folder(tmp.path), before);
    }
    auto r = open();
    ASSERT_TRUE(r.persistent) << r.problem;
    EXPECT_EQ(r.store->get("Ci888", 0), 300);
    EXPECT_FALSE(r.store->has("row0" + std::string(200, 'x')));
    EXPECT_FALSE(fs::exists(fs::path(tmp.db()).concat("-journal")));
}

// --- progress.db as a link ----------------------------------------------------

struct LinkCase {
    const char* name;
    const char* to;        // the link's target; OUT stands for a folder outside the data folder
    bool make_target;      // a progress file is there
    bool accepted;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkedSave : public StoreSafety, public ::testing::WithParamInterface<LinkCase> {
protected:
    TempDir outside;
};

TEST_P(LinkedSave, IsUsedOnlyWhenItLeadsToAFileInsideTheFolder) {
    const LinkCase& c = GetParam();
    fs::create_directories(tmp.path / "saves");
    std::string to = c.to;
    if (to.rfind("OUT/", 0) == 0) to = (outside.path / to.substr(4)).string();
    const fs::path target = fs::path(to).is_absolute() ? fs::path(to) : tmp.path / to;
    if (c.make_target) {
        ASSERT_EQ(raw_sql(target, std::string(kSchema) + "; INSERT INTO prefs VALUES ('Ci888', 40);"), Rows{});
    }
    fs::create_symlink(to, tmp.db());
    const auto outside_before = folder(outside.path);
    const auto inside_before = folder(tmp.path);

    auto r = open();
    if (c.accepted) {
        ASSERT_TRUE(r.persistent) << r.problem;
        EXPECT_EQ(r.store->get("Ci888", 0), 40);
        EXPECT_TRUE(r.store->set("Ci888", 41));
        EXPECT_EQ(file_rows(target), Rows{"Ci888|41"});
        EXPECT_TRUE(fs::is_symlink(tmp.db()));
    } else {
        EXPECT_FALSE(r.persistent);
        EXPECT_NE(r.problem.find(tmp.db().string() + " is a link to " + to), std::string::npos) << r.problem;
        EXPECT_NE(r.problem.find("not a file inside the data folder"), std::string::npos) << r.problem;
        r.store->set("Ci888", 1);
        r.store.reset();
        auto inside_after = folder(tmp.path);
        inside_after.erase(std::string(lb::progress_lock_name));
        EXPECT_EQ(inside_after, inside_before);
    }
    EXPECT_EQ(folder(outside.path), outside_before) << "nothing outside the data folder changes";
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedSave,
    ::testing::Values(LinkCase{"ToAFileInside", "saves/mine.db", true, true},
                      LinkCase{"InsideByWayOfDotDot", "saves/../saves/mine.db", true, true},
                      LinkCase{"DanglingInside", "saves/missing.db", false, false},
                      LinkCase{"DanglingOutside", "OUT/missing.db", false, false},
                      LinkCase{"ToAFileOutside", "OUT/other.db", true, false},
                      LinkCase{"ToAFolderInside", "saves", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
