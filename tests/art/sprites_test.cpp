// Reads the PNGs the art build wrote and checks what the game relies on.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// One decoded picture, four bytes per pixel in R, G, B, A order, rows from the top with no
// padding. A width of 0 marks a picture that could not be read.
struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // There is no bounds check, so x and y must lie inside the picture. In a picture 160 wide,
    // pixel (3, 2) starts at byte (2 * 160 + 3) * 4 = 1292.
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * w + x) * 4]; }
};

// Without LB_CONTENT_DIR the path is relative, so the result then depends on the directory the
// tests are started from.
std::string art_dir() {
    const char* d = std::getenv("LB_CONTENT_DIR");
    return std::string(d ? d : "content") + "/art/";
}

// Loaded once per name; the big backgrounds are slow enough to matter.
const Pixels* load(const std::string& name) {
    // Callers keep pointers into this map. That works because std::map does not move its elements
    // when others are inserted; a vector or a flat map would break them.
    static std::map<std::string, Pixels> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second.w ? &it->second : nullptr;
    // The entry is made before reading, so a failed load leaves it with width 0 and later calls
    // return null without trying the file again.
    Pixels& p = cache[name];
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    std::string file = art_dir() + name + ".png";
    if (!png_image_begin_read_from_file(&img, file.c_str())) return nullptr;
    // The format has to be set between the two read calls: it makes libpng convert whatever the
    // file holds to 8-bit RGBA, and PNG_IMAGE_SIZE below depends on it.
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&img);
        return nullptr;
    }
    // The size is filled in only after decoding has succeeded, which keeps width 0 a reliable sign
    // of failure.
    p.w = int(img.width);
    p.h = int(img.height);
    p.rgba = std::move(buf);
    return &p;
}

// Bits that can be combined, each switching on one block of checks in KeepsItsPromises. A sprite
// with 0 is tested only for its size and for having visible content.
enum Flag : unsigned {
    Inset = 1,     // drawn inside the canvas: the border must stay transparent
    Light = 2,     // tinted by code: opaque pixels must be mostly light
    Opaque = 4,    // full-screen picture: no holes
    Slice = 8,     // 9-slice: the middle rows/columns must repeat
};

// What one sprite must satisfy. The corner size is read only for sprites flagged Slice.
struct Case {
    std::string name;
    int w, h;
    unsigned flags;
    int corner = 0;  // 9-slice corner size
};

// GoogleTest finds this by overload lookup and prints the sprite name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The names serve both as file names and as test names, so each must be unique and made of
// letters, digits and underscores only. A new sprite gets its checks by being added here.
std::vector<Case> all_cases() {
    std::vector<Case> c;
    for (const char* l : {"left", "down", "up", "right"}) {
        c.push_back({std::string("arrow_") + l, 160, 160, Inset | Light});
        for (const char* s : {"idle", "press", "click"})
            c.push_back({std::string("receptor_") + l + "_" + s, 160, 160, Inset});
    }
    c.push_back({"hold_bar", 60, 500, Light});
    c.push_back({"hold_bar_end", 60, 80, Light});
    c.push_back({"lane_highlight", 200, 1024, Light});
    c.push_back({"lane_bg", 180, 1024, 0});
    c.push_back({"target_line", 1000, 48, Light});
    c.push_back({"vignette", 270, 480, 0});   // a smooth gradient, stretched over the canvas
    for (const char* who : {"player", "opponent"})
        for (const char* f : {"idle_0", "idle_1", "idle_2", "left_0", "left_1", "down_0", "down_1",
                              "up_0", "up_1", "right_0", "right_1", "miss_0", "miss_1"})
            c.push_back({std::string(who) + "_" + f, 600, 800, Inset});
    for (const char* s : {"stage_freeplay", "stage_level0", "stage_level1", "stage_level2"})
        c.push_back({s, 1600, 1920, Opaque});
    c.push_back({"bg_menu", 1080, 1920, Opaque});
    c.push_back({"bg_loading", 1080, 1920, Opaque});
    for (const char* s : {"disc_level0", "disc_level1", "disc_level2", "disc_freeplay"})
        c.push_back({s, 512, 512, Inset});
    for (const char* s : {"button_green", "button_blue", "button_pink", "button_orange", "button_grey"})
        c.push_back({s, 400, 160, Slice, 64});
    c.push_back({"button_round", 160, 160, 0});
    for (const char* s : {"icon_pause", "icon_play", "icon_restart", "icon_home", "icon_vibrate",
                          "icon_left", "icon_right"})
        c.push_back({s, 128, 128, Inset | Light});
    c.push_back({"coin", 128, 128, Inset});
    c.push_back({"lock", 128, 128, Inset});
    c.push_back({"star", 128, 128, Inset});
    c.push_back({"panel", 400, 400, Slice, 48});
    c.push_back({"panel_dark", 400, 400, Slice, 48});
    c.push_back({"rate_panel", 900, 1070, 0});
    c.push_back({"score_frame", 640, 160, 0});
    c.push_back({"slider_bg", 800, 60, 0});
    c.push_back({"slider_fill", 800, 60, 0});
    c.push_back({"slider_handle", 128, 128, Inset});
    c.push_back({"logo", 900, 400, Inset});
    c.push_back({"count_3", 400, 400, Inset});
    c.push_back({"count_2", 400, 400, Inset});
    c.push_back({"count_1", 400, 400, Inset});
    c.push_back({"count_go", 800, 400, Inset});
    for (const char* s : {"particle_spark", "particle_star", "particle_ring", "particle_miss"})
        c.push_back({s, 64, 64, Inset | Light});
    c.push_back({"disc_glow", 384, 384, Inset | Light});
    c.push_back({"ad_interstitial", 1080, 1920, Opaque});
    c.push_back({"ad_rewarded", 1080, 1920, Opaque});
    c.push_back({"ad_banner", 1080, 170, 0});
    c.push_back({"ad_close", 96, 96, Inset});
    return c;
}

