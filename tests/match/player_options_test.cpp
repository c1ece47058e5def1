// What the player's settings do to a song: the count-in after a resume, the
// settings page over the pause page, the saved audio offset on the clock,
// the timing marker; and the timing figures themselves.
#include "song_rig.h"

#include "match/hit_timing.h"
#include "match/timing_display.h"
#include "chart/enemy_arrow.h"
#include "frontend/timing_summary.h"
#include "state/song_report.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "chart/lanes.h"
#include "platform/particles.h"
#include "platform/ui.h"

namespace {

// Notes from 30 s to 49.5 s, for tests in which nothing may come due while they look at something
// else.
std::shared_ptr<Music_Story> far_notes() { return spread(40, 30, 0.5f); }

// Gives null for an unknown name, and the tests click the result unchecked, so the page holding
// the button has to be up first. That is why a frame runs between pausing and clicking.
lb::Button* button(std::string_view name) {
    for (lb::Button* b : lb::find_objects_of_type<lb::Button>())
        if (b->object().name() == name) return b;
    return nullptr;
}

// Relies on the lookup passing over inactive objects, so a hidden object counts as not shown.
bool shown(std::string_view name) { return lb::find_object(name) != nullptr; }

// The release gets a frame of its own, so the press is seen as held for one frame before it ends.
void press_key(lb::headless::App& app, lb::Key k) {
    app.key_down(k);
    app.frame();
    app.key_up(k);
    app.frame();
}

// The spread divides by the number of hits, not by one less. For -20, 0, 20 and 40 the mean is 10,
// the squared distances add up to 2000, and the root of 2000 / 4 is 22.3607. No hits at all must
// give 0 for both figures and not a division by zero.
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
    // The count-in setting is left unset here, so this also pins its default to off.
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
    // Taken while paused, to show later that the count-in has not moved the song at all.
    const float before = song->time();
    button("Resume_Button")->click();
    app->frame();
    EXPECT_FALSE(page->Resume_Page->active_self());
    EXPECT_TRUE(shown("Count_In_Number"));
    // The two taps take four frames, and the resume took one, so 5 / 60 = 0.083 s of the count is
    // already gone. The 1.4 s below then reach about 1.48 s, just short of the 1.5 s at which the
    // song goes on.
    tap(1);
    tap(2);
    EXPECT_EQ(gb->miss, 0);   // nothing judged against a standing clock
    app->run(1.4);            // three counts of 0.5 s at 120 beats a minute
    EXPECT_TRUE(song->is_paused());
    // The count runs while game time stands still, so it has to be timed by the real clock.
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
    // A third of the way through the 1.5 s count, so the second pause lands in the middle of it.
    app->run(0.5);
    app->app_pause(true);
    app->frame();
    app->frame();
    // Twice the length of a full count: one that was still going would have resumed the song by
    // now.
    app->run(3);
    EXPECT_TRUE(page->Resume_Page->active_self());
    EXPECT_TRUE(song->is_paused());
    EXPECT_FALSE(shown("Count_In_Number"));
}

TEST_F(SongRig, SettingsOverThePausePageGoBackToItWithTheSongPaused) {
    make_state();
    // Switched on first, so that a single click below has to turn it off.
    gc->set_Vibrator_Data(true);
    build(far_notes(), spread(4, 30, 1));
    start();
    app->app_pause(true);
    app->frame();
    button("Settings_Button")->click();
    app->frame();
    ASSERT_TRUE(shown("Settings_Page"));
    // The vibration button is on this tab, so the tab is opened before the button is looked up.
    button("Settings_Play_Tab")->click();
    button("Vibration_Button")->click();
    EXPECT_FALSE(gc->get_Vibrator_Data());
    // The running song follows the setting at once, not only from its next start.
    EXPECT_FALSE(gb->can_vibrate);
    // Escape is both the page's back and the pause page's resume: only the
    // page on top hears it.
    press_key(*app, lb::Key::Escape);
    press_key(*app, lb::Key::Back);
    EXPECT_FALSE(shown("Settings_Page"));
    EXPECT_TRUE(page->Resume_Page->active_self());
    EXPECT_TRUE(song->is_paused());
    EXPECT_EQ(page->vibrator_text->text(), "Vibrator: Off");
    // A pause page still holding its old value of on would switch to off here. Getting true shows
    // that it started from the off set in the settings.
    page->Toggle_Vibrator();   // the page carries on from the settings' value
    EXPECT_TRUE(gc->get_Vibrator_Data());
}

