// Shared by the fuzz targets: a scratch folder per process, whole-file
// reads and writes, and a check that turns a broken promise into a crash
// libFuzzer keeps (an error path that returns nonsense is as bad as a crash).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace lbfuzz {

namespace fs = std::filesystem;

[[noreturn]] inline void broken(const char* file, int line, const char* what, std::string_view detail) {
    std::fprintf(stderr, "%s:%d: broken: %s\n  %.*s\n", file, line, what, int(detail.size()), detail.data());
    std::abort();
}

#define LBFUZZ_CHECK(cond, detail) \
    do { \
        if (!(cond)) ::lbfuzz::broken(__FILE__, __LINE__, #cond, (detail)); \
    } while (0)

// One scratch folder per process, removed at exit. RAM-backed where the
// machine has one: the store fuzzer syncs on every write.
inline const fs::path& scratch() {
    struct Dir {
        fs::path path;
        Dir() {
            std::error_code ec;
            fs::path base;
            if (const char* t = std::getenv("TMPDIR"); t && *t) base = t;
            else if (::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
            else base = fs::temp_directory_path(ec);
            std::string tmpl = (base / "lb-fuzz-XXXXXX").string();
            if (!::mkdtemp(tmpl.data())) {
                std::perror("mkdtemp");
                std::abort();
            }
            path = tmpl;
        }
        ~Dir() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static const Dir dir;
    return dir.path;
}

inline std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", p.c_str());
        std::abort();
    }
}

inline bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace lbfuzz
