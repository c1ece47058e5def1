/*
 * Holds the run-wide game state in memory and passes the lasting part, such as coins, best scores
 * and settings, through the static Prefs calls. Score writes go through a range check and then one
 * best-score rule shared by both modes. The mode decides how an index is checked and which build
 * index its scene has. A match result is put in by one call and taken out by getters that reset
 * fields as they go, so the order of those reads matters. A scene change leaves its target here
 * and then loads scene 0.
 */
#include "state/game_counter.h"

#include <string>

#include "platform/log.h"
#include "state/player_prefs_controller.h"

using Prefs = PlayerPrefsController;

void Game_Counter::on_setup() {
    // Destroy-requested copies are not counted, so exactly one survives even
    // when two wake in the same frame.
    if (lb::find_objects_of_type<Game_Counter>().size() < 2) lb::keep_across_loads(&object());
    else lb::destroy(&object());
}

// --- coins -----------------------------------------------------------------

int32_t Game_Counter::Get_Coins() {
    // A stored balance replaces the one in memory. With no key yet, the balance in memory (100 by
    // default) is written instead, so this getter can also create the key.
    if (Prefs::GetCoinsDataCondition()) Coins = Prefs::GetCoinsData();
    else Prefs::SetCoinsData(Coins);
    return Coins;
}

bool Game_Counter::Update_Coins(int32_t Coins_ToAdd) {
    // Added in 64 bits so the sum cannot overflow before it is limited: 2147483600 + 100 does not
    // fit in an int32_t. The sum starts from Coins in memory, not from a fresh read of the store.
    const int32_t balance = lb::saturate_to_stored(int64_t(Coins) + Coins_ToAdd);
    // Coins changes only after the store accepts the balance, so a failed write leaves the old
    // amount in memory.
    if (!Prefs::SetCoinsData(balance)) return false;
    Coins = balance;
    return true;
}

// Works out the reward without adding it to the balance: a Score of 1200 with a combo of 30 gives
// 1200 + 150 = 1350. Call it before get_game_Score, which zeroes Score. The combo is cleared here,
// so a second call pays for the score alone.
int32_t Game_Counter::get_Win_Coins() {
    const int32_t coins = lb::saturate_to_stored(int64_t(Score) + 5 * int64_t(combo));
    combo = 0;
    return coins;
}

// --- mode, index, scene mapping --------------------------------------------

bool Game_Counter::freeplay_in_range(int32_t od_Index) const {
    return od_Index >= 0 && od_Index < freeplay_levels_length;
}

bool Game_Counter::story_in_range(int32_t od_Index) const {
    return od_Index >= 0 && od_Index < storyMode_levels_length;
}

bool Game_Counter::freeplay_checked(int32_t od_Index) const {
    if (freeplay_in_range(od_Index)) return true;
    lb::log_error("Mod Index :" + std::to_string(od_Index) + " Higher or Equal Freeplay Levels Length: " +
                  std::to_string(freeplay_levels_length) +
                  "; check Game_Counter:freeplay_levels_length or Wrong listing indexing");
    return false;
}

bool Game_Counter::story_checked(int32_t od_Index) const {
    if (story_in_range(od_Index)) return true;
    lb::log_error("StoryMode Wrong Indexing;Index: " + std::to_string(od_Index) + "storyMode_Levels_Length:" +
                  std::to_string(storyMode_levels_length) +
                  "; edit Game_Counter Story storyMode_Levels_Length or wrong listing indexing");
    return false;
}

// is_FreePlay_Mode must be set first, because it picks the rules. Free play also resets the
// one-time try and the difficulty, and turns a bad index into song 0 with an error line. In story
// mode a bad index is ignored and Mod_Index keeps its old value.
void Game_Counter::Update_Mod_Index(int32_t od_Index) {
    if (is_FreePlay_Mode) {
        Is_One_Time_Play = false;
        hard_level = 0;
        if (!freeplay_in_range(od_Index)) {
            lb::log_error("Mod Index :" + std::to_string(od_Index) + " Higher than Freeplay Levels Lenght: " +
                          std::to_string(freeplay_levels_length) +
                          "; check Game_Counter:freeplay_levels_length or Wrong Indexing");
            od_Index = 0;
        }
        Mod_Index = od_Index;
    } else if (story_in_range(od_Index)) {
        Mod_Index = od_Index;
    }
}

int32_t Game_Counter::convert_ModIndex_FreePlay(int32_t od_Index) {
    if (freeplay_in_range(od_Index)) return freeplay_scene_index(od_Index);
    lb::log_error("Mod Index :" + std::to_string(od_Index) + " Higher or Equal Freeplay Levels Length: " +
                  std::to_string(freeplay_levels_length) +
                  "; check Game_Counter:freeplay_levels_length or Wrong Listing Indexing");
    // A bad index still yields a loadable scene, that of free-play song 0.
    return FreePlay_Levels_Offset;
}

int32_t Game_Counter::freeplay_scene_index(int32_t od_Index) const {
    // Imported songs sit in their own block of scenes. If they start at index 41 and scene 61,
    // index 43 plays in 61 + 2 = 63. The default start of INT32_MAX keeps ordinary indices on the
    // built-in path, where song 3 is 6 + 3 = 9.
    if (od_Index >= Imported_Mods_First) return Imported_Scenes_Offset + (od_Index - Imported_Mods_First);
    return FreePlay_Levels_Offset + od_Index;
}

