#include "store/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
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
//
// Every save also counts itself in the file's user_version (a header field,
// not a table), so the backup can tell a newer state from an older one.

struct SqliteStoreAccess {
    static std::unique_ptr<SqliteStore> make(sqlite3* db, fs::path file, MemoryStore values, int64_t generation,
                                             SqliteStore::Backup backup, FolderLock lock, ErrorSink on_error,
                                             ErrorSink on_unsaved) {
        return std::unique_ptr<SqliteStore>(new SqliteStore(db, std::move(file), std::move(values), generation,
                                                            std::move(backup), std::move(lock), std::move(on_error),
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
// `damaged`: an SQLite file of ours that cannot be read whole (the backup
// may stand in for it); otherwise the file is not ours to replace.
struct Problem {
    std::string what, detail;
    bool damaged = false;
    bool empty() const { return what.empty(); }
};

Problem read_failure(sqlite3* db) {
    int rc = sqlite3_errcode(db) & 0xff;
    if (rc == SQLITE_NOTADB) return {"is not a database", std::string("SQLite says: ") + sqlite3_errmsg(db), false};
    if (rc == SQLITE_BUSY) return {"is in use by another program", std::string("SQLite says: ") + sqlite3_errmsg(db), false};
    return {rc == SQLITE_CORRUPT ? "is damaged" : "could not be read", std::string("SQLite says: ") + sqlite3_errmsg(db),
            true};
}

struct Inspection {
    Problem problem;      // empty: the file is ours (and, when read fully, loaded)
    bool empty = false;   // a database with nothing in it yet
    MemoryStore values;
    int64_t generation = 0;
};

// Checks that the file holds our table and nothing else. Only reads.
Inspection inspect_layout(sqlite3* db) {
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
            out.problem = {"is damaged", "SQLite's check: " + s.text(0), true};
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
    Inspection out = inspect_layout(db);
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
    if (rc != SQLITE_DONE) {
        out.problem = read_failure(db);
        return out;
    }
    Statement g(db, "PRAGMA user_version");
    if (g.stmt && sqlite3_step(g.stmt) == SQLITE_ROW) out.generation = sqlite3_column_int64(g.stmt, 0);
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
fs::path journal_path(const fs::path& file) { return fs::path(file).concat("-journal"); }

// A folder of our own under the system's temporary folder, gone with us.
struct PrivateDir {
    fs::path path;
    PrivateDir() {
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        if (ec) return;
        std::string t = (base / "lanebeat-check-XXXXXX").string();
        if (::mkdtemp(t.data())) path = t;
    }
    ~PrivateDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
};

// A file as SQLite would find it after a crash, judged without changing it.
struct Judgement {
    enum Verdict { Ours, Blank, Refused, Damaged } verdict = Ours;   // Blank: nothing saved yet (0 bytes)
    Problem problem;
    MemoryStore values;
    int64_t generation = 0;
};

// With a journal beside the file (a save cut short), both are copied to a
// private folder and SQLite rolls the copy back there; the file and its
// journal stay as they are whether or not the file turns out to be ours, and
// a reader that may not write the folder sees the saved state all the same.
Judgement judge(const fs::path& file) {
    Judgement j;
    std::error_code ec;
    const fs::path journal = journal_path(file);
    const fs::file_status js = fs::symlink_status(journal, ec);
    PrivateDir scratch;
    Connection c;
    fs::path looked_at = file;
    if (fs::exists(js)) {
        if (!fs::is_regular_file(js)) {
            j.verdict = Judgement::Refused;
            j.problem = {"has a " + journal.filename().string() + " beside it that is not a file", journal.string()};
            return j;
        }
        if (scratch.path.empty()) {
            j.verdict = Judgement::Refused;
            j.problem = {"could not be checked with its " + journal.filename().string(),
                         "no private folder in the temporary folder: " + std::string(std::strerror(errno))};
            return j;
        }
        looked_at = scratch.path / "progress.db";
        fs::copy_file(file, looked_at, ec);
        if (!ec) fs::copy_file(journal, journal_path(looked_at), ec);
        if (ec) {
            j.verdict = Judgement::Refused;
            j.problem = {"could not be checked with its " + journal.filename().string(),
                         "copying it to " + scratch.path.string() + ": " + ec.message()};
            return j;
        }
        if (sqlite3_open_v2(looked_at.c_str(), &c.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            j.verdict = Judgement::Damaged;
            j.problem = {"could not be opened", c.db ? sqlite3_errmsg(c.db) : "out of memory", true};
            return j;
        }
    } else {
        const std::uintmax_t size = fs::file_size(file, ec);
        if (ec) {
            j.verdict = Judgement::Damaged;
            j.problem = {"could not be read", ec.message(), true};
            return j;
        }
        if (size == 0) {
            j.verdict = Judgement::Blank;
            return j;
        }
        if (::access(file.c_str(), R_OK) != 0 || !open_untouched(file, c)) {
            j.verdict = Judgement::Damaged;
            j.problem = {"could not be read", c.db ? sqlite3_errmsg(c.db) : std::strerror(errno), true};
            return j;
        }
    }
    sqlite3_extended_result_codes(c.db, 1);
    Inspection in = inspect(c.db);   // a hot journal is rolled back here, on the copy
    if (!in.problem.empty()) {
        j.verdict = in.problem.damaged ? Judgement::Damaged : Judgement::Refused;
        j.problem = std::move(in.problem);
        return j;
    }
    if (in.empty) {
        sqlite3_close(c.release());
        if (fs::file_size(looked_at, ec) == 0 && !ec) {
            j.verdict = Judgement::Blank;   // a first start cut short: rolled back to nothing
        } else {
            j.verdict = Judgement::Refused;
            j.problem = {"is a database without the progress table", ""};
        }
        return j;
    }
    j.values = std::move(in.values);
    j.generation = in.generation;
    return j;
}

bool fsync_path(const fs::path& p, int flags) {
    int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Name for a file of this process's own beside `file`, written and then
// renamed over it, so a crash mid-copy never costs what was there.
fs::path own_copy_of(const fs::path& file) { return fs::path(file).concat(".tmp-" + std::to_string(::getpid())); }

// Copies left by runs that died mid-copy: we hold the folder, so no running
// copy of the game is writing them.
void clear_dead_copies(const fs::path& dir) {
    std::error_code ec;
    const std::string prefixes[] = {std::string(progress_file_name) + ".tmp",
                                    std::string(progress_file_name) + std::string(progress_backup_suffix) + ".tmp"};
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        for (const auto& p : prefixes)
            if (n.rfind(p, 0) == 0) fs::remove(e.path(), ec);
    }
}

// Whether `p` lies inside folder `home` (both already resolved).
bool inside(const fs::path& p, const fs::path& home) {
    auto h = home.begin(), q = p.begin();
    for (; h != home.end(); ++h, ++q)
        if (q == p.end() || *h != *q) return false;
    return q != p.end();
}

bool disk_full(int rc, int sys_errno) {
    return (rc & 0xff) == SQLITE_FULL || sys_errno == ENOSPC || sys_errno == EFBIG || sys_errno == EDQUOT;
}

// What the player is told when a save fails, and what to do about it.
// `culprit` is the file really in the way when it is not progress.db.
std::string unsaved_line(const fs::path& file, const fs::path& culprit, int rc, int sys_errno) {
    const int primary = rc & 0xff;
    const char* why = "the disk reported an error";
    const char* todo = "Check the disk";
    if (!culprit.empty()) {
        return "Progress not saved: " + file.string() + " could not be written (" + culprit.string() +
               " is in the way and is not a file). Remove it; the game saves again once it can.";
    }
    if (disk_full(rc, sys_errno)) {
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
    lock.fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (lock.fd_ < 0) {
        const int e = errno;
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) why = "is a link";
        else if (::lstat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) why = "is a folder";
        else why = std::string("could not be opened for writing (") + std::strerror(e) + ")";
        outcome = Outcome::Unavailable;
        return FolderLock();
    }
    struct stat st {};
    if (::fstat(lock.fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "is not a regular file";
        outcome = Outcome::Unavailable;
        return FolderLock();
    }
    if (::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        why = file.string() + ": " + std::strerror(e);
        outcome = e == EWOULDBLOCK ? Outcome::Busy : Outcome::Unavailable;
        if (outcome == Outcome::Unavailable) why = std::string("could not be locked (") + std::strerror(e) + ")";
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

SqliteStore::SqliteStore(sqlite3* db, fs::path file, MemoryStore values, int64_t generation, Backup backup,
                         FolderLock lock, ErrorSink on_error, ErrorSink on_unsaved)
    : db_(db), file_(std::move(file)), cache_(std::move(values)), generation_(generation), backup_(std::move(backup)),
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

MemoryStore SqliteStore::before_group() const {
    MemoryStore before = cache_;
    for (auto it = group_.rbegin(); it != group_.rend(); ++it) {
        if (it->had) before.set(it->key, it->value);
        else before.erase(it->key);
    }
    return before;
}

// The group's values in one transaction. On failure nothing of it is in the
// file (SQLite rolls the transaction back) and the caller undoes the memory.
// The backup comes after the save it protects: on a nearly full disk the
// save must get the room.
bool SqliteStore::commit() {
    const bool back_up_now = backup_.wanted && !backup_done_ && generation_ >= backup_.keep_until;
    MemoryStore before = back_up_now ? before_group() : MemoryStore();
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
    const int64_t next = generation_ < INT32_MAX ? generation_ + 1 : generation_;
    if (rc == SQLITE_OK)
        step(sqlite3_exec(db_, ("PRAGMA user_version = " + std::to_string(next)).c_str(), nullptr, nullptr, nullptr));
    if (rc == SQLITE_OK) step(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr));
    if (rc == SQLITE_OK) {
        if (back_up_now) back_up(before, generation_);
        generation_ = next;
        return true;
    }

    const int sys_errno = sqlite3_system_errno(db_);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // A journal that cannot be made because something else has its name.
    fs::path culprit;
    std::error_code ec;
    const fs::path journal = journal_path(file_);
    const fs::file_status js = fs::symlink_status(journal, ec);
    if (fs::exists(js) && !fs::is_regular_file(js)) culprit = journal;
    report("Could not save " + writes + " to " + file_.string() + " (" + why +
           (culprit.empty() ? "" : "; " + culprit.string() + " is not a file") + "); " +
           (group_.size() == 1 ? "the change was not kept." : "none of these changes were kept."));
    if (on_unsaved_) on_unsaved_(unsaved_line(file_, culprit, rc, sys_errno));
    return false;
}

// Writes `values` (the progress before this run's first save, at
// `generation`) to progress.db.bak: under a name of this process's own,
// synced, then renamed, so a crash mid-copy never costs the old backup.
// Only when the disk has room for it and for the next save's journal.
void SqliteStore::back_up(const MemoryStore& values, int64_t generation) {
    const fs::path bak = backup_file();
    const fs::path tmp = own_copy_of(bak);
    std::error_code ec;
    const std::uintmax_t file_size = fs::file_size(file_, ec);
    const std::uintmax_t page = 4096;
    const std::uintmax_t needed = ec ? 4 * page : 2 * file_size + 2 * page;
    auto tell_skipped = [&](const std::string& why) {
        if (backup_skip_told_ || !on_unsaved_) return;
        backup_skip_told_ = true;
        on_unsaved_("Backup skipped: " + why + ", so the backup " + bak.string() +
                    " was not updated and saving goes on. Free some space.");
    };
    if (backup_.free_space) {
        const std::uintmax_t free = backup_.free_space();
        if (free < needed) {
            report("Skipped backing up " + file_.string() + " to " + bak.string() + ": " + std::to_string(free) +
                   " bytes free, " + std::to_string(needed) + " wanted for the backup and the next save.");
            tell_skipped("the disk is nearly full");
            return;   // tried again at the next save
        }
    }
    backup_done_ = true;   // one try per run once there is room
    auto fail = [&](const std::string& why, bool full) {
        report("Could not back up " + file_.string() + " to " + bak.string() + " (" + why +
               "); saving goes on without a new backup.");
        if (full) tell_skipped("the disk is full");
        std::error_code ignored;
        fs::remove(tmp, ignored);
    };
    {
        Connection dst;
        if (sqlite3_open_v2(tmp.c_str(), &dst.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(dst.db), false);
        sqlite3_extended_result_codes(dst.db, 1);
        // No journal for a file nobody reads until it is complete and renamed.
        sqlite3_exec(dst.db, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(dst.db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        std::string sql = "BEGIN; " + std::string(progress_schema) + "; PRAGMA user_version = " +
                          std::to_string(generation) + ";";
        int rc = sqlite3_exec(dst.db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(dst.db, "INSERT INTO prefs VALUES (?1, ?2)", -1, &ins, nullptr);
        for (const auto& [k, v] : values.values()) {
            if (rc != SQLITE_OK) break;
            sqlite3_bind_text(ins, 1, k.data(), int(k.size()), SQLITE_STATIC);
            sqlite3_bind_int(ins, 2, v);
            rc = sqlite3_step(ins);
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        if (rc == SQLITE_OK) rc = sqlite3_exec(dst.db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(sqlite3_errmsg(dst.db), disk_full(rc, sqlite3_system_errno(dst.db)));
    }
    if (!fsync_path(tmp, O_RDONLY)) return fail(std::string("sync: ") + std::strerror(errno), false);
    fs::rename(tmp, bak, ec);
    if (ec) return fail(ec.message(), false);
    fsync_path(file_.parent_path(), O_RDONLY | O_DIRECTORY);
    backup_.keep_until = generation;
}

// ===========================================================================
// Opening
// ===========================================================================

namespace {

std::uintmax_t system_free_space(const fs::path& dir) {
    std::error_code ec;
    const fs::space_info si = fs::space(dir, ec);
    return ec ? UINTMAX_MAX : si.available;   // unknown: try, and let a failed write say so
}

// What the backup beside the file holds, judged like the file itself.
struct BackupState {
    fs::path path;
    bool present = false;
    Judgement j;
    bool good() const { return present && j.verdict == Judgement::Ours && !j.values.values().empty(); }
    std::string describe() const {
        if (!present) return "no backup exists (" + path.string() + " not found)";
        if (good()) return "the last backup of your progress is " + path.string();
        if (j.verdict == Judgement::Ours || j.verdict == Judgement::Blank)
            return "a backup exists at " + path.string() + " but it is empty";
        return "a backup exists at " + path.string() + " but it " + j.problem.what;
    }
};

BackupState look_at_backup(const fs::path& file) {
    BackupState b;
    b.path = backup_path(file);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(b.path, ec);
    b.present = fs::exists(st);
    if (!b.present) return b;
    if (!fs::is_regular_file(st)) {
        b.j.verdict = Judgement::Refused;
        b.j.problem = {"is not a regular file", ""};
        return b;
    }
    b.j = judge(b.path);
    return b;
}

// A name beside `file` that nothing has yet: progress.db.damaged, -2, -3...
fs::path free_name(const fs::path& file) {
    std::error_code ec;
    for (int n = 1;; ++n) {
        std::string suffix(progress_damaged_suffix);
        if (n > 1) {
            suffix += '-';
            suffix += std::to_string(n);
        }
        fs::path p = fs::path(file).concat(suffix);
        if (!fs::exists(fs::symlink_status(p, ec)) && !fs::exists(fs::symlink_status(journal_path(p), ec))) return p;
    }
}

// Puts a copy of the backup in place of `target`. A file that held anything
// is kept under a free name first, with its journal, so nothing is lost and
// no journal is ever applied to the copy.
bool restore(const fs::path& target, const fs::path& bak, fs::path& kept_as, std::string& why) {
    std::error_code ec;
    const fs::path journal = journal_path(target);
    const bool had_file = fs::exists(fs::symlink_status(target, ec)) && fs::file_size(target, ec) > 0;
    const bool had_journal = fs::exists(fs::symlink_status(journal, ec));
    if (had_file || had_journal) {
        kept_as = free_name(target);
        if (had_file) fs::rename(target, kept_as, ec);
        if (!ec && had_journal) fs::rename(journal, journal_path(kept_as), ec);
        if (ec) {
            why = "could not move it aside: " + ec.message();
            return false;
        }
    }
    const fs::path tmp = own_copy_of(target);
    fs::copy_file(bak, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        why = "copying " + bak.string() + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    if (!fsync_path(tmp, O_RDONLY)) {
        why = std::string("sync: ") + std::strerror(errno);
        fs::remove(tmp, ec);
        return false;
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        why = ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    fsync_path(target.parent_path(), O_RDONLY | O_DIRECTORY);
    return true;
}

struct Opening {
    StoreOpenResult r;
    const ErrorSink& on_error;
    FolderLock lock;
    std::string lock_problem;   // the lock file is what stops us saving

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
                           look_at_backup(r.file).describe() + ". " + std::string(not_saved),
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
    Opening o{StoreOpenResult{}, on_error, FolderLock(), {}};
    if (dir.empty())
        return o.unsaved("No data directory is known to keep saved progress in. " + std::string(not_saved));
    o.r.file = dir / progress_file_name;

    // A reader creates nothing, the folder included.
    std::error_code ec;
    if (!options.read_only) fs::create_directories(dir, ec);
    const bool dir_there = fs::exists(dir, ec);
    if (!ec && dir_there && !fs::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        return o.unsaved("Could not " + std::string(options.read_only ? "use" : "create") + " the data directory " +
                         dir.string() + " (" + ec.message() + "). " + std::string(not_saved));
    if (!dir_there)
        return o.unsaved("There is no saved progress in " + dir.string() + " yet. " + std::string(not_saved));

    // One writer per folder, and the lock comes before anything is opened.
    // Only a process that may write the folder takes it.
    bool read_only = options.read_only;
    std::string lock_why;
    if (!read_only) {
        if (::access(dir.c_str(), W_OK | X_OK) != 0) {
            lock_why = dir.string() + ": " + std::strerror(errno);
            read_only = true;
        } else {
            FolderLock::Outcome outcome;
            std::string why;
            o.lock = FolderLock::take(dir, outcome, why);
            if (outcome == FolderLock::Outcome::Busy) {
                o.r.already_running = true;
                return o.unsaved("The game is already running with the data folder " + dir.string() + ". Close it first.",
                                 why);
            }
            if (outcome != FolderLock::Outcome::Held) {
                read_only = true;
                const fs::path lock_file = dir / progress_lock_name;
                o.lock_problem = "The lock file " + lock_file.string() + " " + why +
                                 ", so this copy of the game cannot keep others from writing the folder. Remove it. " +
                                 std::string(not_saved);
                lock_why = lock_file.string() + " " + why;
            }
        }
    }
    if (o.lock.held()) clear_dead_copies(dir);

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

    // Is it ours, and what does it hold once a save cut short is undone?
    Judgement judged;
    if (existed) judged = judge(target);
    else judged.verdict = Judgement::Blank;
    if (judged.verdict == Judgement::Refused) return o.left_untouched(judged.problem.what, judged.problem.detail);
    // We never leave a write-ahead log: one beside the file holds another
    // program's changes, and opening would fold them in.
    const fs::path wal = fs::path(target).concat("-wal");
    if (existed && fs::exists(fs::symlink_status(wal, ec)))
        return o.left_untouched("has a " + wal.filename().string() + " file beside it from another program");

    const BackupState backup = look_at_backup(o.r.file);
    std::string restored;   // what the player is told when the backup stood in
    if (judged.verdict == Judgement::Damaged && !backup.good())
        return o.left_untouched(judged.problem.what, judged.problem.detail);
    if ((judged.verdict == Judgement::Damaged || judged.verdict == Judgement::Blank) && backup.good()) {
        const std::string how = !existed                                  ? "was missing"
                                : judged.verdict == Judgement::Blank ? "was empty"
                                                                     : judged.problem.what;
        if (read_only) {
            return o.unsaved("Saved progress file " + o.r.file.string() + " " + how + "; playing from its backup " +
                                 backup.path.string() + ". " + std::string(not_saved),
                             judged.problem.detail, backup.j.values);
        }
        fs::path kept_as;
        std::string why;
        if (!restore(target, backup.path, kept_as, why))
            return o.unsaved("Saved progress file " + o.r.file.string() + " " + how +
                                 " and could not be restored from its backup " + backup.path.string() + ". " +
                                 std::string(not_saved),
                             why + (judged.problem.detail.empty() ? "" : "; " + judged.problem.detail));
        restored = "Saved progress file " + o.r.file.string() + " " + how + ", so your progress was restored from its backup " +
                   backup.path.string() + (kept_as.empty() ? "" : " (the old file is kept as " + kept_as.string() + ")") + ".";
        existed = true;
        judged = judge(target);
    }

    if (read_only) {
        if (!o.lock_problem.empty()) return o.unsaved(o.lock_problem, lock_why, std::move(judged.values));
        if (judged.verdict == Judgement::Blank) {
            if (options.read_only)
                return o.unsaved("There is no saved progress in " + dir.string() + " yet. " + std::string(not_saved));
            return o.not_created("its folder cannot be written", lock_why);
        }
        const std::string why = options.read_only ? "was opened read-only" : "can be read but not written";
        return o.unsaved("Saved progress file " + o.r.file.string() + " " + why + ". " + std::string(not_saved),
                         lock_why, std::move(judged.values));
    }

    Connection c;
    const int flags = SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_READWRITE | (existed ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(target.c_str(), &c.db, flags, nullptr) != SQLITE_OK) {
        std::string why = c.db ? sqlite3_errmsg(c.db) : "out of memory";
        if (existed) return o.left_untouched("could not be opened", why);
        return o.not_created(why);
    }
    sqlite3_extended_result_codes(c.db, 1);
    sqlite3_busy_timeout(c.db, busy_timeout_ms);

    // Ours: now the journal of a save cut short is rolled back for real.
    Inspection in = inspect(c.db);
    if (!in.problem.empty()) return o.left_untouched(in.problem.what, in.problem.detail);

    if (sqlite3_db_readonly(c.db, "main") == 1) {
        return o.unsaved("Saved progress file " + o.r.file.string() + " can be read but not written. " +
                             std::string(not_saved),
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

    // What the file held is what the backup keeps, and an older or emptier
    // state never replaces a good backup.
    SqliteStore::Backup keep;
    keep.wanted = !in.values.values().empty();
    keep.keep_until = backup.good() ? backup.j.generation : 0;
    auto free_space = options.free_space ? options.free_space : system_free_space;
    keep.free_space = [free_space, dir] { return free_space(dir); };
    o.r.store = SqliteStoreAccess::make(c.release(), o.r.file, std::move(in.values), in.generation, std::move(keep),
                                        std::move(o.lock), on_error, std::move(options.on_unsaved));
    o.r.persistent = true;
    if (!restored.empty()) {
        o.r.problem = one_line(restored);
        if (on_error) on_error(o.r.problem);
    }
    return std::move(o.r);
}

}  // namespace lb
