// The player's settings: volumes, audio offset, the song's extras and the
// key bindings. Saved at once in the same store as the progress, under keys
// of our own: every one starts with "lb." and no key of the game's progress
// has a dot in it, so the two can never meet. This is the only code that
// spells those keys (the README lists them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/input.h"

class Player_Settings {
public:
    static constexpr std::string_view Music_Volume_Key = "lb.music_volume";
    static constexpr std::string_view Effects_Volume_Key = "lb.effects_volume";
    static constexpr std::string_view Audio_Offset_Key = "lb.audio_offset_ms";
    static constexpr std::string_view Show_Timing_Key = "lb.show_timing";
    static constexpr std::string_view Count_In_Key = "lb.count_in";
    static constexpr std::string_view Scroll_Speed_Key = "lb.scroll_speed";
    static constexpr std::string_view Downscroll_Key = "lb.downscroll";
    static constexpr std::string_view Show_Judgement_Key = "lb.show_judgement";
    static constexpr std::string_view Lane_Palette_Key = "lb.lane_palette";
    static constexpr std::string_view Reduce_Motion_Key = "lb.reduce_motion";

    // Per song: "lb.song_offset.<song>" (ms, added to the audio offset) and
    // "lb.best_accuracy.<song>" (hundredths of a percent), <song> being the
    // song's own key (song_scene.h).
    static std::string song_offset_key(std::string_view song);
    static std::string best_accuracy_key(std::string_view song);

    // Key bindings: "lb.key.<action>.<slot>" for the keyboard (HID usage)
    // and "lb.pad.<action>.<slot>" for a gamepad (button), action one of
    // lane1..lane4, pause, restart and slot 1 or 2; -1 is an empty slot. An absent or
    // unbindable value takes that slot's default.
    static std::string binding_key(lb::InputDevice device, lb::PlayAction action, int slot);

    static constexpr int32_t kMaxVolume = 100;
    static constexpr int32_t kMaxOffsetMs = 300;
    static constexpr int32_t kMinScroll = 50, kMaxScroll = 400, kScrollStep = 10;
    static constexpr int32_t kMaxSongOffsetMs = 200;

    // Reads are clamped to their range, so a damaged value plays as the
    // nearest sensible one; writes clamp, save and answer the value kept.
    static int32_t music_volume();            // 0..100, default 100
    static int32_t set_music_volume(int32_t v);
    static int32_t effects_volume();          // 0..100, default 100
    static int32_t set_effects_volume(int32_t v);
    static int32_t audio_offset_ms();         // -300..300, default 0
    static int32_t set_audio_offset_ms(int32_t ms);
    static bool show_timing();                // default off
    static void set_show_timing(bool on);
    static bool count_in();                   // default off: resume at once
    static void set_count_in(bool on);
    // Percent of the song's own arrow speed, 50..400 in steps of 10.
    static int32_t scroll_speed();            // default 100
    static int32_t set_scroll_speed(int32_t percent);
    static bool downscroll();                 // default on: receptors at the bottom
    static void set_downscroll(bool on);
    static bool show_judgement();             // default on
    static void set_show_judgement(bool on);
    static int32_t lane_palette();            // 0 the game's colours, 1 the colour-blind-safe set
    static void set_lane_palette(int32_t palette);
    static bool reduce_motion();              // default off
    static void set_reduce_motion(bool on);
    static int32_t song_offset_ms(std::string_view song);   // -200..200, default 0
    static int32_t set_song_offset_ms(std::string_view song, int32_t ms);
    static int32_t best_accuracy(std::string_view song);    // hundredths of a percent, -1 for none yet
    // Keeps `hundredths` when it beats the best so far; answers whether it did.
    static bool offer_best_accuracy(std::string_view song, int32_t hundredths);

    static lb::KeyBindings key_bindings();
    static void set_key_bindings(const lb::KeyBindings& bindings);   // saves as one group, then applies

    // The saved bindings to the platform's input (at launch).
    static void apply_key_bindings();
    // The saved volumes to the mixer's groups (at launch and on every change).
    static void apply_volumes();
    // The saved offset (and the song's own, when given) to the chart clock;
    // a song scene does this as it is built.
    static void apply_audio_offset(std::string_view song = {});
};
