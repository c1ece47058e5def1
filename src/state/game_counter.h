// The game-state object that lives for the whole run: what one scene hands
// to the next (mode, song, difficulty, last result, continue snapshot,
// pending load) and the gateway to saved progress.
// Given names: a "Mod" is one free-play song or story level (od_Index its index);
//   Allowed_To_Buckup = a continue snapshot may be taken; is_Tutoreil_Done = tutorial done;
//   "hard" is the difficulty; scene_CallBack = a load target is pending, tmp_index its build index.
#pragma once

#include <cstdint>

#include "platform/engine.h"
#include "platform/store.h"

class Game_Counter : public lb::Component {
public:
    // The continue snapshot of a lost match. Memory only, copied by value.
    struct Lost_Data {
        bool is_Story_Mode = false;
        int32_t Song_Index = 0;
        float Song_Lost_Time = 0;
        int32_t Reached_Note_Index = 0;
        int32_t Enemy_Reached_Note_Index = 0;
    };

    int32_t rate_us_games_counter = 0;
    bool Allowed_To_Buckup = true;
    Lost_Data lost_Data;
    bool process_Backup_Lost_Data = false;
    int32_t Coins = 100;
    bool is_Tutoreil_Done = false;   // unused: the tutorial flag lives in the store
    // Set by the scene builder from the build list; these defaults match the
    // full key lists (41 songs, 15 levels).
    int32_t FreePlay_Levels_Offset = 6;
    int32_t StoryMode_Levels_Offset = 6 + 41;
    int32_t freeplay_levels_length = 41;
    // The player's own songs: free-play indices from Imported_Mods_First,
    // played in the scenes from Imported_Scenes_Offset (after every given one).
    int32_t Imported_Mods_First = INT32_MAX;
    int32_t Imported_Scenes_Offset = 0;
    int32_t storyMode_levels_length = 15;
    bool is_FreePlay_Mode = false;
    int32_t Mod_Index = 0;
    int32_t Score = 0;
    int32_t combo = 0;
    int32_t Miss = 0;
    int32_t hard_level = 0;
    bool Is_One_Time_Play = false;
    bool scene_CallBack = false;
    int32_t tmp_index = 0;

    // The first copy survives scene loads; later copies destroy themselves.
    void on_setup() override;

    // Saved progress: every setter below answers whether the store kept the
    // change. Changes that belong together (a purchase, a reward with its
    // best score, the first run) go through save_together: all of them are
    // saved or none, and when none is, `Coins` is as it was before too.
    template <class F>
    bool save_together(F&& writes) {
        const int32_t coins_before = Coins;
        const bool saved = lb::save_together(writes);
        if (!saved) Coins = coins_before;
        return saved;
    }

    // Coins (sums stop at the stored range instead of wrapping)
    int32_t Get_Coins();
    bool Update_Coins(int32_t Coins_ToAdd);
    int32_t get_Win_Coins();

    // Mode, index and scene mapping
    void Update_Mod_Index(int32_t od_Index);
    int32_t get_Mod_Index() const { return Mod_Index; }
    int32_t convert_ModIndex_FreePlay(int32_t od_Index);
    int32_t freeplay_scene_index(int32_t od_Index) const;   // no range check
    // The scene a story level plays in: level 0 in free-play song 0's. No range check.
    int32_t story_scene_index(int32_t od_Index) const;

    // Scores and unlocks
    bool is_FreePlay_Mod_Available(int32_t od_Index);
    int32_t Get_FreePlay_Mod_Score(int32_t od_Index);
    bool Update_FreePlay_Mod_Score(int32_t od_Index, int32_t New_Score);   // true: the best score is stored
    bool is_StoryMode_Mod_Available(int32_t od_Index);
    int32_t Get_StoryMode_Mod_Score(int32_t od_Index);
    bool Update_StoryMode_Mod_Score(int32_t od_Index, int32_t New_Score);

    // First run (one save: balance, tutorial song, first level)
    bool Process_Game_Init();

    // Result of the last match
    void update_game_data(int32_t score_, int32_t combo_, int32_t miss_);
    int32_t get_game_Score();
    int32_t get_Misses();

    // Continue
    void set_Lost_Session_Data(Lost_Data l_data) { lost_Data = l_data; }
    Lost_Data get_Lost_Session_Data() const { return lost_Data; }
    bool get_Allowed_To_Backup() const { return Allowed_To_Buckup; }
    void set_Allowed_To_Backup(bool mm) { Allowed_To_Buckup = mm; }
    bool get_Backup_State() const { return process_Backup_Lost_Data; }
    void set_Backup_State(bool backUp) { process_Backup_Lost_Data = backUp; }

    // Difficulty
    void change_Hard_Level(int32_t index) { hard_level = index; }
    int32_t get_Hard_Level() const { return is_FreePlay_Mode ? 0 : hard_level; }

    // One-time try
    void Set_Is_One_Time_Play(bool condition) { Is_One_Time_Play = condition; }
    bool get_Is_One_Time_Play() const { return Is_One_Time_Play; }

    // Stored settings
    bool get_Tutoriel_State();
    bool Set_Tutoriel_State(bool condition);
    bool get_Vibrator_Data();
    bool set_Vibrator_Data(bool val);
    bool get_Vibrator_Data_State();

    // Rate prompt counter (not stored: starts at 0 every launch)
    void Add_In_Game_Counter() { ++rate_us_games_counter; }
    int32_t get_RateUs_Counter() const { return rate_us_games_counter; }
    void Reset_RateUs() { rate_us_games_counter = 0; }

    // Scene call-back through the loading scene
    void go_Loading_Scene(int32_t Scene_CallBack_Index);
    bool get_CallBack_State() const { return scene_CallBack; }
    int32_t get_Callback_Index();

private:
    bool freeplay_in_range(int32_t od_Index) const;
    bool story_in_range(int32_t od_Index) const;
    // In range, else the error line and false.
    bool freeplay_checked(int32_t od_Index) const;
    bool story_checked(int32_t od_Index) const;
};
