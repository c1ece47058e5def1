// Index:
//   [set-up]                     speeds, miss limit, slider steps, vibration
//   [labels and slider]          score, miss and combo texts; the slider
//   [presses and holds]          judged presses, passed notes, holds
//   [end of a chart and results] what the chart reports; the end delay; win and loss
//   [starting]                   after the countdown, or from a snapshot
//   [small forwards]             camera, particles, the persistent objects
#include "match/game_behaviour.h"

#include "chart/arrow_behaviour.h"
#include "chart/arrow_mouving_controller.h"
#include "chart/read_character_story.h"
#include "match/arrows_effects_controller.h"
#include "match/camera_controller.h"
#include "match/character_behaviour.h"
#include "match/player_behaviour.h"
#include "platform/vibration.h"
#include "state/game_counter.h"
#include "state/music_controller.h"
#include "state/player_settings.h"
#include "state/song_report.h"

namespace {
constexpr int kWinScene = 4;
constexpr int kLoseScene = 5;
}  // namespace

// --- [set-up] ---------------------------------------------------------------

void Game_Behaviour::on_start() {
    if (auto* a = Arrows_Controller.get()) a->set_speed(Speed_Level);
    if (auto* e = Enemy_Arrows_Controller.get()) e->set_speed(Speed_Level);

    notes_counts = Arrows_Controller ? Arrows_Controller->get_Story_Counts() : 0;
    if (count_Miss_Counts_By_Percentage) Level_Miss_Counts = notes_counts * Notes_Miss_Percentage / 100;

    // A song too short for its percentage would divide by zero here and
    // lose at its first judged event; such a song gets a limit of one miss.
    if (Level_Miss_Counts < 1) Level_Miss_Counts = 1;
    pre = 0.5f / static_cast<float>(Level_Miss_Counts);
    m_pre = notes_counts > 0 ? static_cast<float>(Level_Miss_Counts) / static_cast<float>(notes_counts) : 0.0f;

    update_Score_text();
    update_Miss_text();
    update_Combo_text();

    Game_Counter* gc = get_game_data();
    if (gc) {
        const int32_t d = gc->get_Hard_Level();
        if (d != 0) change_level_hard_level(d);

        if (gc->get_Vibrator_Data_State()) {
            can_vibrate = gc->get_Vibrator_Data();
        } else {
            // The very first song: show what the setting does and save it as on.
            lb::vibration().vibrate();
            gc->set_Vibrator_Data(true);
            can_vibrate = true;
        }
        if (result_scene < 0) gc->Add_In_Game_Counter();
    }
}

void Game_Behaviour::change_level_hard_level(int32_t hard_level_index) {
    if (auto* a = Arrows_Controller.get()) a->change_Level_Hard(hard_level_index);
    if (auto* e = Enemy_Arrows_Controller.get()) e->change_Level_Hard(hard_level_index);
}

// --- [labels and slider] ----------------------------------------------------

void Game_Behaviour::update_Score_text() {
    const int32_t s =
        lb::saturate_to_stored((int64_t(score) + counting_score) * 40 + backup_Score - int64_t(miss) * 50);
    counted_score = s > 0 ? s : 0;
    if (Score_Text) Score_Text->set_text("SCORE: ", counted_score);
}

void Game_Behaviour::update_Miss_text() {
    if (Miss_Text) Miss_Text->set_text("MISS: ", miss);
}

void Game_Behaviour::update_Combo_text() {
    if (combo > best_combo) best_combo = combo;
    if (Combo_Text) Combo_Text->set_text("COMBO: ", combo);
}

void Game_Behaviour::update_Slider() {
    const float v = pre * static_cast<float>(miss) + 0.5f - pre * (m_pre * static_cast<float>(counting_score));
    if (game_slider) game_slider->set_value(v);

    // Once the chart is fully spawned, the slider at the end decides instead.
    if (miss >= Level_Miss_Counts && !dont_process_lost && Arrows_Controller &&
        !Arrows_Controller->is_the_game_final())
        process_Game_Lost();

    update_Score_text();
    update_Miss_text();
    update_Combo_text();
}

void Game_Behaviour::Vibrate() {
    if (can_vibrate) lb::vibration().vibrate_ms(VibrationMilliSeconds);
}

// --- [presses and holds] ----------------------------------------------------

