// A song scene built in code on the headless engine, with a short silent
// music clip and hand-made charts, plus the persistent objects a song
// scene expects from the loading scene.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "chart/arrow_mouving_controller.h"
#include "chart/music_story.h"
#include "chart/read_character_story.h"
#include "headless/app.h"
#include "headless/scripted_services.h"
#include "match/arr_animator.h"
#include "match/arrows_effects_controller.h"
#include "match/camera_controller.h"
#include "match/game_behaviour.h"
#include "match/game_ui_controller.h"
#include "match/resume_page_controller.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/time.h"
#include "scenes/song_scene.h"
#include "state/game_counter.h"
#include "state/music_controller.h"

struct N {
    int lane;
    float delay;
    int hold = 0;
};

std::shared_ptr<Music_Story> chart(std::initializer_list<N> notes, float speed = 20);
// `count` taps spread over lanes 1..4 starting at `first`, `gap` apart.
std::shared_ptr<Music_Story> spread(int count, float first, float gap);

class SongRig : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Persistent objects; call before build().
    void make_state();
    // The song scene with these charts (level speed 80 + note speed 20 =
    // arrows at 1000 units/s, 3.79 s from the start line to the target).
    void build(std::shared_ptr<Music_Story> player, std::shared_ptr<Music_Story> opponent, bool trace = false);
    // A story level: the tracks are played back to back on one clip each.
    void build_story(std::vector<std::pair<std::shared_ptr<Music_Story>, std::shared_ptr<Music_Story>>> tracks);
    void start();                          // runs the countdown to its end
    void run_to_music(float seconds);      // frames until the song reaches that position
    void tap(int lane);                    // key down, frame, key up, frame
    void key_down(int lane);
    void key_up(int lane);
    int scene() const { return lb::active_scene_index(); }

    std::filesystem::path dir;
    std::unique_ptr<lb::headless::App> app;
    std::unique_ptr<lb::headless::ScriptedServices> services;
    Game_Counter* gc = nullptr;
    Music_Controller* mc = nullptr;
    Game_Behaviour* gb = nullptr;
    Arrow_Mouving_Controller* sched = nullptr;
    Read_Character_Story* enemy = nullptr;
    Game_Ui_Controller* ui = nullptr;
    Resume_Page_Controller* page = nullptr;
    Arrows_Effects_Controller* fx = nullptr;
    Camera_Controller* cam = nullptr;
    lb::AudioSource* song = nullptr;
};

std::string label(std::string_view object_name);
