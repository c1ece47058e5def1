#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "engine/engine_impl.h"
#include "headless/app.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace {

// Keeps the signals in order, so a lost, doubled or swapped call changes the list.
struct PauseProbe : lb::Component {
    std::vector<bool> seen;
    void on_app_pause(bool p) override { seen.push_back(p); }
};

TEST(Input, KeysPressAndReleaseTheirButtonsOnce) {
    lb::headless::App app;
    std::vector<std::string> log;
    auto* o = lb::create_object("lane1");
    auto* b = o->add<lb::Button>();
    b->keys = {lb::Key::Lane1};
    b->on_press.push_back([&] { log.push_back("press"); });
    b->on_release.push_back([&] { log.push_back("release"); });
    app.frame();
    app.key_down(lb::Key::Lane1);
    app.key_down(lb::Key::Lane1);   // a repeat is not a second press
    app.frame();
    EXPECT_TRUE(lb::key_held(lb::Key::Lane1));
    app.key_up(lb::Key::Lane1);
    app.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"press", "release"}));
    EXPECT_FALSE(lb::key_held(lb::Key::Lane1));
}

TEST(Input, InactiveOrDisabledButtonsIgnoreKeys) {
    lb::headless::App app;
    int presses = 0;
    auto* o = lb::create_object("b");
    auto* b = o->add<lb::Button>();
    b->keys = {lb::Key::Confirm};
    b->on_click.push_back([&] { ++presses; });
    b->interactable = false;
    app.key_down(lb::Key::Confirm); app.frame(); app.key_up(lb::Key::Confirm); app.frame();
    // The button is made interactable again before its object is switched off, so the second round
    // tests inactivity alone.
    b->interactable = true;
    o->set_active(false);
    app.key_down(lb::Key::Confirm); app.frame(); app.key_up(lb::Key::Confirm); app.frame();
    EXPECT_EQ(presses, 0);
    // With both conditions lifted the same keys must click once. This shows that the zero above
    // was not due to a handler or key that never worked.
    o->set_active(true);
    app.key_down(lb::Key::Confirm); app.frame(); app.key_up(lb::Key::Confirm); app.frame();
    EXPECT_EQ(presses, 1);
}

TEST(Input, AppPauseReachesEveryLiveComponent) {
    lb::headless::App app;
    auto* p = lb::create_object("p")->add<PauseProbe>();
    app.app_pause(true);
    app.frame();
    app.app_pause(false);
    app.frame();
    EXPECT_EQ(p->seen, (std::vector<bool>{true, false}));
}

TEST(Text, NumberLabelsAndVersions) {
    lb::headless::App app;
    auto* t = lb::create_object("score")->add<lb::Text>();
    t->set_text("SCORE: ", 120);
    EXPECT_EQ(t->text(), "SCORE: 120");
    // The version may move only when the resulting string changes: label plus 120 and the
    // ready-made "SCORE: 120" are the same text, although they come through different overloads.
    const auto v = t->version();
    t->set_text("SCORE: 120");
    EXPECT_EQ(t->version(), v);
    t->set_text("SCORE: ", -50);
    EXPECT_EQ(t->text(), "SCORE: -50");
}

}  // namespace

