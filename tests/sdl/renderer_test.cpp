// The draw-list renderer on a software renderer: where things land (y up,
// letterbox), tint, rotation, nine-slice borders, vertical tiling, labels
// rendered once and cached, and pictures that cannot be loaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/content_files.h"
#include "sdl/renderer.h"
#include "headless/app.h"
#include "platform/ui.h"

using namespace lb;
using namespace lb::sdl;
namespace fs = std::filesystem;

namespace {

// Draws short command lists through Renderer into offscreen SDL surfaces and reads the pixels back
// to see what landed where. Target holds the surface and its software renderer and turns canvas
// points into pixels; ArtDir writes throwaway PNGs, which reader() hands to the renderer while
// fonts come from the built content. The tests that make a Renderer declare its Target first, so
// the SDL renderer outlives the object drawing with it. The tests in namespace copies draw the
// same command a second time, by plain SDL calls or at another angle, and compare the two surfaces
// pixel by pixel.
struct Rgb {
    int r, g, b;
};

// A software renderer over an offscreen surface.
struct Target {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    int w, h;
    Target(int width, int height) : w(width), h(height) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        // The software renderer writes straight into this surface's pixels, which is why at() can
        // read a result from memory without a present or a read-back call.
        sdl = SDL_CreateSoftwareRenderer(surface);
    }
    ~Target() {
        // The renderer goes first because it draws into the surface; freeing the surface before it
        // would leave it pointing at released memory.
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
    }
    // Worked out from the target's own size, so a frame drawn with this box and a point looked up
    // by canvas() share one scale and one set of bars.
    Letterbox box() const { return fit_canvas(w, h); }
    Rgb at(int x, int y) {
        // SDL may hold draw commands back in a batch. Without the flush the surface could still
        // show what was there before the last draw.
        SDL_RenderFlush(sdl);
        // Rows are stepped by pitch, in bytes, since a surface row may be longer than w * 4.
        // Neither x nor y is checked, so callers must stay inside the target.
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        Uint32 px;
        std::memcpy(&px, row + x * 4, 4);
        Uint8 r, g, b, a;
        SDL_GetRGBA(px, surface->format, &r, &g, &b, &a);
        return {r, g, b};
    }
    // Pixel under a canvas point.
    Rgb canvas(float cx, float cy) {
        // With a 540 x 960 target the scale is 0.5, so canvas (244, 960) becomes window (122,
        // 480): y is flipped on the way. Fractions are cut off, not rounded.
        const Vec2 p = canvas_to_window(box(), {cx, cy});
        return at(int(p.x), int(p.y));
    }
    // Counts over window pixels, not canvas units, with x1 and y1 left out. The channel sum must
    // pass 300, so white (765) counts but pure red (255) does not.
    int bright_pixels(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgb c = at(x, y);
                if (c.r + c.g + c.b > 300) ++n;
            }
        return n;
    }
};

// Each channel may be off by tol levels on its own, which absorbs rounding in colour conversion
// and blending. Blended results pass a wider tolerance.
bool near(Rgb c, Rgb want, int tol = 12) {
    return std::abs(c.r - want.r) <= tol && std::abs(c.g - want.g) <= tol && std::abs(c.b - want.b) <= tol;
}

std::string str(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

struct ArtDir {
    fs::path root;
    ArtDir() {
        std::string tmpl = (fs::temp_directory_path() / "lb-art-XXXXXX").string();
        // mkdtemp replaces the X's inside tmpl itself, so after the call tmpl holds the path of
        // the new folder, one no other run shares. With no folder there is nothing to test
        // against, and the whole process stops.
        if (!mkdtemp(tmpl.data())) std::abort();
        root = tmpl;
        fs::create_directories(root / "art");
    }
    ~ArtDir() {
        // The error_code form does not throw on a file system error, which matters in a
        // destructor; a folder that cannot be removed is left behind without failing the test.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path art() const { return root / "art"; }
    // Calls fill once per pixel in image coordinates, where y 0 is the top row, the opposite of
    // the canvas. Alpha is fixed at 255; save_rgba below is the one for see-through pictures.
    void picture(const std::string& name, int w, int h, const std::function<Rgb(int, int)>& fill) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb c = fill(x, y);
                const Uint32 px = SDL_MapRGBA(s->format, Uint8(c.r), Uint8(c.g), Uint8(c.b), 255);
                std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, &px, 4);
            }
        IMG_SavePNG(s, (art() / (name + ".png")).c_str());
        SDL_FreeSurface(s);
    }
};

