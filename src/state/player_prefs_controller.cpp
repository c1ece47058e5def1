/*
 * Maps song, level and setting requests to keys in the platform store, one integer per key. A
 * free-play index is tried against the imported songs first and then against the built-in key
 * list, while a story index has only its built-in list. The imported list is shared state for the
 * whole program, so Set_Imported_Keys has to run before those songs can be scored or counted as
 * owned. Nothing is cached here: each value is read from the store when asked for.
 */
#include "state/player_prefs_controller.h"

#include <string>

#include "platform/log.h"
#include "platform/store.h"

namespace {

using Prefs = PlayerPrefsController;

// Negative indices count as out of range too: they would read before the list.
template <size_t N>
bool in_list(int32_t index, const std::array<std::string_view, N>&) {
    // The array is passed only so that N is deduced from its type: with the 41 free-play keys, 0
    // to 40 pass and 41 fails.
    return index >= 0 && static_cast<size_t>(index) < N;
}

void log_freeplay(int32_t index) {
    lb::log_error("Wrong Indexing:" + std::to_string(index) + " -> FreePlay_Keys Length:" +
                  std::to_string(Prefs::FreePlay_Keys.size()) + ",Fix by Adding Data Key Here in FreePlay_Keys");
}

void log_story(int32_t index) {
    lb::log_error("Wrong Indexing:" + std::to_string(index) + " and StoryMode_Keys Lenght:" +
                  std::to_string(Prefs::StoryMode_Keys.size()) + ",Fix by Adding Data Key Here in StoryMode_Keys");
}

// Until Set_Imported_Keys is called the key list is empty, so imported_key answers null for every
// index.
int32_t g_imported_first = 0;
std::vector<std::string> g_imported_keys;

// The imported song's key at a free-play index, or null for a built-in one.
const std::string* imported_key(int32_t index) {
    // With first = 41 and 3 keys, index 42 gives the second key, while 40 and 44 give null. The
    // pointer leads into the vector, so it must not be kept past the next Set_Imported_Keys.
    if (index < g_imported_first || size_t(index - g_imported_first) >= g_imported_keys.size()) return nullptr;
    return &g_imported_keys[size_t(index - g_imported_first)];
}

// A flag that was never saved reads as false, just like a saved 0; only has() tells the two apart.
bool get_flag(std::string_view key) { return lb::store().get(key, 0) != 0; }
bool set_flag(std::string_view key, bool value) { return lb::store().set(key, value ? 1 : 0); }

}  // namespace

bool PlayerPrefsController::SetCoinsData(int32_t Coins) { return lb::store().set(COINS_KEY, Coins); }
int32_t PlayerPrefsController::GetCoinsData() { return lb::store().get(COINS_KEY, 0); }
// Tells a balance that was never saved from a saved balance of 0, which GetCoinsData both answers
// with 0.
bool PlayerPrefsController::GetCoinsDataCondition() { return lb::store().has(COINS_KEY); }

bool PlayerPrefsController::Set_Is_TuTo_Done_Data(bool Value) { return set_flag(IS_TuTo_Done_KEY, Value); }
bool PlayerPrefsController::Get_Is_TuTo_Done_Data() { return get_flag(IS_TuTo_Done_KEY); }

bool PlayerPrefsController::Set_Vibrator_Data(bool Value) { return set_flag(Vibrator, Value); }
bool PlayerPrefsController::Get_Vibrator_Data() { return get_flag(Vibrator); }
bool PlayerPrefsController::Get_Vibrator_Data_State() { return lb::store().has(Vibrator); }

// Replaces the whole list instead of adding to it, so an empty vector leaves no imported songs.
void PlayerPrefsController::Set_Imported_Keys(int32_t first, std::vector<std::string> keys) {
    g_imported_first = first;
    g_imported_keys = std::move(keys);
}

// Overwrites without comparing: a lower score replaces a higher one, so keeping the best is up to
// the caller. For a built-in song the write also creates the key, which makes the song owned even
// with a score of 0.
bool PlayerPrefsController::Set_FreePlay_Mod_Score(int32_t MOD_Index, int32_t Score) {
    if (const std::string* key = imported_key(MOD_Index)) return lb::store().set(*key, Score);
    if (!in_list(MOD_Index, FreePlay_Keys)) {
        log_freeplay(MOD_Index);
        return false;
    }
    return lb::store().set(FreePlay_Keys[static_cast<size_t>(MOD_Index)], Score);
}

int32_t PlayerPrefsController::Get_FreePlay_Mod_Score(int32_t MOD_Index) {
    if (const std::string* key = imported_key(MOD_Index)) return lb::store().get(*key, 0);
    if (!in_list(MOD_Index, FreePlay_Keys)) {
        log_freeplay(MOD_Index);
        return 0;
    }
    return lb::store().get(FreePlay_Keys[static_cast<size_t>(MOD_Index)], 0);
}

// Ownership is the key's presence, not its value: a built-in song saved with score 0 is owned,
// though its score reads the same as that of a locked one.
bool PlayerPrefsController::Get_FreePlay_Mod_Condition(int32_t MOD_Index) {
    if (imported_key(MOD_Index)) return true;
    if (!in_list(MOD_Index, FreePlay_Keys)) {
        log_freeplay(MOD_Index);
        return false;
    }
    return lb::store().has(FreePlay_Keys[static_cast<size_t>(MOD_Index)]);
}

// Writing any score, 0 included, is also what unlocks a level, since the condition below only
// looks for the key.
bool PlayerPrefsController::Set_StoryMode_Mod_Score(int32_t MOD_Index, int32_t Score) {
    if (!in_list(MOD_Index, StoryMode_Keys)) {
        log_story(MOD_Index);
        return false;
    }
    return lb::store().set(StoryMode_Keys[static_cast<size_t>(MOD_Index)], Score);
}

int32_t PlayerPrefsController::Get_StoryMode_Mod_Score(int32_t MOD_Index) {
    if (!in_list(MOD_Index, StoryMode_Keys)) {
        log_story(MOD_Index);
        return 0;
    }
    return lb::store().get(StoryMode_Keys[static_cast<size_t>(MOD_Index)], 0);
}

bool PlayerPrefsController::Get_StoryMode_Mod_Condition(int32_t MOD_Index) {
    if (!in_list(MOD_Index, StoryMode_Keys)) {
        log_story(MOD_Index);
        return false;
    }
    return lb::store().has(StoryMode_Keys[static_cast<size_t>(MOD_Index)]);
}

bool PlayerPrefsController::Set_Rate_Us_Data(bool Value) { return set_flag(did_Rate_Us, Value); }
bool PlayerPrefsController::Get_Rate_Us_Data() { return get_flag(did_Rate_Us); }
