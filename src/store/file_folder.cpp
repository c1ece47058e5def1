/*
 * Keeps named files under root_ and replaces them whole. Names are first resolved by inside(),
 * whose empty path means refusal. write() fills a temporary file, syncs it and renames it over the
 * target, so a reader finds the old content or the new, not a half. After a successful write or
 * removal the folder is synced and then written_ is called, if set.
 */
#include "store/file_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace lb {

namespace {

// Opens a path just to fsync it; used on folders, where it makes a rename or removal last through
// a power cut.
bool sync_fd_path(const fs::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// write may take only part of the bytes, so the loop goes on from where it stopped; a signal
// merely repeats the call.
bool write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

fs::path FileSaveFolder::inside(std::string_view name) const {
    // Resolves dots by text alone: "a/../b" becomes "b", while "../b" keeps its ".." and is
    // refused below.
    const fs::path rel = fs::path(name).lexically_normal();
    if (rel.empty() || rel.is_absolute()) return {};
    for (const fs::path& part : rel)
        if (part == "..") return {};
    // Every folder on the way must be a real folder, not a link elsewhere.
    fs::path at = root_;
    const fs::path parent = rel.parent_path();
    for (const fs::path& part : parent) {
        at /= part;
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(at, ec);
        // A missing folder passes, because write() creates it afterwards.
        if (!ec && st.type() != fs::file_type::directory && st.type() != fs::file_type::not_found) return {};
    }
    return root_ / rel;
}

bool FileSaveFolder::write(std::string_view name, std::string_view bytes, std::string& error) {
    const fs::path to = inside(name);
    if (to.empty()) {
        error = where(name) + ": not inside the data folder; not written";
        return false;
    }
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) {
        error = to.parent_path().string() + ": cannot be made (" + ec.message() + "); " + std::string(name) + " is not saved";
        return false;
    }
    // In the target's own folder, since a rename works only within one file system. The process id
    // keeps two processes from sharing a temporary file.
    const fs::path tmp = to.string() + ".tmp-" + std::to_string(::getpid());
    // O_EXCL below fails on an existing file, such as one left by a crash under the same process
    // id.
    fs::remove(tmp, ec);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = to.string() + ": cannot be written (" + std::strerror(errno) + "); not saved";
        return false;
    }
    // Synced before the rename; otherwise a power cut could leave the new name on missing content.
    const bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    // close and remove may change errno before the message is built.
    const int saved_errno = errno;
    ::close(fd);
    if (!ok) {
        fs::remove(tmp, ec);
        error = to.string() + ": cannot be written (" + std::strerror(saved_errno) + "); not saved";
        return false;
    }
    // The rename replaces the name, never what an old link there points at.
    fs::rename(tmp, to, ec);
    if (ec) {
        fs::remove(tmp, ec);
        error = to.string() + ": cannot be written (" + ec.message() + "); not saved";
        return false;
    }
    sync_fd_path(to.parent_path(), O_RDONLY | O_DIRECTORY);
    if (written_) written_();
    return true;
}

std::optional<std::string> FileSaveFolder::read(std::string_view name, std::string& error) {
    const fs::path from = inside(name);
    if (from.empty()) {
        error = where(name) + ": not inside the data folder";
        return std::nullopt;
    }
    // O_NONBLOCK keeps the open from waiting if the name is a pipe; O_NOFOLLOW refuses a link as
    // the last part, which inside() does not check.
    const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = from.string() + ": cannot be read (" + std::strerror(errno) + ")";
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = from.string() + ": cannot be read (" + std::strerror(errno) + ")";
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
        // Tested as the data grows, so memory use passes the limit by no more than one buffer.
        if (out.size() > kMaxRead) {
            ::close(fd);
            error = from.string() + ": too large to be ours";
            return std::nullopt;
        }
    }
    ::close(fd);
    return out;
}

std::vector<std::string> FileSaveFolder::list(std::string_view folder) {
    std::vector<std::string> out;
    // inside() checks only the folders above the last part, so a dummy "x" makes it check the
    // folder itself.
    const fs::path dir = inside(std::string(folder) + "/x");
    if (dir.empty()) return out;
    std::error_code ec;
    if (fs::symlink_status(dir.parent_path(), ec).type() != fs::file_type::directory) return out;
    for (fs::directory_iterator it(dir.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->symlink_status(sec).type() != fs::file_type::regular) continue;
        out.push_back(std::string(folder) + "/" + it->path().filename().string());
    }
    // Directory order is unspecified.
    std::sort(out.begin(), out.end());
    return out;
}

bool FileSaveFolder::remove(std::string_view name) {
    const fs::path p = inside(name);
    if (p.empty()) return false;
    std::error_code ec;
    // Also false, without an error, when there was no such file; then nothing is synced or
    // reported.
    const bool gone = fs::remove(p, ec);
    if (gone) {
        sync_fd_path(p.parent_path(), O_RDONLY | O_DIRECTORY);
        if (written_) written_();
    }
    return gone;
}

}  // namespace lb
