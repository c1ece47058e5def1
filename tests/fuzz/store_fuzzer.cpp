// A progress.db holding the input bytes, next to a progress.db.bak holding
// the same, opened as the game opens it. A file the store refuses is never
// written to, nor its backup, and the player is told which file; a file it
// accepts keeps every value through a write, a reopen and the new backup.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite_store.h"
#include "fuzz_support.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const fs::path dir = lbfuzz::scratch() / "data";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const fs::path db = dir / "progress.db";
    const fs::path bak = fs::path(db).concat(".bak");
    lbfuzz::write_bytes(db, input);
    lbfuzz::write_bytes(bak, input);

    std::vector<std::string> lines;
    auto sink = [&](std::string_view l) { lines.emplace_back(l); };
    auto r = lb::open_progress_store(dir, sink);
    LBFUZZ_CHECK(r.store != nullptr, "a store even for a bad file");
    LBFUZZ_CHECK(r.file == db, r.file.string());

    if (!r.persistent) {
        LBFUZZ_CHECK(r.problem.find(db.string()) != std::string::npos, r.problem);
        bool told = false;
        for (const auto& l : lines) told = told || l == r.problem;
        LBFUZZ_CHECK(told, r.problem);
        r.store->set(kKey, 7);   // plays on in memory
        LBFUZZ_CHECK(r.store->get(kKey, 0) == 7, r.problem);
        r.store.reset();
        LBFUZZ_CHECK(lbfuzz::read_bytes(db) == input, "refused file was written: " + r.problem);
        // A file that is ours but read-only (a newer write version in the
        // header, say) is still backed up before the first write tried.
        const bool read_only = r.problem.find("can be read but not written") != std::string::npos;
        LBFUZZ_CHECK(read_only || lbfuzz::read_bytes(bak) == input, "refused file's backup was replaced: " + r.problem);
        return 0;
    }
    LBFUZZ_CHECK(r.problem.empty(), r.problem);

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
        expect_values(*again.store, after, "reopened");
    }
    // The file as it was at open replaced the old backup before the write.
    const fs::path other = lbfuzz::scratch() / "restore";
    fs::remove_all(other, ec);
    fs::create_directories(other);
    fs::copy_file(bak, other / "progress.db");
    auto restored = lb::open_progress_store(other, sink);
    LBFUZZ_CHECK(restored.persistent, "the new backup opens: " + restored.problem);
    expect_values(*restored.store, before, "backup");
    LBFUZZ_CHECK(before.count(std::string(kKey)) || !restored.store->has(kKey), "backup holds the later write");
    return 0;
}
