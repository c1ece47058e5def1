#include "store/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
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
                                             FolderLock lock, ErrorSink on_error, ErrorSink on_unsaved) {
        return std::unique_ptr<SqliteStore>(new SqliteStore(db, std::move(file), std::move(values), backup_pending,
                                                            std::move(lock), std::move(on_error),
                                                            std::move(on_unsaved)));
    }
};

namespace {

constexpr int busy_timeout_ms = 2000;  // someone in the sqlite3 shell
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

// Reports may hold newlines (the integrity check's does); every line we
// write is one line.
std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// What is wrong with a file: `what` for the player, `detail` for the log.
struct Problem {
    std::string what, detail;
    bool empty() const { return what.empty(); }
};

Problem read_failure(sqlite3* db) {
    int rc = sqlite3_errcode(db) & 0xff;
    std::string what = rc == SQLITE_NOTADB    ? "is not a database"
                       : rc == SQLITE_CORRUPT ? "is damaged"
                       : rc == SQLITE_BUSY    ? "is in use by another program"
                                              : "could not be read";
    return {what, std::string("SQLite says: ") + sqlite3_errmsg(db)};
}

struct Inspection {
    Problem problem;      // empty: the file is ours (and, when read fully, loaded)
    bool empty = false;   // a database with nothing in it yet
    MemoryStore values;
};

// Checks that the file holds our table and nothing else. Only reads.
Inspection inspect_layout(sqlite3* db, bool check_integrity) {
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
    if (check_integrity) {
        Statement s(db, "PRAGMA integrity_check");
        int rc = s.stmt ? sqlite3_step(s.stmt) : SQLITE_ERROR;
        if (rc != SQLITE_ROW) {
            out.problem = read_failure(db);
            return out;
        }
        if (s.text(0) != "ok") {
            out.problem = {"is damaged", "SQLite's check: " + s.text(0)};
            return out;
        }
    }
    if (objects != std::vector<std::string>{"table prefs", "index sqlite_autoindex_prefs_1"}) {
        std::string found;
        for (const auto& o : objects) found += (found.empty() ? "" : ", ") + o;
        out.problem = {"does not hold the progress table",
                       "found: " + found + "; expected: " + std::string(progress_schema)};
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
            out.problem = {"has a prefs table that is not ours",
                           "found: " + s.text(0) + "; expected: " + std::string(progress_schema)};
            return out;
        }
    }
    return out;
}

// Everything, as the store will serve it. Only reads.
Inspection inspect(sqlite3* db) {
    Inspection out = inspect_layout(db, true);
    if (!out.problem.empty() || out.empty) return out;
    Statement s(db, "SELECT key, value, typeof(key), typeof(value) FROM prefs");
    int rc = s.stmt ? sqlite3_step(s.stmt) : SQLITE_ERROR;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s.stmt)) {
        std::string key = s.text(0);
        if (s.text(2) != "text") {
            out.problem = {"holds a key that is not text", "found a key of type " + s.text(2)};
            return out;
        }
        sqlite3_int64 v = sqlite3_column_int64(s.stmt, 1);
        if (s.text(3) != "integer" || v < INT32_MIN || v > INT32_MAX) {
            out.problem = {"holds a value that is not a 32-bit integer",
                           "key \"" + key + "\" holds " + s.text(3) + " " + s.text(1)};
            return out;
        }
        out.values.set(key, int32_t(v));
    }
    if (rc != SQLITE_DONE) out.problem = read_failure(db);
    return out;
}

// Opens a file that must not change while we look: no locks, and no journal
// or -wal is read, rolled back, checkpointed or created.
bool open_untouched(const fs::path& file, Connection& c) {
    std::string uri = "file:";
    for (unsigned char ch : file.string()) {
        // Percent-encode what a URI path may not hold as it is.
        if (std::isalnum(ch) || std::strchr("/-._~", ch)) {
            uri += char(ch);
        } else {
            static const char* hex = "0123456789ABCDEF";
            uri += '%';
            uri += hex[ch >> 4];
            uri += hex[ch & 15];
        }
    }
    uri += "?immutable=1";
    return sqlite3_open_v2(uri.c_str(), &c.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW,
                           nullptr) == SQLITE_OK;
}

fs::path backup_path(const fs::path& file) { return fs::path(file).concat(progress_backup_suffix); }

std::string describe_backup(const fs::path& bak) {
    std::error_code ec;
    if (!fs::exists(bak, ec)) return "no backup exists (" + bak.string() + " not found)";
    Connection c;
    if (!open_untouched(bak, c)) return "a backup exists at " + bak.string() + " but it could not be opened";
    Inspection in = inspect(c.db);
    if (in.empty) return "a backup exists at " + bak.string() + " but it is empty";
    if (!in.problem.empty()) return "a backup exists at " + bak.string() + " but it " + in.problem.what;
    return "the last backup of your progress is " + bak.string();
}

