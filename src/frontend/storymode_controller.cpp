/*
 * Drives the story level selection: which level is shown, whether it is open, and which difficulty
 * is set. on_start() first settles which levels are open, and the arrows then move
 * active_story_index and redraw through update_story_track(). Difficulty is a separate wrapping
 * index that is passed to Game_Counter at once. Pressing start records the mode and the level
 * there, while the scene to load is already on the start button as Parameter_Index.
 */
#include "frontend/storymode_controller.h"

#include "frontend/button_click_effect.h"
#include "frontend/click_effect_callback.h"
#include "state/game_counter.h"
#include "state/music_controller.h"

void StoryMode_Controller::on_start() {
    if (main_btns_effects)
        if (Music_Controller* m = main_btns_effects->get_Music()) m->play_Default_Music();
    Game_Counter* gd = get_game_data();
    // Without the counter there are no scores or unlock states to read, so the setup stops after
    // the music.
    if (!gd) return;
    get_StoryMode_Data();
    if (Start_Button) Start_Button->Parameter_Index = gd->story_scene_index(0);
    if (score_txt) score_txt->set_text("Score: ", gd->Get_StoryMode_Mod_Score(0));
    // Entering the screen resets the difficulty held by the counter to the first one.
    gd->change_Hard_Level(0);
}

bool StoryMode_Controller::on_event(std::string_view name) {
    if (name == "Left_Arr_Story_Mode") { Left_Arr_Story_Mode(); return true; }
    if (name == "Right_Arr_Story_Mode") { Right_Arr_Story_Mode(); return true; }
    if (name == "Left_Level_click") { Left_Level_click(); return true; }
    if (name == "Right_Level_click") { Right_Level_click(); return true; }
    if (name == "Start_btn_Click") { Start_btn_Click(); return true; }
    return false;
}

void StoryMode_Controller::get_StoryMode_Data() {
    Game_Counter* gd = get_game_data();
    if (!gd) return;
    // s is the free-play index of the current level's first song. Songs are numbered in a row
    // across levels, with level 1 starting at song 1.
    int32_t s = 1;
    // Level 0 is skipped, so its is_Opened flag is not touched here.
    for (size_t k = 1; k < StoryMode_Levels.size(); ++k) {
        Story_Mode_Level& level = StoryMode_Levels[k];
        const auto n = int32_t(level.tracks.size());
        if (gd->is_StoryMode_Mod_Available(int32_t(k))) {
            level.is_Opened = true;
        } else if (get_Levels_Condition(s, n)) {
            // Owning every song of the run opens the level for good (shown
            // open once that is saved).
            level.is_Opened = gd->Update_StoryMode_Mod_Score(int32_t(k), 0);
        }
        // Must advance for open and locked levels alike, or later levels would check the wrong
        // songs. With three tracks each, level 1 covers songs 1 to 3 and level 2 covers 4 to 6.
        s += n;
    }
}

bool StoryMode_Controller::get_Levels_Condition(int32_t start, int32_t count) {
    Game_Counter* gd = get_game_data();
    if (!gd) return false;
    // Checks songs start to start + count - 1 and stops at the first one not owned. A count of 0
    // passes.
    for (int32_t j = start; j < start + count; ++j)
        if (!gd->is_FreePlay_Mod_Available(j)) return false;
    return true;
}

void StoryMode_Controller::update_story_track(int32_t index) {
    // Guards the vector access; a bad index leaves the screen as it was.
    if (index < 0 || size_t(index) >= StoryMode_Levels.size()) return;
    const Story_Mode_Level& level = StoryMode_Levels[size_t(index)];
    if (Background_img) Background_img->sprite = level.Background_img;
    if (cd_img) cd_img->sprite = level.track_img;

    if (Track_txt) {
        // A single title goes in as it is; several are written one per line in play order.
        if (level.tracks.size() == 1) {
            Track_txt->set_text(level.tracks[0]);
        } else {
            std::string all;
            for (const std::string& t : level.tracks) { all += t; all += '\n'; }
            Track_txt->set_text(all);
        }
    }

    Game_Counter* gd = get_game_data();
    if (level.is_Opened) {
        if (Start_Button && gd)
            Start_Button->Parameter_Index = gd->story_scene_index(index);
        if (score_txt && gd) score_txt->set_text("Score: ", gd->Get_StoryMode_Mod_Score(index));
        // opened_active mirrors which container is visible, so the two are swapped just when the
        // lock state differs from the level shown before.
        if (!opened_active) {
            if (lock_container) lock_container->set_active(false);
            if (opened_container) opened_container->set_active(true);
            opened_active = true;
        }
    } else if (opened_active) {
        if (lock_container) lock_container->set_active(true);
        if (opened_container) opened_container->set_active(false);
        opened_active = false;
    }
}

void StoryMode_Controller::Right_Arr_Story_Mode() {
    const auto last = int32_t(StoryMode_Levels.size()) - 1;
    // Also covers an empty list, where last is -1.
    if (active_story_index >= last) return;
    const int32_t old = active_story_index++;
    // The arrow is disabled on reaching the end and the opposite one enabled on leaving the other
    // end. With two levels a single press does both, so these are separate checks.
    if (active_story_index == last && Right_Track_Arrow) Right_Track_Arrow->interactable = false;
    if (old == 0 && Left_Track_Arrow) Left_Track_Arrow->interactable = true;
    update_story_track(active_story_index);
}

void StoryMode_Controller::Left_Arr_Story_Mode() {
    const auto last = int32_t(StoryMode_Levels.size()) - 1;
    if (active_story_index <= 0) return;
    const int32_t old = active_story_index--;
    // The mirror of the right arrow: leaving the last level frees the right arrow, reaching level
    // 0 blocks the left one.
    if (old == last && Right_Track_Arrow) Right_Track_Arrow->interactable = true;
    if (active_story_index == 0 && Left_Track_Arrow) Left_Track_Arrow->interactable = false;
    update_story_track(active_story_index);
}

void StoryMode_Controller::Right_Level_click() {
    const auto d = int32_t(story_level.size());
    if (d == 0) return;
    // Wraps past the end: with 3 difficulties, 0, 1, 2 is followed by 0.
    hard_level = hard_level + 1 >= d ? 0 : hard_level + 1;
    apply_hard_level();
}

void StoryMode_Controller::Left_Level_click() {
    const auto d = int32_t(story_level.size());
    if (d == 0) return;
    // Wraps the other way: from 0 to d - 1, which is 2 of 3. The empty case has returned above, so
    // the index stays valid.
    hard_level = hard_level - 1 < 0 ? d - 1 : hard_level - 1;
    apply_hard_level();
}

void StoryMode_Controller::apply_hard_level() {
    if (Story_level_txt) Story_level_txt->set_text(story_level[size_t(hard_level)]);
    if (Game_Counter* gd = get_game_data()) gd->change_Hard_Level(hard_level);
}

void StoryMode_Controller::Start_btn_Click() {
    Game_Counter* gd = get_game_data();
    if (!gd) return;
    // Both values are needed together: the result screen reads the mode to decide whether the
    // index means a free-play song or a story level.
    gd->is_FreePlay_Mode = false;
    gd->Update_Mod_Index(active_story_index);
}

Game_Counter* StoryMode_Controller::get_game_data() {
    if (!game_data) game_data = lb::find_object_of_type<Game_Counter>();
    return game_data.get();
}
