/*
 * Reads and writes the player's choices in lb::store() and hands the volumes, offset and bindings
 * on to the platform. Nothing is cached here: a getter reads the store anew, so a setter has to
 * write before it applies. Numbers go through read_clamped and write_clamped, while switches are
 * kept as 0 or 1. The volume and binding setters apply their change at once; a changed offset
 * reaches the platform only when apply_audio_offset is called.
 */
#include "state/player_settings.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/store.h"

namespace {

// The fallback is clamped too, so a default has to lie within lo..hi or it comes back altered.
int32_t read_clamped(std::string_view key, int32_t fallback, int32_t lo, int32_t hi) {
    return std::clamp(lb::store().get(key, fallback), lo, hi);
}

// Clamps before saving, then reads back, so a slider can show the answer directly: a volume of 130
// is stored and answered as 100.
int32_t write_clamped(std::string_view key, int32_t v, int32_t lo, int32_t hi) {
    v = std::clamp(v, lo, hi);
    lb::store().set(key, v);
    // A write that could not be saved leaves the old value: answer what is kept.
    return read_clamped(key, v, lo, hi);
}

}  // namespace

using PS = Player_Settings;

int32_t PS::music_volume() { return read_clamped(Music_Volume_Key, kMaxVolume, 0, kMaxVolume); }
int32_t PS::set_music_volume(int32_t v) {
    v = write_clamped(Music_Volume_Key, v, 0, kMaxVolume);
    // Has to follow the write, since apply_volumes takes no argument and reads both volumes from
    // the store.
    apply_volumes();
    return v;
}

int32_t PS::effects_volume() { return read_clamped(Effects_Volume_Key, kMaxVolume, 0, kMaxVolume); }
int32_t PS::set_effects_volume(int32_t v) {
    v = write_clamped(Effects_Volume_Key, v, 0, kMaxVolume);
    apply_volumes();
    return v;
}

int32_t PS::audio_offset_ms() { return read_clamped(Audio_Offset_Key, 0, -kMaxOffsetMs, kMaxOffsetMs); }
int32_t PS::set_audio_offset_ms(int32_t ms) { return write_clamped(Audio_Offset_Key, ms, -kMaxOffsetMs, kMaxOffsetMs); }

// Any stored number other than 0 counts as on; the second argument of get is the default for a
// missing key.
bool PS::show_timing() { return lb::store().get(Show_Timing_Key, 0) != 0; }
void PS::set_show_timing(bool on) { lb::store().set(Show_Timing_Key, on ? 1 : 0); }

bool PS::count_in() { return lb::store().get(Count_In_Key, 0) != 0; }
void PS::set_count_in(bool on) { lb::store().set(Count_In_Key, on ? 1 : 0); }

int32_t PS::scroll_speed() {
    const int32_t v = read_clamped(Scroll_Speed_Key, 100, kMinScroll, kMaxScroll);
    // Rounds to the nearest step, halves upwards: 154 gives 159 / 10 = 15, so 150. Both limits are
    // multiples of the step, so rounding cannot leave 50..400.
    return (v + kScrollStep / 2) / kScrollStep * kScrollStep;   // a damaged 155 plays as 160
}
// Clamps but does not round: 155 is stored and answered as 155, and scroll_speed() then reads it
// as 160.
int32_t PS::set_scroll_speed(int32_t percent) {
    return write_clamped(Scroll_Speed_Key, percent, kMinScroll, kMaxScroll);
}

bool PS::downscroll() { return lb::store().get(Downscroll_Key, 1) != 0; }
void PS::set_downscroll(bool on) { lb::store().set(Downscroll_Key, on ? 1 : 0); }

bool PS::show_judgement() { return lb::store().get(Show_Judgement_Key, 1) != 0; }
void PS::set_show_judgement(bool on) { lb::store().set(Show_Judgement_Key, on ? 1 : 0); }

int32_t PS::lane_palette() { return read_clamped(Lane_Palette_Key, 0, 0, 1); }
void PS::set_lane_palette(int32_t palette) { write_clamped(Lane_Palette_Key, palette, 0, 1); }

bool PS::reduce_motion() { return lb::store().get(Reduce_Motion_Key, 0) != 0; }
void PS::set_reduce_motion(bool on) { lb::store().set(Reduce_Motion_Key, on ? 1 : 0); }

std::string PS::song_offset_key(std::string_view song) { return "lb.song_offset." + std::string(song); }
std::string PS::best_accuracy_key(std::string_view song) { return "lb.best_accuracy." + std::string(song); }