// Centre and size are in canvas units with y up, and rotation is in degrees. A centre of (270,
// 480) with size (540, 960) covers x 0 to 540 and y 0 to 960.
DrawCmd rect(Vec2 center, Vec2 size, Color c, float rotation = 0) {
    DrawCmd d;
    d.kind = DrawCmd::Kind::Rect;
    d.center = center;
    d.size = size;
    d.color = c;
    d.rotation = rotation;
    return d;
}

// The name carries no folder or extension: "white" is found as art/white.png under the reader's
// root. Colour, slices and tiling keep DrawCmd's defaults until a test sets them.
DrawCmd picture(std::string_view name, Vec2 center, Vec2 size) {
    DrawCmd d;
    d.kind = DrawCmd::Kind::Sprite;
    d.sprite = sprite(name);
    d.center = center;
    d.size = size;
    return d;
}

// The default clear is opaque black, the same as the letterbox bars, so a test that must tell
// canvas from bar passes another colour.
DrawList list_of(std::initializer_list<DrawCmd> cmds, Color clear = {0, 0, 0, 1}) {
    DrawList l;
    l.clear = clear;
    l.cmds = cmds;
    return l;
}

// Pictures from `root`, fonts from the built content.
lb::ContentReader reader(const fs::path& root) {
    // Read once, when the reader is made. If the variable is unset the font folder is an empty
    // path, and label tests stop earlier, at have_font().
    const char* built = std::getenv("LB_CONTENT_DIR");
    return [root, fonts = fs::path(built ? built : "")](std::string_view path, lb::ContentKind kind) {
        // Only fonts go to the built content. That lets the label tests pass a root that does not
        // exist and still get their glyphs.
        return lb::read_content_file(kind == lb::ContentKind::Font ? fonts : root, path, kind);
    };
}

// True as soon as one candidate file can be read, false when LB_CONTENT_DIR is unset. Label tests
// assert on it first, so a missing font fails with its own message and not as a puzzling pixel
// count.
bool have_font(Font f) {
    const char* built = std::getenv("LB_CONTENT_DIR");
    for (const auto& p : font_candidates(f))
        if (built && lb::read_content_file(built, p, lb::ContentKind::Font)) return true;
    return false;
}

constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kBlack{0, 0, 0};

TEST(Renderer, CanvasIsLetterboxedAndYPointsUp) {
    Target t(200, 192);   // scale 0.1, 46 px bars left and right
    Renderer r(t.sdl, reader("/nonexistent"));
    // The clear colour 0.2, 0.4, 0.6 comes out as 51, 102, 153. Being neither black nor red, it
    // separates the empty canvas from both the bars and the rectangle.
    r.draw_frame(list_of({rect({270, 480}, {540, 960}, {1, 0, 0, 1})}, {0.2f, 0.4f, 0.6f, 1}), t.box());
    EXPECT_TRUE(near(t.at(10, 96), kBlack)) << str(t.at(10, 96));
    EXPECT_TRUE(near(t.at(190, 96), kBlack));
    // The rectangle is the canvas's bottom-left quarter: bottom-left on screen.
    EXPECT_TRUE(near(t.at(46 + 27, 144), kRed)) << str(t.at(73, 144));
    // Column 46 + 81 is in the right half of the picture and row 48 in the upper half. A rectangle
    // placed with y down would turn the next sample, straight above the red one, red.
    EXPECT_TRUE(near(t.at(46 + 81, 48), {51, 102, 153})) << str(t.at(127, 48));
    EXPECT_TRUE(near(t.at(46 + 27, 48), {51, 102, 153}));
}

TEST(Renderer, RotationIsCounterClockwiseAboutTheCentre) {
    Target t(108, 192);
    Renderer r(t.sdl, reader("/nonexistent"));
    // A wide bar turned a quarter turn stands upright.
    r.draw_frame(list_of({rect({540, 960}, {800, 100}, {0, 1, 0, 1}, 90)}), t.box());
    // After the quarter turn the bar covers x 490 to 590 and y 560 to 1360, so a point 300 units
    // above the centre is inside and one 300 units to the right is outside.
    EXPECT_TRUE(near(t.canvas(540, 960 + 300), kGreen));
    EXPECT_TRUE(near(t.canvas(540 + 300, 960), kBlack));
    // A small turn tilts the right end up (counter-clockwise in y-up space).
    r.draw_frame(list_of({rect({540, 960}, {800, 60}, {0, 1, 0, 1}, 20)}), t.box());
    // The bar's centre line rises 300 * tan(20°), about 109 units, over 300 units to the right.
    // The mirrored point 109 units below the centre would be green if the turn went clockwise.
    EXPECT_TRUE(near(t.canvas(540 + 300, 960 + 109), kGreen)) << str(t.canvas(840, 1069));
    EXPECT_TRUE(near(t.canvas(540 + 300, 960 - 109), kBlack));
}