bool fsync_path(const fs::path& p, int flags) {
    int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Whether `p` lies inside folder `home` (both already resolved).
bool inside(const fs::path& p, const fs::path& home) {
    auto h = home.begin(), q = p.begin();
    for (; h != home.end(); ++h, ++q)
        if (q == p.end() || *h != *q) return false;
    return q != p.end();
}

// What the player is told when a save fails, and what to do about it.
std::string unsaved_line(const fs::path& file, int rc, int sys_errno) {
    const int primary = rc & 0xff;
    const char* why = "the disk reported an error";
    const char* todo = "Check the disk";
    if (primary == SQLITE_FULL || sys_errno == ENOSPC || sys_errno == EFBIG || sys_errno == EDQUOT) {
        why = "the disk is full";
        todo = "Free some space";
    } else if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_CANTOPEN ||
               sys_errno == EACCES || sys_errno == EROFS || sys_errno == EPERM) {
        why = "it may not be written";
        todo = "Check the folder's permissions";
    } else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        why = "another program is using it";
        todo = "Close that program";
    }
    return "Progress not saved: " + file.string() + " could not be written (" + why + "). " + todo +
           "; the game saves again once it can.";
}

}  // namespace

// ===========================================================================
// Folder lock
// ===========================================================================

FolderLock FolderLock::take(const fs::path& dir, Outcome& outcome, std::string& why) {
    const fs::path file = dir / progress_lock_name;
    FolderLock lock;
    // Not followed: a link would lock (or create) something outside the folder.
    lock.fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (lock.fd_ < 0 && (errno == EACCES || errno == EROFS)) lock.fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (lock.fd_ < 0) {
        why = file.string() + ": " + std::strerror(errno);
        outcome = Outcome::Unavailable;
        return FolderLock();
    }
    if (::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        why = file.string() + ": " + std::strerror(e);
        outcome = e == EWOULDBLOCK ? Outcome::Busy : Outcome::Unavailable;
        return FolderLock();
    }
    outcome = Outcome::Held;
    return lock;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

FolderLock::FolderLock(FolderLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

// ===========================================================================
// Store
// ===========================================================================

SqliteStore::SqliteStore(sqlite3* db, fs::path file, MemoryStore values, bool backup_pending, FolderLock lock,
                         ErrorSink on_error, ErrorSink on_unsaved)
    : db_(db), file_(std::move(file)), cache_(std::move(values)), backup_pending_(backup_pending),
      lock_(std::move(lock)), on_error_(std::move(on_error)), on_unsaved_(std::move(on_unsaved)) {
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
    if (on_error_) on_error_(one_line(line));
}

bool SqliteStore::has(std::string_view key) { return cache_.has(key); }

int32_t SqliteStore::get(std::string_view key, int32_t fallback) { return cache_.get(key, fallback); }

bool SqliteStore::set(std::string_view key, int32_t value) {
    if (depth_ == 0) {
        begin_group();
        set(key, value);
        return end_group();
    }
    bool seen = false;
    for (const Before& b : group_) seen = seen || b.key == key;
    if (!seen) group_.push_back({std::string(key), cache_.has(key), cache_.get(key, 0)});
    cache_.set(key, value);
    return true;
}

void SqliteStore::begin_group() { ++depth_; }

bool SqliteStore::end_group() {
    if (depth_ == 0) return true;   // an end without a begin has nothing to save
    if (--depth_ > 0) return true;
    if (group_.empty()) return true;
    const bool saved = commit();
    if (!saved) undo();
    group_.clear();
    return saved;
}

void SqliteStore::undo() {
    for (auto it = group_.rbegin(); it != group_.rend(); ++it) {
        if (it->had) cache_.set(it->key, it->value);
        else cache_.erase(it->key);
    }
}

// The group's values in one transaction. On failure nothing of it is in the
// file (SQLite rolls the transaction back) and the caller undoes the memory.
bool SqliteStore::commit() {
    if (backup_pending_) {
        backup_pending_ = false;  // one try per run; saving goes on either way
        make_backup();
    }
    std::string writes;
    for (const Before& b : group_) {
        if (!writes.empty()) writes += ", ";
        writes += "\"" + b.key + "\" = " + std::to_string(cache_.get(b.key, 0));
    }
    int rc = SQLITE_OK;
    std::string why;
    auto step = [&](int result) {
        if (rc == SQLITE_OK && result != SQLITE_OK && result != SQLITE_DONE) {
            rc = result;
            why = sqlite3_errmsg(db_);
        }
    };
    if (!upsert_) {
        rc = SQLITE_ERROR;
        why = "the file could not be prepared for writing";
    }
    if (rc == SQLITE_OK) step(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    for (const Before& b : group_) {
        if (rc != SQLITE_OK) break;
        if (b.key.size() > size_t(INT_MAX)) {
            rc = SQLITE_TOOBIG;
            why = "key too long";
            break;
        }
        // The key is bound without a copy: the statement is reset before it goes.
        sqlite3_bind_text(upsert_, 1, b.key.data(), int(b.key.size()), SQLITE_STATIC);
        sqlite3_bind_int(upsert_, 2, cache_.get(b.key, 0));
        step(sqlite3_step(upsert_));
        sqlite3_reset(upsert_);
        sqlite3_clear_bindings(upsert_);
    }
    if (rc == SQLITE_OK) step(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr));
    if (rc == SQLITE_OK) return true;

    const int sys_errno = sqlite3_system_errno(db_);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    report("Could not save " + writes + " to " + file_.string() + " (" + why + "); " +
           (group_.size() == 1 ? "the change was not kept." : "none of these changes were kept."));
    if (on_unsaved_) on_unsaved_(unsaved_line(file_, rc, sys_errno));
    return false;
}

// Copies the file as it was at open to progress.db.bak. Written under a name
// of this process's own and renamed, so a crash mid-copy never costs the old
// backup and no other process's copy is ever cut into.
void SqliteStore::make_backup() {
    const fs::path bak = backup_file();
    const std::string tmp_prefix = bak.filename().string() + ".tmp";
    const fs::path tmp = fs::path(bak).concat(".tmp-" + std::to_string(::getpid()));
    auto fail = [&](const std::string& why) {
        report("Could not back up " + file_.string() + " to " + bak.string() + " (" + why +
               "); saving goes on without a new backup.");
        std::error_code ec;
        fs::remove(tmp, ec);
    };
    // Copies left by a run that died mid-copy: we hold the folder, so no
    // running copy of the game is writing them.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(bak.parent_path(), ec))
        if (e.path().filename().string().rfind(tmp_prefix, 0) == 0) fs::remove(e.path(), ec);
    {
        Connection dst;
        if (sqlite3_open_v2(tmp.c_str(), &dst.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK)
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

// ===========================================================================
// Opening
// ===========================================================================

namespace {

struct Opening {
    StoreOpenResult r;
    const ErrorSink& on_error;
    FolderLock lock;

    // The run goes on in memory (from `values`), with `problem` for the
    // player and, with the details, for the log.
    StoreOpenResult unsaved(const std::string& problem, const std::string& detail = {}, MemoryStore values = {}) {
        r.store = std::make_unique<UnsavedStore>(std::move(values), std::move(lock));
        r.persistent = false;
        r.problem = one_line(problem);
        if (on_error) on_error(detail.empty() ? r.problem : r.problem + " (" + one_line(detail) + ")");
        return std::move(r);
    }
    StoreOpenResult left_untouched(const std::string& what, const std::string& detail = {}) {
        return unsaved("Saved progress file " + r.file.string() + " " + what + ". It has been left untouched; " +
                           describe_backup(backup_path(r.file)) + ". " + std::string(not_saved),
                       detail);
    }
    StoreOpenResult not_created(const std::string& why, const std::string& detail = {}) {
        return unsaved("Could not create the saved progress file " + r.file.string() + " (" + why + "). " +
                           std::string(not_saved),
                       detail);
    }
};

}  // namespace

StoreOpenResult open_progress_store(const fs::path& dir, ErrorSink on_error, StoreOpenOptions options) {
    Opening o{StoreOpenResult{}, on_error, FolderLock()};
    if (dir.empty())
        return o.unsaved("No data directory is known to keep saved progress in. " + std::string(not_saved));
    o.r.file = dir / progress_file_name;

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec && !fs::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        return o.unsaved("Could not create the data directory " + dir.string() + " (" + ec.message() + "). " +
                         std::string(not_saved));

    // One writer per folder, and the lock comes before anything is opened.
    bool read_only = options.read_only;
    std::string lock_why;
    if (!read_only) {
        FolderLock::Outcome outcome;
        o.lock = FolderLock::take(dir, outcome, lock_why);
        if (outcome == FolderLock::Outcome::Busy) {
            o.r.already_running = true;
            return o.unsaved("The game is already running with the data folder " + dir.string() +
                                 ". Close it first, or start this one with --read-only to play without saving.",
                             lock_why);
        }
        // A folder we cannot lock is one we cannot write either (read-only
        // media, say): read what is there and write nothing.
        read_only = outcome != FolderLock::Outcome::Held;
    }

    // The file itself, or what a link named progress.db leads to: only a
    // regular file inside the data folder.
    fs::path target = o.r.file;
    const fs::file_status lst = fs::symlink_status(o.r.file, ec);
    bool existed = fs::exists(lst);
    if (fs::is_symlink(lst)) {
        std::error_code ec_home, ec_real;
        const fs::path home = fs::canonical(dir, ec_home);
        const fs::path real = fs::canonical(o.r.file, ec_real);
        const fs::path to = fs::read_symlink(o.r.file, ec);
        if (ec_home || ec_real || !inside(real, home) || !fs::is_regular_file(real, ec))
            return o.left_untouched("is a link to " + to.string() + ", which is not a file inside the data folder");
        target = real;
    } else if (existed && !fs::is_regular_file(lst)) {
        return o.left_untouched("is not a regular file");
    }

    if (existed) {
        // Is it ours? Read from the file alone, before anything may change it.
        const std::uintmax_t size = fs::file_size(target, ec);
        if (ec) return o.left_untouched("could not be read", ec.message());
        if (size > 0) {
            Connection look;
            if (!open_untouched(target, look))
                return o.left_untouched("could not be opened", look.db ? sqlite3_errmsg(look.db) : "out of memory");
            Inspection in = inspect_layout(look.db, false);
            if (!in.problem.empty()) return o.left_untouched(in.problem.what, in.problem.detail);
            if (in.empty) return o.left_untouched("is a database without the progress table");
        }
        // We never leave a write-ahead log: one beside the file holds another
        // program's changes, and opening would fold them in.
        const fs::path wal = fs::path(target).concat("-wal");
        if (fs::exists(fs::symlink_status(wal, ec)))
            return o.left_untouched("has a " + wal.filename().string() + " file beside it from another program");
        // 0 bytes next to a backup: a save that was cut short, not a new one.
        if (size == 0 && fs::exists(backup_path(o.r.file), ec))
            return o.left_untouched("is empty (0 bytes), so its progress was lost");
    }

    if (read_only && !existed) {
        if (options.read_only)
            return o.unsaved("There is no saved progress in " + dir.string() + " yet. " + std::string(not_saved));
        return o.not_created("its folder cannot be written", lock_why);
    }
    Connection c;
    int flags = SQLITE_OPEN_NOFOLLOW;
    if (read_only) flags |= SQLITE_OPEN_READONLY;
    else flags |= SQLITE_OPEN_READWRITE | (existed ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(target.c_str(), &c.db, flags, nullptr) != SQLITE_OK) {
        std::string why = c.db ? sqlite3_errmsg(c.db) : "out of memory";
        if (existed) return o.left_untouched("could not be opened", why);
        return o.not_created(why);
    }
    sqlite3_extended_result_codes(c.db, 1);
    sqlite3_busy_timeout(c.db, busy_timeout_ms);

    // Ours: now a journal left by a save cut short may be rolled back.
    Inspection in = inspect(c.db);
    if (!in.problem.empty()) return o.left_untouched(in.problem.what, in.problem.detail);

    if (read_only || sqlite3_db_readonly(c.db, "main") == 1) {
        const std::string why = options.read_only ? "was opened read-only" : "can be read but not written";
        return o.unsaved("Saved progress file " + o.r.file.string() + " " + why + ". " + std::string(not_saved),
                         lock_why, std::move(in.values));
    }

    // Only now that the file is known to be ours may anything write to it.
    std::string mode;
    {
        Statement s(c.db, "PRAGMA journal_mode=DELETE");
        if (s.stmt && sqlite3_step(s.stmt) == SQLITE_ROW) mode = s.text(0);
    }
    if (mode != "delete" && on_error)
        on_error("Could not switch " + o.r.file.string() + " to its rollback journal (" + sqlite3_errmsg(c.db) + ")");
    sqlite3_exec(c.db, "PRAGMA synchronous=EXTRA", nullptr, nullptr, nullptr);

    if (in.empty) {
        if (sqlite3_exec(c.db, std::string(progress_schema).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return o.not_created(sqlite3_errmsg(c.db));
        fsync_path(dir, O_RDONLY | O_DIRECTORY);  // the new file's name must survive too
    }

    // A file that existed with our table is what the backup keeps; an empty one
    // would only replace an older good backup with nothing.
    o.r.store = SqliteStoreAccess::make(c.release(), o.r.file, std::move(in.values), existed && !in.empty,
                                        std::move(o.lock), on_error, std::move(options.on_unsaved));
    o.r.persistent = true;
    return std::move(o.r);
}

}  // namespace lb
