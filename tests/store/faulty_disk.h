// A disk that fills up on demand, and a process that dies on demand: an
// SQLite file layer over the usual one that lets a given number of writes
// through and fails the rest with SQLITE_FULL, as a nearly full disk does
// part-way through a save, or that kills the process at its K-th write,
// sync, truncation or deletion (the journal's, which commits a save).
//
//   lbtest::FaultyDisk::install();          // once per process, before opening
//   lbtest::FaultyDisk::fail_after(1);      // one more write lands, then none
//   lbtest::FaultyDisk::heal();
//   lbtest::FaultyDisk::kill_at(7, true);   // in a child: SIGKILL at the 7th step, half of it written
#pragma once
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace lbtest {

class FaultyDisk {
public:
    static void install() {
        static bool done = [] {
            base() = sqlite3_vfs_find(nullptr);
            static sqlite3_vfs vfs = *base();
            vfs.zName = "lb-faulty-disk";
            vfs.szOsFile = int(sizeof(File)) + base()->szOsFile;
            vfs.xOpen = open;
            vfs.xDelete = [](sqlite3_vfs*, const char* name, int sync_dir) {
                step(nullptr, nullptr, 0, 0);
                return base()->xDelete(base(), name, sync_dir);
            };
            return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
        }();
        if (!done) std::abort();
    }
    static void fail_after(int writes) { left() = writes; }
    static void heal() {
        left() = -1;
        kill_step() = 0;
    }
    // Dies (SIGKILL) at the step-th file operation from now; a torn write
    // lands its first half first, as a power cut inside a page can.
    static void kill_at(int step, bool torn) {
        steps() = 0;
        kill_step() = step;
        torn_write() = torn;
    }
    static int steps_taken() { return steps(); }
    static int writes_seen() { return writes(); }
    static int failed() { return failures(); }

private:
    struct File {
        // This must stay the first member: SQLite passes a sqlite3_file pointer, which is cast
        // back to File.
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_vfs*& base() {
        static sqlite3_vfs* v = nullptr;
        return v;
    }
    static std::atomic<int>& left() {
        static std::atomic<int> n{-1};
        return n;
    }
    static std::atomic<int>& failures() {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<int>& writes() {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<int>& steps() {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<int>& kill_step() {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<bool>& torn_write() {
        static std::atomic<bool> b{false};
        return b;
    }
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    // Counts one operation; at the chosen one the process dies.
    static void step(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
        const int k = ++steps();
        if (kill_step() <= 0 || k != kill_step()) return;
        if (f && data && torn_write() && n > 1) real(f)->pMethods->xWrite(real(f), data, n / 2, at);
        raise(SIGKILL);
    }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags) {
        File* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        file->base.pMethods = nullptr;
        const int rc = base()->xOpen(base(), name, file->real, flags, out_flags);
        // SQLite calls close on a file whose method table is set, even after a failed open. Ours
        // is therefore set exactly when the real one is, whatever rc says.
        if (file->real->pMethods) file->base.pMethods = &methods();
        return rc;
    }

    static int write(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
        step(f, data, n, at);
        ++writes();
        int expected = left().load();
        while (expected >= 0) {
            if (expected == 0) {
                ++failures();
                return SQLITE_FULL;
            }
            if (left().compare_exchange_weak(expected, expected - 1)) break;
        }
        return real(f)->pMethods->xWrite(real(f), data, n, at);
    }

    static const sqlite3_io_methods& methods() {
        static const sqlite3_io_methods m = {
            3,
            [](sqlite3_file* f) {
                const int rc = real(f)->pMethods->xClose(real(f));
                f->pMethods = nullptr;
                return rc;
            },
            [](sqlite3_file* f, void* d, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), d, n, at); },
            write,
            [](sqlite3_file* f, sqlite3_int64 size) {
                step(nullptr, nullptr, 0, 0);
                return real(f)->pMethods->xTruncate(real(f), size);
            },
            [](sqlite3_file* f, int flags) {
                step(nullptr, nullptr, 0, 0);
                return real(f)->pMethods->xSync(real(f), flags);
            },
            [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
            [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); },
            [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
            [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
            [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
            [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
            [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
            [](sqlite3_file* f, int pg, int sz, int ext, void volatile** p) {
                return real(f)->pMethods->xShmMap(real(f), pg, sz, ext, p);
            },
            [](sqlite3_file* f, int off, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), off, n, flags); },
            [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
            [](sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); },
            [](sqlite3_file* f, sqlite3_int64 at, int n, void** p) { return real(f)->pMethods->xFetch(real(f), at, n, p); },
            [](sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); },
        };
        return m;
    }
};

}  // namespace lbtest