TEST(Renderer, SpritesAreTintedAndBlended) {
    ArtDir dir;
    dir.picture("white", 8, 8, [](int, int) { return Rgb{255, 255, 255}; });
    Target t(108, 192);
    Renderer r(t.sdl, reader(dir.root));
    DrawCmd d = picture("white", {540, 960}, {1080, 1920});
    // The tint multiplies the picture's colour, so a white picture shows the tint itself.
    d.color = {0, 1, 0, 1};
    r.draw_frame(list_of({d}), t.box());
    EXPECT_TRUE(near(t.at(54, 96), kGreen)) << str(t.at(54, 96));
    d.color = {1, 0, 0, 0.5f};
    r.draw_frame(list_of({d}, {0, 0, 1, 1}), t.box());
    // Half-transparent red over blue gives about 0.5 * 255 in both channels, hence 128, 0, 128.
    // The tolerance is 20 because the tint and the blend each round.
    EXPECT_TRUE(near(t.at(54, 96), {128, 0, 128}, 20)) << str(t.at(54, 96));
    // Two tints were drawn, yet the count stays at one: it follows loading of the file, not the
    // coloured forms made from it.
    EXPECT_EQ(r.pictures_loaded(), 1);   // loaded once, kept
}

TEST(Renderer, NineSliceKeepsBordersAtTheirSourceSize) {
    ArtDir dir;
    // 40x40: a 10 px red frame round a blue middle.
    dir.picture("frame", 40, 40, [](int x, int y) {
        return (x < 10 || y < 10 || x >= 30 || y >= 30) ? kRed : kBlue;
    });
    Target t(540, 960);   // scale 0.5
    Renderer r(t.sdl, reader(dir.root));
    DrawCmd d = picture("frame", {540, 960}, {600, 400});
    // Four borders of 10 source pixels, each drawn as 10 canvas units, which is 5 window pixels
    // here, however far the middle is stretched.
    d.slice = {10, 10, 10, 10};
    r.draw_frame(list_of({d}), t.box());
    // Left edge at canvas x 240, bottom at y 760; borders are 10 units.
    EXPECT_TRUE(near(t.canvas(244, 960), kRed));
    EXPECT_TRUE(near(t.canvas(260, 960), kBlue)) << str(t.canvas(260, 960));   // stretched it would be red to x 390
    EXPECT_TRUE(near(t.canvas(540, 764), kRed));
    EXPECT_TRUE(near(t.canvas(540, 780), kBlue));
    // The frame ends at x 840 and y 1160. This point is 4 units inside the top right corner, so in
    // the border; the next is 20 units inside, so in the middle.
    EXPECT_TRUE(near(t.canvas(836, 1156), kRed));
    EXPECT_TRUE(near(t.canvas(820, 1140), kBlue));

    // Smaller than the two borders: they shrink together, the frame stays whole.
    d.size = {10, 10};
    // Two 10-unit borders need 20 units and only 10 are there. Shrunk by the same share each gets
    // 5, so the frame from x 535 to 545 is all border and x 537 is red.
    r.draw_frame(list_of({d}), t.box());
    EXPECT_TRUE(near(t.canvas(537, 960), kRed)) << str(t.canvas(537, 960));
}

TEST(Renderer, VerticalTilingRepeatsFromTheBottom) {
    ArtDir dir;
    // Top half red, bottom half blue (image rows run top to bottom).
    dir.picture("bar", 10, 10, [](int, int y) { return y < 5 ? kRed : kBlue; });
    Target t(540, 960);
    Renderer r(t.sdl, reader(dir.root));
    DrawCmd d = picture("bar", {540, 935}, {100, 350});   // bottom at 760, tiles of 100 units
    d.tile_vertically = true;
    r.draw_frame(list_of({d}), t.box());
    // Each tile is two bands of 50 units, blue below red, and each sample sits in the middle of a
    // band, clear of blurred seams. The height of 350 holds three whole tiles and half of a
    // fourth.
    const struct { float y; Rgb want; } samples[] = {
        {760 + 25, kBlue}, {760 + 75, kRed}, {760 + 125, kBlue}, {760 + 175, kRed},
        {760 + 225, kBlue}, {760 + 275, kRed},
        {760 + 325, kBlue},   // the cut-off last tile shows the picture's bottom half
    };
    for (const auto& s : samples) EXPECT_TRUE(near(t.canvas(540, s.y), s.want)) << s.y << ": " << str(t.canvas(540, s.y));
    // The drawn area ends at 760 + 350. This point is 10 units above it, where a fourth tile drawn
    // whole would show red.
    EXPECT_TRUE(near(t.canvas(540, 760 + 360), kBlack));
}

