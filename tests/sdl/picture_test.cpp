// Pictures from bytes: the header is the gate, so a small file cannot ask
// for gigabytes, and what is not a sound PNG is refused with a reason.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "sdl/picture.h"

namespace {

// A PNG of w x h pixels saved by SDL_image.
std::vector<uint8_t> png_of(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 200, 30, 255));
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4 + 1024);
    SDL_RWops* rw = SDL_RWFromMem(out.data(), int(out.size()));
    IMG_SavePNG_RW(s, rw, 0);
    out.resize(size_t(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return out;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The same file with the header's size changed (the CRC is not checked
// before the size is: a lying header is caught first, or by the decoder).
std::vector<uint8_t> with_size(std::vector<uint8_t> b, uint32_t w, uint32_t h) {
    put32(b, 16, w);
    put32(b, 20, h);
    return b;
}

TEST(Picture, HeaderDecidesBeforeAnyPixelIsDecoded) {
    const std::vector<uint8_t> good = png_of(8, 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;   // nullptr: decodes
    };
    std::vector<uint8_t> ihdr_renamed = good;
    ihdr_renamed[12] = 'X';
    // The end chunk replaced by one that claims more bytes than are left:
    // the decoder, given a short read, would loop over stale bytes for ever.
    std::vector<uint8_t> endless(good.begin(), good.end() - 12);
    const uint8_t tail[] = {0, 0, 0x10, 0, 't', 'R', 'N', 'S', 1, 2, 3, 4};
    endless.insert(endless.end(), std::begin(tail), std::end(tail));
    const Case cases[] = {
        {"small PNG", good, nullptr},
        {"20000 x 20000 header", with_size(good, 20000, 20000), "20000 x 20000 pixels, over the 4096 px a side"},
        {"wide", with_size(good, 4097, 1), "4097 x 1 pixels"},
        {"huge height", with_size(good, 1, 0x7fffffff), "1 x 2147483647 pixels"},
        {"zero size", with_size(good, 0, 4), "PNG picture of no size"},
        {"header chunk not first", ihdr_renamed, "no header chunk first"},
        {"not a PNG", std::vector<uint8_t>(64, 'x'), "not a PNG picture"},
        {"empty", {}, "not a PNG picture"},
        {"cut off", std::vector<uint8_t>(good.begin(), good.begin() + 40), "damaged PNG picture (cut off"},
        {"last chunk longer than the file", endless, "damaged PNG picture (cut off"},
        {"no end chunk", std::vector<uint8_t>(good.begin(), good.end() - 12), "damaged PNG picture (cut off"},
        {"header within the cap, smaller than it says", with_size(good, 16, 4), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        SDL_Surface* s = lb::sdl::decode_picture(c.bytes, why);
        if (c.error) {
            EXPECT_EQ(s, nullptr);
            EXPECT_NE(why.find(c.error), std::string::npos) << why;
        } else if (std::string(c.name) == "small PNG") {
            ASSERT_NE(s, nullptr) << why;
            EXPECT_EQ(s->w, 8);
            EXPECT_EQ(s->h, 4);
            EXPECT_EQ(s->format->format, uint32_t(SDL_PIXELFORMAT_ARGB8888));
        } else {
            // Damaged below the header: refused by the decoder, with a reason.
            EXPECT_EQ(s, nullptr);
            EXPECT_FALSE(why.empty());
        }
        if (s) SDL_FreeSurface(s);
    }
}

// A file's own word on whether every pixel is opaque: its colour type, and
// a transparency chunk anywhere before the pixels.
TEST(Picture, OpaqueByItsHeader) {
    // Signature, a header of the given colour type, the chunks named, the end.
    auto file = [](uint8_t colour_type, std::vector<const char*> chunks) {
        std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        auto chunk = [&b](const char* name, size_t length) {
            const size_t at = b.size();
            b.resize(at + 12 + length);
            put32(b, at, uint32_t(length));
            std::copy(name, name + 4, b.begin() + long(at) + 4);
        };
        chunk("IHDR", 13);
        put32(b, 16, 4);
        put32(b, 20, 4);
        b[24] = 8;
        b[25] = colour_type;
        for (const char* name : chunks) chunk(name, 6);
        chunk("IEND", 0);
        return b;
    };
    const std::vector<uint8_t> colour = file(2, {"IDAT"});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opaque;
    } cases[] = {
        {"colour", file(2, {"IDAT"}), true},
        {"grey", file(0, {"IDAT"}), true},
        {"palette", file(3, {"PLTE", "IDAT"}), true},
        {"colour with alpha", file(6, {"IDAT"}), false},
        {"grey with alpha", file(4, {"IDAT"}), false},
        {"palette with a transparency chunk", file(3, {"PLTE", "tRNS", "IDAT"}), false},
        {"colour with a transparency chunk", file(2, {"tRNS", "IDAT"}), false},
        {"a transparency chunk after the pixels does not count", file(2, {"IDAT", "tRNS"}), true},
        {"cut off before the pixels", std::vector<uint8_t>(colour.begin(), colour.begin() + 40), false},
        {"saved by SDL_image (colour with alpha)", png_of(4, 4), false},
        {"not a PNG", std::vector<uint8_t>(64, 'x'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(lb::sdl::picture_opaque(c.bytes), c.opaque) << c.name;
}

}  // namespace
