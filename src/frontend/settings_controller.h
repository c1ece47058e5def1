// The settings page: volumes, audio offset, vibration, the song's timing
// marker and count-in. Lives inside a scene (the start screen, a song's pause
// page), so closing it returns to exactly where the player was. Every change
// is saved at once (Player_Settings, and the pause page's vibration value).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

class Game_Counter;
class Music_Controller;

class Settings_Controller : public lb::Component {
public:
    lb::Ref<lb::Object> page;
    lb::Ref<lb::Text> music_text, effects_text, offset_text, offset_note;
    lb::Ref<lb::Text> vibration_text, timing_text, count_in_text;
    // Buttons under the page that listen to the same keys (the pause page's
    // resume takes Escape): off while the page is open.
    std::vector<lb::Ref<lb::Button>> covered;
    // The song's own copy of the vibration switch follows (pause page, referee).
    std::function<void(bool)> on_vibration;
    // After any change (a song re-reads "show timing").
    std::function<void()> on_changed;
    // Build index of the calibration screen; -1 where it cannot be left for (a song).
    int32_t calibration_scene = -1;
    static constexpr int32_t kVolumeStep = 10;

    // A screen opened from the calibration comes back with the page open.
    static bool reopen_on_start;

    void on_start() override;
    bool on_event(std::string_view name) override;

    void Open();
    void Close();
    bool is_open() const;
    void Music_Step(int32_t direction);
    void Effects_Step(int32_t direction);
    void Offset_Step(int32_t ms);
    void Toggle_Vibration();
    void Toggle_Show_Timing();
    void Toggle_Count_In();
    void Calibrate();

    void refresh();

private:
    void click_sound();
    Game_Counter* counter();
    lb::Ref<Game_Counter> counter_;
    std::vector<bool> covered_was_;
};
