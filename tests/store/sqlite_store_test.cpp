// Saved progress on disk: the file we create, what survives a restart, the
// one backup per run, and that a file we do not recognise is left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>

#include "desktop/data_dir.h"
#include "store/sqlite_store.h"
#include "store_fixture.h"

namespace {

using namespace lbtest;
using Rows = std::vector<std::string>;

// SQLite keeps the text of CREATE TABLE as it was written, and tests below compare it whole, so
// even a change of spacing here matters.
constexpr const char* kSchema = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";

// A progress file as an earlier run would have left it.
void make_progress_file(const fs::path& file, const std::vector<std::pair<std::string, int>>& values) {
    std::string sql = std::string(kSchema) + ";";
    // Keys are pasted into the SQL without escaping, so callers must not pass one that contains a
    // single quote.
    for (const auto& [k, v] : values) sql += "INSERT INTO prefs VALUES ('" + k + "', " + std::to_string(v) + ");";
    ASSERT_EQ(raw_sql(file, sql), Rows{});
}

// Each test gets its own folder and its own list of logged lines. Calling open() again after the
// previous result has gone out of scope stands for the next run of the game.
class SqliteStoreTest : public ::testing::Test {
protected:
    TempDir tmp;
    Lines errors;
    lb::StoreOpenResult open() { return lb::open_progress_store(tmp.path, errors.sink()); }
};

TEST_F(SqliteStoreTest, FirstUseCreatesTheFileWithExactlyTheProgressTable) {
    // Two folder levels are missing, so the store has to create the parents as well as the last
    // folder.
    fs::path dir = tmp.path / "xdg" / "lanebeat";   // not there yet
    auto r = lb::open_progress_store(dir, errors.sink());
    ASSERT_TRUE(r.persistent) << r.problem;
    EXPECT_TRUE(r.problem.empty());
    EXPECT_TRUE(errors.lines.empty());
    EXPECT_EQ(r.file, dir / "progress.db");
    // Descending order puts the table before the index. The index is the one SQLite makes by
    // itself for a text primary key, which is why its sql is NULL.
    EXPECT_EQ(raw_sql(r.file, "SELECT type, name, sql FROM sqlite_schema ORDER BY type DESC", true),
              (Rows{"table|prefs|" + std::string(kSchema), "index|sqlite_autoindex_prefs_1|NULL"}));
    // In this mode SQLite keeps a rollback journal beside the database while it writes. The tests
    // for failed writes depend on that by blocking the journal.
    EXPECT_EQ(raw_sql(r.file, "PRAGMA journal_mode", true), Rows{"delete"});
    EXPECT_FALSE(r.store->has("Ci888"));
    EXPECT_EQ(r.store->get("Ci888", -7), -7);
}

TEST_F(SqliteStoreTest, ValuesSurviveAReopenAndEveryWriteIsCommittedAtOnce) {
    // The values include both ends of the 32-bit range, and a 0 that must not be taken for
    // missing. The last key holds quotes and SQL, so it survives only if keys are never pasted
    // into a statement.
    const std::vector<std::pair<std::string, int32_t>> values = {
        {"Ci888", 100},         {"DEdL04", 0},  {"DEdL04lhgfj", 250}, {"ezed88", INT32_MAX},
        {"ezedefz8", INT32_MIN}, {"fr77JFF", -1}, {"it's'; DROP TABLE prefs;--", 3},
    };
    {
        auto r = open();
        ASSERT_TRUE(r.persistent) << r.problem;
        for (const auto& [k, v] : values) {
            // Flipping the lowest bit gives a value that always differs from v and stays in range:
            // 100 becomes 101, and INT32_MAX becomes 2147483646.
            r.store->set(k, v ^ 1);
            r.store->set(k, v);   // the second write replaces the first
            // Another connection sees it while the store is still open: committed.
            EXPECT_EQ(raw_value(tmp.db(), k), std::to_string(v)) << k;
        }
    }
    // The first store was destroyed at the end of the block above, so these values can come only
    // from the file.
    auto r = open();
    ASSERT_TRUE(r.persistent) << r.problem;
    for (const auto& [k, v] : values) {
        EXPECT_TRUE(r.store->has(k)) << k;
        // The fallback 12345 is not among the values, so a missing row cannot pass by chance.
        EXPECT_EQ(r.store->get(k, 12345), v) << k;
    }
    // Keys are case-sensitive and not prefixes of each other.
    EXPECT_FALSE(r.store->has("ci888"));
    EXPECT_FALSE(r.store->has("DEdL0"));
    // Every key was written twice, so an equal count shows that the second write replaced the row
    // and did not add one.
    EXPECT_EQ(file_rows(tmp.db()).size(), values.size());
    EXPECT_TRUE(errors.lines.empty());
}

TEST_F(SqliteStoreTest, BackupIsTakenOnceBeforeTheFirstWriteOfARun) {
    // A brand-new file has nothing worth keeping.
    {
        // Each block is one run, and the store closes at its end. The backup is tied to the run,
        // so merging two blocks would change what is tested.
        auto r = open();
        r.store->set("Ci888", 100);
        EXPECT_FALSE(fs::exists(tmp.bak()));
    }
    // Next run: reading alone leaves no backup, the first write keeps the
    // file as it was, later writes do not touch the backup.
    {
        auto r = open();
        ASSERT_TRUE(r.persistent) << r.problem;
        EXPECT_EQ(r.store->get("Ci888", 0), 100);
        EXPECT_FALSE(fs::exists(tmp.bak()));
        r.store->set("Ci888", 140);
        ASSERT_TRUE(fs::exists(tmp.bak()));
        // The backup holds 100, the value before this run's first write of 140. A copy made after
        // that write would show 140.
        EXPECT_EQ(file_rows(tmp.bak()), Rows{"Ci888|100"});
        r.store->set("Ci888", 180);
        r.store->set("fTgeru88", 0);
        EXPECT_EQ(file_rows(tmp.bak()), Rows{"Ci888|100"});
        EXPECT_EQ(file_rows(tmp.db()), (Rows{"Ci888|180", "fTgeru88|0"}));
    }
    // The run after that replaces it with the state its first write found.
    {
        auto r = open();
        r.store->set("Ci888", 1);
        // The previous run ended with 180 and the added fTgeru88 row, and both are in the new
        // backup. The old 100 is gone, as just one backup is kept.
        EXPECT_EQ(file_rows(tmp.bak()), (Rows{"Ci888|180", "fTgeru88|0"}));
        // The backup is itself a valid progress file.
        EXPECT_EQ(raw_sql(tmp.bak(), "SELECT sql FROM sqlite_schema WHERE name = 'prefs'", true), Rows{kSchema});
    }
    // No file with .tmp in its name may be left in the folder once the backups are done.
    for (const auto& e : fs::directory_iterator(tmp.path))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    EXPECT_TRUE(errors.lines.empty());
}

// --- files we must not touch ------------------------------------------------

struct DamagedCase {
    // The name becomes the end of the test's name, and GoogleTest allows only letters, digits and
    // underscores there.
    const char* name;
    void (*make)(const fs::path& db);
    const char* what;   // part of the problem text
};

void garbage(const fs::path& db) { write_bytes(db, "this is not a database, just some bytes the player saved here\n"); }

void other_table(const fs::path& db) {
    ASSERT_EQ(raw_sql(db, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES (1, 'mine');"),
              Rows{});
}

void case_folding_keys(const fs::path& db) {
    // Same columns, but keys would compare without case: not our layout.
    ASSERT_EQ(raw_sql(db, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, value INTEGER NOT NULL);"
                          "INSERT INTO prefs VALUES ('Ci888', 5);"),
              Rows{});
}

void extra_trigger(const fs::path& db) {
    // The prefs table itself is correct here. The file is refused for the additional objects in
    // it, since a trigger would run on our updates.
    make_progress_file(db, {{"Ci888", 5}});
    ASSERT_EQ(raw_sql(db, "CREATE TABLE log (k TEXT); CREATE TRIGGER t AFTER UPDATE ON prefs BEGIN INSERT INTO log "
                          "VALUES (new.key); END;"),
              Rows{});
}

void text_value(const fs::path& db) {
    make_progress_file(db, {{"Ci888", 5}});
    // A column type in SQLite is only a preference: 'yes' cannot be turned into an integer, so it
    // is stored as text. The layout is therefore right, and the fault shows only when the values
    // themselves are checked.
    ASSERT_EQ(raw_sql(db, "INSERT INTO prefs VALUES ('Lgg00', 'yes');"), Rows{});
}

void truncated(const fs::path& db) {
    // Enough rows for several pages, then cut the file in the middle.
    std::string sql = "BEGIN;" + std::string(kSchema) + ";";
    for (int i = 0; i < 400; ++i) sql += "INSERT INTO prefs VALUES ('key_" + std::to_string(i) + "_" + std::string(40, 'x') + "', " + std::to_string(i) + ");";
    ASSERT_EQ(raw_sql(db, sql + "COMMIT;"), Rows{});
    std::string bytes = read_bytes(db);
    ASSERT_GT(bytes.size(), 4u * 4096u);
    // The extra 100 bytes move the cut off a page boundary. A file of ten 4096-byte pages, 40960
    // bytes, would be cut at 20580, which is 100 bytes into its sixth page.
    write_bytes(db, std::string_view(bytes).substr(0, bytes.size() / 2 + 100));
}

void header_only(const fs::path& db) {
    make_progress_file(db, {{"Ci888", 5}});
    // The SQLite header is 100 bytes long, so 60 keeps the signature at its start but loses the
    // rest of the header and all the pages.
    write_bytes(db, read_bytes(db).substr(0, 60));
}

void empty_database(const fs::path& db) {
    // A database file someone made that holds no table at all.
    ASSERT_EQ(raw_sql(db, "PRAGMA user_version = 7;"), Rows{});
}

// Taking the other fixture as a base gives each case the same temporary folder, log and open() as
// the plain tests.
class DamagedFileTest : public SqliteStoreTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, IsReportedAndNeverWritten) {
    const DamagedCase& c = GetParam();
    c.make(tmp.db());
    const std::string before = read_bytes(tmp.db());
    // A case must produce some bytes, because a file of zero length follows different rules,
    // tested further down.
    ASSERT_FALSE(before.empty());