int32_t PS::song_offset_ms(std::string_view song) {
    // Without a song the key would be the bare prefix, which belongs to no song, so nothing is
    // read or written.
    if (song.empty()) return 0;
    return read_clamped(song_offset_key(song), 0, -kMaxSongOffsetMs, kMaxSongOffsetMs);
}
int32_t PS::set_song_offset_ms(std::string_view song, int32_t ms) {
    if (song.empty()) return 0;
    return write_clamped(song_offset_key(song), ms, -kMaxSongOffsetMs, kMaxSongOffsetMs);
}

int32_t PS::best_accuracy(std::string_view song) {
    if (song.empty()) return -1;
    // The lower limit is -1, not 0, so that "none yet" survives the clamp.
    return read_clamped(best_accuracy_key(song), -1, -1, 10000);
}
bool PS::offer_best_accuracy(std::string_view song, int32_t hundredths) {
    // A first result of 0 still counts, because 0 is above the -1 of a song without a best. An
    // equal result is not written again.
    if (song.empty() || hundredths <= best_accuracy(song)) return false;
    return lb::store().set(best_accuracy_key(song), std::clamp(hundredths, 0, 10000));
}

// The slider's steps sound even: half way is about a quarter of the power.
static float gain(int32_t volume) {
    // Volume 50 gives k = 0.5 and a gain of 0.25; 0 stays silent and 100 stays at full gain.
    const float k = float(volume) / float(Player_Settings::kMaxVolume);
    return k * k;
}

void PS::apply_volumes() {
    lb::set_group_volume(lb::AudioGroup::Music, gain(music_volume()));
    lb::set_group_volume(lb::AudioGroup::Effects, gain(effects_volume()));
}

void PS::apply_audio_offset(std::string_view song) {
    // The two offsets add up in whole milliseconds before the change to seconds: 120 and -20 give
    // 0.1. With no song the second is 0, and the sum stays within -500..500 ms.
    lb::set_audio_offset(double(audio_offset_ms() + song_offset_ms(song)) / 1000.0);
}

std::string PS::binding_key(lb::InputDevice device, lb::PlayAction action, int slot) {
    // Indexed by the action's number, so the order has to follow lb::PlayAction and a new action
    // needs a name here. These words are part of saved keys: renaming one orphans the bindings
    // stored under it.
    static const char* const names[] = {"lane1", "lane2", "lane3", "lane4", "pause", "restart"};
    return std::string(device == lb::InputDevice::Keyboard ? "lb.key." : "lb.pad.") + names[size_t(action)] + "." +
           std::to_string(slot + 1);
}

// Starts from the defaults and lays the stored codes over them one slot at a time, so a store with
// no bindings yields the defaults unchanged.
lb::KeyBindings PS::key_bindings() {
    const lb::KeyBindings defaults = lb::KeyBindings::defaults();
    lb::KeyBindings b = defaults;
    for (lb::InputDevice d : {lb::InputDevice::Keyboard, lb::InputDevice::Pad})
        for (int a = 0; a < int(lb::PlayAction::Count); ++a)
            for (int i = 0; i < lb::KeyBindings::kSlots; ++i) {
                const auto action = lb::PlayAction(a);
                const std::string key = binding_key(d, action, i);
                // Tells a slot never saved, which keeps its default, from one saved as empty,
                // which holds kNone.
                if (!lb::store().has(key)) continue;
                const int32_t code = lb::store().get(key, lb::KeyBindings::kNone);
                // Through bind: a damaged file cannot put one key on two lanes.
                if (!b.bind(d, action, i, code)) b.bind(d, action, i, defaults.slot(d, action, i));
            }
    return b;
}

void PS::set_key_bindings(const lb::KeyBindings& b) {
    // Writes the whole set, empty slots included; a slot left out would come back as its default
    // on the next read.
    lb::save_together([&] {
        for (lb::InputDevice d : {lb::InputDevice::Keyboard, lb::InputDevice::Pad})
            for (int a = 0; a < int(lb::PlayAction::Count); ++a)
                for (int i = 0; i < lb::KeyBindings::kSlots; ++i)
                    lb::store().set(binding_key(d, lb::PlayAction(a), i), b.slot(d, lb::PlayAction(a), i));
    });
    // Reads the set back from the store, so the input gets the bindings after the checks in
    // key_bindings, not b itself.
    apply_key_bindings();
}

void PS::apply_key_bindings() { lb::set_key_bindings(key_bindings()); }
