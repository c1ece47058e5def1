// The player's options as pages inside a scene (so a paused song stays
// paused under them), and what a song takes from them. Button names:
//
//   Settings     Settings_Button (start screen, pause page), Settings_Back_Button,
//                the tabs Settings_Sound_Tab, Settings_Play_Tab, Settings_View_Tab;
//     SOUND      Music_Down_Button, Music_Up_Button, Effects_Down_Button, Effects_Up_Button,
//                Offset_Minus_10_Button, Offset_Minus_1_Button, Offset_Plus_1_Button,
//                Offset_Plus_10_Button, Calibrate_Button (start screen only),
//                Song_Offset_Minus_Button, Song_Offset_Plus_Button (pause page only)
//     PLAY       Scroll_Speed_Down_Button, Scroll_Speed_Up_Button, Scroll_Direction_Button,
//                Count_In_Button, Vibration_Button, Key_Bindings_Button
//     VIEW       Show_Judgement_Button, Show_Timing_Button, Lane_Palette_Button, Reduce_Motion_Button
//   Key bindings Bind_<Lane1..Lane4|Pause|Restart>_<Key1|Key2|Pad1|Pad2>, Bindings_Defaults_Button,
//                Bindings_Back_Button (also Escape when no key is awaited)
#pragma once

#include <string>
#include <string_view>

#include "scenes/widgets.h"

class Settings_Controller;
class Resume_Page_Controller;
class Game_Behaviour;

namespace lb {

// The hidden settings page on `canvas`, drawn over everything built before
// it. `calibration_scene` < 0 hides the calibration button.
// `song_key` names the song whose own offset the page sets (its SOUND
// section gains that row); empty elsewhere.
Settings_Controller* build_settings_page(Object* canvas, int calibration_scene, std::string_view song_key = {});

// The round gear button (build it before the page, which covers it)
// and the click that opens the page.
Button* settings_icon_button(Object* parent, UiRect rect);
void opens_settings(Button* button, Settings_Controller* settings);

// A song scene's share: the saved audio offset for its clock; the pause
// page's Settings_Button with its page (back returns to the paused page; the
// vibration switch there follows); the timing marker and hit-error bar under
// the receptors; the count-in, which takes over the resume button's click.
// Answers the count-in's object: the lanes stay off while it is active.
struct SongOptions {
    Object* canvas = nullptr;
    Object* lanes = nullptr;            // the player's lanes (the timing bar goes under their receptors)
    float target_y = 300;               // the target line in the lanes' units
    Object* page = nullptr;             // the pause page
    Button* resume = nullptr;
    Resume_Page_Controller* controller = nullptr;
    Game_Behaviour* referee = nullptr;
    float count_step = 0.5f;            // one count of the song's intro, seconds
    std::string song_key;               // the song's own offset is kept under it (song_scene.h)
    bool lanes_mirrored = false;        // receptors at the top: the lanes are drawn upside down
};
Object* add_song_settings(const SongOptions& song);

// The tutorial's how-to card: on a desktop it names the lane keys as bound,
// on a touch platform it says to tap the lanes.
std::string how_to_play_hint();

}  // namespace lb
