// The settings page on the start screen: each change saved at once under our
// own keys, volumes heard at once, damaged values read as the nearest sane
// one, the page in front of the screen it opened from.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "frontend/calibration_controller.h"
#include "frontend/settings_controller.h"
#include "menu_fixture.h"
#include "platform/audio.h"
#include "state/player_prefs_controller.h"
#include "scenes/settings_page.h"
#include "state/player_settings.h"

namespace frontend_test {
namespace {

using Settings = MenuTest;

TEST_F(Settings, EachChangeIsSavedAtOnceUnderKeysOfOurOwn) {
    first_run_done(100);
    open(1);
    ASSERT_TRUE(click("Settings_Button"));
    app.frame();
    const struct { const char* tab; const char* button; int clicks; const char* key; int32_t value; } cases[] = {
        {"Settings_Sound_Tab", "Music_Down_Button", 3, "lb.music_volume", 70},
        {"Settings_Sound_Tab", "Effects_Down_Button", 12, "lb.effects_volume", 0},     // stops at 0
        {"Settings_Sound_Tab", "Effects_Up_Button", 2, "lb.effects_volume", 20},
        {"Settings_Sound_Tab", "Offset_Plus_10_Button", 4, "lb.audio_offset_ms", 40},
        {"Settings_Sound_Tab", "Offset_Minus_1_Button", 3, "lb.audio_offset_ms", 37},
        {"Settings_Sound_Tab", "Offset_Plus_10_Button", 40, "lb.audio_offset_ms", 300},  // stops at +300
        {"Settings_Play_Tab", "Count_In_Button", 3, "lb.count_in", 1},
        {"Settings_Play_Tab", "Scroll_Speed_Up_Button", 3, "lb.scroll_speed", 130},
        {"Settings_Play_Tab", "Scroll_Speed_Down_Button", 20, "lb.scroll_speed", 50},   // stops at 50
        {"Settings_Play_Tab", "Scroll_Speed_Up_Button", 40, "lb.scroll_speed", 400},    // stops at 400
        {"Settings_Play_Tab", "Scroll_Direction_Button", 1, "lb.downscroll", 0},
        {"Settings_View_Tab", "Show_Timing_Button", 1, "lb.show_timing", 1},
        {"Settings_View_Tab", "Show_Judgement_Button", 1, "lb.show_judgement", 0},
        {"Settings_View_Tab", "Lane_Palette_Button", 3, "lb.lane_palette", 1},
        {"Settings_View_Tab", "Reduce_Motion_Button", 1, "lb.reduce_motion", 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(click(c.tab)) << c.tab;
        for (int i = 0; i < c.clicks; ++i) ASSERT_TRUE(click(c.button)) << c.button;
        EXPECT_EQ(store().get(c.key, -999), c.value) << c.button;
    }
    ASSERT_TRUE(click("Settings_Play_Tab"));
    EXPECT_EQ(text_of("Scroll_Speed_Text"), "400");
    EXPECT_EQ(text_of("Scroll_Direction_Button_Text"), "UP");
    ASSERT_TRUE(click("Settings_Sound_Tab"));
    EXPECT_EQ(text_of("Music_Volume_Text"), "70");
    EXPECT_EQ(text_of("Audio_Offset_Text"), "+300 ms");
    // The start screen has no song: no song offset row.
    EXPECT_EQ(lb::find_object("Song_Offset_Plus_Button"), nullptr);
    // Ours all carry a dot; none of the game's own keys does.
    for (auto k : {Player_Settings::Music_Volume_Key, Player_Settings::Effects_Volume_Key,
                   Player_Settings::Audio_Offset_Key, Player_Settings::Show_Timing_Key, Player_Settings::Count_In_Key,
                   Player_Settings::Scroll_Speed_Key, Player_Settings::Downscroll_Key,
                   Player_Settings::Show_Judgement_Key, Player_Settings::Lane_Palette_Key,
                   Player_Settings::Reduce_Motion_Key})
        EXPECT_NE(k.find('.'), std::string_view::npos);
    for (auto k : PlayerPrefsController::FreePlay_Keys) EXPECT_EQ(k.find('.'), std::string_view::npos);
    for (auto k : PlayerPrefsController::StoryMode_Keys) EXPECT_EQ(k.find('.'), std::string_view::npos);
}

TEST_F(Settings, VolumesAreHeardAtOnceAndTheMenuMusicFollows) {
    first_run_done(100);
    open(1);
    ASSERT_TRUE(click("Settings_Button"));
    for (int i = 0; i < 5; ++i) click("Music_Down_Button");
    EXPECT_NEAR(lb::group_volume(lb::AudioGroup::Music), 0.25f, 1e-6);   // 50 of 100, on the power curve
    EXPECT_NEAR(lb::group_volume(lb::AudioGroup::Effects), 1.0f, 1e-6);
    for (int i = 0; i < 5; ++i) click("Music_Down_Button");
    EXPECT_EQ(lb::group_volume(lb::AudioGroup::Music), 0.0f);
}

TEST_F(Settings, DamagedValuesReadAsTheNearestEndOfTheirRange) {
    store().set("lb.music_volume", 5000);
    store().set("lb.effects_volume", -3);
    store().set("lb.audio_offset_ms", -90000);
    EXPECT_EQ(Player_Settings::music_volume(), 100);
    EXPECT_EQ(Player_Settings::effects_volume(), 0);
    EXPECT_EQ(Player_Settings::audio_offset_ms(), -300);
    store().set("lb.show_timing", 7);   // any non-zero is on, as the game's own flags
    EXPECT_TRUE(Player_Settings::show_timing());
    const struct { int32_t stored, read; } scrolls[] = {{-5, 50}, {155, 160}, {9999, 400}, {100, 100}};
    for (const auto& c : scrolls) {
        store().set("lb.scroll_speed", c.stored);
        EXPECT_EQ(Player_Settings::scroll_speed(), c.read) << c.stored;
    }
    store().set("lb.lane_palette", 7);
    EXPECT_EQ(Player_Settings::lane_palette(), 1);
    store().set("lb.song_offset.tutorial", 5000);
    EXPECT_EQ(Player_Settings::song_offset_ms("tutorial"), 200);
}

TEST_F(Settings, ThePageCoversTheScreenAndBackClosesIt) {
    first_run_done(100);
    open(1);
    ASSERT_TRUE(click("Settings_Button"));
    app.frame();
    // A tap where FREE PLAY sits lands on the page, not the button under it.
    app.pointer(true, {860, 380});
    app.pointer(false, {860, 380});
    app.run(1);
    EXPECT_EQ(scene(), 1);
    // Escape is the page's back.
    app.key_down(lb::Key::Back);
    app.frame();
    app.key_up(lb::Key::Back);
    app.frame();
    EXPECT_EQ(lb::find_object("Settings_Page"), nullptr);   // hidden: no longer found
    EXPECT_EQ(scene(), 1);
}

TEST_F(Settings, VibrationIsTheGameSavedSwitch) {
    first_run_done(100);
    open(1);
    ASSERT_TRUE(click("Settings_Button"));
    ASSERT_TRUE(click("Settings_Play_Tab"));
    EXPECT_EQ(text_of("Vibration_Button_Text"), "ON");   // never chosen: the first song turns it on
    click("Vibration_Button");
    EXPECT_EQ(store().get("fr77JFF", -1), 0);
    EXPECT_EQ(text_of("Vibration_Button_Text"), "OFF");
    click("Vibration_Button");
    EXPECT_EQ(store().get("fr77JFF", -1), 1);
}

// ON and OFF must not read alike: the switch's picture changes too.
TEST_F(Settings, OnAndOffSwitchesLookDifferent) {
    first_run_done(100);
    open(1);
    ASSERT_TRUE(click("Settings_Button"));
    ASSERT_TRUE(click("Settings_View_Tab"));
    auto look = [](const char* name) {
        lb::Object* o = lb::find_object(name);
        return o && o->get<lb::Image>() ? std::string(o->get<lb::Image>()->sprite.name()) : std::string();
    };
    for (const char* name : {"Show_Timing_Button", "Show_Judgement_Button", "Reduce_Motion_Button"}) {
        const std::string before = look(name);
        ASSERT_TRUE(click(name)) << name;
        EXPECT_NE(look(name), before) << name;
        ASSERT_TRUE(click(name)) << name;
        EXPECT_EQ(look(name), before) << name;
    }
}

// Every control of every section is a finger's width on a 360 px wide
// phone (1080 units across: 48 CSS px is 144 units) and lies on the card.
TEST_F(Settings, EveryControlIsBigEnoughAndOnTheCard) {
    first_run_done(100);
    open(1);
    ASSERT_TRUE(click("Settings_Button"));
    lb::Object* card = lb::find_object("Settings_Card");
    ASSERT_NE(card, nullptr);
    const lb::Vec3 cp = card->world_position();
    const lb::Vec2 cs = card->transform.size;
    int seen = 0;
    for (const char* tab : {"Settings_Sound_Tab", "Settings_Play_Tab", "Settings_View_Tab"}) {
        ASSERT_TRUE(click(tab));
        for (lb::Button* b : lb::find_objects_of_type<lb::Button>()) {
            lb::Object& o = b->object();
            if (!o.active_in_hierarchy()) continue;
            bool on_page = false;
            for (lb::Object* p = &o; p; p = p->parent()) on_page = on_page || p->name() == "Settings_Page";
            if (!on_page) continue;
            ++seen;
            const lb::Vec2 s = o.transform.size;
            EXPECT_GE(std::min(s.x, s.y), 144.0f) << o.name();
            const lb::Vec3 p = o.world_position();
            EXPECT_GE(p.x - s.x / 2, cp.x - cs.x / 2) << o.name();
            EXPECT_LE(p.x + s.x / 2, cp.x + cs.x / 2) << o.name();
            EXPECT_GE(p.y - s.y / 2, cp.y - cs.y / 2) << o.name();
            EXPECT_LE(p.y + s.y / 2, cp.y + cs.y / 2) << o.name();
        }
    }
    EXPECT_GT(seen, 20);
}

TEST_F(Settings, RebindingMovesAKeyCancelsOnEscapeAndDefaultsComeBack) {
    first_run_done(100);
    open(1);
    ASSERT_TRUE(click("Settings_Button"));
    ASSERT_TRUE(click("Settings_Play_Tab"));
    ASSERT_TRUE(click("Key_Bindings_Button"));
    app.frame();
    EXPECT_EQ(lb::find_object("Settings_Page"), nullptr);   // one page at a time: one back for Escape
    EXPECT_EQ(text_of("Bind_Lane1_Key1_Text"), "D");
    EXPECT_EQ(text_of("Bind_Lane4_Pad1_Text"), "Pad B");
    auto press = [&](lb::InputDevice d, int32_t code) {
        app.physical_key(d, code, true);
        app.frame();
        app.physical_key(d, code, false);
        app.frame();
    };
    using lb::InputDevice;
    // Lane 1 on A; then A for lane 2 moves it there.
    ASSERT_TRUE(click("Bind_Lane1_Key1"));
    press(InputDevice::Keyboard, lb::hid::A);
    EXPECT_EQ(store().get("lb.key.lane1.1", 0), lb::hid::A);
    EXPECT_EQ(text_of("Bind_Lane1_Key1_Text"), "A");
    ASSERT_TRUE(click("Bind_Lane2_Key1"));
    press(InputDevice::Keyboard, lb::hid::A);
    EXPECT_EQ(store().get("lb.key.lane1.1", 0), lb::KeyBindings::kNone);
    EXPECT_EQ(store().get("lb.key.lane2.1", 0), lb::hid::A);
    EXPECT_EQ(text_of("Bind_Lane1_Key1_Text"), "-");
    EXPECT_EQ(lb::key_bindings().action_of(InputDevice::Keyboard, lb::hid::A), lb::PlayAction::Lane2);
    // A pad button for pause; a keyboard key pressed for a pad slot is not taken.
    ASSERT_TRUE(click("Bind_Pause_Pad1"));
    press(InputDevice::Keyboard, lb::hid::J);
    press(InputDevice::Pad, lb::PadNorth);
    EXPECT_EQ(store().get("lb.pad.pause.1", 0), lb::PadNorth);
    EXPECT_EQ(store().get("lb.pad.lane3.1", 0), lb::KeyBindings::kNone);   // Y left lane 3
    EXPECT_EQ(store().get("lb.key.lane3.1", 0), lb::hid::J);
    // Escape while a key is awaited changes nothing and leaves the page open.
    ASSERT_TRUE(click("Bind_Lane3_Key1"));
    press(InputDevice::Keyboard, lb::hid::Escape);
    EXPECT_EQ(store().get("lb.key.lane3.1", 0), lb::hid::J);
    EXPECT_NE(lb::find_object("Key_Bindings_Page"), nullptr);
    EXPECT_EQ(text_of("Key_Bindings_Status_Text"), "Cancelled: nothing changed");
    // The new binding plays: A is lane 2 now, D nothing.
    app.physical_key(InputDevice::Keyboard, lb::hid::A, true);
    app.frame();
    EXPECT_TRUE(lb::key_held(lb::Key::Lane2));
    app.physical_key(InputDevice::Keyboard, lb::hid::A, false);
    app.physical_key(InputDevice::Keyboard, lb::hid::D, true);
    app.frame();
    EXPECT_FALSE(lb::key_held(lb::Key::Lane1));
    app.physical_key(InputDevice::Keyboard, lb::hid::D, false);
    app.frame();
    // Defaults, saved too; then Escape is the page's back again, to the settings.
    ASSERT_TRUE(click("Bindings_Defaults_Button"));
    EXPECT_EQ(lb::key_bindings(), lb::KeyBindings::defaults());
    EXPECT_EQ(Player_Settings::key_bindings(), lb::KeyBindings::defaults());
    EXPECT_EQ(store().get("lb.key.lane1.1", 0), lb::hid::D);
    press(InputDevice::Keyboard, lb::hid::Escape);
    EXPECT_EQ(lb::find_object("Key_Bindings_Page"), nullptr);
    EXPECT_NE(lb::find_object("Settings_Page"), nullptr);
}

TEST_F(Settings, DamagedBindingsFallBackToTheirDefaultsAndNeverDoubleAKey) {
    store().set("lb.key.lane1.1", lb::hid::Escape);   // cannot be bound
    store().set("lb.key.lane2.1", lb::hid::K);        // lane 4's key: moves to lane 2
    store().set("lb.pad.pause.1", 999);
    const lb::KeyBindings b = Player_Settings::key_bindings();
    EXPECT_EQ(b.slot(lb::InputDevice::Keyboard, lb::PlayAction::Lane1, 0), lb::hid::D);
    EXPECT_EQ(b.action_of(lb::InputDevice::Keyboard, lb::hid::K), lb::PlayAction::Lane2);
    EXPECT_EQ(b.slot(lb::InputDevice::Keyboard, lb::PlayAction::Lane4, 0), lb::KeyBindings::kNone);
    EXPECT_EQ(b.slot(lb::InputDevice::Pad, lb::PlayAction::Pause, 0), lb::PadStart);
}

TEST_F(Settings, TheHowToCardNamesTheKeysAsBound) {
    EXPECT_NE(lb::how_to_play_hint().find("press D F J K or the arrows"), std::string::npos) << lb::how_to_play_hint();
    lb::KeyBindings b = lb::KeyBindings::defaults();
    b.bind(lb::InputDevice::Keyboard, lb::PlayAction::Lane1, 0, lb::hid::A);
    b.bind(lb::InputDevice::Keyboard, lb::PlayAction::Lane4, 1, lb::KeyBindings::kNone);
    lb::set_key_bindings(b);
    EXPECT_NE(lb::how_to_play_hint().find("press A F J K\n"), std::string::npos) << lb::how_to_play_hint();
    lb::set_key_bindings(lb::KeyBindings::defaults());
}

// On a touch screen (a phone's browser) the card names no keys.
TEST(HowToCard, OnATouchScreenItSaysTap) {
    lb::headless::Options o;
    o.touch = true;
    lb::headless::App app(o);
    const std::string hint = lb::how_to_play_hint();
    EXPECT_NE(hint.find("tap the lanes as each arrow"), std::string::npos) << hint;
    EXPECT_EQ(hint.find("press"), std::string::npos) << hint;
}

TEST(CalibrationTaps, WarmUpAndStrayTapsAreLeftOut) {
    const struct { std::vector<float> taps; int used, dropped; float median, spread; } cases[] = {
        {{}, 0, 0, 0, 0},
        {{200, -150, 30}, 0, 3, 0, 0},                          // all warm-up
        {{200, -150, 90, 0, 30, 30, 31, 29}, 4, 4, 30, 0.5f},     // warm-up only
        {{0, 0, 0, 0, 30, 32, 28, 250, 31, -200, 29}, 5, 6, 30, 1},  // two strays
        {{0, 0, 0, 0, -20, -22, -18}, 3, 4, -20, 2},             // early taps
    };
    for (const auto& c : cases) {
        const Tap_Summary s = summarise_taps(c.taps, 4, 90);
        EXPECT_EQ(s.used, c.used);
        EXPECT_EQ(s.dropped, c.dropped);
        EXPECT_NEAR(s.median_ms, c.median, 1e-4);
        EXPECT_NEAR(s.spread_ms, c.spread, 1e-4);
    }
}

}  // namespace
}  // namespace frontend_test
