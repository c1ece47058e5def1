/*
 * Runs the settings page that sits inside another scene. A control's handler writes the new value
 * to Player_Settings, or to Game_Counter for vibration, and then calls changed(), which redraws
 * the page from the stored values and notifies the host through on_changed. Since the page keeps
 * no copy of the values, what it shows is what the setters accepted. Open() and Close() work as a
 * pair: the first disables the buttons underneath and remembers their state, the second puts it
 * back.
 */
#include "frontend/settings_controller.h"

#include <cmath>
#include <string>

#include "frontend/number_text.h"
#include "platform/audio.h"
#include "state/game_counter.h"
#include "state/music_controller.h"
#include "state/player_settings.h"

// Static so that the request survives a scene change; the next settings page to start consumes it.
bool Settings_Controller::reopen_on_start = false;

namespace {

// Sets caption and picture together so the two cannot disagree; either one may be unset.
void show(Settings_Controller::Switch& sw, bool on, const char* on_text, const char* off_text) {
    if (lb::Text* t = sw.caption.get()) t->set_text(on ? on_text : off_text);
    if (lb::Image* i = sw.image.get()) i->sprite = lb::sprite(on ? "button_green" : "button_grey");
}
void show(Settings_Controller::Switch& sw, bool on) { show(sw, on, "ON", "OFF"); }

using number_text::signed_ms;
}  // namespace

void Settings_Controller::on_start() {
    if (page) page->set_active(false);
    if (reopen_on_start) {
        // Cleared before opening, so that later screens start with the page closed.
        reopen_on_start = false;
        Open();
    }
}

Game_Counter* Settings_Controller::counter() {
    // Looked up on first need and then cached; the result can still be null, so callers check it.
    if (!counter_) counter_ = lb::find_object_of_type<Game_Counter>();
    return counter_.get();
}

void Settings_Controller::click_sound() {
    if (Music_Controller* m = lb::find_object_of_type<Music_Controller>()) m->play_Click_Effect();
}

bool Settings_Controller::is_open() const { return page && page->active_self(); }

void Settings_Controller::Open() {
    if (!page) return;
    // Redraws before the page becomes visible, so old values are not shown first.
    refresh();
    // The saved states are taken just on the change from closed to open. A second Open() would
    // otherwise record the buttons as already disabled, and Close() would leave them dead.
    if (!is_open()) {
        covered_was_.clear();
        for (auto& b : covered) {
            // A missing button is stored as false to keep both lists in step by index.
            covered_was_.push_back(b && b->interactable);
            if (b) b->interactable = false;
        }
    }
    page->set_active(true);
    // Reopens on the section last shown, because section is kept when the page closes.
    Show_Section(section);
}

void Settings_Controller::Show_Section(int32_t s) {
    // An index out of range is ignored and leaves the current section in place.
    if (s < 0 || s >= kSections) return;
    section = s;
    for (int32_t i = 0; i < kSections; ++i) {
        // One pass shows the chosen section, hides the others and recolours the tabs to match.
        if (lb::Object* o = sections[size_t(i)].get()) o->set_active(i == s);
        if (lb::Button* b = tabs[size_t(i)].get())
            if (auto* img = b->object().get<lb::Image>()) img->sprite = lb::sprite(i == s ? "button_pink" : "button_blue");
    }
}

void Settings_Controller::Close() {
    // Closing a closed page must do nothing, or old saved states would be written over the
    // buttons.
    if (!is_open()) return;
    page->set_active(false);
    // Restores what each button was rather than enabling it, so one that was disabled before
    // Open() stays disabled. The second bound covers a covered list that has grown since.
    for (size_t i = 0; i < covered.size() && i < covered_was_.size(); ++i)
        if (covered[i]) covered[i]->interactable = covered_was_[i];
}