    {
        auto r = open();
        EXPECT_FALSE(r.persistent);
        EXPECT_NE(r.problem.find(tmp.db().string()), std::string::npos) << r.problem;
        EXPECT_NE(r.problem.find(c.what), std::string::npos) << r.problem;
        EXPECT_NE(r.problem.find("no backup exists"), std::string::npos) << r.problem;
        EXPECT_NE(r.problem.find("not being saved"), std::string::npos) << r.problem;
        // One line each: the player's, and the log's with the details after it.
        ASSERT_EQ(errors.lines.size(), 1u);
        // rfind with position 0 can match only at the very start, so this checks that the log line
        // begins with the player's text.
        EXPECT_EQ(errors.lines[0].rfind(r.problem, 0), 0u) << errors.lines[0];
        EXPECT_EQ(r.problem.find('\n'), std::string::npos) << r.problem;
        EXPECT_EQ(errors.lines[0].find('\n'), std::string::npos) << errors.lines[0];

        // The game plays on with progress held in memory only.
        r.store->set("Ci888", 42);
        EXPECT_EQ(r.store->get("Ci888", 0), 42);
        EXPECT_TRUE(r.store->has("Ci888"));
    }
    // The comparison comes after the block, so it also covers anything written by the set above or
    // while the store was closing.
    EXPECT_EQ(read_bytes(tmp.db()), before);
    EXPECT_FALSE(fs::exists(tmp.bak()));
    EXPECT_FALSE(fs::exists(fs::path(tmp.db()).concat("-journal")));
}

