// Saved progress in one SQLite file, progress.db, in the data directory.
//
// One copy of the game per data folder: a lock file is held for the run by
// a process that may write the folder, and only its holder writes. Values
// are read once at open and served from memory; each write, or each group of
// writes, is one durable transaction, and one that fails leaves file and
// memory as they were. The file is judged as SQLite finds it after a crash
// (a journal left by a save cut short rolled back first). A file we do not
// recognise is never written to: the caller gets an in-memory store and a
// line saying what is wrong. progress.db.bak holds the progress as it was
// before the run's first save, and is never replaced by an older state.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/memory_store.h"
#include "platform/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lb {

// Receives one line per problem (the app passes lb::log_error).
using ErrorSink = std::function<void(std::string_view)>;

inline constexpr std::string_view progress_file_name = "progress.db";
inline constexpr std::string_view progress_backup_suffix = ".bak";
inline constexpr std::string_view progress_lock_name = "lanebeat.lock";
// Where a damaged or unreadable progress.db goes when the backup replaces it.
inline constexpr std::string_view progress_damaged_suffix = ".damaged";
// The one table layout we read and write.
inline constexpr std::string_view progress_schema =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";

// An advisory lock on the data folder (flock on lanebeat.lock), released by
// the system however the process ends. The file itself stays, empty.
class FolderLock {
public:
    enum class Outcome { Held, Busy, Unavailable };   // Busy: another copy holds it
    // Needs the lock file open for writing: a process that may only read
    // the folder never takes it, so it can never keep the owner out.
    static FolderLock take(const std::filesystem::path& dir, Outcome& outcome, std::string& why);

    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& o) noexcept;
    FolderLock& operator=(FolderLock&& o) noexcept;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class SqliteStore : public KeyValueStore {
public:
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    bool has(std::string_view key) override;
    int32_t get(std::string_view key, int32_t fallback) override;
    bool set(std::string_view key, int32_t value) override;
    void begin_group() override;
    bool end_group() override;

    struct Backup {
        bool wanted = false;         // the file held progress when we opened it
        int64_t keep_until = 0;      // the backup's generation: replaced only from a state at least as new
        std::function<std::uintmax_t()> free_space;
    };

    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path backup_file() const;

private:
    friend struct SqliteStoreAccess;
    SqliteStore(sqlite3* db, std::filesystem::path file, MemoryStore values, int64_t generation, Backup backup,
                FolderLock lock, ErrorSink on_error, ErrorSink on_unsaved);

    struct Before {        // a key's state before the open group touched it
        std::string key;
        bool had = false;
        int32_t value = 0;
    };
    bool commit();
    void undo();
    MemoryStore before_group() const;
    void back_up(const MemoryStore& values, int64_t generation);
    void report(const std::string& line) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    std::filesystem::path file_;
    MemoryStore cache_;
    int64_t generation_ = 0;       // saves the file has seen (its user_version)
    Backup backup_;
    bool backup_done_ = false;     // one backup per run
    bool backup_skip_told_ = false;
    FolderLock lock_;              // closed after the database
    int depth_ = 0;
    std::vector<Before> group_;
    ErrorSink on_error_;
    ErrorSink on_unsaved_;
};

// Progress held in memory only (a file we may not write), keeping the folder
// lock for the run when we hold it.
class UnsavedStore final : public MemoryStore {
public:
    UnsavedStore() = default;
    UnsavedStore(MemoryStore values, FolderLock lock) : MemoryStore(std::move(values)), lock_(std::move(lock)) {}

private:
    FolderLock lock_;
};

struct StoreOpenOptions {
    bool read_only = false;   // read the progress, write nothing, take no lock, create nothing
    ErrorSink on_unsaved;     // one line for the player when a save fails (or its backup is skipped) during play
    // Bytes free for the data folder; empty: what the system says.
    std::function<std::uintmax_t(const std::filesystem::path&)> free_space;
};

struct StoreOpenResult {
    std::unique_ptr<KeyValueStore> store;  // never null
    bool persistent = false;               // writes reach the file
    bool already_running = false;          // another copy of the game holds the folder: quit, or open read-only
    std::filesystem::path file;            // the progress.db looked at
    // One line for the player: why nothing is saved, or (when persistent)
    // what was put right at open (progress restored from the backup).
    std::string problem;
};

// Takes the folder lock (when the folder may be written), then opens
// (creating if needed) dir/progress.db. When the file cannot be used, the
// store is in-memory, `problem` says which file, what is wrong and where the
// backup is, and on_error gets it with the details. Not usable: not a
// database, a different table layout, extra tables or triggers, a value that
// is not a 32-bit integer, a database without our table, a -wal file beside
// it, a -journal that is not a file, a link that does not lead to a file
// inside the data folder. Damaged or unreadable, or missing or empty beside a
// good backup: the backup is put in its place (the bad file kept as
// progress.db.damaged) and `problem` says so. Missing or empty without a
// backup is a first start (perhaps one cut short) and is set up afresh.
// Whether a file is ours is judged on a private copy with its journal
// applied, so neither is touched; only then is it opened for writing.
StoreOpenResult open_progress_store(const std::filesystem::path& dir, ErrorSink on_error,
                                    StoreOpenOptions options = {});

}  // namespace lb
