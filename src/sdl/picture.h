// Pictures from their file's bytes: the PNG header is read first, and a
// picture larger than the cap (or not a PNG at all) is refused before a
// pixel is decoded, so a small file cannot ask for gigabytes.
//
//   std::string why;
//   SDL_Surface* s = decode_picture(bytes, why);             // null: `why` says what is wrong
//   SDL_Surface* half = decode_picture(bytes, 540, 960, why); // scaled down as it is read
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct SDL_Surface;

namespace lb::sdl {

inline constexpr int picture_max_side = 4096;   // pixels, either way

// Width and height from a PNG's header, checked against the cap. False with
// `error` (one line, no path) when the bytes are not a PNG or too large.
bool picture_size(std::span<const uint8_t> bytes, int& width, int& height, std::string& error);

// Decodes a PNG into a new 32-bit ARGB surface (the caller frees it), or
// returns null with `error` set.
SDL_Surface* decode_picture(std::span<const uint8_t> bytes, std::string& error);

// The same at width x height, no larger than the picture (a larger size is
// taken as its own): rows are scaled linearly as they are decoded, the way
// SDL stretches, so no full-size copy is ever held.
SDL_Surface* decode_picture(std::span<const uint8_t> bytes, int width, int height, std::string& error);

// `whole` (a decoded picture at its own size) scaled down to width x height
// (no larger) the way decode_picture scales as it reads: the same pixels.
// Null when out of memory.
SDL_Surface* scale_picture(const SDL_Surface* whole, int width, int height);

// Whether every pixel of the PNG is opaque by its header: no alpha channel
// and no transparency chunk. False when it cannot tell.
bool picture_opaque(std::span<const uint8_t> bytes);

// A surface whose pixels are not cleared first, for callers that write
// every one of them; freed with SDL_FreeSurface.
SDL_Surface* uncleared_surface(int width, int height);

}  // namespace lb::sdl