// The last argument names each case after its struct, which gives names such as
// Files/DamagedFileTest.IsReportedAndNeverWritten/Garbage.
INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest,
                         ::testing::Values(DamagedCase{"Garbage", garbage, "is not a database"},
                                           DamagedCase{"OtherTable", other_table, "does not hold the progress table"},
                                           DamagedCase{"CaseFoldingKeys", case_folding_keys, "prefs table that is not ours"},
                                           DamagedCase{"ExtraTrigger", extra_trigger, "does not hold the progress table"},
                                           DamagedCase{"TextValue", text_value, "not a 32-bit integer"},
                                           DamagedCase{"Truncated", truncated, "damaged"},
                                           DamagedCase{"HeaderOnly", header_only, "is damaged"},
                                           DamagedCase{"EmptyDatabase", empty_database, "without the progress table"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteStoreTest, ProblemPointsAtAnExistingBackup) {
    make_progress_file(tmp.bak(), {{"Ci888", 300}});
    garbage(tmp.db());
    auto r = open();
    EXPECT_FALSE(r.persistent);
    EXPECT_NE(r.problem.find("the last backup of your progress is " + tmp.bak().string()), std::string::npos)
        << r.problem;
    r.store->set("Ci888", 1);
    EXPECT_EQ(file_rows(tmp.bak()), Rows{"Ci888|300"});   // the backup is not replaced either
}

// --- the backup standing in for a lost or broken file ------------------------

void removed(const fs::path&) {}
void emptied(const fs::path& db) { write_bytes(db, ""); }
void unreadable(const fs::path& db) {
    make_progress_file(db, {{"Ci888", 5}});
    fs::permissions(db, fs::perms::none);
}

struct LostCase {
    const char* name;
    void (*make)(const fs::path& db);   // what is left where progress.db should be
    const char* how;                    // what the player is told about it
    bool kept;                          // the bad file is kept beside, as it was
};

void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

class LostFileTest : public SqliteStoreTest, public ::testing::WithParamInterface<LostCase> {};

// The backup's progress comes back, the player is told once, the bad file
// is kept, and the next save neither fails nor costs the backup.
TEST_P(LostFileTest, IsRestoredFromAGoodBackup) {
    const LostCase& c = GetParam();
    make_progress_file(tmp.bak(), {{"Ci888", 1870}, {"fzeNNN", 0}});
    c.make(tmp.db());
    const std::string bad = read_bytes(tmp.db());
    if (geteuid() == 0 && std::string(c.name) == "Unreadable") GTEST_SKIP() << "root reads every file";

    // A reader plays from the backup and writes nothing.
    {
        lb::StoreOpenOptions so;
        so.read_only = true;
        auto r = lb::open_progress_store(tmp.path, errors.sink(), so);
        EXPECT_FALSE(r.persistent);
        EXPECT_NE(r.problem.find(std::string(c.how) + "; playing from its backup " + tmp.bak().string()),
                  std::string::npos)
            << r.problem;
        EXPECT_EQ(r.store->get("Ci888", 0), 1870);
        EXPECT_EQ(read_bytes(tmp.db()), bad);
    }
    errors.lines.clear();
    auto r = open();
    ASSERT_TRUE(r.persistent) << r.problem;
    EXPECT_NE(r.problem.find(tmp.db().string() + " " + c.how + ", so your progress was restored from its backup " +
                             tmp.bak().string()),
              std::string::npos)
        << r.problem;
    EXPECT_EQ(errors.lines, std::vector<std::string>{r.problem});
    EXPECT_EQ(r.store->get("Ci888", 0), 1870);
    EXPECT_TRUE(r.store->has("fzeNNN"));
    const fs::path aside = fs::path(tmp.db()).concat(".damaged");
    if (c.kept) {
        EXPECT_NE(r.problem.find("the old file is kept as " + aside.string()), std::string::npos) << r.problem;
        fs::permissions(aside, fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(read_bytes(aside), bad);
    } else {
        EXPECT_FALSE(fs::exists(aside));
    }
    EXPECT_TRUE(r.store->set("Ci888", 1900));
    EXPECT_EQ(file_rows(tmp.db()), (Rows{"Ci888|1900", "fzeNNN|0"}));
    EXPECT_EQ(file_rows(tmp.bak()), (Rows{"Ci888|1870", "fzeNNN|0"}));
    r.store.reset();
    auto again = open();
    EXPECT_TRUE(again.problem.empty()) << again.problem;   // said once
}

INSTANTIATE_TEST_SUITE_P(Files, LostFileTest,
                         ::testing::Values(LostCase{"Missing", removed, "was missing", false},
                                           LostCase{"Empty", emptied, "was empty", false},
                                           LostCase{"Truncated", truncated, "is damaged", true},
                                           LostCase{"HeaderOnly", header_only, "is damaged", true},
                                           LostCase{"Unreadable", unreadable, "could not be read", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An older, emptier file than the backup (an old copy put back, say) never
// replaces it: not at its first save, and not before it has caught up.
TEST_F(SqliteStoreTest, TheBackupIsKeptUntilAStateAsNewAsItIsSaved) {
    {
        auto r = open();
        for (int i = 1; i <= 4; ++i) r.store->set("Ci888", 1000 + i);
    }
    const std::string old_copy = read_bytes(tmp.db());   // 4 saves old
    {
        auto r = open();
        for (int i = 5; i <= 8; ++i) r.store->set("Ci888", 1000 + i);
    }
    { open().store->set("Ci888", 1870); }
    ASSERT_EQ(file_rows(tmp.bak()), Rows{"Ci888|1008"});
    write_bytes(tmp.db(), old_copy);
    {
        auto r = open();
        ASSERT_TRUE(r.persistent) << r.problem;
        EXPECT_EQ(r.store->get("Ci888", 0), 1004);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(r.store->set("Ci888", 100 + i));
            EXPECT_EQ(file_rows(tmp.bak()), Rows{"Ci888|1008"}) << "after save " << i;
        }
        // Five saves on top of four: now as new as the backup.
        EXPECT_TRUE(r.store->set("Ci888", 200));
        EXPECT_EQ(file_rows(tmp.bak()), Rows{"Ci888|103"});
    }
    EXPECT_TRUE(errors.lines.empty()) << errors.lines.front();
}

TEST_F(SqliteStoreTest, EmptyFileWithoutBackupIsAFirstStartCutShort) {
    write_bytes(tmp.db(), "");
    auto r = open();
    // With no backup there is nothing to lose, so the empty file is filled in and used like a new
    // one.
    ASSERT_TRUE(r.persistent) << r.problem;
    r.store->set("Ci888", 100);
    EXPECT_EQ(file_rows(tmp.db()), Rows{"Ci888|100"});
}

TEST_F(SqliteStoreTest, UnusableDataDirectoryGivesAMemoryStore) {
    write_bytes(tmp.path / "file", "x");
    // In turn these are a plain file where the folder should be, a path below that file, which
    // cannot be created, and no path at all.
    for (const fs::path& dir : {tmp.path / "file", tmp.path / "file" / "sub", fs::path()}) {
        // The count of one line below is meant per folder, so lines from the previous round have
        // to go first.
        errors.lines.clear();
        auto r = lb::open_progress_store(dir, errors.sink());
        EXPECT_FALSE(r.persistent) << dir;
        EXPECT_NE(r.problem.find("not being saved"), std::string::npos) << r.problem;
        if (!dir.empty()) {
            EXPECT_NE(r.problem.find(dir.string()), std::string::npos) << r.problem;
        }
        EXPECT_EQ(errors.lines.size(), 1u);
        r.store->set("Ci888", 5);
        EXPECT_EQ(r.store->get("Ci888", 0), 5);
    }
    EXPECT_EQ(read_bytes(tmp.path / "file"), "x");
}

TEST_F(SqliteStoreTest, ProgressFileThatIsADirectoryIsLeftAlone) {
    fs::create_directory(tmp.db());
    auto r = open();
    EXPECT_FALSE(r.persistent);
    EXPECT_NE(r.problem.find("is not a regular file"), std::string::npos) << r.problem;
    EXPECT_TRUE(fs::is_directory(tmp.db()));
}

// --- writes that fail --------------------------------------------------------

// The journal cannot be created (works as any user, root included): every
// write fails, is reported, and changes nothing, in the file or in memory.
TEST_F(SqliteStoreTest, FailedWriteChangesNothingAndIsReported) {
    make_progress_file(tmp.db(), {{"Ci888", 100}});
    std::vector<std::string> told;
    lb::StoreOpenOptions so;
    so.on_unsaved = [&](std::string_view l) { told.emplace_back(l); };
    auto r = lb::open_progress_store(tmp.path, errors.sink(), so);
    ASSERT_TRUE(r.persistent) << r.problem;
    EXPECT_TRUE(r.store->set("Ci888", 80));
    const fs::path journal = fs::path(tmp.db()).concat("-journal");
    fs::create_directory(journal);

    EXPECT_FALSE(r.store->set("Ci888", 60));
    EXPECT_FALSE(r.store->set("fTgeru88", 0));
    EXPECT_EQ(r.store->get("Ci888", 0), 80);
    EXPECT_FALSE(r.store->has("fTgeru88"));
    ASSERT_EQ(errors.lines.size(), 2u);
    EXPECT_NE(errors.lines[0].find("Could not save \"Ci888\" = 60 to " + tmp.db().string()), std::string::npos)
        << errors.lines[0];
    EXPECT_NE(errors.lines[0].find("the change was not kept"), std::string::npos);
    EXPECT_NE(errors.lines[1].find("\"fTgeru88\""), std::string::npos);
    // The player gets one line per failure: the file and what to do.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find("Progress not saved: " + tmp.db().string() + " could not be written"), std::string::npos)
        << told[0];
    // It names what is in the way, here and at the next start.
    EXPECT_NE(told[0].find(journal.string() + " is in the way"), std::string::npos) << told[0];

    fs::remove(journal);
    EXPECT_EQ(file_rows(tmp.db()), Rows{"Ci888|80"});   // nothing half-written
    EXPECT_EQ(file_rows(tmp.bak()), Rows{"Ci888|100"});

    // Once writing works again, later writes land.
    EXPECT_TRUE(r.store->set("Ci888", 70));
    EXPECT_EQ(file_rows(tmp.db()), Rows{"Ci888|70"});
}

// Found at the next start, a journal that is not a file is what is named.
TEST_F(SqliteStoreTest, AJournalThatIsNotAFileIsNamedAtOpen) {
    make_progress_file(tmp.db(), {{"Ci888", 100}});
    const std::string before = read_bytes(tmp.db());
    const fs::path journal = fs::path(tmp.db()).concat("-journal");
    fs::create_directory(journal);
    auto r = open();
    EXPECT_FALSE(r.persistent);
    EXPECT_NE(r.problem.find("has a progress.db-journal beside it that is not a file"), std::string::npos) << r.problem;
    EXPECT_EQ(read_bytes(tmp.db()), before);
    EXPECT_TRUE(fs::is_directory(journal));
}

// Runs in a child process: as root it first becomes an ordinary user, since
// root writes into read-only folders anyway. Exit code 0 = all held.
[[noreturn]] void read_only_folder_scenario(const fs::path& dir) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        std::fprintf(stderr, "could not drop root\n");
        std::_Exit(2);
    }
    Lines errors;
    auto r = lb::open_progress_store(dir, errors.sink());
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    check(r.persistent, "opens for writing");
    check(chmod(dir.c_str(), 0555) == 0, "folder made read-only");
    check(!r.store->set("Ci888", 60), "the write is reported as not saved");
    check(r.store->get("Ci888", 0) == 100, "the value saved before is what is served");
    check(!errors.any_contains("back up"), "no backup is made for a save that failed");
    check(errors.any_contains("Could not save \"Ci888\" = 60 to " + (dir / "progress.db").string()),
          "write failure reported");
    check(file_rows(dir / "progress.db") == Rows{"Ci888|100"}, "file unchanged");
    for (const auto& l : errors.lines) std::fprintf(stderr, "log: %s\n", l.c_str());
    std::_Exit(failures == 0 ? 0 : 1);
}

TEST_F(SqliteStoreTest, ReadOnlyFolderWriteIsReportedAndChangesNothing) {
    make_progress_file(tmp.db(), {{"Ci888", 100}});
    if (geteuid() == 0) {
        // The child gives up root for user 65534, and only a folder's owner or root may change its
        // mode. Without this its chmod would fail.
        ASSERT_EQ(chown(tmp.path.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(tmp.db().c_str(), 65534, 65534), 0);
    }
    // The scenario runs in a child process, so dropping root there does not affect this process or
    // later tests.
    EXPECT_EXIT(read_only_folder_scenario(tmp.path), ::testing::ExitedWithCode(0), "");
    // The mode change outlives the child, and files in a read-only folder cannot be deleted by an
    // ordinary user, so write access is given back.
    chmod(tmp.path.c_str(), 0755);
}

// --- where the file lives ------------------------------------------------------

TEST(DataDir, FollowsTheXdgRule) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* want;
    };
    // A null pointer stands for an unset variable and "" for one that is set but empty; both count
    // as not given. If neither variable is usable the result is an empty path, for which
    // open_progress_store gives a memory store, as tested above.
    const Case cases[] = {
        {"/data/me", "/home/me", "/data/me/lanebeat"},
        {nullptr, "/home/me", "/home/me/.local/share/lanebeat"},
        {"", "/home/me", "/home/me/.local/share/lanebeat"},
        {"relative/dir", "/home/me", "/home/me/.local/share/lanebeat"},   // relative values are ignored
        {"/data/me", nullptr, "/data/me/lanebeat"},
        {nullptr, nullptr, ""},
        {"", "", ""},
    };
    // Both values are passed as arguments, so the test need not change the environment. Null is
    // replaced in the message because streaming a null char pointer is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(lb::data_dir_from(c.xdg, c.home), fs::path(c.want))
            << (c.xdg ? c.xdg : "(null)") << " / " << (c.home ? c.home : "(null)");
}

}  // namespace
