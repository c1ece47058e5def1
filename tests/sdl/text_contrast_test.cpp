// Every text a phone player reads stands out from what is drawn behind it
// by at least 4.5:1, large text (24 CSS px, or 18.66 bold) 3:1 (WCAG AA), on
// every screen and page: each screen is
// drawn by the real renderer with the built content, once whole and once
// without its texts; under each text's box, nine background pixels in ten
// must give the ratio against the text's colour. A dark outline at least
// one CSS pixel wide on a 360 px wide phone counts as part of the letters
// (a narrow border, as WCAG reads it), so the better of fill and outline
// counts. Texts under a page or a dimming layer drawn over them are not read. The table of figures
// goes to standard output (bench/README.md keeps it).
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw_list.h"
#include "engine/engine_impl.h"
#include "headless/app.h"
#include "headless/scripted_services.h"
#include "platform/engine.h"
#include "scenes/build_list.h"
#include "scenes/calibration_scene.h"
#include "sdl/letterbox.h"
#include "sdl/renderer.h"
#include "state/game_counter.h"

namespace {

constexpr int kW = 540, kH = 960;   // half the canvas, as a 360 px wide phone at 1.5x draws it

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(double r, double g, double b) {
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}
double ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

struct Figure {
    std::string screen, text;
    double fill, outline;   // outline: 0 when too thin to count
    bool large;
    double contrast() const { return std::max(fill, outline); }
    double needed() const { return large ? 3.0 : 4.5; }
};

// A canvas unit on a 360 px wide phone, in CSS pixels.
constexpr float kCssPerUnit = 360.0f / lb::canvas_width;

class TextContrast : public ::testing::Test {
protected:
    void SetUp() override {
        services.install();
        app.set_build_list(lb::game_build_list());
        surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        sdl = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        renderer = std::make_unique<lb::sdl::Renderer>(sdl, lb::ContentReader{}, SDL_PIXELFORMAT_RGBA32);
    }
    void TearDown() override {
        renderer.reset();
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
    }

    std::vector<uint8_t> draw(const lb::DrawList& list) {
        renderer->draw_frame(list, lb::sdl::fit_canvas(kW, kH));
        SDL_RenderFlush(sdl);
        const auto* p = static_cast<const uint8_t*>(surface->pixels);
        std::vector<uint8_t> out(size_t(kW) * kH * 4);
        for (int y = 0; y < kH; ++y) std::copy_n(p + size_t(y) * surface->pitch, size_t(kW) * 4, &out[size_t(y) * kW * 4]);
        return out;
    }

