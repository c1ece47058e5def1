#include "sdl/picture.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(LB_HAVE_LIBPNG)
#include <png.h>
#else
#include <SDL_image.h>
#endif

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

// Where each output pixel samples its source along one axis: the two
// neighbours and the weight (0..256) of the second, centres aligned, as
// SDL's linear stretch samples.
struct Taps {
    std::vector<int> first;
    std::vector<int> weight;
};

Taps taps(int from, int to) {
    Taps t;
    t.first.resize(size_t(to));
    t.weight.resize(size_t(to));
    const double step = double(from) / double(to);
    for (int i = 0; i < to; ++i) {
        const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, double(from - 1));
        const int lo = std::min(int(at), from - 1);
        t.first[size_t(i)] = lo;
        t.weight[size_t(i)] = lo + 1 < from ? int((at - lo) * 256.0 + 0.5) : 0;
    }
    return t;
}

// One output row from two source rows (32-bit pixels, any channel order):
// first down the column (a straight loop over bytes), then along the row,
// where halving, the usual case, is a plain average of neighbours.
void blend_row(const uint8_t* top, const uint8_t* bottom, int wy, const Taps& xs, int from_w, uint8_t* column,
               uint8_t* out) {
    const size_t bytes = size_t(from_w) * 4;
    const uint8_t* v = top;
    if (wy && top != bottom) {
        for (size_t i = 0; i < bytes; ++i) column[i] = uint8_t((top[i] * (256 - wy) + bottom[i] * wy + 128) >> 8);
        v = column;
    }
    const size_t n = xs.first.size();
    if (size_t(from_w) == 2 * n) {
        for (size_t i = 0; i < n * 4; ++i) {
            const size_t x = i >> 2, c = i & 3;
            out[i] = uint8_t((v[8 * x + c] + v[8 * x + 4 + c] + 1) >> 1);
        }
        return;
    }
    for (size_t x = 0; x < n; ++x) {
        const int wx = xs.weight[x];
        const uint8_t* a = v + 4 * xs.first[x];
        const int ax = wx ? 4 : 0;   // the right neighbour, or the pixel itself at the edge
        for (int c = 0; c < 4; ++c) out[4 * x + size_t(c)] = uint8_t((a[c] * (256 - wx) + a[c + ax] * wx + 128) >> 8);
    }
}

#if defined(LB_HAVE_LIBPNG)

struct Source {
    const uint8_t* data;
    size_t size, at;
    char message[160];
};

void read_bytes(png_structp png, png_bytep out, size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (n > s->size - s->at) png_error(png, "cut off");
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
}

void on_error(png_structp png, png_const_charp message) {
    auto* s = static_cast<Source*>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}   // colour profiles and the like: drawn as they are

// Everything a decode holds, freed on every way out (the decoder leaves by
// longjmp on an error, so nothing here has a destructor).
struct Decode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    SDL_Surface* out = nullptr;
    uint8_t* rows = nullptr;      // two source rows, or the whole picture when interlaced
    Taps* xs = nullptr;
    Taps* ys = nullptr;
    void release(bool keep_out) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        delete xs;
        delete ys;
        if (!keep_out && out) SDL_FreeSurface(out);
    }
};

