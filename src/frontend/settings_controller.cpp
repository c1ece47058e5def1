/*
 * Shows the stored settings and changes them one press at a time. A handler writes the new value
 * to Player_Settings or Game_Counter and then calls refresh, which reads everything back, so the
 * page shows what was stored. refresh also calls on_changed, which means that opening the page
 * triggers it too. Open and Close switch the covered buttons off and restore them.
 */
#include "frontend/settings_controller.h"

#include <cmath>
#include <string>

#include "platform/audio.h"
#include "state/game_counter.h"
#include "state/music_controller.h"
#include "state/player_settings.h"

bool Settings_Controller::reopen_on_start = false;

namespace {
const char* on_off(bool on) { return on ? "ON" : "OFF"; }

std::string signed_ms(int32_t ms) {
    // to_string supplies the minus itself, so only the plus is added: 20 gives "+20 ms" and 0
    // gives "0 ms".
    return (ms > 0 ? "+" : "") + std::to_string(ms) + " ms";
}
}  // namespace

void Settings_Controller::on_start() {
    if (page) page->set_active(false);
    if (reopen_on_start) {
        // The flag is static and outlives the scene, so it is cleared here to reopen the page only
        // once.
        reopen_on_start = false;
        Open();
    }
}

Game_Counter* Settings_Controller::counter() {
    if (!counter_) counter_ = lb::find_object_of_type<Game_Counter>();
    return counter_.get();
}

void Settings_Controller::click_sound() {
    if (Music_Controller* m = lb::find_object_of_type<Music_Controller>()) m->play_Click_Effect();
}

bool Settings_Controller::is_open() const { return page && page->active_self(); }

void Settings_Controller::Open() {
    if (!page) return;
    refresh();
    // Only for a real opening. A second Open would record the buttons as already off, and Close
    // would then leave them off.
    if (!is_open()) {
        covered_was_.clear();
        for (auto& b : covered) {
            // An empty reference still gets an entry, false, so that both lists stay matched by
            // position.
            covered_was_.push_back(b && b->interactable);
            if (b) b->interactable = false;
        }
    }
    page->set_active(true);
}

void Settings_Controller::Close() {
    // Without this, a Close on a closed page would put an old set of button states back.
    if (!is_open()) return;
    page->set_active(false);
    // covered is public and may have changed length since Open, so both lengths limit the loop.
    for (size_t i = 0; i < covered.size() && i < covered_was_.size(); ++i)
        if (covered[i]) covered[i]->interactable = covered_was_[i];
}

void Settings_Controller::refresh() {
    if (music_text) music_text->set_text(std::to_string(Player_Settings::music_volume()));
    if (effects_text) effects_text->set_text(std::to_string(Player_Settings::effects_volume()));
    if (offset_text) offset_text->set_text(signed_ms(Player_Settings::audio_offset_ms()));
    if (offset_note) {
        // A fixed offset overrides the saved one for this run, and the note says so. It is held in
        // seconds, so 0.035 shows as "+35 ms"; rounding keeps a value just under 35 from showing
        // as 34.
        if (lb::audio_offset_fixed())
            offset_note->set_text("This run plays with " + signed_ms(int32_t(std::lround(lb::audio_offset() * 1000))) +
                                  " from the command line");
        else
            offset_note->set_text("Later sounds: raise it. Used from the next song on.");
    }
    Game_Counter* gc = counter();
    // Never chosen yet: the first song switches it on, so show it on.
    const bool vib = !gc || !gc->get_Vibrator_Data_State() || gc->get_Vibrator_Data();
    if (vibration_text) vibration_text->set_text(on_off(vib));
    if (timing_text) timing_text->set_text(on_off(Player_Settings::show_timing()));
    if (count_in_text) count_in_text->set_text(on_off(Player_Settings::count_in()));
    if (on_changed) on_changed();
}

void Settings_Controller::Music_Step(int32_t direction) {
    click_sound();
    // direction carries the sign: -1 takes a volume of 50 to 40.
    Player_Settings::set_music_volume(Player_Settings::music_volume() + direction * kVolumeStep);
    refresh();
}

void Settings_Controller::Effects_Step(int32_t direction) {
    Player_Settings::set_effects_volume(Player_Settings::effects_volume() + direction * kVolumeStep);
    click_sound();   // after the change: the player hears the new level
    refresh();
}

void Settings_Controller::Offset_Step(int32_t ms) {
    click_sound();
    Player_Settings::set_audio_offset_ms(Player_Settings::audio_offset_ms() + ms);
    refresh();
}

void Settings_Controller::Toggle_Vibration() {
    click_sound();
    Game_Counter* gc = counter();
    if (!gc) return;
    // Flips the value that refresh shows. A setting never chosen counts as on, so the first press
    // stores off.
    const bool on = !(!gc->get_Vibrator_Data_State() || gc->get_Vibrator_Data());
    gc->set_Vibrator_Data(on);
    // The song keeps its own copy, so it is told the new value directly.
    if (on_vibration) on_vibration(on);
    refresh();
}

void Settings_Controller::Toggle_Show_Timing() {
    click_sound();
    Player_Settings::set_show_timing(!Player_Settings::show_timing());
    refresh();
}

void Settings_Controller::Toggle_Count_In() {
    click_sound();
    Player_Settings::set_count_in(!Player_Settings::count_in());
    refresh();
}

void Settings_Controller::Calibrate() {
    if (calibration_scene < 0) return;
    click_sound();
    lb::load_scene(calibration_scene);
}

bool Settings_Controller::on_event(std::string_view name) {
    if (name == "Open") { Open(); return true; }
    if (name == "Close") { Close(); return true; }
    return false;
}
