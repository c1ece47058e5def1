// A song scene reduced to the chart side: music source, clock, both
// schedulers with small pools, and a referee that records what it is told. Built through a one-scene build list, so every set-up runs
// before any start, as in a real song scene.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/arrow_behaviour.h"
#include "chart/arrow_mouving_controller.h"
#include "chart/clip_controller.h"
#include "chart/enemy_arrow.h"
#include "chart/hold_bar_behaviour.h"
#include "chart/music_story.h"
#include "chart/read_character_story.h"
#include "headless/app.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "recording_referee.h"

using Note = Music_Story::Note;

// Takes the notes by value and moves them into a new story, so two charts built from the same list
// never share state.
inline std::shared_ptr<Music_Story> chart(std::vector<Note> notes) {
    auto s = std::make_shared<Music_Story>();
    s->notes = std::move(notes);
    return s;
}

// Tests fill this with designated initialisers, which C++ accepts only in declaration order, so
// moving a field can stop them compiling. Fields left out keep the defaults below.
struct SceneSetup {
    std::vector<Note> player{};
    std::vector<Note> opponent{};
    // Pool sizes. Several tests compare the busy flags with six zeros for taps and opponent arrows
    // and three for holds, so changing a default breaks them. Zero is allowed and leaves that pool
    // empty.
    int taps = 6;
    int holds = 3;
    int enemy_arrows = 6;
    float target = 300;        // Equivilant_Y
    // Added to each note's own speed, and ten times the sum is units per second: 80 + 20 gives
    // 100, so an arrow covers 1000 units a second.
    float level_speed = 80;
    // Decides whether the story count includes the rest charts: with 2 notes in the first chart
    // and 1 and 3 in the others, it is 2 when false and 6 when true.
    bool story = false;
    std::vector<std::vector<Note>> player_rest{};
    std::vector<std::vector<Note>> opponent_rest{};
    std::vector<std::string> rest_clips{};   // content paths, one per player_rest entry
    float scroll = 1;          // the player's scroll speed factor
};

// Fixture for the chart tests. A test calls build(), may then adjust the scene by hand, calls
// start(), and steps frames with frames_until(). The pointers below stay null and the lists empty
// until build() has run make().
class ChartScene : public ::testing::Test {
protected:
    // Lanes are numbered from 1, so lane 1 is at kLaneX[0]. A lane outside 1 to 4 ends up at
    // kLaneX[3].
    static constexpr float kLaneX[4] = {140, 340, 540, 740};
    // Tests add this to now(), because arrows are placed for the moment the frame will be seen,
    // one frame after its clock reading.
    static constexpr float kFrame = 1.0f / 60.0f;

    std::unique_ptr<lb::headless::App> app;
    lb::AudioSource* music = nullptr;
    Clip_Controller* clock = nullptr;
    RecordingReferee* referee = nullptr;
    Arrow_Mouving_Controller* player = nullptr;
    Read_Character_Story* opponent = nullptr;
    std::vector<Arrow_Behaviour*> taps;
    std::vector<Arrow_Behaviour*> holds;
    std::vector<Enemy_Arrow*> enemy;

    void SetUp() override {
        // The record is one static object shared by the whole test process, so events of an
        // earlier test would otherwise be counted here.
        reports().clear();
        lb::Time::set_scale(1);
        app = std::make_unique<lb::headless::App>(lb::headless::Options{.content_dir = LB_TEST_CONTENT});
    }
    // Some tests end with the scale at 0, and a failed ASSERT can leave one early, so the global
    // scale is put back here as well.
    void TearDown() override { lb::Time::set_scale(1); }

    void build(const SceneSetup& s) {
        // The set-up is captured by copy, so the stored function does not depend on the caller's
        // object staying alive.
        app->set_build_list({lb::SceneDef{"song", {"songs/tick/music.wav"}, [this, s] { make(s); }}});
        app->load(0);
    }

    // What Start_The_Game does on the chart side.
    void start() {
        music->play();
        opponent->process_Enemy_story = true;
        player->process_The_Story = true;
    }

    float now() { return music->time(); }
    static float y_of(const Arrow_Behaviour* a) { return a->rect_transform->transform.position.y; }
    static float y_of(const Enemy_Arrow* a) { return a->rect_transform->transform.position.y; }
    static bool active(const lb::Component* c) { return c->object().active_self(); }

    // Frames until `done` holds (checked after each frame); -1 if it never
    // does. `seen` is the music position that frame's steps read (the song
    // clock holds it until the next frame), `seen_before` the previous frame's.
    float seen = 0, seen_before = 0;
    // At least one frame always runs, even if the condition already holds, so success is 1 or more
    // and callers test for > 0. The default limit is 1800 frames, 30 seconds at 60 a second.
    int frames_until(const std::function<bool()>& done, int limit = 60 * 30) {
        // Seeds the pair so that after the first frame seen_before is the position from before it,
        // not a leftover of an earlier call.
        seen = now();
        for (int i = 1; i <= limit; ++i) {
            seen_before = seen;
            app->frame();
            seen = now();
            if (done()) return i;
        }
        return -1;
    }