void Settings_Controller::refresh() {
    if (music_text) music_text->set_text(std::to_string(Player_Settings::music_volume()));
    if (effects_text) effects_text->set_text(std::to_string(Player_Settings::effects_volume()));
    if (offset_text) offset_text->set_text(signed_ms(Player_Settings::audio_offset_ms()));
    if (offset_note) {
        // With a fixed offset the note gives the value in force, which may differ from the stored
        // one above it. The engine's value is in seconds: 0.012 reads "+12 ms".
        if (lb::audio_offset_fixed())
            offset_note->set_text("This run plays with " + signed_ms(int32_t(std::lround(lb::audio_offset() * 1000))) +
                                  " from the command line");
        else
            offset_note->set_text("Later sounds: raise it. Used from the next song on.");
    }
    // Without a counter the switch also reads as on.
    Game_Counter* gc = counter();
    // Never chosen yet: the first song switches it on, so show it on.
    const bool vib = !gc || !gc->get_Vibrator_Data_State() || gc->get_Vibrator_Data();
    show(vibration, vib);
    show(timing, Player_Settings::show_timing());
    show(count_in, Player_Settings::count_in());
    show(direction, Player_Settings::downscroll(), "DOWN", "UP");
    show(judgement, Player_Settings::show_judgement());
    show(palette, Player_Settings::lane_palette() == 1, "SAFE", "GAME");
    show(reduce_motion, Player_Settings::reduce_motion());
    if (scroll_text) scroll_text->set_text(std::to_string(Player_Settings::scroll_speed()));
    if (song_offset_text) song_offset_text->set_text(signed_ms(Player_Settings::song_offset_ms(song_key)));
}

void Settings_Controller::changed() {
    // Redraw first, then tell the host, so the page is already up to date when the callback runs.
    refresh();
    if (on_changed) on_changed();
}

void Settings_Controller::Music_Step(int32_t direction) {
    click_sound();
    // No range check here: the step is added to the stored volume and refresh() shows what was
    // kept.
    Player_Settings::set_music_volume(Player_Settings::music_volume() + direction * kVolumeStep);
    changed();
}

void Settings_Controller::Effects_Step(int32_t direction) {
    Player_Settings::set_effects_volume(Player_Settings::effects_volume() + direction * kVolumeStep);
    click_sound();   // after the change: the player hears the new level
    changed();
}

void Settings_Controller::Offset_Step(int32_t ms) {
    click_sound();
    Player_Settings::set_audio_offset_ms(Player_Settings::audio_offset_ms() + ms);
    changed();
}

// Shared path for the plain two-state settings: reads the current value through get, stores its
// opposite through set, then redraws and notifies.
void Settings_Controller::flip(bool (*get)(), void (*set)(bool)) {
    click_sound();
    set(!get());
    changed();
}

void Settings_Controller::Toggle_Vibration() {
    click_sound();
    Game_Counter* gc = counter();
    if (!gc) return;
    // Uses the same rule as refresh(): never chosen counts as on. The first press therefore stores
    // off, matching the switch the player sees.
    const bool on = !(!gc->get_Vibrator_Data_State() || gc->get_Vibrator_Data());
    gc->set_Vibrator_Data(on);
    // Hands over the new value directly, before the general on_changed notice.
    if (on_vibration) on_vibration(on);
    changed();
}

void Settings_Controller::Toggle_Show_Timing() { flip(&Player_Settings::show_timing, &Player_Settings::set_show_timing); }

void Settings_Controller::Toggle_Count_In() { flip(&Player_Settings::count_in, &Player_Settings::set_count_in); }

void Settings_Controller::Song_Offset_Step(int32_t ms) {
    // Without a song there is nothing to store the offset under, so the press is ignored, without
    // a click.
    if (song_key.empty()) return;
    click_sound();
    Player_Settings::set_song_offset_ms(song_key, Player_Settings::song_offset_ms(song_key) + ms);
    changed();
}

void Settings_Controller::Scroll_Step(int32_t direction) {
    click_sound();
    Player_Settings::set_scroll_speed(Player_Settings::scroll_speed() + direction * Player_Settings::kScrollStep);
    changed();
}

void Settings_Controller::Toggle_Direction() { flip(&Player_Settings::downscroll, &Player_Settings::set_downscroll); }

void Settings_Controller::Toggle_Show_Judgement() { flip(&Player_Settings::show_judgement, &Player_Settings::set_show_judgement); }

void Settings_Controller::Toggle_Lane_Palette() {
    click_sound();
    // Any value other than 1 is shown as "GAME" and switches to 1; 1 switches back to 0.
    Player_Settings::set_lane_palette(Player_Settings::lane_palette() == 1 ? 0 : 1);
    changed();
}

void Settings_Controller::Toggle_Reduce_Motion() { flip(&Player_Settings::reduce_motion, &Player_Settings::set_reduce_motion); }

void Settings_Controller::Calibrate() {
    // A negative index marks a host that may not be left for calibration, so the scene load is
    // skipped.
    if (calibration_scene < 0) return;
    click_sound();
    lb::load_scene(calibration_scene);
}

bool Settings_Controller::on_event(std::string_view name) {
    if (name == "Open") { Open(); return true; }
    if (name == "Close") { Close(); return true; }
    return false;
}
