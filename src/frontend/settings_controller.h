// The settings page: sections of volumes and offsets (SOUND), how the song
// plays (PLAY) and how it looks (VIEW). Lives inside a scene (the start
// screen, a song's pause page), so closing it returns to exactly where the
// player was. Every change is saved at once (Player_Settings, and the
// pause page's vibration value); a song reads them as it starts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

class Game_Counter;
class Music_Controller;

class Settings_Controller : public lb::Component {
public:
    // An ON/OFF (or two-word) switch: its caption, and its picture, which
    // differs between the two states so they never read alike.
    struct Switch {
        lb::Ref<lb::Text> caption;
        lb::Ref<lb::Image> image;
    };
    enum Section : int32_t { Sound, Play, View, kSections };

    lb::Ref<lb::Object> page;
    lb::Ref<lb::Text> music_text, effects_text, offset_text, offset_note;
    lb::Ref<lb::Text> scroll_text, song_offset_text;
    Switch vibration, timing, count_in, direction, judgement, palette, reduce_motion;
    std::array<lb::Ref<lb::Object>, kSections> sections;
    std::array<lb::Ref<lb::Button>, kSections> tabs;
    int32_t section = Sound;
    // Buttons under the page that listen to the same keys (the pause page's
    // resume takes Escape): off while the page is open.
    std::vector<lb::Ref<lb::Button>> covered;
    // The song's own copy of the vibration switch follows (pause page, referee).
    std::function<void(bool)> on_vibration;
    // After any change (a song re-reads what it shows at once).
    std::function<void()> on_changed;
    // Build index of the calibration screen; -1 where it cannot be left for (a song).
    int32_t calibration_scene = -1;
    // The song whose own offset the page sets; empty on the start screen.
    std::string song_key;
    static constexpr int32_t kVolumeStep = 10;

    // A screen opened from the calibration comes back with the page open.
    static bool reopen_on_start;

    void on_start() override;
    bool on_event(std::string_view name) override;

    void Open();
    void Close();
    bool is_open() const;
    void Show_Section(int32_t s);
    void Music_Step(int32_t direction);
    void Effects_Step(int32_t direction);
    void Offset_Step(int32_t ms);
    void Song_Offset_Step(int32_t ms);
    void Scroll_Step(int32_t direction);
    void Toggle_Vibration();
    void Toggle_Show_Timing();
    void Toggle_Count_In();
    void Toggle_Direction();
    void Toggle_Show_Judgement();
    void Toggle_Lane_Palette();
    void Toggle_Reduce_Motion();
    void Calibrate();

    void refresh();

private:
    void click_sound();
    void changed();
    void flip(bool (*get)(), void (*set)(bool));   // one ON/OFF setting
    Game_Counter* counter();
    lb::Ref<Game_Counter> counter_;
    std::vector<bool> covered_was_;
};