TEST(Renderer, UnusablePicturesAreReportedOnceAndDrawNothing) {
    headless::App app;   // captures the error log
    ArtDir dir;
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the renderer tries to read the file.
        std::ofstream(dir.art() / "broken.png") << "this is not a png";
    }
    Target t(108, 192);
    Renderer r(t.sdl, reader(dir.root));
    // Both pictures would cover the whole canvas, so a placeholder or leftover pixels drawn for
    // either would hide the blue clear colour.
    const DrawList l = list_of({picture("nothere", {540, 960}, {1080, 1920}), picture("broken", {540, 960}, {1080, 1920})},
                               {0, 0, 1, 1});
    // Several frames are needed: a renderer that forgot its failures would try the files again and
    // log them once per frame.
    for (int i = 0; i < 3; ++i) r.draw_frame(l, t.box());
    EXPECT_TRUE(near(t.at(54, 96), kBlue));
    int missing = 0, broken = 0;
    for (const auto& line : app.error_log()) {
        if (line.find("nothere.png") != std::string::npos) ++missing;
        if (line.find("broken.png") != std::string::npos) ++broken;
    }
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(r.pictures_failed(), 2);
}

// A picture the browser is still fetching is drawn as nothing, with no
// error, and drawn once it is here.
TEST(Renderer, APictureNotHereYetIsWaitedFor) {
    headless::App app;
    ArtDir dir;
    dir.picture("late", 8, 8, [](int, int) { return kRed; });
    Target t(108, 192);
    Renderer r(t.sdl, reader(dir.root));
    bool here = false;
    std::vector<std::string> asked;
    r.set_content_ready([&](std::string_view path) {
        asked.emplace_back(path);
        return here;
    });
    const DrawList l = list_of({picture("late", {540, 960}, {1080, 1920})}, {0, 0, 1, 1});
    for (int i = 0; i < 3; ++i) r.draw_frame(l, t.box());
    EXPECT_TRUE(near(t.at(54, 96), kBlue));
    EXPECT_EQ(r.pictures_failed(), 0);
    EXPECT_TRUE(app.error_log().empty());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "art/late.png");
    here = true;
    r.draw_frame(l, t.box());
    EXPECT_TRUE(near(t.at(54, 96), kRed)) << str(t.at(54, 96));
    EXPECT_EQ(r.pictures_loaded(), 1);
    const size_t asks = asked.size();
    r.draw_frame(l, t.box());
    EXPECT_EQ(asked.size(), asks);   // a picture made is not asked about again
}

// The key names the label in the cache and the version says which content it has. The rectangle
// spans x 40 to 1040 and y 810 to 1110, which on a 540 x 960 target is columns 20 to 520 and rows
// 405 to 555; the pixel counts below use these bounds.
DrawCmd label(std::string_view text, uint64_t key, uint32_t version, TextAlign align = TextAlign::Center) {
    DrawCmd d;
    d.kind = DrawCmd::Kind::Text;
    d.text = text;
    d.text_key = key;
    d.text_version = version;
    d.center = {540, 960};
    d.size = {1000, 300};
    d.font_size = 200;
    d.align = align;
    d.font = Font::Display;
    return d;
}