// Weighted brightness from 0 to 1, with alpha ignored. Green dominates: (255, 129, 252) gives
// about 0.65, which would not count as light under the 0.7 limit used below.
double luminance(const uint8_t* p) { return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0; }

class Sprite : public ::testing::TestWithParam<Case> {};

TEST_P(Sprite, ExistsWithItsSizeAndShowsSomething) {
    const Case& c = GetParam();
    const Pixels* p = load(c.name);
    // This has to be an ASSERT, because the lines after it dereference the pointer.
    ASSERT_NE(p, nullptr) << "missing or unreadable: " << art_dir() << c.name << ".png";
    EXPECT_EQ(p->w, c.w) << c.name;
    EXPECT_EQ(p->h, c.h) << c.name;
    size_t seen = 0;
    for (int y = 0; y < p->h; ++y)
        for (int x = 0; x < p->w; ++x) seen += p->at(x, y)[3] > 8;
    // Pixels with alpha of 8 or less do not count as seen. A 160 x 160 sprite has 25600 pixels and
    // so needs more than 768 visible ones.
    EXPECT_GT(double(seen) / (double(p->w) * p->h), 0.03) << c.name << " is almost empty";
}

// The blocks are independent, so a sprite with two flags, such as Inset and Light, goes through
// both.
TEST_P(Sprite, KeepsItsPromises) {
    const Case& c = GetParam();
    const Pixels* p = load(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    if (c.flags & Inset) {
        // Anything reaching the edge was cut off by the canvas.
        int worst = 0;
        // Collects the highest alpha on the four edges. Anything below 24 of 255 passes, so a
        // faint trace at the border is tolerated.
        for (int x = 0; x < p->w; ++x)
            worst = std::max({worst, int(p->at(x, 0)[3]), int(p->at(x, p->h - 1)[3])});
        for (int y = 0; y < p->h; ++y)
            worst = std::max({worst, int(p->at(0, y)[3]), int(p->at(p->w - 1, y)[3])});
        EXPECT_LT(worst, 24) << c.name << " touches its canvas edge (clipped drawing)";
    }
    if (c.flags & Light) {
        // Tinting multiplies: a dark body would swallow the lane colour.
        size_t solid = 0, light = 0;
        for (int y = 0; y < p->h; ++y)
            for (int x = 0; x < p->w; ++x) {
                const uint8_t* px = p->at(x, y);
                // Soft edges and glows under half opacity are left out, so only the body of the
                // sprite is judged.
                if (px[3] < 128) continue;
                ++solid;
                light += luminance(px) > 0.7;
            }
        // Keeps the division below from running on zero when no pixel is solid enough.
        ASSERT_GT(solid, 0u) << c.name;
        EXPECT_GT(double(light) / double(solid), 0.5) << c.name << " is too dark to tint";
    }
    if (c.flags & Opaque) {
        size_t holes = 0;
        for (int y = 0; y < p->h; ++y)
            for (int x = 0; x < p->w; ++x) holes += p->at(x, y)[3] != 255;
        // A single pixel with alpha 254 is enough to fail; there is no tolerance here.
        EXPECT_EQ(holes, 0u) << c.name << " has see-through pixels";
    }
    if (c.flags & Slice) {
        // Stretching repeats the middle; every middle column must match the
        // centre one (and rows, for the square panels, up to a vertical gradient
        // which only columns need to share).
        int cx = p->w / 2;
        int diff = 0;
        // For a 400 wide button with corner 64 this compares columns 64 to 335 with column 200,
        // over the full height and in all four channels. Rows are not compared with each other.
        for (int x = c.corner; x < p->w - c.corner; ++x)
            for (int y = 0; y < p->h; ++y)
                for (int k = 0; k < 4; ++k)
                    diff = std::max(diff, std::abs(int(p->at(x, y)[k]) - int(p->at(cx, y)[k])));
        // The limit applies to the single worst channel difference, not to an average, so one
        // stray pixel in the middle fails the sprite.
        EXPECT_LE(diff, 6) << c.name << " changes inside its stretchable middle";
    }
}

// Each case becomes its own named test, so a failure report or a test filter can point at one
// sprite.
INSTANTIATE_TEST_SUITE_P(Art, Sprite, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// Fraction of pixels that differ noticeably between two same-sized sprites.
double difference(const Pixels& a, const Pixels& b) {
    // Different sizes count as wholly different, which also keeps the loop from indexing past the
    // smaller buffer.
    if (a.w != b.w || a.h != b.h) return 1.0;
    size_t d = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        // A pixel counts once if its largest channel difference is over 40, however many channels
        // changed. Alpha is one of the channels, so a moved outline counts as well.
        int m = 0;
        for (int k = 0; k < 4; ++k) m = std::max(m, std::abs(int(a.rgba[i + k]) - int(b.rgba[i + k])));
        d += m > 40;
    }
    return double(d) / double(a.rgba.size() / 4);
}

// Compares each pair among the 26 frames, across the two characters too. At 600 x 800 a pair must
// differ in more than 4800 pixels, 1% of the picture.
TEST(ArtCharacters, EveryFrameIsItsOwnPicture) {
    // A copy-pasted pose reads as a frozen character in game.
    const std::vector<std::string> frames = {"idle_0", "idle_1", "idle_2", "left_0", "left_1",
                                             "down_0", "down_1", "up_0", "up_1", "right_0",
                                             "right_1", "miss_0", "miss_1"};
    std::vector<std::pair<std::string, const Pixels*>> all;
    for (const char* who : {"player", "opponent"})
        for (const auto& f : frames) {
            std::string n = std::string(who) + "_" + f;
            const Pixels* p = load(n);
            ASSERT_NE(p, nullptr) << n;
            all.push_back({n, p});
        }
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_GT(difference(*all[i].second, *all[j].second), 0.01)
                << all[i].first << " and " << all[j].first << " are (nearly) the same picture";
}

TEST(ArtCharacters, PointingPosesReachTheirSide) {
    // Left/right poses must put more of the body on the side they point to.
    auto centre_x = [](const Pixels& p) {
        // Averages x weighted by alpha, which gives the horizontal centre of the visible shape;
        // transparent pixels add nothing. A fully transparent picture yields NaN, and the
        // comparison below then fails.
        double sx = 0, sw = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                double a = p.at(x, y)[3] / 255.0;
                sx += a * x;
                sw += a;
            }
        return sx / sw;
    };
    for (const char* who : {"player", "opponent"})
        for (const char* f : {"0", "1"}) {
            const Pixels* l = load(std::string(who) + "_left_" + f);
            const Pixels* r = load(std::string(who) + "_right_" + f);
            ASSERT_TRUE(l && r) << who;
            // The centres must be more than 10 pixels apart, so a left pose centred at 290 needs
            // its right pose beyond 300. Left is compared with right directly, not with the canvas
            // middle.
            EXPECT_LT(centre_x(*l) + 10, centre_x(*r)) << who << " frame " << f;
        }
}