    void make(const SceneSetup& s) {
        auto* canvas = lb::create_object("canvas");
        // The height sets the path length: arrows start at 2 * 1920 + 250 = 4090, which is 3790
        // units above a target of 300, or 3.79 s at speed 100. Spawn times in the tests rest on
        // this.
        canvas->transform.size = {1080, 1920};
        music = lb::create_object("music")->add<lb::AudioSource>();
        music->set_clip(lb::audio_clip("songs/tick/music.wav"));
        clock = lb::create_object("clock")->add<Clip_Controller>();
        clock->source = music;
        referee = lb::create_object("referee")->add<RecordingReferee>();
        // The same source the clock reads, so when the referee starts the next chart's clip, the
        // clock follows it.
        referee->music = music;

        opponent = lb::create_object("opponent_lanes")->add<Read_Character_Story>();
        opponent->Enemy_story = chart(s.opponent);
        opponent->Left_Arrow = lb::sprite("arrow_left");
        opponent->Down_Arrow = lb::sprite("arrow_down");
        opponent->Up_Arrow = lb::sprite("arrow_up");
        opponent->Right_Arrow = lb::sprite("arrow_right");
        opponent->clip = clock;
        for (const auto& r : s.opponent_rest) opponent->rest_Of_Story.push_back(chart(r));
        for (int i = 0; i < s.enemy_arrows; ++i) {
            auto* o = lb::create_object("enemy_arrow_" + std::to_string(i), lb::Layer::Ui,
                                        &opponent->object());
            auto* a = o->add<Enemy_Arrow>();
            a->rect_transform = o;
            a->Arrow_Img = lb::create_object("head", lb::Layer::Ui, o)->add<lb::Image>();
            a->Object_Index = i;
            // Pool arrows begin inactive; the tests take an active one to be in flight.
            o->set_active(false);
            opponent->Enemy_Arrows.push_back(a);
            enemy.push_back(a);
        }

        player = lb::create_object("player_lanes")->add<Arrow_Mouving_Controller>();
        player->main_canvas = canvas;
        player->Left_Arrow = lb::sprite("arrow_left");
        player->Down_Arrow = lb::sprite("arrow_down");
        player->Up_Arrow = lb::sprite("arrow_up");
        player->Right_Arrow = lb::sprite("arrow_right");
        player->Equivilant_Y = s.target;
        player->Left_X = kLaneX[0];
        player->Down_X = kLaneX[1];
        player->Up_X = kLaneX[2];
        player->Right_X = kLaneX[3];
        player->is_A_StoryMode = s.story;
        player->the_story = chart(s.player);
        for (const auto& r : s.player_rest) player->rest_Of_Story.push_back(chart(r));
        for (const auto& c : s.rest_clips) player->StorysClips.push_back(lb::audio_clip(c));
        player->main = referee;
        player->opponent = opponent;
        player->clip = clock;
        // With the default 80 this is difficulty 0; change_Level_Hard, called after build(), adds
        // 80 per step.
        player->set_speed(s.level_speed);
        player->scroll = s.scroll;
        // Both sides get the same scroll and level speed, so that notes with equal speed and Delay
        // can arrive in the same frame.
        opponent->scroll = s.scroll;
        opponent->set_speed(s.level_speed);
        for (int i = 0; i < s.taps; ++i) {
            auto* o = lb::create_object("tap_" + std::to_string(i), lb::Layer::Ui, &player->object());
            auto* a = o->add<Arrow_Behaviour>();
            a->rect_transform = o;
            a->Arrow_Img = lb::create_object("head", lb::Layer::Ui, o)->add<lb::Image>();
            // Must equal the arrow's place in Main_Arrows, since it also indexes the busy flags in
            // Processing_Arrows.
            a->Object_Index = i;
            o->set_active(false);
            player->Main_Arrows.push_back(a);
            taps.push_back(a);
        }
        for (int i = 0; i < s.holds; ++i) {
            auto* o = lb::create_object("hold_" + std::to_string(i), lb::Layer::Ui, &player->object());
            auto* a = o->add<Arrow_Behaviour>();
            a->rect_transform = o;
            // Set only on this pool. Holds and taps have separate busy flags, and neither pool
            // lends to the other.
            a->hold_arrow_state = true;
            a->Arrow_Img = lb::create_object("head", lb::Layer::Ui, o)->add<lb::Image>();
            auto* bar_obj = lb::create_object("bar", lb::Layer::Ui, o);
            // Only the width is fixed here. The height depends on the note, 500 units per step, so
            // a two-step hold has a bar of 1000.
            bar_obj->transform.size = {80, 0};
            auto* bar = bar_obj->add<Hold_Bar_Behaviour>();
            bar->bar_rect = bar_obj;
            bar->Hold_bar = bar_obj->add<lb::Image>();
            // Arrow and bar point at each other, so both links have to be set for every hold.
            bar->Hold_Arrow = a;
            a->hold_Bar = bar;
            // Counts from 0 again, because holds are indexed in their own list and flags, apart
            // from the taps.
            a->Object_Index = i;
            o->set_active(false);
            player->Hold_Arrows_Objects.push_back(a);
            holds.push_back(a);
        }
    }
};
