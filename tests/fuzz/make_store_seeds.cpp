// Writes the store fuzzer's seed files into the folder given: progress files
// as the game writes them (a few keys, and enough keys for several pages),
// one in small pages so mutations reach the b-tree quickly, one left in WAL
// mode, and files that are close to ours but refused.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "store/sqlite_store.h"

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
    fs::copy_file(dir / "progress.db", out, fs::copy_options::overwrite_existing);
    fs::remove_all(dir);
}

void raw_file(const fs::path& out, const std::string& sql) {
    fs::remove(out);
    sqlite3* db = nullptr;
    if (sqlite3_open(out.c_str(), &db) != SQLITE_OK) die(out.string() + ": " + sqlite3_errmsg(db));
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) die(out.string() + ": " + err);
    sqlite3_close(db);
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
    return 0;
}
