// Practice in free play: the practice page of a song (rate, start bar,
// length, loop), the practice run in the real song scene (music and notes
// at the rate, from the start bar, no-fail, no rewards, no advertisements,
// nothing saved but its one replay) and its result page. Button names:
//
//   Free play      Practice_Tutorial, Practice_Song_<n> (beside each PLAY)
//   Practice page  Rate_Down_Button, Rate_Up_Button, Start_Bar_Down_Button, Start_Bar_Up_Button,
//                  Length_Down_Button, Length_Up_Button, Loop_Button, Practice_Start_Button,
//                  Practice_Back_Button (also Escape)
//   Practice run   the song's own; the pause page's Menu_Button reads END PRACTICE
//   Result         Practice_Retry_Button, Practice_Watch_Button, Practice_Result_Back_Button (also Escape)
#pragma once

#include <string>
#include <string_view>

#include "engine/build_list.h"
#include "scenes/catalog.h"
#include "scenes/song_scene.h"
#include "scenes/widgets.h"
#include "state/replay.h"

namespace lb {

SceneDef practice_setup_scene_def(const Catalog& catalog);
SceneDef practice_scene_def(const Catalog& catalog);
SceneDef practice_result_scene_def(const Catalog& catalog);

// A song's plan as practice: the section's notes only, every time and
// speed at the rate, the music at the rate from a moment before the first
// arrow must come in (`start_at`). False with `why` when the section holds
// no note of the player.
bool practice_content(const SongContent& song, const Replay::Practice& options, SongContent& out, float& start_at,
                      std::string& why);
// The last bar (from 0) that holds a note of the player: the latest start.
int32_t last_start_bar(const SongContent& song);

// The practice button of free-play song `song_index`'s row.
void add_practice_button(Object* parent, std::string_view name, int song_index, UiRect rect);

}  // namespace lb
