// A picture file's bytes through the header check and the decoder: either a
// surface of the size its header gave (never over the cap) or one error
// line; nothing allocated for a size the header was refused for.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sdl/picture.h"

namespace {

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xedb88320u : c >> 1;
    }
    return c ^ 0xffffffffu;
}

// Mutations break the chunks' checksums, which stops the decoder at the
// first one; putting them right lets it reach the pixels.
void fix_png_checksums(std::vector<uint8_t>& b) {
    for (size_t at = 8; at + 12 <= b.size();) {
        const size_t len = size_t(b[at]) << 24 | size_t(b[at + 1]) << 16 | size_t(b[at + 2]) << 8 | b[at + 3];
        if (len > b.size() - at - 12) return;
        const uint32_t c = crc32(b.data() + at + 4, len + 4);
        for (int k = 0; k < 4; ++k) b[at + 8 + len + size_t(k)] = uint8_t(c >> (24 - 8 * k));
        at += 12 + len;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    fix_png_checksums(bytes);
    int w = 0, h = 0;
    std::string header_error;
    const bool header_ok = lb::sdl::picture_size(bytes, w, h, header_error);
    std::string error;
    SDL_Surface* s = lb::sdl::decode_picture(bytes, error);
    LBFUZZ_CHECK(header_ok || !s, "decoded past a refused header: " + header_error);
    if (s) {
        LBFUZZ_CHECK(s->w == w && s->h == h, "the header's size");
        LBFUZZ_CHECK(s->w <= lb::sdl::picture_max_side && s->h <= lb::sdl::picture_max_side, "the cap");
        LBFUZZ_CHECK(s->format->format == SDL_PIXELFORMAT_ARGB8888, "ARGB");
        SDL_FreeSurface(s);
    } else {
        LBFUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos, "one error line");
    }
    return 0;
}
