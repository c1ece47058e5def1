/*
 * Turns a content-relative path into bytes through one gate: open_checked vets the path's text,
 * resolves links, opens the file and checks its type and size, and both read_content_file and
 * read_content_ends pass through it before they read. The read_game_ functions first pick the
 * root, the content folder or the songs folder, and then use those same two. Refusals come back in
 * the result's error as "PATH: why", and missing is set when the path resolves to no file.
 */
#include "engine/content_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/build_list.h"

namespace lb {

const char* content_kind_name(ContentKind kind) {
    switch (kind) {
        case ContentKind::Chart: return "chart";
        case ContentKind::Description: return "description";
        case ContentKind::Picture: return "picture";
        case ContentKind::Audio: return "sound";
        case ContentKind::Font: return "font";
    }
    return "file";
}

namespace {

// Words the refusal for a file over its cap; a size of 0 means the length is not known and gives
// "larger than". If the cap were 64 MB, a file one byte over it would read "is 67108865 bytes,
// over the 64 MB limit", since "64.0 MB" would look like no excess.
std::string over_cap(uint64_t size, ContentKind kind) {
    const uint64_t cap = content_size_cap(kind);
    char have[48] = "larger than";
    if (size > 0) {
        // Megabytes unless that would read as the cap itself.
        if (size >= cap + (uint64_t(1) << 20) / 10)
            std::snprintf(have, sizeof have, "is %.1f MB, over", double(size) / double(1 << 20));
        else
            std::snprintf(have, sizeof have, "is %llu bytes, over", (unsigned long long)size);
    }
    char line[128];
    std::snprintf(line, sizeof line, "%s the %llu MB limit of a %s", have, (unsigned long long)(cap >> 20),
                  content_kind_name(kind));
    return line;
}

const char* file_type(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Closes the descriptor on every way out of a reader, early refusals included. Pass it by
// reference: a copy would close the same descriptor a second time.
struct Fd {
    int fd = -1;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

// realpath into a string; empty on failure (errno set).
std::string resolved(const char* path) {
    std::unique_ptr<char, decltype(&std::free)> r(::realpath(path, nullptr), &std::free);
    return r ? std::string(r.get()) : std::string();
}

}  // namespace

// Judges the text alone, without touching the disk, so links are left to open_checked.
bool content_path_ok(std::string_view path, std::string& why) {
    if (path.empty()) { why = "empty content path"; return false; }
    if (path.find('\0') != std::string_view::npos) { why = "content path holds a NUL byte"; return false; }
    if (path.front() == '/') { why = "absolute path, not inside the content folder"; return false; }
    size_t start = 0;
    // The bound is inclusive so that the empty part after a trailing slash is visited too. "a//b"
    // has an empty part before the end and is malformed; "a/" has its empty part at the very end,
    // passes the loop and gets the folder message below.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") { why = "\"..\" leads out of the content folder"; return false; }
        if (part == "." || (part.empty() && end < path.size())) { why = "malformed content path"; return false; }
        start = end + 1;
    }
    if (path.back() == '/') { why = "names a folder, not a file"; return false; }
    return true;
}

namespace {

// Opens `path` under `root` with every check of read_content_file, before
// anything is read. False with `error` ("PATH: why") and `missing` set.
bool open_checked(const std::filesystem::path& root, std::string_view path, ContentKind kind, Fd& f,
                  struct stat& st, std::string& error, bool& missing) {
    auto fail = [&](std::string_view why) {
        error.assign(path.empty() ? std::string_view("(no path)") : path);
        error += ": ";
        error += why;
        return false;
    };
    std::string why;
    if (!content_path_ok(path, why)) return fail(why);

    // The root is resolved as well, because the comparison below needs both paths free of links: a
    // root that is itself a link would otherwise never be a prefix of its own files.
    const std::string base = resolved(root.c_str());
    if (base.empty()) return fail("the content folder " + root.string() + " cannot be opened: " + std::strerror(errno));
    const std::string wanted = base + "/" + std::string(path);
    const std::string real = resolved(wanted.c_str());
    if (real.empty()) {
        // ENOTDIR counts as missing too: a part in the middle of the path is a plain file, so
        // nothing can exist below it. Other failures, such as a denied permission, keep the
        // system's own wording and leave `missing` alone.
        if (errno == ENOENT || errno == ENOTDIR) {
            missing = true;
            return fail("file not found");
        }
        return fail(std::strerror(errno));
    }
    // Links may point anywhere inside the folder, never out of it.
    if (real.size() <= base.size() || real.compare(0, base.size(), base) != 0 || real[base.size()] != '/')
        return fail("leads out of the content folder (through a link)");