int32_t Game_Counter::story_scene_index(int32_t od_Index) const {
    // Level 0 has no scene in the story block, so that block starts with level 1, hence the - 1:
    // with the default offset of 47, level 1 is scene 47 and level 14 is scene 60.
    return od_Index == 0 ? FreePlay_Levels_Offset : StoryMode_Levels_Offset + od_Index - 1;
}

// --- scores and unlocks ----------------------------------------------------

namespace {
// The saved side of one mode's songs or levels: the unlock flag and the best score.
struct ModeKeys {
    bool (*unlocked)(int32_t);
    int32_t (*best)(int32_t);
    bool (*set_best)(int32_t, int32_t);
};
constexpr ModeKeys kFreePlayKeys{&Prefs::Get_FreePlay_Mod_Condition, &Prefs::Get_FreePlay_Mod_Score,
                                 &Prefs::Set_FreePlay_Mod_Score};
constexpr ModeKeys kStoryKeys{&Prefs::Get_StoryMode_Mod_Condition, &Prefs::Get_StoryMode_Mod_Score,
                              &Prefs::Set_StoryMode_Mod_Score};

// Best score wins; 0 is written when nothing better is stored, which creates
// the key and so unlocks the item.
bool should_store(int32_t stored, int32_t New_Score) {
    // With 500 stored, 500 is skipped and 700 is written. With 0 stored, a new 0 is written again,
    // but a negative score is not.
    return (New_Score >= 0 && stored == 0) || New_Score > stored;
}

bool store_best(const ModeKeys& keys, int32_t od_Index, int32_t New_Score) {
    // Keeping an equal or better stored score counts as success, so false from here means that the
    // store refused a write.
    if (!should_store(keys.best(od_Index), New_Score)) return true;
    return keys.set_best(od_Index, New_Score);
}
}  // namespace

bool Game_Counter::is_FreePlay_Mod_Available(int32_t od_Index) {
    // The range check comes first and short-circuits, so a bad index is logged and never reaches
    // the key lookup.
    return freeplay_checked(od_Index) && kFreePlayKeys.unlocked(od_Index);
}

int32_t Game_Counter::Get_FreePlay_Mod_Score(int32_t od_Index) {
    return freeplay_checked(od_Index) ? kFreePlayKeys.best(od_Index) : 0;
}

bool Game_Counter::Update_FreePlay_Mod_Score(int32_t od_Index, int32_t New_Score) {
    return freeplay_checked(od_Index) && store_best(kFreePlayKeys, od_Index, New_Score);
}

bool Game_Counter::is_StoryMode_Mod_Available(int32_t od_Index) {
    return story_checked(od_Index) && kStoryKeys.unlocked(od_Index);
}

int32_t Game_Counter::Get_StoryMode_Mod_Score(int32_t od_Index) {
    return story_checked(od_Index) ? kStoryKeys.best(od_Index) : 0;
}

bool Game_Counter::Update_StoryMode_Mod_Score(int32_t od_Index, int32_t New_Score) {
    return story_checked(od_Index) && store_best(kStoryKeys, od_Index, New_Score);
}

// --- first run -------------------------------------------------------------

bool Game_Counter::Process_Game_Init() {
    // The zero scores create the keys that unlock the first song and level; a better score already
    // stored is kept. The results of the single writes are dropped because save_together answers
    // for the whole group.
    return save_together([this] {
        Prefs::SetCoinsData(Coins);
        Update_FreePlay_Mod_Score(0, 0);
        Update_StoryMode_Mod_Score(0, 0);
    });
}

// --- last match ------------------------------------------------------------

void Game_Counter::update_game_data(int32_t score_, int32_t combo_, int32_t miss_) {
    Score = score_;
    combo = combo_;
    Miss = miss_;
}

int32_t Game_Counter::get_game_Score() {
    int32_t s = Score;
    // Reading takes the score: a second call returns 0 until update_game_data sets a new one.
    Score = 0;
    return s;
}

int32_t Game_Counter::get_Misses() {
    int32_t m = Miss;
    Miss = 0;
    return m;
}

// --- stored settings -------------------------------------------------------

bool Game_Counter::get_Tutoriel_State() { return Prefs::Get_Is_TuTo_Done_Data(); }
bool Game_Counter::Set_Tutoriel_State(bool condition) { return Prefs::Set_Is_TuTo_Done_Data(condition); }
bool Game_Counter::get_Vibrator_Data() { return Prefs::Get_Vibrator_Data(); }
bool Game_Counter::set_Vibrator_Data(bool val) { return Prefs::Set_Vibrator_Data(val); }
bool Game_Counter::get_Vibrator_Data_State() { return Prefs::Get_Vibrator_Data_State(); }

// --- scene call-back -------------------------------------------------------

void Game_Counter::go_Loading_Scene(int32_t Scene_CallBack_Index) {
    // The target and its flag are set before the load is requested, so they are in place for
    // whatever runs in scene 0.
    tmp_index = Scene_CallBack_Index;
    scene_CallBack = true;
    lb::load_scene(0);
}

int32_t Game_Counter::get_Callback_Index() {
    // Marks the request as taken. tmp_index keeps its value, so get_CallBack_State has to be asked
    // before this call to know whether a target was pending.
    scene_CallBack = false;
    return tmp_index;
}