// The channels are ints so that they can be subtracted from pixel values without wrapping below
// zero.
struct LaneColour {
    const char* lane;
    int r, g, b;
};

TEST(ArtReceptors, StatesDifferAndWearTheLaneColour) {
    const LaneColour lanes[] = {{"left", 255, 129, 252}, {"down", 67, 242, 255},
                                {"up", 74, 255, 108}, {"right", 255, 108, 118}};
    for (const auto& l : lanes) {
        std::string base = std::string("receptor_") + l.lane + "_";
        const Pixels* idle = load(base + "idle");
        const Pixels* press = load(base + "press");
        const Pixels* click = load(base + "click");
        ASSERT_TRUE(idle && press && click) << base;
        // Idle is compared with press and press with click, each needing over 5% changed pixels.
        // Idle and click are not compared with each other.
        EXPECT_GT(difference(*idle, *press), 0.05) << base;
        EXPECT_GT(difference(*press, *click), 0.05) << base;
        // The pressed receptor is filled: plenty of pixels near the lane colour.
        size_t solid = 0, near = 0;
        for (int y = 0; y < press->h; ++y)
            for (int x = 0; x < press->w; ++x) {
                const uint8_t* px = press->at(x, y);
                // Faint edge pixels would blur the colour measure, so only nearly opaque ones are
                // counted.
                if (px[3] < 200) continue;
                ++solid;
                // Near means that the three channel differences add up to less than 90: being off
                // by 30, 30 and 29 still counts, while 30 in each does not.
                near += std::abs(px[0] - l.r) + std::abs(px[1] - l.g) + std::abs(px[2] - l.b) < 90;
            }
        // The share is taken of the solid pixels, not of the canvas, so transparent surroundings
        // do not lower it.
        EXPECT_GT(double(near) / double(solid), 0.25) << base << "press is not in its lane colour";
    }
}

// The bar is repeated downwards, so its last row meets its first. The two rows must agree within 2
// in each channel, alpha included, or a line would show at the joint.
TEST(ArtHoldBar, TilesWithoutSeam) {
    const Pixels* p = load("hold_bar");
    ASSERT_NE(p, nullptr);
    for (int x = 0; x < p->w; ++x)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(p->at(x, 0)[k], p->at(x, p->h - 1)[k], 2) << "column " << x;
}

}  // namespace
