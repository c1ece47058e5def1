// Writes the store fuzzer's seed files into the folder given (framed as
// store_input.h says): progress files as the game writes them (a few keys,
// and enough keys for several pages), one in small pages so mutations reach
// the b-tree quickly, one left in WAL mode, files that are close to ours but
// refused, and files with the -journal or -wal a process left when it died
// mid-transaction, ours and another program's.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "store/sqlite_store.h"
#include "fuzz_support.h"
#include "store_input.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "make_store_seeds: %s\n", what.c_str());
    std::exit(1);
}

// Through the store itself: exactly the file a player has.
void game_file(const fs::path& out, int keys) {
    const fs::path dir = fs::path(out).concat(".dir");
    fs::remove_all(dir);
    {
        auto r = lb::open_progress_store(dir, [](std::string_view l) { die(std::string(l)); });
        if (!r.persistent) die(r.problem);
        for (int i = 0; i < keys; ++i) r.store->set("Song" + std::to_string(i) + "_Unlocked", i * 37 - 100);
        r.store->set("Coins", 2500);
    }
    lbfuzz::StoreInput in;
    in.db = lbfuzz::read_bytes(dir / "progress.db");
    lbfuzz::write_bytes(out, lbfuzz::frame_store_input(in));
    fs::remove_all(dir);
}

void raw_file(const fs::path& out, const std::string& sql) {
    fs::remove(out);
    sqlite3* db = nullptr;
    if (sqlite3_open(out.c_str(), &db) != SQLITE_OK) die(out.string() + ": " + sqlite3_errmsg(db));
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) die(out.string() + ": " + err);
    sqlite3_close(db);
    lbfuzz::StoreInput in;
    in.db = lbfuzz::read_bytes(out);
    lbfuzz::write_bytes(out, lbfuzz::frame_store_input(in));
}

// A file made by `setup`, then `in_flight` run by a process killed before it
// closes: the file with the side file that process left.
void left_mid_transaction(const fs::path& out, const std::string& setup, const std::string& in_flight) {
    const fs::path dir = fs::path(out).concat(".dir");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "progress.db";
    const pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) _exit(3);
        if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) _exit(4);
        if (sqlite3_exec(db, in_flight.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) _exit(5);
        raise(SIGKILL);
        _exit(6);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFSIGNALED(status)) die(out.string() + ": the child did not die mid-transaction");
    lbfuzz::StoreInput in;
    in.db = lbfuzz::read_bytes(file);
    const fs::path journal = fs::path(file).concat("-journal"), wal = fs::path(file).concat("-wal");
    if ((in.has_journal = fs::exists(journal))) in.journal = lbfuzz::read_bytes(journal);
    if ((in.has_wal = fs::exists(wal))) in.wal = lbfuzz::read_bytes(wal);
    if (!in.has_journal && !in.has_wal) die(out.string() + ": no side file was left");
    lbfuzz::write_bytes(out, lbfuzz::frame_store_input(in));
    fs::remove_all(dir);
}

std::string rows(const std::string& table, int n, int width) {
    std::string sql;
    for (int i = 0; i < n; ++i)
        sql += "INSERT INTO " + table + " VALUES ('k" + std::to_string(i) + std::string(size_t(width), 'x') + "', " +
               std::to_string(i) + ");";
    return sql;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) die("usage: make_store_seeds DIR");
    const fs::path dir = argv[1];
    fs::create_directories(dir);
    const std::string schema(lb::progress_schema);
    game_file(dir / "game.db", 3);
    game_file(dir / "game_many_keys.db", 120);
    raw_file(dir / "small_pages.db", "PRAGMA page_size=512;" + schema +
                                         ";INSERT INTO prefs VALUES ('Coins', 40), ('Level1_Done', 1),"
                                         " ('Song2_Unlocked', 1), ('Tutorial_Seen', -1);");
    raw_file(dir / "wal.db", "PRAGMA journal_mode=WAL;" + schema + ";INSERT INTO prefs VALUES ('Coins', 3);");
    raw_file(dir / "other_table.db", "PRAGMA page_size=512;CREATE TABLE scores (name TEXT, points REAL);"
                                     "INSERT INTO scores VALUES ('a', 1.5);");
    raw_file(dir / "text_value.db", "PRAGMA page_size=512;" + schema + ";INSERT INTO prefs VALUES ('Coins', 'many');");
    // Small pages and a one-page cache: the journal spills into the file early.
    const std::string spill = "PRAGMA cache_size=1; BEGIN; UPDATE prefs SET value = value + 1;";
    left_mid_transaction(dir / "ours_hot_journal.db", "PRAGMA page_size=512;" + schema + ";" + rows("prefs", 8, 20),
                         spill + rows("prefs", 40, 60));
    // The very first start, killed while it made the table.
    left_mid_transaction(dir / "first_start_cut.db", "",
                         "PRAGMA page_size=512; PRAGMA cache_size=1; BEGIN;" + schema + ";" + rows("prefs", 40, 60));
    left_mid_transaction(dir / "foreign_hot_journal.db",
                         "PRAGMA page_size=512; CREATE TABLE prefs_old (key TEXT, value INTEGER);" + rows("prefs_old", 8, 20),
                         "PRAGMA cache_size=1; BEGIN; UPDATE prefs_old SET value = 0;" + rows("prefs_old", 40, 60));
    left_mid_transaction(dir / "ours_wal.db", "PRAGMA page_size=512;" + schema + "; PRAGMA journal_mode=WAL;",
                         "INSERT INTO prefs VALUES ('Coins', 77);");
    left_mid_transaction(dir / "foreign_wal.db", "PRAGMA page_size=512; CREATE TABLE notes (body TEXT); PRAGMA journal_mode=WAL;",
                         "INSERT INTO notes VALUES ('mine');");
    return 0;
}