// Menus without a mouse: the arrow keys / d-pad move a visible focus between
// the buttons that could be clicked now, Confirm clicks the focused one.
namespace focus {

// The click handlers capture this, so a Grid has to stay where it was built and must not be copied
// or moved.
struct Grid {
    lb::headless::App app;
    std::vector<std::string> clicks;
    // Three across the top, one wide below, a covered one and a lane.
    Grid() {
        auto* canvas = lb::create_object("Canvas", lb::Layer::Ui);
        canvas->transform.size = {1080, 1920};
        // Centred at half its size, the canvas spans 0 to 1080 across and 0 to 1920 up, so the
        // coordinates below count from its lower left corner. A larger y is higher on the screen.
        canvas->transform.position = {540, 960, 0};
        add(canvas, "A", 240, 1400);
        add(canvas, "B", 540, 1400);
        add(canvas, "C", 840, 1400);
        add(canvas, "Wide", 540, 1000, 700);
        add(canvas, "Covered", 540, 500);
        auto* cover = lb::create_object("Cover", lb::Layer::Ui, canvas);
        // Relative to the canvas centre this is 540, 500, the centre of Covered. At 400 by 300 it
        // hides that 200 by 140 button completely.
        cover->transform.position = {0, -460, 0};
        cover->transform.size = {400, 300};
        cover->add<lb::Image>()->blocks_input = true;
        auto* lane = add(canvas, "Lane", 540, 200);
        lane->focusable = false;
        app.frame();
    }
    // Takes the centre in canvas coordinates and stores it relative to the canvas centre: A at
    // 240, 1400 becomes -300, 440. The button is returned so that the caller can adjust it.
    lb::Button* add(lb::Object* canvas, const char* name, float x, float y, float w = 200) {
        auto* o = lb::create_object(name, lb::Layer::Ui, canvas);
        o->transform.position = {x - 540, y - 960, 0};
        o->transform.size = {w, 140};
        auto* b = o->add<lb::Button>();
        // The name is captured as a pointer, so it must outlive the grid; string literals do.
        b->on_click.push_back([this, name] { clicks.push_back(name); });
        return b;
    }
    // Press and release get a frame each, so one call is a complete keystroke and the next one
    // starts with the key up.
    void key(lb::Key k) {
        app.key_down(k);
        app.frame();
        app.key_up(k);
        app.frame();
    }
    // Gives "none" both when no button has the focus and when the focus is hidden, so a caller
    // cannot tell the two apart.
    std::string focused() {
        auto* b = lb::current()->focused_button();
        return b && lb::current()->focus_visible() ? std::string(b->object().name()) : "none";
    }
};

TEST(MenuFocus, ArrowsMoveToTheNearestButtonThatCanBeClicked) {
    using K = lb::Key;
    const struct { std::vector<K> keys; const char* want; } table[] = {
        {{K::NavDown}, "A"},                                   // the first press shows the first button
        {{K::NavDown, K::NavRight}, "B"},
        {{K::NavDown, K::NavRight, K::NavRight, K::NavRight}, "C"},   // no wrap past the edge
        {{K::NavDown, K::NavRight, K::NavDown}, "Wide"},
        {{K::NavDown, K::NavDown, K::NavDown}, "Wide"},         // covered and lane buttons are skipped
        {{K::NavDown, K::NavRight, K::NavRight, K::NavDown, K::NavUp}, "B"},   // straight up from the middle
        {{K::NavDown, K::NavLeft}, "A"},                       // nothing ahead: stays
        {{K::NavDown, K::NavDown, K::NavLeft}, "A"},            // off to the side, but the only one ahead
    };
    for (const auto& row : table) {
        // A fresh grid for each row starts without a visible focus, which is why every row begins
        // with a NavDown that merely shows A.
        Grid g;
        for (K k : row.keys) g.key(k);
        EXPECT_EQ(g.focused(), row.want);
        EXPECT_TRUE(g.clicks.empty());
    }
}

// A stepper row (minus, plus) above a row of offset buttons: the nearest
// button in the pressed direction is the one straight ahead, not a closer
// one well off to the side.
TEST(MenuFocus, ArrowsPreferTheButtonStraightAhead) {
    using K = lb::Key;
    const struct { std::vector<K> keys; const char* want; } table[] = {
        {{K::NavDown, K::NavRight}, "Plus"},         // Minus -> Plus, not the offset button below
        {{K::NavDown, K::NavDown}, "Offset_Minus"},  // Minus -> straight down
        {{K::NavDown, K::NavRight, K::NavDown}, "Offset_Plus"},
    };
    for (const auto& row : table) {
        lb::headless::App app;
        auto* canvas = lb::create_object("Canvas", lb::Layer::Ui);
        canvas->transform.size = {1080, 1920};
        canvas->transform.position = {540, 960, 0};
        const struct { const char* name; float x, y, w; } buttons[] = {
            {"Minus", 620, 1560, 144}, {"Plus", 930, 1560, 144},
            {"Offset_Minus", 620, 1300, 160}, {"Offset_Plus", 780, 1300, 160}};
        for (const auto& b : buttons) {
            auto* o = lb::create_object(b.name, lb::Layer::Ui, canvas);
            o->transform.position = {b.x - 540, b.y - 960, 0};
            o->transform.size = {b.w, 144};
            o->add<lb::Button>()->on_click.push_back([] {});
        }
        app.frame();
        for (K k : row.keys) {
            app.key_down(k);
            app.frame();
            app.key_up(k);
            app.frame();
        }
        auto* f = lb::current()->focused_button();
        EXPECT_EQ(f ? f->object().name() : std::string("none"), row.want);
    }
}

TEST(MenuFocus, ConfirmClicksTheFocusedButtonAndAPointerHidesTheFocus) {
    Grid g;
    g.key(lb::Key::Confirm);                 // nothing chosen yet: only shows the focus
    EXPECT_EQ(g.focused(), "A");
    EXPECT_TRUE(g.clicks.empty());
    g.key(lb::Key::NavRight);
    g.key(lb::Key::Confirm);
    EXPECT_EQ(g.clicks, std::vector<std::string>{"B"});
    // This is the centre of C while the focus is on B, so the click has to follow the pointer and
    // not the focus.
    g.app.pointer(true, {840, 1400});
    g.app.frame();
    g.app.pointer(false, {840, 1400});
    g.app.frame();
    EXPECT_EQ(g.clicks, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(g.focused(), "none");
}

TEST(MenuFocus, TheFocusRingIsDrawnOnTopOnlyWhileVisible) {
    Grid g;
    auto rects = [] {
        int n = 0;
        for (const auto& d : lb::current()->draw_list().cmds) n += d.kind == lb::DrawCmd::Kind::Rect;
        return n;
    };
    const int before = rects();
    g.key(lb::Key::NavDown);
    EXPECT_EQ(rects(), before + 4);
    const auto& last = lb::current()->draw_list().cmds.back();
    EXPECT_EQ(last.kind, lb::DrawCmd::Kind::Rect);
    // At least 4 px even on a 360 px wide phone (1080 units across).
    EXPECT_GE(std::min(last.size.x, last.size.y), 12.0f);
    g.app.pointer(true, {100, 100});
    g.app.frame();
    EXPECT_EQ(rects(), before);
}

}  // namespace focus
