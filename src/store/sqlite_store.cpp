#include "store/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace lb {

// Durability: rollback journal (DELETE) with synchronous=EXTRA.
// A commit fsyncs the journal before the file is touched, fsyncs the file,
// then deletes the journal and (EXTRA's addition over FULL) fsyncs the folder,
// so a write that returned survives a crash or power cut, and an interrupted
// one rolls back to the value before it. WAL is not used: it keeps recent
// commits in a side file until a checkpoint, so progress.db alone (what a
// player copies or a backup tool takes) would not hold all progress, and it
// needs shared memory that some filesystems lack. We write a few times per
// song, so the extra fsyncs cost nothing that matters.

struct SqliteStoreAccess {
    static std::unique_ptr<SqliteStore> make(sqlite3* db, fs::path file, MemoryStore values, bool backup_pending,
                                             ErrorSink on_error) {
        return std::unique_ptr<SqliteStore>(
            new SqliteStore(db, std::move(file), std::move(values), backup_pending, std::move(on_error)));
    }
};

namespace {

constexpr int busy_timeout_ms = 2000;  // another copy of the game, or someone in the sqlite3 shell
constexpr std::string_view not_saved = "Progress is not being saved in this run.";

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    std::string text(int col) const {
        const unsigned char* p = sqlite3_column_text(stmt, col);
        return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(stmt, col))) : std::string();
    }
};

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
    sqlite3* release() { return std::exchange(db, nullptr); }
};

std::string read_failure(sqlite3* db) {
    int rc = sqlite3_errcode(db) & 0xff;
    std::string what = rc == SQLITE_NOTADB    ? "is not a database"
                       : rc == SQLITE_CORRUPT ? "is damaged"
                       : rc == SQLITE_BUSY    ? "is in use by another program"
                                              : "could not be read";
    return what + " (SQLite says: " + sqlite3_errmsg(db) + ")";
}

struct Inspection {
    std::string problem;  // empty: the file is ours and loaded
    bool empty = false;   // a database with nothing in it yet
    MemoryStore values;
};

