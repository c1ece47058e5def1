// Content read from a folder of the file system: what the desktop and the
// headless backends answer read_content with (and tools and tests that look
// at a content folder without running the engine).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content.h"

namespace lb {

// A content-relative path as read_content takes it: not empty, not absolute,
// no "." or ".." parts, no NUL. Otherwise false with `why` set.
bool content_path_ok(std::string_view path, std::string& why);

// Reads `path` under `root` with the checks of read_content: the file, after
// resolving links, is a regular file inside `root` and at most the kind's cap.
// Opened non-blocking and checked before any read, so a FIFO or a device
// cannot stall the caller.
ContentBytes read_content_file(const std::filesystem::path& root, std::string_view path, ContentKind kind);

// The first `each` bytes of a file and its last `each` (overlapping when it
// is short), with the same checks: a header and an end marker without
// reading what lies between.
ContentEnds read_content_ends(const std::filesystem::path& root, std::string_view path, ContentKind kind,
                              size_t each);

// A reader of the folder `root` (tools and tests that look at a content
// folder of their own), and of its files' ends.
ContentReader content_folder_reader(std::filesystem::path root);
ContentEndsReader content_folder_ends_reader(std::filesystem::path root);

// What a backend answers read_content with: `path` under `content`, or,
// for a path under kImportedPrefix, the rest of it under the player's songs
// folder (refused when there is none).
ContentBytes read_game_file(const std::filesystem::path& content, std::string_view path, ContentKind kind);
ContentEnds read_game_file_ends(const std::filesystem::path& content, std::string_view path, ContentKind kind,
                                size_t each);

}  // namespace lb