// Decodes into `d.out` (already made at its size); false with `s.message`.
bool run(Decode& d, Source& s, int w, int h) {
    if (setjmp(png_jmpbuf(d.png))) return false;
    png_set_read_fn(d.png, &s, read_bytes);
    // The chunk and stream checksums are a fifth of the decoding time and
    // guard against what the content's own build never makes; the structure
    // (chunk lengths, the sizes, the end chunk, the compressed stream) is
    // still checked, so a cut or lying file is refused as before.
    png_set_crc_action(d.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#if defined(PNG_IGNORE_ADLER32)
    png_set_option(d.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(d.png, d.info);
    png_set_expand(d.png);
    png_set_strip_16(d.png);
    png_set_gray_to_rgb(d.png);
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    png_set_bgr(d.png);   // ARGB8888 is B, G, R, A in memory
    png_set_filler(d.png, 0xFF, PNG_FILLER_AFTER);
#else
    png_set_swap_alpha(d.png);
    png_set_filler(d.png, 0xFF, PNG_FILLER_BEFORE);
#endif
    const int passes = png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    if (png_get_rowbytes(d.png, d.info) != size_t(w) * 4) png_error(d.png, "unexpected row layout");
    SDL_Surface* out = d.out;
    auto* dst = static_cast<uint8_t*>(out->pixels);
    const size_t row = size_t(w) * 4;
    if (out->w == w && out->h == h) {
        // Its own size: straight into the surface, row by row.
        for (int p = 0; p < passes; ++p)
            for (int y = 0; y < h; ++y) png_read_row(d.png, dst + size_t(y) * size_t(out->pitch), nullptr);
        png_read_end(d.png, nullptr);
        return true;
    }
    d.xs = new Taps(taps(w, out->w));
    d.ys = new Taps(taps(h, out->h));
    if (passes > 1) {
        // Interlaced: every pass touches every row, so the picture is held whole.
        d.rows = static_cast<uint8_t*>(std::malloc(row * size_t(h + 1)));
        if (!d.rows) png_error(d.png, "out of memory");
        for (int p = 0; p < passes; ++p)
            for (int y = 0; y < h; ++y) png_read_row(d.png, d.rows + row * size_t(y), nullptr);
        uint8_t* column = d.rows + row * size_t(h);
        for (int y = 0; y < out->h; ++y) {
            const int y0 = d.ys->first[size_t(y)], wy = d.ys->weight[size_t(y)];
            blend_row(d.rows + row * size_t(y0), d.rows + row * size_t(wy ? y0 + 1 : y0), wy, *d.xs, w, column,
                      dst + size_t(y) * size_t(out->pitch));
        }
        return true;
    }
    // Two source rows at a time, the upper and the lower neighbour.
    d.rows = static_cast<uint8_t*>(std::malloc(row * 3));
    if (!d.rows) png_error(d.png, "out of memory");
    uint8_t* slot[2] = {d.rows, d.rows + row};
    uint8_t* column = d.rows + 2 * row;
    int read = -1;   // the last source row read; it is in slot[read & 1]
    for (int y = 0; y < out->h; ++y) {
        const int y0 = d.ys->first[size_t(y)], wy = d.ys->weight[size_t(y)];
        const int y1 = wy ? y0 + 1 : y0;
        while (read < y1) {
            ++read;
            png_read_row(d.png, slot[read & 1], nullptr);
        }
        blend_row(slot[y0 & 1], slot[y1 & 1], wy, *d.xs, w, column, dst + size_t(y) * size_t(out->pitch));
    }
    return true;   // the rows below the last one needed are never decoded
}

SDL_Surface* decode_png(std::span<const uint8_t> bytes, int w, int h, int out_w, int out_h, std::string& error) {
    Source s{bytes.data(), bytes.size(), 0, {}};
    Decode d;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    d.info = d.png ? png_create_info_struct(d.png) : nullptr;
    d.out = d.info ? uncleared_surface(out_w, out_h) : nullptr;
    if (!d.out) {
        d.release(false);
        error = "out of memory";
        return nullptr;
    }
    png_set_user_limits(d.png, uint32_t(picture_max_side), uint32_t(picture_max_side));
    if (!run(d, s, w, h)) {
        d.release(false);
        error = std::string("damaged PNG picture (") + s.message + ")";
        return nullptr;
    }
    SDL_Surface* out = d.out;
    d.release(true);
    return out;
}

#else   // the browser build decodes through SDL_image

SDL_Surface* decode_png(std::span<const uint8_t> bytes, int w, int h, int out_w, int out_h, std::string& error) {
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
    if (s->w != w || s->h != h) {
        SDL_FreeSurface(s);
        error = "damaged PNG picture";
        return nullptr;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) {
        error = std::string("cannot be converted: ") + SDL_GetError();
        return nullptr;
    }
    if (out_w == w && out_h == h) return argb;
    SDL_Surface* scaled = scale_picture(argb, out_w, out_h);
    if (!scaled) error = "out of memory";
    SDL_FreeSurface(argb);
    return scaled;
}

#endif

}  // namespace

SDL_Surface* scale_picture(const SDL_Surface* whole, int width, int height) {
    const int w = whole->w, h = whole->h;
    width = std::clamp(width, 1, w);
    height = std::clamp(height, 1, h);
    SDL_Surface* scaled = uncleared_surface(width, height);
    if (!scaled) return nullptr;
    const Taps xs = taps(w, width), ys = taps(h, height);
    const auto* src = static_cast<const uint8_t*>(whole->pixels);
    std::vector<uint8_t> column(size_t(w) * 4);
    for (int y = 0; y < height; ++y) {
        const int y0 = ys.first[size_t(y)], wy = ys.weight[size_t(y)];
        blend_row(src + size_t(y0) * size_t(whole->pitch), src + size_t(wy ? y0 + 1 : y0) * size_t(whole->pitch), wy,
                  xs, w, column.data(), static_cast<uint8_t*>(scaled->pixels) + size_t(y) * size_t(scaled->pitch));
    }
    return scaled;
}

bool picture_opaque(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8 + 8 + 13 + 4) return false;
    // The header's colour type: grey, colour or palette, without an alpha
    // channel; and no transparency chunk before the pixels.
    const uint8_t type = bytes[8 + 8 + 9];
    if (type != 0 && type != 2 && type != 3) return false;
    for (size_t at = 8; bytes.size() - at >= 12;) {
        const uint64_t length = be32(bytes.data() + at);
        const uint8_t* name = bytes.data() + at + 4;
        if (std::memcmp(name, "tRNS", 4) == 0) return false;
        if (std::memcmp(name, "IDAT", 4) == 0 || std::memcmp(name, "IEND", 4) == 0) return true;
        if (length > bytes.size() - at - 12) return false;
        at += 12 + size_t(length);
    }
    return false;
}

SDL_Surface* uncleared_surface(int width, int height) {
    const size_t bytes = size_t(width) * size_t(height) * 4;
    void* pixels = SDL_malloc(bytes ? bytes : 4);
    if (!pixels) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        SDL_free(pixels);
        return nullptr;
    }
    s->flags &= ~Uint32(SDL_PREALLOC);   // the surface owns its pixels: SDL_FreeSurface frees them
    return s;
}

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

SDL_Surface* decode_picture(std::span<const uint8_t> bytes, int width, int height, std::string& error) {
    int w = 0, h = 0;
    if (!picture_size(bytes, w, h, error)) return nullptr;
    if (!chunks_complete(bytes)) {
        error = "damaged PNG picture (cut off, or a chunk longer than the file)";
        return nullptr;
    }
    return decode_png(bytes, w, h, std::clamp(width, 1, w), std::clamp(height, 1, h), error);
}

SDL_Surface* decode_picture(std::span<const uint8_t> bytes, std::string& error) {
    return decode_picture(bytes, picture_max_side, picture_max_side, error);
}

}  // namespace lb::sdl
