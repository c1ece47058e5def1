// Stand-ins for the match components the chart side reports to. They are
// linked in place of the real ones so these tests see exactly what the
// schedulers and arrows report, and nothing else runs.
#include "match_fakes.h"

#include "chart/arrow_behaviour.h"
#include "match/camera_controller.h"
#include "match/character_behaviour.h"
#include "match/game_behaviour.h"

// Made on the first call and kept for the life of the process, so the fakes and the tests all
// append to and read the same record. Entries pile up until someone clears them.
Reports& reports() {
    static Reports r;
    return r;
}

void Game_Behaviour::on_start() {}
bool Game_Behaviour::on_event(std::string_view) { return false; }

// Keeps the held arrow and lane in the referee's own fields as well as logging them, so code that
// reads those fields sees a hold in progress.
void Game_Behaviour::set_up_hold_click(Arrow_Behaviour* arr_instant, int32_t click_index) {
    arr_hold_instant = arr_instant;
    hold_arr = true;
    hold_click_index = click_index;
    reports().events.push_back("hold_click " + std::to_string(click_index));
}

void Game_Behaviour::hold_arrow_step(int32_t btn_Index) {
    ++counting_score;
    reports().events.push_back("hold_step " + std::to_string(btn_Index));
}

// Only the flag is dropped. arr_hold_instant and hold_click_index keep their last values, so
// hold_arr decides whether they mean anything.
void Game_Behaviour::exit_from_the_arrow() {
    hold_arr = false;
    reports().events.push_back("hold_done");
}

void Game_Behaviour::process_Miss() {
    ++miss;
    reports().events.push_back("miss");
}

void Game_Behaviour::Process_ArrowStory_End() {
    // Records the flags as they stand on entry, before the reset below. With just the player's set
    // this logs "phrase_end player"; with both set, "phrase_end player opponent" followed by
    // "both_ended".
    reports().events.push_back(std::string("phrase_end") +
                               (main_ArrowStory_Ended ? " player" : "") +
                               (enemy_ArrowStory_ended ? " opponent" : ""));
    if (!main_ArrowStory_Ended || !enemy_ArrowStory_ended) return;
    // Both flags are cleared together, so the next phrase needs both sides to finish again.
    enemy_ArrowStory_ended = false;
    main_ArrowStory_Ended = false;
    reports().events.push_back("both_ended");
}

void Game_Behaviour::change_Game_SoundClip(lb::AudioClip cl) {
    // Logged before the null check, so the clip change is recorded even when no audio source is
    // attached.
    reports().clips.push_back(cl);
    if (level_SoundClip) {
        level_SoundClip->set_clip(cl);
        level_SoundClip->play();
    }
}

void Game_Behaviour::process_game_Result() { reports().events.push_back("result"); }

void Camera_Controller::on_update() {}
bool Camera_Controller::on_event(std::string_view) { return false; }
void Camera_Controller::Move_Camera_To_Enemie() { reports().events.push_back("camera_enemy"); }

bool SingerPoses::on_event(std::string_view) { return false; }
// The numbers match the lane numbers in the notes, 1 left to 4 right.
void SingerPoses::Play_Left_Animation() { reports().events.push_back("sing 1"); }
void SingerPoses::Play_Down_Animation() { reports().events.push_back("sing 2"); }
void SingerPoses::Play_Up_Animation() { reports().events.push_back("sing 3"); }
void SingerPoses::Play_Right_Animation() { reports().events.push_back("sing 4"); }
