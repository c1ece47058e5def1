// A progress.db from the input bytes, with the -journal or -wal the input
// asks for beside it and a progress.db.bak holding the same file (without
// the journal), opened as the game opens it. A file the store refuses is
// never written to, nor its side files or its backup, and the player is told
// which file; only a file whose layout is ours once its journal is applied
// may have that journal rolled back; one the backup replaces is kept beside
// byte for byte; a file it accepts keeps every value through a write, a
// reopen and the backup.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite_store.h"
#include "fuzz_support.h"
#include "store_input.h"

namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, int32_t>;

// The rows as another program would read them, behind the store's back.
Values raw_values(const fs::path& file) {
    Values out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                out[std::string(k, size_t(sqlite3_column_bytes(st, 0)))] = int32_t(sqlite3_column_int64(st, 1));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

void expect_values(lb::KeyValueStore& store, const Values& want, const char* when) {
    for (const auto& [k, v] : want) {
        LBFUZZ_CHECK(store.has(k), std::string(when) + ": lost key " + k);
        LBFUZZ_CHECK(store.get(k, v ^ 1) == v, std::string(when) + ": changed key " + k);
    }
}

constexpr std::string_view kKey = "fuzz.written";

// Whether the file with its journal applied (as SQLite would, on a copy)
// holds exactly our table, or nothing at all.
bool ours_once_rolled_back(const std::string& bytes, const std::string& journal) {
    const fs::path dir = lbfuzz::scratch() / "rollback";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    lbfuzz::write_bytes(dir / "p.db", bytes);
    lbfuzz::write_bytes(dir / "p.db-journal", journal);
    sqlite3* db = nullptr;
    std::string schema;
    if (sqlite3_open_v2((dir / "p.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT type, name, coalesce(sql, '') FROM sqlite_schema ORDER BY type DESC, name",
                               -1, &st, nullptr) == SQLITE_OK) {
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                for (int i = 0; i < 3; ++i) schema += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))) + "|";
            if (rc != SQLITE_DONE) schema = "unreadable";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return schema.empty() || schema == "table|prefs|" + std::string(lb::progress_schema) + "|index|sqlite_autoindex_prefs_1||";
}

// A side file as it was written, or gone.
bool same_or_absent(const fs::path& p, bool had, const std::string& bytes) {
    std::error_code ec;
    if (!fs::exists(p, ec)) return !had;
    return had && lbfuzz::read_bytes(p) == bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const lbfuzz::StoreInput in = lbfuzz::parse_store_input(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string& input = in.db;
    const fs::path dir = lbfuzz::scratch() / "data";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const fs::path db = dir / "progress.db";
    const fs::path bak = fs::path(db).concat(".bak");
    const fs::path journal = fs::path(db).concat("-journal"), wal = fs::path(db).concat("-wal");
    lbfuzz::write_bytes(db, input);
    lbfuzz::write_bytes(bak, input);
    if (in.has_journal) lbfuzz::write_bytes(journal, in.journal);
    if (in.has_wal) lbfuzz::write_bytes(wal, in.wal);

    std::vector<std::string> lines;
    auto sink = [&](std::string_view l) { lines.emplace_back(l); };
    auto r = lb::open_progress_store(dir, sink);
    LBFUZZ_CHECK(r.store != nullptr, "a store even for a bad file");
    LBFUZZ_CHECK(r.file == db, r.file.string());
    // Another program's write-ahead log is never folded in.
    LBFUZZ_CHECK(!in.has_wal || !r.persistent, "opened a file with a -wal beside it");
    LBFUZZ_CHECK(same_or_absent(wal, in.has_wal, in.wal), "the -wal was touched");
    // A journal is only ever rolled back into a file whose layout, with the
    // journal applied, is ours; a file the backup replaced keeps its journal
    // beside it under the name it was kept as.
    const bool journal_kept = same_or_absent(journal, in.has_journal, in.journal);
    const fs::path aside = fs::path(db).concat(".damaged");
    const bool restored = r.persistent && !r.problem.empty();
    if (restored) {
        LBFUZZ_CHECK(r.problem.find("so your progress was restored from its backup " + bak.string()) != std::string::npos,
                     r.problem);
        if (!input.empty()) LBFUZZ_CHECK(lbfuzz::read_bytes(aside) == input, "the replaced file was not kept");
        LBFUZZ_CHECK(same_or_absent(fs::path(aside).concat("-journal"), in.has_journal, in.journal),
                     "the replaced file's journal was not kept");
    }
    LBFUZZ_CHECK(journal_kept || restored || (ours_once_rolled_back(input, in.journal) && !in.has_wal),
                 "rolled back a journal into a file not ours");

    if (!r.persistent) {
        LBFUZZ_CHECK(r.problem.find(db.string()) != std::string::npos, r.problem);
        // One line for the player; the log's line starts with it.
        LBFUZZ_CHECK(r.problem.find('\n') == std::string::npos, r.problem);
        bool told = false;
        for (const auto& l : lines) told = told || (l.rfind(r.problem, 0) == 0 && l.find('\n') == std::string::npos);
        LBFUZZ_CHECK(told, r.problem);
        r.store->set(kKey, 7);   // plays on in memory
        LBFUZZ_CHECK(r.store->get(kKey, 0) == 7, r.problem);
        r.store.reset();
        // Judged on a private copy: nothing beside a refused file changes,
        // unless it is ours and only then turns out unwritable (a newer
        // format version, say), its journal rolled back first.
        const bool ours = in.has_journal && !in.has_wal && ours_once_rolled_back(input, in.journal);
        LBFUZZ_CHECK(ours || lbfuzz::read_bytes(db) == input, "refused file was written: " + r.problem);
        LBFUZZ_CHECK(ours || journal_kept, "a refused file's journal was touched: " + r.problem);
        LBFUZZ_CHECK(lbfuzz::read_bytes(bak) == input, "refused file's backup was replaced: " + r.problem);
        return 0;
    }

    // What was in the file is what the store serves, and a write keeps it.
    Values before = raw_values(db);
    expect_values(*r.store, before, "at open");
    const size_t errors_before = lines.size();
    r.store->set(kKey, 12345);
    const bool write_failed = lines.size() > errors_before;
    r.store.reset();
    if (write_failed) return 0;   // reported; nothing more is promised

    Values after = before;
    after[std::string(kKey)] = 12345;
    LBFUZZ_CHECK(raw_values(db) == after, "the file after one write");
    {
        auto again = lb::open_progress_store(dir, sink);
        LBFUZZ_CHECK(again.persistent, "reopening our own write: " + again.problem);
        LBFUZZ_CHECK(again.problem.empty(), "reopening our own write: " + again.problem);
        expect_values(*again.store, after, "reopened");
    }
    // The backup is the old one as it was, or the file as it was before the
    // write; never the write itself.
    if (lbfuzz::read_bytes(bak) == input) return 0;
    const fs::path other = lbfuzz::scratch() / "restore";
    fs::remove_all(other, ec);
    fs::create_directories(other);
    fs::copy_file(bak, other / "progress.db");
    auto from_backup = lb::open_progress_store(other, sink);
    LBFUZZ_CHECK(from_backup.persistent, "the new backup opens: " + from_backup.problem);
    expect_values(*from_backup.store, before, "backup");
    LBFUZZ_CHECK(before.count(std::string(kKey)) || !from_backup.store->has(kKey), "backup holds the later write");
    return 0;
}