// Reads everything and checks it is the progress layout. Only reads.
Inspection inspect(sqlite3* db) {
    Inspection out;
    std::vector<std::string> objects;
    {
        Statement s(db, "SELECT type || ' ' || name FROM sqlite_schema ORDER BY type DESC, name");
        int rc = s.stmt ? sqlite3_step(s.stmt) : SQLITE_ERROR;
        for (; rc == SQLITE_ROW; rc = sqlite3_step(s.stmt)) objects.push_back(s.text(0));
        if (rc != SQLITE_DONE) {
            out.problem = read_failure(db);
            return out;
        }
    }
    if (objects.empty()) {
        out.empty = true;
        return out;
    }
    {
        Statement s(db, "PRAGMA integrity_check");
        int rc = s.stmt ? sqlite3_step(s.stmt) : SQLITE_ERROR;
        if (rc != SQLITE_ROW) {
            out.problem = read_failure(db);
            return out;
        }
        if (s.text(0) != "ok") {
            out.problem = "is damaged (" + s.text(0) + ")";
            return out;
        }
    }
    if (objects != std::vector<std::string>{"table prefs", "index sqlite_autoindex_prefs_1"}) {
        std::string found;
        for (const auto& o : objects) found += (found.empty() ? "" : ", ") + o;
        out.problem = "does not hold the progress table (found: " + found + "; expected: " +
                      std::string(progress_schema) + ")";
        return out;
    }
    {
        // The table must be exactly the one we create: a different collation,
        // type or constraint would change what a key means.
        Statement s(db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'");
        int rc = s.stmt ? sqlite3_step(s.stmt) : SQLITE_ERROR;
        if (rc != SQLITE_ROW) {
            out.problem = read_failure(db);
            return out;
        }
        if (s.text(0) != progress_schema) {
            out.problem = "has a prefs table that is not ours (found: " + s.text(0) + "; expected: " +
                          std::string(progress_schema) + ")";
            return out;
        }
    }
    {
        Statement s(db, "SELECT key, value, typeof(key), typeof(value) FROM prefs");
        int rc = s.stmt ? sqlite3_step(s.stmt) : SQLITE_ERROR;
        for (; rc == SQLITE_ROW; rc = sqlite3_step(s.stmt)) {
            std::string key = s.text(0);
            if (s.text(2) != "text") {
                out.problem = "holds a key that is not text (" + s.text(2) + ")";
                return out;
            }
            sqlite3_int64 v = sqlite3_column_int64(s.stmt, 1);
            if (s.text(3) != "integer" || v < INT32_MIN || v > INT32_MAX) {
                out.problem = "holds a value for key \"" + key + "\" that is not a 32-bit integer (" + s.text(1) + ")";
                return out;
            }
            out.values.set(key, int32_t(v));
        }
        if (rc != SQLITE_DONE) out.problem = read_failure(db);
    }
    return out;
}

fs::path backup_path(const fs::path& file) { return fs::path(file).concat(progress_backup_suffix); }

std::string describe_backup(const fs::path& bak) {
    std::error_code ec;
    if (!fs::exists(bak, ec)) return "no backup exists (" + bak.string() + " not found)";
    Connection c;
    if (sqlite3_open_v2(bak.c_str(), &c.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return "a backup exists at " + bak.string() + " but it could not be opened (" + sqlite3_errmsg(c.db) + ")";
    Inspection in = inspect(c.db);
    if (in.empty) return "a backup exists at " + bak.string() + " but it is empty";
    if (!in.problem.empty()) return "a backup exists at " + bak.string() + " but it " + in.problem;
    return "the last backup of your progress is " + bak.string();
}

bool fsync_path(const fs::path& p, int flags) {
    int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Takes the result by reference: callers build `problem` from r.file in the
// same call, and a by-value parameter may be moved into before that argument
// is evaluated (clang does), leaving the message without the file's name.
StoreOpenResult in_memory(StoreOpenResult&& r, std::string problem, const ErrorSink& on_error) {
    r.store = std::make_unique<MemoryStore>();
    r.persistent = false;
    r.problem = std::move(problem);
    if (on_error) on_error(r.problem);
    return std::move(r);
}

std::string left_untouched(const fs::path& file, const std::string& what) {
    return "Saved progress file " + file.string() + " " + what + ". It has been left untouched; " +
           describe_backup(backup_path(file)) + ". " + std::string(not_saved);
}

}  // namespace

SqliteStore::SqliteStore(sqlite3* db, fs::path file, MemoryStore values, bool backup_pending, ErrorSink on_error)
    : db_(db), file_(std::move(file)), cache_(std::move(values)), backup_pending_(backup_pending),
      on_error_(std::move(on_error)) {
    const char* sql = "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value";
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr) != SQLITE_OK)
        report("Could not prepare saving to " + file_.string() + " (" + sqlite3_errmsg(db_) + ")");
}

SqliteStore::~SqliteStore() {
    sqlite3_finalize(upsert_);
    sqlite3_close(db_);
}

fs::path SqliteStore::backup_file() const { return backup_path(file_); }

void SqliteStore::report(const std::string& line) const {
    if (on_error_) on_error_(line);
}

bool SqliteStore::has(std::string_view key) { return cache_.has(key); }

int32_t SqliteStore::get(std::string_view key, int32_t fallback) { return cache_.get(key, fallback); }

void SqliteStore::set(std::string_view key, int32_t value) {
    cache_.set(key, value);
    if (backup_pending_) {
        backup_pending_ = false;  // one try per run; saving goes on either way
        make_backup();
    }
    auto fail = [&](const char* why) {
        report("Could not save \"" + std::string(key) + "\" = " + std::to_string(value) + " to " + file_.string() +
               " (" + why + "); the value is kept for this run only.");
    };
    if (!upsert_) return fail("the file could not be prepared for writing");
    if (key.size() > size_t(INT_MAX)) return fail("key too long");
    // The key is bound without a copy: the statement is reset before we return.
    sqlite3_bind_text(upsert_, 1, key.data(), int(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert_, 2, value);
    int rc = sqlite3_step(upsert_);
    std::string err = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (rc != SQLITE_DONE) fail(err.c_str());
}

// Copies the file as it was at open to progress.db.bak. Written under a
// temporary name and renamed, so a crash mid-copy never costs the old backup.
void SqliteStore::make_backup() {
    fs::path bak = backup_file();
    fs::path tmp = fs::path(bak).concat(".tmp");
    auto fail = [&](const std::string& why) {
        report("Could not back up " + file_.string() + " to " + bak.string() + " (" + why + "); saving goes on without a new backup.");
        std::error_code ec;
        fs::remove(tmp, ec);
    };
    std::error_code ec;
    fs::remove(tmp, ec);
    {
        Connection dst;
        if (sqlite3_open_v2(tmp.c_str(), &dst.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(dst.db));
        // No journal for a file nobody reads until it is complete and renamed.
        sqlite3_exec(dst.db, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
        sqlite3_backup* b = sqlite3_backup_init(dst.db, "main", db_, "main");
        if (!b) return fail(sqlite3_errmsg(dst.db));
        int rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) return fail(sqlite3_errstr(rc));
    }
    if (!fsync_path(tmp, O_RDONLY)) return fail(std::string("sync: ") + std::strerror(errno));
    fs::rename(tmp, bak, ec);
    if (ec) return fail(ec.message());
    fsync_path(file_.parent_path(), O_RDONLY | O_DIRECTORY);
}

StoreOpenResult open_progress_store(const fs::path& dir, ErrorSink on_error) {
    StoreOpenResult r;
    if (dir.empty())
        return in_memory(std::move(r), "No data directory is known to keep saved progress in. " + std::string(not_saved),
                         on_error);
    r.file = dir / progress_file_name;

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec && !fs::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        return in_memory(std::move(r),
                         "Could not create the data directory " + dir.string() + " (" + ec.message() + "). " +
                             std::string(not_saved),
                         on_error);

    fs::file_status st = fs::status(r.file, ec);
    bool existed = fs::exists(st);
    if (existed && !fs::is_regular_file(st))
        return in_memory(std::move(r), left_untouched(r.file, "is not a regular file"), on_error);

    Connection c;
    int flags = SQLITE_OPEN_READWRITE | (existed ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(r.file.c_str(), &c.db, flags, nullptr) != SQLITE_OK) {
        std::string why = c.db ? sqlite3_errmsg(c.db) : "out of memory";
        if (existed) return in_memory(std::move(r), left_untouched(r.file, "could not be opened (" + why + ")"), on_error);
        return in_memory(std::move(r),
                         "Could not create the saved progress file " + r.file.string() + " (" + why + "). " +
                             std::string(not_saved),
                         on_error);
    }
    sqlite3_extended_result_codes(c.db, 1);
    sqlite3_busy_timeout(c.db, busy_timeout_ms);

    Inspection in = inspect(c.db);
    if (!in.problem.empty()) return in_memory(std::move(r), left_untouched(r.file, in.problem), on_error);
    if (in.empty && existed) {
        // We create the table in the first transaction, so a file of ours is
        // either 0 bytes (a first start cut short) or holds the table.
        std::uintmax_t size = fs::file_size(r.file, ec);
        if (ec || size != 0)
            return in_memory(std::move(r), left_untouched(r.file, "is a database without the progress table"), on_error);
        // 0 bytes next to a backup: a save that was cut short, not a new one.
        if (fs::exists(backup_path(r.file), ec))
            return in_memory(std::move(r), left_untouched(r.file, "is empty (0 bytes), so its progress was lost"),
                             on_error);
    }

    // Only now that the file is known to be ours may anything write to it.
    std::string mode;
    {
        Statement s(c.db, "PRAGMA journal_mode=DELETE");
        if (s.stmt && sqlite3_step(s.stmt) == SQLITE_ROW) mode = s.text(0);
    }
    if (mode != "delete" && on_error)
        on_error("Could not switch " + r.file.string() + " to its rollback journal (" + sqlite3_errmsg(c.db) + ")");
    sqlite3_exec(c.db, "PRAGMA synchronous=EXTRA", nullptr, nullptr, nullptr);

    if (in.empty) {
        if (sqlite3_exec(c.db, std::string(progress_schema).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return in_memory(std::move(r),
                             "Could not create the saved progress file " + r.file.string() + " (" +
                                 sqlite3_errmsg(c.db) + "). " + std::string(not_saved),
                             on_error);
        fsync_path(dir, O_RDONLY | O_DIRECTORY);  // the new file's name must survive too
    }

    bool read_only = sqlite3_db_readonly(c.db, "main") == 1;
    // A file that existed with our table is what the backup keeps; an empty one
    // would only replace an older good backup with nothing.
    r.store = SqliteStoreAccess::make(c.release(), r.file, std::move(in.values), existed && !in.empty, on_error);
    r.persistent = !read_only;
    if (read_only) {
        r.problem = "Saved progress file " + r.file.string() + " can be read but not written. " + std::string(not_saved);
        if (on_error) on_error(r.problem);
    }
    return r;
}

}  // namespace lb
