// Content files: the one way the game and the engine read what ships with it
// (charts, song and level descriptions, pictures, sounds, music, fonts).
//
//   ContentBytes c = read_content("songs/tutorial/song.json", ContentKind::Description);
//   if (!c) { log_error(c.error); return; }       // one line naming the file
//
// Paths are relative to the content folder, with '/' between parts. Only a
// regular file inside that folder is read (links are followed, but must end
// inside it); `..`, absolute paths, FIFOs and devices are refused, and each
// kind has a size cap, so no content file can hang or exhaust the game.
// Safe to call from the async loader's worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lb {

enum class ContentKind : uint8_t {
    Chart,          // songs/<id>/*.json note charts
    Description,    // song.json, levels.json and other small descriptions
    Picture,        // art/*.png
    Audio,          // sounds and music
    Font,           // fonts/*
};

// Largest file of each kind read, in bytes.
constexpr size_t content_size_cap(ContentKind kind) {
    switch (kind) {
        case ContentKind::Chart: return size_t(32) << 20;          // about half a million notes
        case ContentKind::Description: return size_t(1) << 20;
        case ContentKind::Picture: return size_t(32) << 20;
        case ContentKind::Audio: return size_t(128) << 20;         // twelve minutes of 16-bit stereo WAV
        case ContentKind::Font: return size_t(16) << 20;
    }
    return 0;
}

const char* content_kind_name(ContentKind kind);   // "chart", "picture", ...

// A file's bytes, or why there are none: `error` is one line starting with
// the content path ("songs/x/song.json: larger than the 1 MB cap of a description").
struct ContentBytes {
    std::vector<uint8_t> bytes;
    std::string error;              // empty when the read succeeded
    bool missing = false;           // there is no such file (not refused, not unreadable)
    explicit operator bool() const { return error.empty(); }
};

// Reads through the running platform (the content folder given at start);
// with no engine running, from the default content folder.
ContentBytes read_content(std::string_view path, ContentKind kind);

// The first `each` bytes of a content file and its last `each` (the same
// bytes twice when the file is short), with read_content's checks: a
// header and an end marker without reading what lies between.
struct ContentEnds {
    std::vector<uint8_t> head, tail;
    uint64_t size = 0;
    std::string error;       // "PATH: why"; empty when read
    bool missing = false;
    explicit operator bool() const { return error.empty(); }
};
ContentEnds read_content_ends(std::string_view path, ContentKind kind, size_t each);

// Something that reads content as read_content does: read_content itself in
// the game, a given folder in tools and tests.
using ContentReader = std::function<ContentBytes(std::string_view path, ContentKind kind)>;
using ContentEndsReader = std::function<ContentEnds(std::string_view path, ContentKind kind, size_t each)>;

}  // namespace lb
