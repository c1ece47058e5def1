// The menu scenes: loading (0), start (1), free play (2), story mode (3),
// win (4) and lose (5), built from a catalog. Every button has its own
// object name so that scripts can click it.
//
//   Loading      Progress_Text
//   Start        Story_Mode_Button, Free_Play_Button, Settings_Button, Coins_Text, rate prompt
//   Settings     (a page of the start screen and of a song's pause page) the list in scenes/settings_page.h
//   Calibration  (the last scene of the build list) the list in scenes/calibration_scene.h
//   Free play    Back_Button, Replays_Button, Play_Tutorial, Play_Song_<n>, Practice_Tutorial,
//                Practice_Song_<n> (the practice scenes: scenes/practice_scenes.h), Buy_Song_<n>, Try_Song_<n>,
//                Difficulty_Song_<n>, Song_Row_<n> (previews), Sort_Button, Search_Field,
//                Search_Key_<A..Z, 0..9, SPACE, DEL, CLEAR, DONE>, Prev_Page_Button,
//                Next_Page_Button, Coins_Text (only the page's rows exist)
//   Story mode   Back_Button, Level_Left_Button, Level_Right_Button, Difficulty_Left_Button,
//                Difficulty_Right_Button, Start_Level_Button
//   Win          Claim_Button, Next_Button, Win_Home_Button, Watch_Button
//   Lose         Continue_Button, Replay_Button, Lose_Menu_Button, Watch_Button
//   Replays      (after the calibration) the list in scenes/replay_scenes.h
//   Rate prompt  Star_1 .. Star_5, Rate_Button, Later_Button (start, free play, story mode)
#pragma once

#include <vector>

#include "engine/build_list.h"
#include "scenes/catalog.h"

namespace lb {

SceneDef loading_scene_def(const Catalog& catalog);
// The pictures the loading and start screens' first frames draw, known
// before the catalog is read.
std::vector<std::string> loading_scene_pictures();
std::vector<std::string> start_scene_pictures();
SceneDef start_scene_def(const Catalog& catalog);
SceneDef freeplay_scene_def(const Catalog& catalog);
SceneDef story_scene_def(const Catalog& catalog);
SceneDef win_scene_def(const Catalog& catalog);
SceneDef lose_scene_def(const Catalog& catalog);

// Build indices 0 to 5, in order.
std::vector<SceneDef> menu_scene_defs(const Catalog& catalog);

}  // namespace lb
