// What the player's settings do to a song: the count-in after a resume, the
// settings page over the pause page, the saved audio offset on the clock,
// the timing marker; and the timing figures themselves.
#include "song_rig.h"

#include "match/hit_timing.h"
#include "match/timing_display.h"
#include "platform/ui.h"

namespace {

std::shared_ptr<Music_Story> far_notes() { return spread(40, 30, 0.5f); }

lb::Button* button(std::string_view name) {
    for (lb::Button* b : lb::find_objects_of_type<lb::Button>())
        if (b->object().name() == name) return b;
    return nullptr;
}

bool shown(std::string_view name) { return lb::find_object(name) != nullptr; }

void press_key(lb::headless::App& app, lb::Key k) {
    app.key_down(k);
    app.frame();
    app.key_up(k);
    app.frame();
}

TEST(HitTiming, MeanAndSpreadOfTheErrors) {
    const struct { std::vector<float> ms; float mean, spread; } cases[] = {
        {{}, 0, 0},
        {{12}, 12, 0},
        {{-10, 10}, 0, 10},
        {{30, 30, 30, 30}, 30, 0},
        {{-20, 0, 20, 40}, 10, 22.3607f},
    };
    for (const auto& c : cases) {
        Hit_Timing t;
        for (float ms : c.ms) t.record(ms);
        EXPECT_EQ(t.count, int32_t(c.ms.size()));
        EXPECT_NEAR(t.mean_ms(), c.mean, 1e-3);
        EXPECT_NEAR(t.spread_ms(), c.spread, 1e-3);
    }
}

TEST_F(SongRig, ResumeWithoutTheCountInGoesOnAtOnce) {
    build(far_notes(), spread(4, 30, 1));
    start();
    app->app_pause(true);
    app->frame();
    button("Resume_Button")->click();
    app->frame();
    EXPECT_FALSE(song->is_paused());
    EXPECT_EQ(lb::Time::scale(), 1.0f);
}

TEST_F(SongRig, CountInHoldsTheSongThreeBeatsWithTheLanesOff) {
    make_state();
    app->memory_store().set("lb.count_in", 1);
    build(far_notes(), spread(4, 30, 1));
    start();
    app->app_pause(true);
    app->frame();
    const float before = song->time();
    button("Resume_Button")->click();
    app->frame();
    EXPECT_FALSE(page->Resume_Page->active_self());
    EXPECT_TRUE(shown("Count_In_Number"));
    tap(1);
    tap(2);
    EXPECT_EQ(gb->miss, 0);   // nothing judged against a standing clock
    app->run(1.4);            // three counts of 0.5 s at 120 beats a minute
    EXPECT_TRUE(song->is_paused());
    EXPECT_EQ(lb::Time::scale(), 0.0f);
    EXPECT_FLOAT_EQ(song->time(), before);
    app->run(0.2);
    EXPECT_FALSE(song->is_paused());
    EXPECT_EQ(lb::Time::scale(), 1.0f);
    EXPECT_FALSE(shown("Count_In_Number"));
}

TEST_F(SongRig, AnAppPauseDuringTheCountInBringsThePageBack) {
    make_state();
    app->memory_store().set("lb.count_in", 1);
    build(far_notes(), spread(4, 30, 1));
    start();
    app->app_pause(true);
    app->frame();
    app->app_pause(false);
    button("Resume_Button")->click();
    app->run(0.5);
    app->app_pause(true);
    app->frame();
    app->frame();
    app->run(3);
    EXPECT_TRUE(page->Resume_Page->active_self());
    EXPECT_TRUE(song->is_paused());
    EXPECT_FALSE(shown("Count_In_Number"));
}

TEST_F(SongRig, SettingsOverThePausePageGoBackToItWithTheSongPaused) {
    make_state();
    gc->set_Vibrator_Data(true);
    build(far_notes(), spread(4, 30, 1));
    start();
    app->app_pause(true);
    app->frame();
    button("Settings_Button")->click();
    app->frame();
    ASSERT_TRUE(shown("Settings_Page"));
    button("Vibration_Button")->click();
    EXPECT_FALSE(gc->get_Vibrator_Data());
    EXPECT_FALSE(gb->can_vibrate);
    // Escape is both the page's back and the pause page's resume: only the
    // page on top hears it.
    press_key(*app, lb::Key::Escape);
    press_key(*app, lb::Key::Back);
    EXPECT_FALSE(shown("Settings_Page"));
    EXPECT_TRUE(page->Resume_Page->active_self());
    EXPECT_TRUE(song->is_paused());
    EXPECT_EQ(page->vibrator_text->text(), "Vibrator: Off");
    page->Toggle_Vibrator();   // the page carries on from the settings' value
    EXPECT_TRUE(gc->get_Vibrator_Data());
}

TEST_F(SongRig, TheSavedOffsetRunsTheClockBehindFromTheNextSong) {
    make_state();
    app->memory_store().set("lb.audio_offset_ms", 40);
    build(far_notes(), spread(4, 30, 1));
    EXPECT_NEAR(lb::audio_offset(), 0.040, 1e-9);
    start();
    // The first 40 ms of the song read as 0; from then on it runs behind.
    EXPECT_EQ(song->time(), 0.0f);
    app->frames(30);
    EXPECT_NEAR(song->time(), 30 / 60.0f - 0.040f, 2e-3);
    // A change made during the song waits for the next one.
    app->memory_store().set("lb.audio_offset_ms", -10);
    app->frames(1);
    EXPECT_NEAR(lb::audio_offset(), 0.040, 1e-9);
}

TEST_F(SongRig, TimingMarkerShowsEachHitWhenAskedFor) {
    make_state();
    app->memory_store().set("lb.show_timing", 1);
    build(chart({{1, 6.0f}, {2, 6.5f}}), chart({{3, 5.0f}}));
    start();
    ASSERT_TRUE(shown("Timing_Display"));
    run_to_music(6.05f);
    tap(1);
    app->frame();
    EXPECT_EQ(gb->timing.count, 1);
    EXPECT_GT(gb->timing.last_ms, 45.0f);
    EXPECT_EQ(label("Timing_Marker").rfind("LATE ", 0), 0u) << label("Timing_Marker");
    run_to_music(6.5f);
    tap(2);
    app->frame();
    EXPECT_EQ(label("Timing_Marker"), "ON TIME");
}

TEST_F(SongRig, NoTimingMarkerByDefault) {
    build(far_notes(), spread(4, 30, 1));
    EXPECT_FALSE(shown("Timing_Display"));
}

}  // namespace
