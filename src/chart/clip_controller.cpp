/*
 * Reads the position of one audio source as the chart clock and uses it to wake the two spawn
 * schedulers. A scheduler arms a check with a chart time; the per-frame update compares it with
 * the clock, clears it and calls that side's Delay_Ended. Arming again overwrites a pending check,
 * so each side has at most one wake outstanding.
 */
#include "chart/clip_controller.h"

#include "chart/arrow_mouving_controller.h"
#include "chart/read_character_story.h"
#include "platform/time.h"

float Clip_Controller::get_time() {
    // Without a source the clock reads 0, so a check armed for 0 or earlier still fires while a
    // later one waits.
    return source ? source->time() : 0.0f;
}

bool Clip_Controller::shown_time(float& t) {
    if (!source || !source->is_playing()) return false;
    t = source->time() + lb::Time::unscaled_delta();
    return true;
}

void Clip_Controller::Reset_Clips_Vars() {
    check_time = false;
    enemy_time_check = false;
    a_time_to_check = 0;
    enemy_time = 0;
}

void Clip_Controller::set_up_arr_main(Arrow_Mouving_Controller* arr) { arr_main = arr; }

void Clip_Controller::set_up_enemy_main(Read_Character_Story* enemy) { enemy_main = enemy; }

void Clip_Controller::change_clip(lb::AudioClip cl) {
    if (source) source->set_clip(cl);
}

void Clip_Controller::play_clip(float tm) {
    // A source that is already playing only jumps to tm.
    if (!source) return;
    source->set_time(tm);
    // play() on a source that is already playing would restart it from 0.
    if (!source->is_playing()) source->play();
}

void Clip_Controller::Set_A_Check(float time_to_check) {
    check_time = true;
    a_time_to_check = time_to_check;
}

void Clip_Controller::Set_Enemy_Check(float time_to_check) {
    enemy_time_check = true;
    enemy_time = time_to_check;
}

void Clip_Controller::on_setup() { Reset_Clips_Vars(); }

void Clip_Controller::on_update() {
    // Disarm before waking: the woken scheduler arms its next check from its
    // own frame step, never from inside Delay_Ended.
    if (check_time && get_time() >= a_time_to_check) {
        check_time = false;
        if (auto* a = arr_main.get()) a->Delay_Ended();
    }
    if (enemy_time_check && get_time() >= enemy_time) {
        enemy_time_check = false;
        if (auto* e = enemy_main.get()) e->Delay_Ended();
    }
}
