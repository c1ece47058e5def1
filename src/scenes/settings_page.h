// The player's options as pages inside a scene (so a paused song stays
// paused under them), and what a song takes from them. Button names:
//
//   Settings     Settings_Button (start screen, pause page), Settings_Back_Button,
//                Music_Down_Button, Music_Up_Button, Effects_Down_Button, Effects_Up_Button,
//                Offset_Minus_10_Button, Offset_Minus_1_Button, Offset_Plus_1_Button,
//                Offset_Plus_10_Button, Calibrate_Button (start screen only),
//                Vibration_Button, Show_Timing_Button, Count_In_Button
#pragma once

#include "scenes/widgets.h"

class Settings_Controller;
class Resume_Page_Controller;
class Game_Behaviour;

namespace lb {

// The hidden settings page on `canvas`, drawn over everything built before
// it. `calibration_scene` < 0 hides the calibration button.
Settings_Controller* build_settings_page(Object* canvas, int calibration_scene);

// The round gear button (build it before the page, which covers it)
// and the click that opens the page.
Button* settings_icon_button(Object* parent, UiRect rect);
void opens_settings(Button* button, Settings_Controller* settings);

// A song scene's share: the saved audio offset for its clock, and the
// pause page's Settings_Button with its page (back returns to the paused
// page; the vibration switch there follows).
struct PausePage {
    Object* canvas = nullptr;
    Object* page = nullptr;             // the pause page
    Button* resume = nullptr;
    Resume_Page_Controller* controller = nullptr;
    Game_Behaviour* referee = nullptr;
};
void add_song_settings(const PausePage& pause);

}  // namespace lb