void Game_Behaviour::play_lane_animation(SingerPoses* singer, int32_t lane) {
    if (!singer) return;
    switch (lane) {
        case 1: singer->Play_Left_Animation(); break;
        case 2: singer->Play_Down_Animation(); break;
        case 3: singer->Play_Up_Animation(); break;
        case 4: singer->Play_Right_Animation(); break;
        default: break;
    }
}

bool Game_Behaviour::player_Click(int32_t btn_Index) {
    if (!game_start) return false;
    Vibrate();
    if (cam_Controller) cam_Controller->Move_Camera_To_Player();

    const bool hit = Arrows_Controller && Arrows_Controller->Check_if_Equivilant(btn_Index);
    if (hit) {
        record_hit_timing();
        counting_score += 1;
        combo += 1;
        if (effects) {
            effects->play_click_effect(btn_Index - 1);
            effects->play_equivilant_effect(btn_Index - 1);
        }
        play_lane_animation(main_Player.get(), btn_Index);
        update_Slider();
        return true;
    }

    // A press with nothing in the window is a miss, combo included.
    miss += 1;
    combo = 0;
    if (Music_Controller* m = get_Music()) m->play_Note_Miss();
    if (effects) effects->play_Miss_Effect(btn_Index - 1);
    if (main_Player) main_Player->Play_Miss_Animation();
    update_Slider();
    return false;
}

// The press against the note's own moment on the chart clock, which is the
// song's playback position (the player's audio offset already in it).
void Game_Behaviour::record_hit_timing() {
    ++notes_hit;
    if (!level_SoundClip || !Arrows_Controller) return;
    timing.record((level_SoundClip->time() - Arrows_Controller->hit_note_time) * 1000.0f);
}

// A note that scrolled past costs a miss but leaves the combo, silently.
void Game_Behaviour::process_Miss() {
    miss += 1;
    update_Slider();
    if (main_Player) main_Player->Play_Miss_Animation();
}

void Game_Behaviour::set_up_hold_click(Arrow_Behaviour* arr_instant, int32_t click_index) {
    arr_hold_instant = arr_instant;
    hold_arr = true;
    hold_click_index = click_index;
    if (effects) effects->play_loop_click_effect();
}

void Game_Behaviour::hold_arrow_step(int32_t btn_Index) {
    counting_score += 1;
    combo += 1;
    if (effects) effects->play_equivilant_effect(btn_Index - 1);
    update_Slider();
}

void Game_Behaviour::exit_from_the_arrow() {
    if (effects) effects->stop_click_loop();
    hold_arr = false;
}

void Game_Behaviour::player_Click_Exit(int32_t btn_index) {
    if (!hold_arr || btn_index != hold_click_index) return;
    Arrow_Behaviour* held = arr_hold_instant.get();
    if (held && Arrows_Controller) Arrows_Controller->process_remove_equivilant_arr(held, btn_index);
    if (effects) effects->stop_click_loop();
    hold_arr = false;
}

// --- [end of a chart and results] -------------------------------------------

void Game_Behaviour::phrase_ended(lb::ChartSide side) {
    if (side == lb::ChartSide::Player)
        main_ArrowStory_Ended = true;
    else
        enemy_ArrowStory_ended = true;
    Process_ArrowStory_End();
}

// Each arrival of the opponent turns the camera to it and poses it.
void Game_Behaviour::opponent_sang(int32_t lane) {
    if (cam_Controller) cam_Controller->Move_Camera_To_Enemie();
    play_lane_animation(opponent_character.get(), lane);
}

void Game_Behaviour::Process_ArrowStory_End() {
    if (!main_ArrowStory_Ended || !enemy_ArrowStory_ended) return;
    start_routine(make_a_delay_before_end());
    if (cam_Controller) cam_Controller->Camera_Back_To_Place();
    main_ArrowStory_Ended = false;
    enemy_ArrowStory_ended = false;
}

// Game time, so a pause holds the wait.
lb::Routine Game_Behaviour::make_a_delay_before_end() {
    co_await lb::wait_seconds(delay_after_last_arrow);
    if (Arrows_Controller) Arrows_Controller->Process_Story_End();
}

void Game_Behaviour::change_Game_SoundClip(lb::AudioClip cl) {
    if (!level_SoundClip) return;
    level_SoundClip->set_clip(cl);
    level_SoundClip->play();
}