    // Each shown text of this frame against the frame drawn without texts.
    void measure(const std::string& screen) {
        const lb::DrawList& whole = lb::current()->draw_list();
        lb::DrawList bare;
        bare.clear = whole.clear;
        std::vector<lb::DrawCmd> texts;
        std::vector<std::string> words;
        // A picture drawn later over half the canvas or more (a page, a dimming layer) hides what is under it.
        size_t last_cover = 0;
        for (size_t k = 0; k < whole.cmds.size(); ++k)
            if (whole.cmds[k].kind != lb::DrawCmd::Kind::Text &&
                whole.cmds[k].size.x * whole.cmds[k].size.y >= 0.5f * lb::canvas_width * lb::canvas_height)
                last_cover = k;
        for (size_t k = 0; k < whole.cmds.size(); ++k) {
            const lb::DrawCmd& c = whole.cmds[k];
            if (c.kind != lb::DrawCmd::Kind::Text) bare.cmds.push_back(c);
            else if (k > last_cover && c.color.a > 0.05f && c.text.find_first_not_of(' ') != std::string_view::npos) {
                texts.push_back(c);
                words.emplace_back(c.text);
            }
        }
        draw(bare);   // the pictures are made on a first draw
        const std::vector<uint8_t> back = draw(bare);
        const std::vector<uint8_t> shown = draw(whole);
        const lb::sdl::Letterbox box = lb::sdl::fit_canvas(kW, kH);
        for (size_t i = 0; i < texts.size(); ++i) {
            const lb::DrawCmd& c = texts[i];
            // Where the glyphs are: a line of the font's height, as wide as
            // the words (at most the label's box), placed as the text aligns.
            const float w = std::min(c.size.x, float(words[i].size()) * c.font_size * 0.55f);
            const float h = std::min(c.size.y, c.font_size);
            float cx = c.center.x;
            if (c.align == lb::TextAlign::Left) cx = c.center.x - c.size.x / 2 + w / 2;
            if (c.align == lb::TextAlign::Right) cx = c.center.x + c.size.x / 2 - w / 2;
            const int x0 = std::max(0, int(box.left + (cx - w / 2) * box.scale));
            const int x1 = std::min(kW, int(box.left + (cx + w / 2) * box.scale));
            const int y0 = std::max(0, int(box.top + (lb::canvas_height - c.center.y - h / 2) * box.scale));
            const int y1 = std::min(kH, int(box.top + (lb::canvas_height - c.center.y + h / 2) * box.scale));
            const bool outlined = c.outline.a >= 0.8f && c.outline_size * kCssPerUnit >= 1.0f;
            std::vector<double> fill, outline;
            size_t changed = 0;
            // A colour (alpha a) over the background pixel: its ratio against it.
            auto against = [](const lb::Color& k, double br, double bg, double bb) {
                const double a = k.a;
                return ratio(luminance(a * k.r + (1 - a) * br, a * k.g + (1 - a) * bg, a * k.b + (1 - a) * bb),
                             luminance(br, bg, bb));
            };
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const size_t at = (size_t(y) * kW + size_t(x)) * 4;
                    const uint8_t* p = &back[at];
                    const uint8_t* q = &shown[at];
                    if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24) ++changed;
                    const double br = p[0] / 255.0, bg = p[1] / 255.0, bb = p[2] / 255.0;
                    fill.push_back(against(c.color, br, bg, bb));
                    if (outlined) outline.push_back(against(c.outline, br, bg, bb));
                }
            if (fill.empty() || changed * 50 < fill.size()) continue;   // off screen, or covered
            auto ninth = [](std::vector<double>& v) {
                if (v.empty()) return 0.0;
                std::sort(v.begin(), v.end());
                return v[v.size() / 10];
            };
            const float css = c.font_size * kCssPerUnit;
            const bool bold = c.font != lb::Font::Body;
            figures.push_back({screen, words[i], ninth(fill), ninth(outline), css >= 24 || (bold && css >= 18.66f)});
        }
    }

    void settle(int frames) {
        for (int i = 0; i < frames; ++i) app.frame();
    }
    bool open(int scene, int frames = 90) {
        app.load(scene);
        settle(frames);
        return lb::active_scene_index() == scene;
    }
    bool click(std::string_view name, int frames = 30) {
        lb::Object* o = lb::find_object(name);
        lb::Button* b = o ? o->get<lb::Button>() : nullptr;
        if (!b) return false;
        b->click();
        settle(frames);
        return true;
    }

    lb::headless::App app{[] {
        lb::headless::Options o;
        o.touch = true;   // a phone: the texts say tap
        return o;
    }()};
    lb::headless::ScriptedServices services;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<lb::sdl::Renderer> renderer;
    std::vector<Figure> figures;
};

TEST_F(TextContrast, EveryScreensTextsStandOutFromWhatIsBehindThem) {
    ASSERT_TRUE(open(0, 1));   // its first frames: it goes as soon as the start screen is loaded
    measure("loading");
    settle(300);   // the first run's set-up, then the start screen
    if (Game_Counter* gc = lb::find_object_of_type<Game_Counter>()) gc->Coins = 1000;
    ASSERT_TRUE(open(1));
    measure("start");
    ASSERT_TRUE(click("Settings_Button"));
    for (const char* tab : {"Settings_Sound_Tab", "Settings_Play_Tab", "Settings_View_Tab"}) {
        ASSERT_TRUE(click(tab));
        measure(std::string("settings ") + tab);
    }
    ASSERT_TRUE(click("Settings_Play_Tab"));
    if (click("Key_Bindings_Button")) measure("key bindings");
    for (int s : {2, 3, 4, 5}) {
        ASSERT_TRUE(open(s, 240));   // the result screens' buttons come after a wait
        measure("scene " + std::to_string(s));
    }
    const int calibration = lb::calibration_scene_index(lb::catalog());
    ASSERT_TRUE(open(calibration, 60));
    measure("calibration");
    ASSERT_TRUE(open(6, 60 * 6));   // the tutorial, under way
    measure("song");
    ASSERT_TRUE(click("Pause_Button", 60));
    measure("pause");

    ASSERT_FALSE(figures.empty());
    std::printf("| screen | text | fill | outline | needed |\n|---|---|---|---|---|\n");
    for (const Figure& f : figures) {
        std::string text = f.text.substr(0, 40);
        std::replace(text.begin(), text.end(), '\n', ' ');
        char outline[16] = "-";
        if (f.outline > 0) std::snprintf(outline, sizeof outline, "%.1f", f.outline);
        std::printf("| %s | %s | %.1f | %s | %.1f |\n", f.screen.c_str(), text.c_str(), f.fill, outline, f.needed());
        EXPECT_GE(f.contrast(), f.needed()) << f.screen << ": \"" << f.text << "\"";
    }
}

}  // namespace
