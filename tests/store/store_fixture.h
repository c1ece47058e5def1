// Shared helpers for the saved-progress tests: a scratch folder, raw file
// bytes, captured error lines and direct SQLite access behind the store's back.
#pragma once
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite_store.h"

namespace lbtest {

namespace fs = std::filesystem;

// Owns a fresh scratch folder and deletes it with its contents on destruction. Copying is off
// because two owners would delete the same folder.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "lb-store-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the writable buffer, and path can be set
        // only afterwards.
        if (!mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
    }
    ~TempDir() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path db() const { return path / "progress.db"; }
    fs::path bak() const { return path / "progress.db.bak"; }
};

// A file that is missing or cannot be opened reads as empty, so callers that need content must
// check for it.
inline std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Collects reported lines for later checks. The sink captures this, so the object must stay in
// place and outlive whatever holds the sink.
struct Lines {
    std::vector<std::string> lines;
    lb::ErrorSink sink() {
        return [this](std::string_view l) { lines.emplace_back(l); };
    }
    bool any_contains(std::string_view part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// Runs SQL on a file directly; returns the rows as "a|b" strings, or
// "ERROR: ..." as the only row.
inline std::vector<std::string> raw_sql(const fs::path& file, const std::string& sql, bool read_only = false) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    int flags = read_only ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it carries the message and
        // still has to be closed.
        rows.push_back(std::string("ERROR: ") + sqlite3_errmsg(db));
        sqlite3_close(db);
        return rows;
    }
    const char* tail = sql.c_str();
    // Each prepare compiles one statement and moves tail past it, so "CREATE ...; INSERT ...;"
    // takes two turns.
    while (tail && *tail) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, tail, -1, &st, &tail) != SQLITE_OK) {
            // assign drops rows gathered so far, leaving the error alone. Statements that already
            // ran are not undone here.
            rows.assign(1, std::string("ERROR: ") + sqlite3_errmsg(db));
            break;
        }
        // Trailing blanks or a comment compile to no statement, which is a normal end.
        if (!st) break;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                if (i) row += '|';
                // A row holding 1 and a null becomes "1|NULL", the same as one holding the text
                // NULL.
                row += t ? reinterpret_cast<const char*>(t) : "NULL";
            }
            rows.push_back(row);
        }
        if (rc != SQLITE_DONE) rows.assign(1, std::string("ERROR: ") + sqlite3_errmsg(db));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) break;
    }
    sqlite3_close(db);
    return rows;
}

// The value stored under key as another connection sees it, or "absent".
inline std::string raw_value(const fs::path& file, std::string_view key) {
    sqlite3* db = nullptr;
    std::string out = "absent";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
            // Binding lets keys with quotes through unharmed, and the explicit length is needed
            // because a string_view may lack a terminator.
            sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
            int rc = sqlite3_step(st);
            // No matching row gives SQLITE_DONE, which leaves "absent" in place.
            if (rc == SQLITE_ROW) out = std::to_string(sqlite3_column_int64(st, 0));
            else if (rc != SQLITE_DONE) out = std::string("ERROR: ") + sqlite3_errmsg(db);
        }
        sqlite3_finalize(st);
    } else {
        out = std::string("ERROR: ") + sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return out;
}

// Sorting by key makes results comparable whatever the insertion order, and the read-only open
// never creates a missing file.
inline std::vector<std::string> file_rows(const fs::path& file) {
    return raw_sql(file, "SELECT key, value FROM prefs ORDER BY key", true);
}

}  // namespace lbtest