TEST(Renderer, LabelsAreRenderedOncePerVersionAndAligned) {
    ASSERT_TRUE(have_font(Font::Display)) << "no display font in the built content";
    Target t(540, 960);
    Renderer r(t.sdl, reader("/nonexistent"));
    const std::string text = "HIT";
    for (int i = 0; i < 5; ++i) r.draw_frame(list_of({label(text, 42, 1)}), t.box());
    EXPECT_EQ(r.text_renders(), 1);
    EXPECT_GT(t.bright_pixels(20, 400, 520, 560), 200);

    // The string is in fact the same here. The version alone makes the renderer draw the label
    // again, so whoever changes a text must also raise its version.
    r.draw_frame(list_of({label(text, 42, 2)}), t.box());     // the text changed
    EXPECT_EQ(r.text_renders(), 2);
    DrawCmd red = label(text, 42, 2);
    // Key and version stay the same, so this shows that colour also belongs to what is cached: a
    // label that changes colour is rendered again.
    red.color = {1, 0, 0, 1};
    r.draw_frame(list_of({red}), t.box());                     // so did its colour
    EXPECT_EQ(r.text_renders(), 3);
    r.draw_frame(list_of({red}), t.box());
    EXPECT_EQ(r.text_renders(), 3);
    // Key 42 has been rendered three times by now, and each new form took the place of the one
    // before.
    EXPECT_EQ(r.cached_labels(), 1u);                          // one entry per label, not per version

    // Left-aligned text hugs the left of its rectangle, right-aligned the right.
    r.draw_frame(list_of({label(text, 43, 1, TextAlign::Left)}), t.box());
    EXPECT_GT(t.bright_pixels(20, 400, 270, 560), 200);
    // The letters must end before the middle of the rectangle at column 270; the 20 columns after
    // it are left as slack. The right-aligned check below mirrors this.
    EXPECT_EQ(t.bright_pixels(290, 400, 520, 560), 0);
    r.draw_frame(list_of({label(text, 44, 1, TextAlign::Right)}), t.box());
    EXPECT_EQ(t.bright_pixels(20, 400, 250, 560), 0);
    EXPECT_GT(t.bright_pixels(270, 400, 520, 560), 200);
}

TEST(Renderer, OutlinedLabelsShowTheOutlineColour) {
    ASSERT_TRUE(have_font(Font::Display)) << "no display font in the built content";
    Target t(540, 960);
    Renderer r(t.sdl, reader("/nonexistent"));
    DrawCmd d = label("O", 7, 1);
    d.outline = {0, 0, 1, 1};
    // 8 canvas units, or 4 window pixels at scale 0.5.
    d.outline_size = 8;
    r.draw_frame(list_of({d}), t.box());
    int blue = 0;
    for (int y = 400; y < 560; ++y)
        for (int x = 170; x < 370; ++x) {
            const Rgb c = t.at(x, y);
            // The red limit leaves out white and pale edge pixels, and the blue limit leaves out
            // the black background, so what is counted is outline.
            if (c.b > 200 && c.r < 60) ++blue;
        }
    EXPECT_GT(blue, 100);
}

TEST(RenderPng, WritesTheFrameAsAPicture) {
    ArtDir dir;
    const fs::path out = dir.root / "frame.png";
    std::string error;
    // The rectangle covers y 960 to 1920, the upper half of the canvas. At 54 x 96 the canvas fits
    // exactly, with no bars, so the halves meet at image row 48.
    ASSERT_TRUE(render_png(list_of({rect({540, 1440}, {1080, 960}, {1, 0, 0, 1})}, {0, 1, 0, 1}), 54, 96, out, error))
        << error;
    SDL_Surface* s = IMG_Load(out.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 54);
    EXPECT_EQ(s->h, 96);
    // A loaded PNG may come with another pixel layout, such as three bytes per pixel. The lambda
    // below reads four, so the picture is converted first.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    auto px = [&](int x, int y) {
        Uint32 v;
        std::memcpy(&v, static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4, 4);
        Uint8 r, g, b, a;
        SDL_GetRGBA(v, rgba->format, &r, &g, &b, &a);
        return Rgb{r, g, b};
    };
    EXPECT_TRUE(near(px(27, 10), kRed));     // top half
    EXPECT_TRUE(near(px(27, 80), kGreen));   // bottom half: the clear colour
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(s);
}

TEST(RenderPng, ReportsWhereItCouldNotWrite) {
    std::string error;
    // The folder is missing, so the save must fail, and the message has to carry the full path so
    // that a user can see which file was meant.
    EXPECT_FALSE(render_png(list_of({}), 54, 96, "/nonexistent-folder/frame.png", error));
    EXPECT_NE(error.find("/nonexistent-folder/frame.png"), std::string::npos) << error;
    // A width of zero is refused as well; only the result is checked here, not the wording.
    EXPECT_FALSE(render_png(list_of({}), 0, 96, "/tmp/x.png", error));
}

}  // namespace

// Pictures are kept at the window's scale and, for steady draws, at their
// exact size and tint. What comes out must look like the picture stretched
// and tinted by SDL itself from the full-size file.
namespace copies {

struct Rgba {
    int r, g, b, a;
};

// Unlike ArtDir::picture it keeps the alpha that fill returns and takes a full file path.
void save_rgba(const fs::path& file, int w, int h, const std::function<Rgba(int, int)>& fill) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba c = fill(x, y);
            const Uint32 px = SDL_MapRGBA(s->format, Uint8(c.r), Uint8(c.g), Uint8(c.b), Uint8(c.a));
            std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, &px, 4);
        }
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
}

