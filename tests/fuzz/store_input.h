// The store fuzzer's input: a progress.db and what another program may have
// left beside it.
//
//   byte 0      bit 0: a -journal follows, bit 1: a -wal follows
//   bytes 1-4   length of progress.db, little-endian (clipped to what is there)
//   then        progress.db's bytes, then the side files' bytes (split in two
//               halves, journal first, when both are there)
//
// Anything shorter is progress.db alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lbfuzz {

struct StoreInput {
    std::string db, journal, wal;
    bool has_journal = false, has_wal = false;
};

inline StoreInput parse_store_input(std::string_view in) {
    StoreInput out;
    if (in.size() < 5) {
        out.db = in;
        return out;
    }
    const auto flags = uint8_t(in[0]);
    size_t len = 0;
    for (int i = 4; i >= 1; --i) len = len * 256 + uint8_t(in[size_t(i)]);
    in.remove_prefix(5);
    if (len > in.size()) len = in.size();
    out.db = in.substr(0, len);
    std::string_view side = in.substr(len);
    out.has_journal = flags & 1;
    out.has_wal = flags & 2;
    if (out.has_journal && out.has_wal) {
        out.journal = side.substr(0, side.size() / 2);
        out.wal = side.substr(side.size() / 2);
    } else if (out.has_journal) {
        out.journal = side;
    } else if (out.has_wal) {
        out.wal = side;
    }
    return out;
}

inline std::string frame_store_input(const StoreInput& s) {
    std::string out(1, char((s.has_journal ? 1 : 0) | (s.has_wal ? 2 : 0)));
    for (int i = 0; i < 4; ++i) out += char((s.db.size() >> (8 * i)) & 0xff);
    out += s.db;
    if (s.has_journal && s.has_wal && s.journal.size() != s.wal.size()) {
        // Halves must come out as they went in: pad the shorter journal.
        std::string j = s.journal, w = s.wal;
        if (j.size() < w.size()) j.resize(w.size(), '\0');
        else w.resize(j.size(), '\0');
        return out + j + w;
    }
    return out + s.journal + s.wal;
}

}  // namespace lbfuzz