void Game_Behaviour::process_game_Result() {
    const float v = game_slider ? game_slider->value() : 0.5f;
    if (dont_process_lost || v <= 0.5f) {
        process_Story_Win();
        return;
    }
    // Lost on the slider at the very end: nothing left to continue.
    if (Game_Counter* gc = get_game_data(); gc && result_scene < 0) gc->set_Allowed_To_Backup(false);
    process_Game_Lost();
}

Song_Report Game_Behaviour::song_report() const {
    Song_Report r;
    r.hits = notes_hit;
    r.misses = miss;
    r.best_combo = best_combo;
    r.timed_hits = timing.count;
    r.mean_ms = timing.mean_ms();
    r.spread_ms = timing.spread_ms();
    r.words = timing.words;
    r.accuracy = lb::judge::accuracy(timing.words, miss);
    r.best_accuracy = Player_Settings::best_accuracy(accuracy_key);
    r.new_best_accuracy = false;
    return r;
}

void Game_Behaviour::report_result(bool won) {
    last_song_report() = song_report();
    for (const auto& listener : on_result)
        if (listener) listener(won);
}

void Game_Behaviour::process_Story_Win() {
    report_result(true);
    if (result_scene >= 0) {
        lb::load_scene(result_scene);
        return;
    }
    // Kept like the best score: for a song won.
    Song_Report& r = last_song_report();
    if (r.accuracy >= 0) r.new_best_accuracy = Player_Settings::offer_best_accuracy(accuracy_key, r.accuracy);
    if (Game_Counter* gc = get_game_data()) gc->update_game_data(counted_score, combo, miss);
    if (Music_Controller* m = get_Music()) m->play_Game_Won();
    lb::load_scene(kWinScene);
}

void Game_Behaviour::process_Game_Lost() {
    report_result(false);
    if (result_scene >= 0) {
        lb::load_scene(result_scene);
        return;
    }
    Game_Counter* gc = get_game_data();
    if (gc) {
        if (Arrows_Controller) gc->set_Lost_Session_Data(Arrows_Controller->get_Lost_Data());
        gc->update_game_data(counted_score, combo, miss);
    }
    lb::load_scene(kLoseScene);
}

// --- [starting] -------------------------------------------------------------

void Game_Behaviour::Start_The_Game() {
    game_start = true;
    if (level_SoundClip) {
        level_SoundClip->set_time(start_at);
        level_SoundClip->play();
    }
    if (Enemy_Arrows_Controller) Enemy_Arrows_Controller->process_Enemy_story = true;
    if (Arrows_Controller) Arrows_Controller->process_The_Story = true;
}

void Game_Behaviour::start_Game_by_Backup() {
    game_start = true;
    Game_Counter* gc = get_game_data();
    if (!gc) return;
    const Game_Counter::Lost_Data snapshot = gc->get_Lost_Session_Data();
    score = 0;   // the head start was already in the carried score
    backup_Score = gc->get_game_Score();
    if (Score_Text) Score_Text->set_text("SCORE: ", backup_Score);
    if (Arrows_Controller) Arrows_Controller->Backup_Lost_Data(snapshot);
}

// --- [small forwards] -------------------------------------------------------

void Game_Behaviour::Move_Camera_To_Middle() {
    if (cam_Controller) cam_Controller->Camera_Back_To_Place();
}

void Game_Behaviour::set_up_Particales(float y, float x1, float x2, float x3, float x4) {
    if (effects) effects->set_up_Particales(y, x1, x2, x3, x4);
}

float Game_Behaviour::get_Screen_Height() {
    return Arrows_Controller ? Arrows_Controller->get_Screen_Height() : 0.0f;
}

Game_Counter* Game_Behaviour::get_game_data() {
    if (!game_data) game_data = lb::find_object_of_type<Game_Counter>();
    return game_data.get();
}

Music_Controller* Game_Behaviour::get_Music() {
    if (!music) music = lb::find_object_of_type<Music_Controller>();
    return music.get();
}

bool Game_Behaviour::on_event(std::string_view name) {
    if (name == "Move_Camera_To_Middle") { Move_Camera_To_Middle(); return true; }
    if (name == "Start_The_Game") { Start_The_Game(); return true; }
    if (name == "start_Game_by_Backup") { start_Game_by_Backup(); return true; }
    if (name == "process_Miss") { process_Miss(); return true; }
    if (name == "Process_ArrowStory_End") { Process_ArrowStory_End(); return true; }
    return false;
}