    // Non-blocking and no controlling terminal: opening a FIFO or a device
    // returns at once, and fstat then refuses it before anything is read.
    f.fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (f.fd < 0) return fail(std::strerror(errno));
    // Asked of the open descriptor, not of the path, so the type and size belong to the very file
    // the caller goes on to read.
    if (::fstat(f.fd, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail(std::string(file_type(st.st_mode)) + ", not a regular file");
    const size_t cap = content_size_cap(kind);
    if (st.st_size < 0 || uint64_t(st.st_size) > cap) return fail(over_cap(uint64_t(st.st_size), kind));
    return true;
}

// Reads up to `n` bytes at `offset`; false on a read error.
bool read_at(int fd, uint64_t offset, size_t n, std::vector<uint8_t>& out, std::string& why) {
    out.resize(n);
    size_t have = 0;
    while (have < n) {
        const ssize_t got = ::pread(fd, out.data() + have, n - have, off_t(offset + have));
        if (got < 0) {
            if (errno == EINTR) continue;
            why = std::string("read error: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        have += size_t(got);
    }
    out.resize(have);
    return true;
}

}  // namespace

ContentEnds read_content_ends(const std::filesystem::path& root, std::string_view path, ContentKind kind,
                              size_t each) {
    ContentEnds out;
    Fd f;
    struct stat st {};
    if (!open_checked(root, path, kind, f, st, out.error, out.missing)) return out;
    out.size = uint64_t(st.st_size);
    std::string why;
    // With `each` 65536, a file of 100000 bytes has its tail start at 34464, so the two ends share
    // 31072 bytes. A file no longer than `each` gives 0, and both ends hold all of it.
    const uint64_t tail_at = out.size > each ? out.size - each : 0;
    if (!read_at(f.fd, 0, size_t(std::min<uint64_t>(each, out.size)), out.head, why) ||
        !read_at(f.fd, tail_at, size_t(out.size - tail_at), out.tail, why))
        out.error = std::string(path) + ": " + why;
    return out;
}

ContentBytes read_content_file(const std::filesystem::path& root, std::string_view path, ContentKind kind) {
    ContentBytes out;
    // Drops the bytes read so far, so that a refusal never carries part of a file. It moves `out`
    // away, so its result must be returned at once.
    auto fail = [&](std::string_view why) {
        out.bytes = {};
        out.error.assign(path.empty() ? std::string_view("(no path)") : path);
        out.error += ": ";
        out.error += why;
        return std::move(out);
    };
    Fd f;
    struct stat st {};
    // open_checked has already put the path into the error; going through `fail` here would add it
    // twice.
    if (!open_checked(root, path, kind, f, st, out.error, out.missing)) return out;
    const size_t cap = content_size_cap(kind);

    // The size is a hint (the file may change under us); the cap is the rule.
    out.bytes.resize(size_t(st.st_size) + 1);
    size_t have = 0;
    for (;;) {
        // A full buffer must grow before the next read, since a read of zero bytes returns 0 and
        // would pass for the end of the file. The buffer stops at cap + 1 bytes: filling that last
        // byte proves the file is too long without reading the rest.
        if (have == out.bytes.size()) {
            if (have > cap) return fail(over_cap(0, kind));
            out.bytes.resize(std::min(cap + 1, have * 2 + 4096));
        }
        const ssize_t n = ::read(f.fd, out.bytes.data() + have, out.bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::string("read error: ") + std::strerror(errno));
        }
        if (n == 0) break;
        have += size_t(n);
    }
    if (have > cap) return fail(over_cap(0, kind));
    out.bytes.resize(have);
    return out;
}

ContentReader content_folder_reader(std::filesystem::path root) {
    // The closure owns its copy of `root`, so the reader may outlive the caller's path.
    return [root = std::move(root)](std::string_view path, ContentKind kind) {
        return read_content_file(root, path, kind);
    };
}

ContentEndsReader content_folder_ends_reader(std::filesystem::path root) {
    return [root = std::move(root)](std::string_view path, ContentKind kind, size_t each) {
        return read_content_ends(root, path, kind, each);
    };
}

namespace {

// `path` as read_game_file finds it: under the content folder, or the rest
// of it under the songs folder; `read(root, relative)`.
template <class Result, class Read>
Result read_game_path(const std::filesystem::path& content, std::string_view path, Read read) {
    if (!path.starts_with(kImportedPrefix)) return read(content, path);
    if (imported_songs_dir().empty()) {
        Result none;
        none.error = std::string(path) + ": no songs folder is in use";
        return none;
    }
    // "imported/a/music.ogg" is read as "a/music.ogg" under the songs folder, so its path checks
    // and link limits apply to that folder, not to the content folder.
    Result c = read(imported_songs_dir(), path.substr(kImportedPrefix.size()));
    // Messages name the path as the game asked for it.
    if (!c) c.error = std::string(kImportedPrefix) + c.error;
    return c;
}

}  // namespace

ContentBytes read_game_file(const std::filesystem::path& content, std::string_view path, ContentKind kind) {
    return read_game_path<ContentBytes>(content, path, [kind](const std::filesystem::path& root, std::string_view p) {
        return read_content_file(root, p, kind);
    });
}

ContentEnds read_game_file_ends(const std::filesystem::path& content, std::string_view path, ContentKind kind,
                                size_t each) {
    return read_game_path<ContentEnds>(content, path, [kind, each](const std::filesystem::path& root,
                                                                   std::string_view p) {
        return read_content_ends(root, p, kind, each);
    });
}

}  // namespace lb