// A gradient, opaque; a see-through ring with a clear middle (the clear
// parts are skipped); a soft symmetric dot; a bar that is not symmetric.
void make_pictures(const fs::path& art) {
    // Red and blue run across and green runs down, so a shifted or mirrored copy differs nearly
    // everywhere. Green wraps from 255 to 0 at row 256, which adds one hard edge.
    save_rgba(art / "opaque.png", 200, 300, [](int x, int y) { return Rgba{x, y % 256, 255 - x, 255}; });
    save_rgba(art / "ring.png", 400, 400, [](int x, int y) {
        const double r = std::hypot(x - 199.5, y - 199.5);
        // Alpha climbs from 0 at radius 120 towards 255 at 190, then drops to clear; at radius 155
        // it is 127. The hole and the corners are wholly transparent.
        const int a = r > 120 && r < 190 ? int(255 * (r - 120) / 70) : 0;
        return Rgba{255, 128, x % 256, a};
    });
    save_rgba(art / "dot.png", 64, 64, [](int x, int y) {
        // 31.5 is the exact middle of pixels 0 to 63. Alpha depends on the distance from it alone,
        // so a turn about the centre changes nothing.
        const double r = std::hypot(x - 31.5, y - 31.5);
        return Rgba{255, 255, 255, r < 28 ? int(255 * (1 - r / 28)) : 0};
    });
    // Rows 25 to 39 are opaque across the full width, so a quarter turn gives an upright bar.
    save_rgba(art / "bar.png", 64, 64, [](int, int y) { return Rgba{255, 255, 255, y > 24 && y < 40 ? 255 : 0}; });
}

// What the plain SDL path draws: the full-size picture stretched with
// colour and alpha modulation over the clear colour.
void reference(Target& t, const fs::path& file, const DrawCmd& d, Color clear) {
    SDL_SetRenderDrawColor(t.sdl, Uint8(clear.r * 255), Uint8(clear.g * 255), Uint8(clear.b * 255), 255);
    SDL_RenderClear(t.sdl);
    SDL_Surface* s = IMG_Load(file.c_str());
    SDL_Texture* tex = SDL_CreateTextureFromSurface(t.sdl, s);
    // The texture has its own copy of the pixels, so the surface can go at once.
    SDL_FreeSurface(s);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, Uint8(std::lround(d.color.r * 255)), Uint8(std::lround(d.color.g * 255)),
                           Uint8(std::lround(d.color.b * 255)));
    SDL_SetTextureAlphaMod(tex, Uint8(std::lround(d.color.a * 255)));
    const Letterbox box = t.box();
    const Vec2 c = canvas_to_window(box, d.center);
    const float hw = d.size.x * 0.5f * box.scale, hh = d.size.y * 0.5f * box.scale;
    // The edges are rounded, not the size. For 900 units at scale 0.25 they lie at 22.5 and 247.5,
    // which become 23 and 248, a width of 225. Rounding differently from the renderer would shift
    // the borders by a pixel and lower the agreement.
    const SDL_FRect dst{std::round(c.x - hw), std::round(c.y - hh), std::round(c.x + hw) - std::round(c.x - hw),
                        std::round(c.y + hh) - std::round(c.y - hh)};
    SDL_RenderCopyF(t.sdl, tex, nullptr, &dst);
    SDL_RenderFlush(t.sdl);
    SDL_DestroyTexture(tex);
}

// Share of pixels within `tol` levels in every channel.
double agreement(Target& a, Target& b, int tol) {
    // The loops take their bounds from a, so both targets must have the same size.
    long same = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            const Rgb p = a.at(x, y), q = b.at(x, y);
            if (std::abs(p.r - q.r) <= tol && std::abs(p.g - q.g) <= tol && std::abs(p.b - q.b) <= tol) ++same;
        }
    return double(same) / double(long(a.w) * a.h);
}

// The label becomes the end of the test's name, so it must be unique and made of letters, digits
// or underscores. The name is the picture file without its extension.
struct Case {
    const char* label;
    const char* name;
    Vec2 size;
    Color tint;
};

class RendererCopies : public ::testing::TestWithParam<Case> {};