TEST_F(SongRig, TheSavedOffsetRunsTheClockBehindFromTheNextSong) {
    make_state();
    app->memory_store().set("lb.audio_offset_ms", 40);
    build(far_notes(), spread(4, 30, 1));
    // The store holds milliseconds and the clock works in seconds.
    EXPECT_NEAR(lb::audio_offset(), 0.040, 1e-9);
    start();
    // The first 40 ms of the song read as 0; from then on it runs behind.
    EXPECT_EQ(song->time(), 0.0f);
    // Thirty frames are 0.5 s of play, so the clock should read 0.46 s.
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
    // The press comes at least 50 ms after the note, and later still by up to a frame, because the
    // run stops at the first frame at or past the time asked for.
    run_to_music(6.05f);
    tap(1);
    app->frame();
    EXPECT_EQ(gb->timing.count, 1);
    EXPECT_GT(gb->timing.last_ms, 45.0f);
    // Only the start of the text is compared, since the number after it depends on where the
    // frames fall.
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

namespace {

// --- judgements and accuracy -------------------------------------------------

TEST(Judgements, WordsByTheSizeOfTheErrorEachEdgeIncluded) {
    using lb::judge::Word;
    // The sign is ignored and each bound belongs to the better word: 25 is still Perfect and 25.5
    // is Great, and in the same way 50 and 100 close Great and Good. Anything beyond is Ok.
    const struct { float ms; Word word; } cases[] = {
        {0, Word::Perfect},   {25, Word::Perfect}, {-25, Word::Perfect}, {25.5f, Word::Great},
        {-50, Word::Great},   {50.5f, Word::Good}, {100, Word::Good},    {-100.5f, Word::Ok},
        {280, Word::Ok},
    };
    for (const auto& c : cases) EXPECT_EQ(lb::judge::word_of(c.ms), c.word) << c.ms;
    EXPECT_LE(lb::judge::kPerfectMs, 25.0f);
}

TEST(Judgements, AccuracyIsTheWordsCreditOverEveryJudgedNote) {
    // Accuracy is in hundredths of a percent, and -1 keeps "nothing judged" apart from a real 0.
    // Two perfect hits and one miss give 200 / 3 = 66.666, rounded to 6667.
    const struct { std::array<int32_t, 4> words; int32_t misses; int32_t hundredths; } cases[] = {
        {{0, 0, 0, 0}, 0, -1},        // nothing judged
        {{10, 0, 0, 0}, 0, 10000},
        {{0, 0, 0, 0}, 3, 0},
        {{1, 1, 1, 1}, 0, 5625},      // (100 + 75 + 40 + 10) / 4
        {{2, 0, 0, 0}, 1, 6667},      // a wrong press counts as a judged miss
    };
    for (const auto& c : cases) EXPECT_EQ(lb::judge::accuracy(c.words, c.misses), c.hundredths);
    EXPECT_EQ(Timing_Summary::percent(6667), "66.67%");
    EXPECT_EQ(Timing_Summary::percent(10000), "100.00%");
    // The fraction has to keep its leading zero, or 905 would read as 9.5%.
    EXPECT_EQ(Timing_Summary::percent(905), "9.05%");
}

TEST_F(SongRig, EachHitShowsItsWordAndAWinKeepsTheBestAccuracy) {
    make_state();
    build(chart({{1, 6.0f}, {2, 6.5f}, {3, 7.0f}}), chart({{3, 5.0f}}));
    start();
    ASSERT_TRUE(shown("Judgement_Display")) << "on by default";
    // Stops a frame early because tap() runs a frame of its own, which brings the press to about
    // 6.0 s.
    run_to_music(6.0f - 1 / 60.0f);
    tap(1);
    EXPECT_EQ(label("Judgement_Text"), "PERFECT");
    // At least 80 ms late, which is past the 50 of Great and within the 100 of Good.
    run_to_music(6.58f);
    tap(2);
    EXPECT_EQ(label("Judgement_Text"), "GOOD");
    // Three notes give a miss limit of one, yet this miss does not end the song: the last note,
    // due at 7 s, has been spawned by now, and from then on the limit no longer loses.
    tap(4);   // nothing there: a miss
    EXPECT_EQ(gb->timing.words[0], 1);
    EXPECT_EQ(gb->timing.words[2], 1);
    // Read before the win is processed, to compare with the score handed over.
    const int32_t score = gb->counted_score;
    gb->process_Story_Win();
    const Song_Report& r = last_song_report();
    // One Perfect, one Good and one miss make (100 + 40 + 0) / 3, so 4667.
    EXPECT_EQ(r.accuracy, lb::judge::accuracy(gb->timing.words, gb->miss));
    // The key ends in the song's own key, which the rig sets to t. The store starts empty, so any
    // accuracy is a new best.
    EXPECT_EQ(app->memory_store().get("lb.best_accuracy.t", -1), r.accuracy);
    EXPECT_TRUE(r.new_best_accuracy);
    EXPECT_EQ(gc->Score, score) << "the words change no point";
}

TEST_F(SongRig, JudgementWordsCanBeSwitchedOff) {
    make_state();
    app->memory_store().set("lb.show_judgement", 0);
    build(far_notes(), spread(4, 30, 1));
    EXPECT_FALSE(shown("Judgement_Display"));
}

// --- the song's own offset -------------------------------------------------

TEST_F(SongRig, TheSongsOwnOffsetIsAddedFromItsNextStart) {
    make_state();
    app->memory_store().set("lb.audio_offset_ms", 40);
    app->memory_store().set("lb.song_offset.t", -15);
    build(far_notes(), spread(4, 30, 1));
    // The two offsets add up: 40 - 15 = 25 ms.
    EXPECT_NEAR(lb::audio_offset(), 0.025, 1e-9);
    start();
    app->app_pause(true);
    app->frame();
    button("Settings_Button")->click();
    app->frame();
    // Each click adds 1 ms and is stored at once, taking -15 to -12.
    for (int i = 0; i < 3; ++i) button("Song_Offset_Plus_Button")->click();
    EXPECT_EQ(app->memory_store().get("lb.song_offset.t", 0), -12);
    EXPECT_EQ(label("Song_Offset_Text"), "-12 ms");
    EXPECT_NEAR(lb::audio_offset(), 0.025, 1e-9) << "this run keeps its clock";
    // Loading the song a second time in the same app picks up the stored value: 40 - 12 = 28 ms.
    build(far_notes(), spread(4, 30, 1));
    EXPECT_NEAR(lb::audio_offset(), 0.028, 1e-9);
}

// --- the HUD: the slider, the rival's lanes, both scroll directions ----------

float world_x(std::string_view name) { return lb::find_object(name)->world_position().x; }

TEST_F(SongRig, HitsPullTheTugOfWarHandleTowardsYou) {
    make_state();
    build(chart({{1, 6.0f}, {2, 6.5f}}), chart({{3, 5.0f}}));
    start();
    // A distance rather than a position, so the test holds whichever end of the bar is the
    // player's.
    const float before = std::fabs(world_x("Handle") - world_x("You_Tag"));
    run_to_music(6.0f);
    tap(1);
    EXPECT_LT(gb->game_slider->value(), 0.5f);
    EXPECT_LT(std::fabs(world_x("Handle") - world_x("You_Tag")), before);
}

struct Rect {
    float x0, y0, x1, y1;
    // The comparisons are strict, so two rectangles that only share an edge do not overlap.
    bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
Rect rect_of(std::string_view name) {
    lb::Object* o = lb::find_object(name);
    const lb::Vec3 p = o->world_position();
    // The size is multiplied by the scale of the whole parent chain, and made positive afterwards
    // because a mirrored object has a negative scale. The position is taken as the centre: x 100
    // and width 40 give 80 to 120.
    const lb::Vec2 sc = o->world_scale();
    const lb::Vec2 s{o->transform.size.x * sc.x, o->transform.size.y * sc.y};
    const float w = std::fabs(s.x), h = std::fabs(s.y);
    return {p.x - w / 2, p.y - h / 2, p.x + w / 2, p.y + h / 2};
}

struct ViewCase {
    const char* name;
    int downscroll, scroll;
};

class HudView : public SongRig, public ::testing::WithParamInterface<ViewCase> {};

// The rival's call can be read ahead: over the last second before it
// arrives each of its arrows is on screen, whole, and travels at least 600
// canvas units (300 px on a 540 x 960 window); the HUD never covers the
// player's receptors, whichever way the arrows scroll.
TEST_P(HudView, TheRivalsLastSecondIsInViewAndTheHudLeavesThePlayersLanesFree) {
    const ViewCase c = GetParam();
    make_state();
    app->memory_store().set("lb.downscroll", c.downscroll);
    app->memory_store().set("lb.scroll_speed", c.scroll);
    build(far_notes(), chart({{3, 8.0f}}));
    start();
    // The frame drawn for the music at 7 s, a second before the note.
    run_to_music(7.0f - 1 / 60.0f);
    lb::Object* arrow = nullptr;
    // The slots can be empty or hold an inactive arrow. The rival's chart has a single note, so at
    // most one active arrow is expected.
    for (auto& a : enemy->Enemy_Arrows)
        if (a && a->object().active_self()) arrow = &a->object();
    ASSERT_NE(arrow, nullptr);
    const float target = lb::find_object("Opponent_Receptor_up")->world_position().y;
    EXPECT_GE(std::fabs(arrow->world_position().y - target), 600.0f);
    // At most two seconds of frames, twice what the note needs to arrive, so an arrow that never
    // goes away cannot hang the test. The rectangle is checked before each frame, which includes
    // the first position.
    for (int i = 0; i < 120 && arrow->active_self(); ++i) {
        const Rect r = rect_of(arrow->name());
        EXPECT_GE(r.y0, 0.0f);
        EXPECT_LE(r.y1, 1920.0f);
        app->frame();
    }
    const Rect hud = rect_of("HUD_Bar");
    for (const char* r : {"Receptor_left", "Receptor_down", "Receptor_up", "Receptor_right"})
        EXPECT_FALSE(hud.overlaps(rect_of(r))) << r;
    const float receptor_y = lb::find_object("Receptor_left")->world_position().y;
    // y grows upwards on the 1920 high canvas, so downscroll puts the player's receptors in the
    // lower half, below 960.
    EXPECT_EQ(receptor_y < 960, c.downscroll == 1) << receptor_y;
    for (const char* r : {"Opponent_Receptor_left", "Opponent_Receptor_right", "Score_Text", "Game_Slider",
                          "Pause_Button"}) {
        // Only the vertical extent is compared: these parts have to lie within the height of the
        // bar.
        const Rect o = rect_of(r);
        EXPECT_TRUE(o.y0 >= hud.y0 && o.y1 <= hud.y1) << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Views, HudView,
                         ::testing::Values(ViewCase{"Down", 1, 100}, ViewCase{"Up", 0, 100},
                                           ViewCase{"DownFast", 1, 200}, ViewCase{"UpSlow", 0, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// --- lane colours and reduced motion -------------------------------------

TEST_F(SongRig, TheSafePaletteColoursEveryLaneApartInLightnessToo) {
    make_state();
    app->memory_store().set("lb.lane_palette", 1);
    build(chart({{3, 6.0f}}), chart({{2, 5.0f}}));
    // The colour tables count lanes from 0 in the order left, down, up, right, while charts count
    // from 1. Lane 3, up, is therefore index 2.
    EXPECT_EQ(sched->Up_Arrow_Color, lb::lanes::kSafeColor[2]);
    EXPECT_EQ(fx->arrows_colors[3], lb::lanes::kSafeColor[3]);
    auto sprite_of = [](std::string_view name) {
        return std::string(lb::find_object(name)->get<lb::Image>()->sprite.name());
    };
    EXPECT_EQ(sprite_of("Receptor_left"), "receptor_safe_left_idle");
    EXPECT_EQ(sprite_of("Opponent_Receptor_down"), "receptor_safe_down_idle");
    // Lightness (luma) differs from lane to lane by a clear step.
    std::vector<float> luma;
    for (const lb::Color& c : lb::lanes::kSafeColor) luma.push_back(0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b);
    std::sort(luma.begin(), luma.end());
    // Once sorted, neighbours are the closest pairs, so checking them covers every pair of lanes.
    for (size_t i = 1; i < luma.size(); ++i) EXPECT_GT(luma[i] - luma[i - 1], 0.06f) << i;
}

class Motion : public SongRig, public ::testing::WithParamInterface<bool> {};

TEST_P(Motion, ReducedMotionKeepsTheCameraStillAndShowsNoParticles) {
    const bool reduced = GetParam();
    make_state();
    app->memory_store().set("lb.reduce_motion", reduced ? 1 : 0);
    build(chart({{1, 6.0f}, {2, 7.0f}}), chart({{3, 5.0f}}));
    start();
    // Taken before the rival's note at 5 s, so any later difference comes from that arrival.
    const float x0 = cam->main_camera->object().world_position().x;
    run_to_music(5.3f);   // the rival's arrival turns the camera
    const bool turned = cam->main_camera->object().world_position().x != x0;
    run_to_music(6.0f - 1 / 60.0f);
    tap(1);
    // Counted over all particle systems right after the hit, while the burst of a full-motion run
    // is still alive.
    int alive = 0;
    for (lb::ParticleSystem* p : lb::find_objects_of_type<lb::ParticleSystem>())
        for (const auto& q : p->particles()) alive += q.alive;
    EXPECT_EQ(turned, !reduced);
    EXPECT_EQ(alive > 0, !reduced);
    // The hit must count in both runs, which also shows that the missing particles are not due to
    // a missed tap.
    EXPECT_EQ(gb->counting_score, 1) << "the rules are the same";
}

INSTANTIATE_TEST_SUITE_P(Motion, Motion, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Reduced" : "Full"; });

}  // namespace
