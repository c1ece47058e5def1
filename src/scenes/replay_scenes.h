// Replays on screen: the list reached from free play, and the scene that
// plays one back in the real song scene (no rewards, no advertisements).
// Button names:
//
//   Replays      Replays_Back_Button (also Escape), Watch_Replay_<n> (n from 1, newest first),
//                Replays_Prev_Button, Replays_Next_Button
//   Watching     the song's own (Pause_Button, the pause page); at the end, back to the list
//   Refused      Replay_Refused_Back_Button: a replay that cannot be played says why
//   Win, lose    Watch_Button: the song just finished
#pragma once

#include <string>
#include <string_view>

#include "engine/build_list.h"
#include "scenes/catalog.h"
#include "scenes/widgets.h"
#include "state/replay.h"

namespace lb {

// The scenes after the calibration, by what they are, in this order.
enum class ExtraScene : int { Replays, Watch, PracticeSetup, Practice, PracticeResult };
int extra_scene_index(ExtraScene which);   // in the build list of catalog()

SceneDef replays_scene_def(const Catalog& catalog);
SceneDef replay_watch_scene_def(const Catalog& catalog);

// Plays `r` back from here on (false with `why` when its song cannot be
// found or its charts differ: then nothing is loaded).
bool watch_replay(const Replay& r, std::string& why);
// The same without loading: the build index to load (or start at), or -1
// with `why`.
int prepare_watch(const Replay& r, std::string& why);
// The replay saved by the song just finished; false with `why` when there
// is none or it cannot be read.
bool watch_last_replay(std::string& why);

// The "WATCH" button of the result screens, shown only when the song just
// finished left a replay. Builds under `parent`.
void add_watch_button(Object* parent, float x, float y);
// Free play's way to the list.
void add_replays_button(Object* canvas, UiRect rect);

}  // namespace lb