TEST_P(RendererCopies, LookLikeTheFullSizePictureStretched) {
    const Case& c = GetParam();
    ArtDir dir;
    make_pictures(dir.art());
    const Color clear{0.1f, 0.3f, 0.5f, 1};
    for (const int width : {270, 540}) {   // window scales 0.25 and 0.5
        // 270 gives 480 and 540 gives 960, both without remainder, so neither target has bars that
        // would count as easy agreement.
        Target mine(width, width * 16 / 9), theirs(width, width * 16 / 9);
        Renderer r(mine.sdl, reader(dir.root), SDL_PIXELFORMAT_RGBA32);
        DrawCmd d = picture(c.name, {540, 960}, c.size);
        d.color = c.tint;
        // Only the last frame is compared. By then the same draw has been repeated, so the copy
        // kept for steady draws is tested and not just the first frame's path.
        for (int frame = 0; frame < 3; ++frame) r.draw_frame(list_of({d}, clear), mine.box());   // steady draws
        reference(theirs, dir.art() / (std::string(c.name) + ".png"), d, clear);
        // Two limits work together: nearly all pixels must match closely, and very few may be far
        // off. At 270 x 480 there are 129600 pixels, so up to 3888 may miss by more than 6 levels
        // but only 648 by more than 40.
        EXPECT_GE(agreement(mine, theirs, 6), 0.97) << c.label << " at width " << width;
        EXPECT_GE(agreement(mine, theirs, 40), 0.995) << c.label << " at width " << width;   // scaled edges differ
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, RendererCopies,
                         ::testing::Values(Case{"OpaqueAtNaturalSize", "opaque", {200, 300}, {1, 1, 1, 1}},
                                           Case{"OpaqueStretchedAndFaded", "opaque", {900, 1500}, {1, 1, 1, 0.55f}},
                                           Case{"OpaqueTinted", "opaque", {400, 300}, {1, 0.5f, 0.25f, 1}},
                                           Case{"SeeThroughWithClearMiddle", "ring", {1000, 1000}, {1, 1, 1, 0.85f}},
                                           Case{"SeeThroughSmall", "ring", {120, 120}, {0.5f, 1, 1, 1}}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

// A tint that changes from frame to frame (a fade) is drawn right every
// frame, not with the tint of the first.
TEST(RendererCopiesFade, EveryFrameHasItsOwnTint) {
    ArtDir dir;
    make_pictures(dir.art());
    Target mine(270, 480), theirs(270, 480);
    Renderer r(mine.sdl, reader(dir.root), SDL_PIXELFORMAT_RGBA32);
    DrawCmd d = picture("ring", {540, 960}, {1000, 1000});
    // Each alpha is drawn for a single frame on the same renderer, so a copy still carrying the
    // previous tint would be seen straight away.
    for (const float a : {1.0f, 0.8f, 0.5f, 0.2f}) {
        d.color = {1, 1, 1, a};
        r.draw_frame(list_of({d}), mine.box());
        reference(theirs, dir.art() / "ring.png", d, {0, 0, 0, 1});
        EXPECT_GE(agreement(mine, theirs, 6), 0.97) << "alpha " << a;
    }
}

// A picture that looks the same at every angle skips the rotated path; one
// that does not still turns.
TEST(RendererCopiesRotation, OnlySymmetricPicturesIgnoreTheirAngle) {
    ArtDir dir;
    make_pictures(dir.art());
    Target upright(270, 480), turned(270, 480);
    for (const char* name : {"dot", "bar"}) {
        // New renderers for each picture, on the same two surfaces; draw_frame clears the canvas,
        // so nothing of the dot is left under the bar.
        Renderer a(upright.sdl, reader(dir.root)), b(turned.sdl, reader(dir.root));
        DrawCmd d = picture(name, {540, 960}, {800, 800});
        a.draw_frame(list_of({d}), upright.box());
        d.rotation = 90;
        b.draw_frame(list_of({d}), turned.box());
        // The drawn bar is about 200 x 47 pixels. Upright and turned differ in roughly 14400 of
        // 129600 pixels, so agreement is near 0.89, just under the limit; a smaller bar would need
        // a higher one.
        if (std::string(name) == "dot")
            EXPECT_GE(agreement(upright, turned, 2), 0.9999) << name;
        else
            EXPECT_LT(agreement(upright, turned, 40), 0.9) << name;
    }
}

// After a resize the pictures are made again for the new scale.
TEST(RendererCopiesResize, PicturesAreRemadeForTheNewScale) {
    ArtDir dir;
    make_pictures(dir.art());
    // The small target lends only its letterbox; all drawing goes to the big one.
    Target small(270, 480), big(540, 960), theirs(540, 960);
    SDL_Renderer* sdl = big.sdl;
    Renderer r(sdl, reader(dir.root), SDL_PIXELFORMAT_RGBA32);
    DrawCmd d = picture("opaque", {540, 960}, {200, 300});
    const Letterbox smaller = small.box();
    r.draw_frame(list_of({d}), smaller);   // drawn for a quarter scale first
    r.draw_frame(list_of({d}), big.box());
    reference(theirs, dir.art() / "opaque.png", d, {0, 0, 0, 1});
    EXPECT_GE(agreement(big, theirs, 6), 0.99);
    // One load for each scale: the file is read again after the change, and the count is the sign
    // that the first copy was not simply stretched.
    EXPECT_EQ(r.pictures_loaded(), 2);
}

// Pictures decoded ahead for a screen about to show: drawn exactly as the
// same pictures decoded by their first draw; one drawn larger than the scale
// it was decoded ahead at is decoded again; a missing one is reported once.
struct PrefetchCase {
    const char* label;
    std::vector<std::string> ahead;
    std::vector<DrawCmd> draws;
    int taken;   // pictures the first frame takes from the prefetch
};

class RendererPrefetch : public ::testing::TestWithParam<PrefetchCase> {};

TEST_P(RendererPrefetch, DrawsWhatTheFirstDrawWouldDecode) {
    const PrefetchCase& c = GetParam();
    headless::App app;   // captures the error log
    ArtDir dir;
    make_pictures(dir.art());
    // Over a million pixels: decoded ahead at the window scale only.
    save_rgba(dir.art() / "wide.png", 1200, 900, [](int x, int y) { return Rgba{x % 256, y % 256, (x + y) % 256, 255}; });
    Target ahead(270, 480), plain(270, 480);
    Renderer a(ahead.sdl, reader(dir.root), SDL_PIXELFORMAT_RGBA32), b(plain.sdl, reader(dir.root), SDL_PIXELFORMAT_RGBA32);
    a.prefetch(c.ahead, ahead.box().scale);
    DrawList l;
    l.clear = {0.1f, 0.3f, 0.5f, 1};
    l.cmds = c.draws;
    for (int frame = 0; frame < 2; ++frame) {
        a.draw_frame(l, ahead.box());
        b.draw_frame(l, plain.box());
    }
    EXPECT_EQ(a.pictures_prefetched(), c.taken);
    EXPECT_EQ(a.pictures_loaded(), b.pictures_loaded());
    EXPECT_EQ(a.pictures_failed(), b.pictures_failed());
    EXPECT_EQ(agreement(ahead, plain, 0), 1.0);
    int reports = 0;
    for (const auto& line : app.error_log()) reports += line.find("nothere.png") != std::string::npos;
    EXPECT_EQ(reports, 2 * b.pictures_failed()) << "each renderer reports a missing picture once";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RendererPrefetch,
    ::testing::Values(
        PrefetchCase{"AtTheWindowScale", {"opaque", "ring", "dot"},
                     {picture("opaque", {300, 400}, {200, 300}), picture("ring", {600, 1200}, {400, 400}),
                      picture("dot", {800, 300}, {64, 64})},
                     3},
        // Small ones are decoded ahead whole, then scaled to what the draw needs.
        PrefetchCase{"SmallDrawnLargerThanTheWindowScale", {"opaque"}, {picture("opaque", {540, 960}, {900, 1500})}, 1},
        PrefetchCase{"LargeAtTheWindowScale", {"wide"}, {picture("wide", {540, 960}, {1200, 900})}, 1},
        // Decoded ahead at a quarter, drawn at twice that: decoded again.
        PrefetchCase{"LargeDrawnLargerThanTheWindowScale", {"wide"}, {picture("wide", {540, 960}, {2400, 1800})}, 0},
        PrefetchCase{"NamedTwice", {"ring", "ring"}, {picture("ring", {540, 960}, {400, 400})}, 1},
        PrefetchCase{"MissingFile", {"nothere", "dot"},
                     {picture("nothere", {540, 960}, {1080, 1920}), picture("dot", {540, 960}, {64, 64})},
                     2},
        PrefetchCase{"NeverDrawn", {"opaque", "ring"}, {picture("dot", {540, 960}, {64, 64})}, 0}),
    [](const ::testing::TestParamInfo<PrefetchCase>& info) { return std::string(info.param.label); });

}  // namespace copies
