// Saved progress in one SQLite file, progress.db, in the data directory.
//
// Values are read once at open and served from memory; each set() is its own
// durable transaction. A file we do not recognise is never written to: the
// caller gets an in-memory store and a text saying what is wrong.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/memory_store.h"
#include "platform/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lb {

// Receives one line per problem (the app passes lb::log_error).
using ErrorSink = std::function<void(std::string_view)>;

inline constexpr std::string_view progress_file_name = "progress.db";
inline constexpr std::string_view progress_backup_suffix = ".bak";
// The one table layout we read and write.
inline constexpr std::string_view progress_schema =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";

class SqliteStore : public KeyValueStore {
public:
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    bool has(std::string_view key) override;
    int32_t get(std::string_view key, int32_t fallback) override;
    void set(std::string_view key, int32_t value) override;  // a failed write is reported and kept in memory

    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path backup_file() const;

private:
    friend struct SqliteStoreAccess;
    SqliteStore(sqlite3* db, std::filesystem::path file, MemoryStore values, bool backup_pending, ErrorSink on_error);

    void make_backup();
    void report(const std::string& line) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    std::filesystem::path file_;
    MemoryStore cache_;
    bool backup_pending_ = false;  // the file held progress when we opened it
    ErrorSink on_error_;
};

struct StoreOpenResult {
    std::unique_ptr<KeyValueStore> store;  // never null
    bool persistent = false;               // writes reach the file
    std::filesystem::path file;            // the progress.db looked at
    std::string problem;                   // empty when persistent; otherwise what to tell the player
};

// Opens (creating if needed) dir/progress.db. When the file cannot be used,
// the store is in-memory, `problem` says which file, what is wrong and where
// the backup is, and the same text goes to on_error. Not usable: not a
// database, damaged, a different table layout, extra tables or triggers, a
// value that is not a 32-bit integer, a database without our table, and a
// 0-byte file next to a backup (a save cut short). A 0-byte file without a
// backup is a first start that was interrupted and is set up afresh.
StoreOpenResult open_progress_store(const std::filesystem::path& dir, ErrorSink on_error);

}  // namespace lb
