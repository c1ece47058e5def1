#include "sdl/picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace lb::sdl {

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Every chunk lies inside the bytes and the last is IEND. The decoder takes
// a short read for data (it reads the stale bytes again and again, chunk
// after chunk, for ever), so it must never be asked to read past the end.
bool chunks_complete(std::span<const uint8_t> bytes) {
    for (size_t at = 8; bytes.size() - at >= 12;) {
        const uint64_t length = be32(bytes.data() + at);
        if (length > bytes.size() - at - 12) return false;
        if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) return true;
        at += 12 + size_t(length);
    }
    return false;
}

}  // namespace

bool picture_size(std::span<const uint8_t> bytes, int& width, int& height, std::string& error) {
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, then the IHDR chunk: length 13, type, width, height, ...
    if (bytes.size() < 8 + 8 + 13 + 4 || std::memcmp(bytes.data(), signature, 8) != 0) {
        error = "not a PNG picture";
        return false;
    }
    const uint8_t* ihdr = bytes.data() + 8;
    if (be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) {
        error = "damaged PNG picture (no header chunk first)";
        return false;
    }
    const uint32_t w = be32(ihdr + 8), h = be32(ihdr + 12);
    if (w == 0 || h == 0) {
        error = "PNG picture of no size";
        return false;
    }
    if (w > uint32_t(picture_max_side) || h > uint32_t(picture_max_side)) {
        error = std::to_string(w) + " x " + std::to_string(h) + " pixels, over the " +
                std::to_string(picture_max_side) + " px a side a picture may have";
        return false;
    }
    width = int(w);
    height = int(h);
    return true;
}

SDL_Surface* decode_picture(std::span<const uint8_t> bytes, std::string& error) {
    int w = 0, h = 0;
    if (!picture_size(bytes, w, h, error)) return nullptr;
    if (!chunks_complete(bytes)) {
        error = "damaged PNG picture (cut off, or a chunk longer than the file)";
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_Surface* s = IMG_LoadTyped_RW(rw, 1, "PNG");
    if (!s) {
        error = IMG_GetError();
        return nullptr;
    }
    // The header said one size; what came out must be it.
    if (s->w != w || s->h != h) {
        SDL_FreeSurface(s);
        error = "damaged PNG picture";
        return nullptr;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) error = std::string("cannot be converted: ") + SDL_GetError();
    return argb;
}

}  // namespace lb::sdl
