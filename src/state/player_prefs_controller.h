// The saved-progress keys and the only code that spells them. Every value
// is an integer in the platform store; booleans are 1/0 and read as true
// when non-zero. A score key's presence means the song or level is owned.
// Given names: a "Mod" is one free-play song or story level; "TuTo" is the tutorial; a "Condition"
//   is whether the key exists.
// Setters answer whether the store kept the value (see platform/store.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class PlayerPrefsController {
public:
    static constexpr std::string_view COINS_KEY = "Ci888";
    static constexpr std::string_view IS_TuTo_Done_KEY = "Lgg00";
    static constexpr std::string_view Vibrator = "fr77JFF";
    static constexpr std::string_view did_Rate_Us = "fhze88Hfuzeh";

    // One key per free-play song (0 = tutorial song) and per story level
    // (0 = tutorial level). Never reorder: players' saves use these rows.
    static constexpr std::array<std::string_view, 41> FreePlay_Keys{
        "fTgeru88",   "fzeNNN",     "fezFE880",   "fezz88",    "ezed88",     "Mfde8fe",   "DEdL04",
        "ED77dBfe",   "DEzs50",     "DEe848zza",  "mfierj04",  "dzedz",      "88edez",    "08Bfefez",
        "fzef7777",   "fer777zed",  "zAAzdez7",   "ceBuubuee", "BUjhf",      "ferf",      "fzezef",
        "vbefez",     "fdzMMMM8",   "frefB88",    "dzedzvVD",  "004JHFzaz",  "Fede8800",  "FedeFFSS88",
        "eBubeufD",   "FeBye88",    "88Buiezd",   "Bfuer04480", "fzreNfi",   "fkroek",    "flfdzeoekr",
        "NbfIO",      "Bmm70",      "b5508",      "Ppoioi8",   "fdez55bnjd", "feznewKey558",
    };
    static constexpr std::array<std::string_view, 15> StoryMode_Keys{
        "frfFE77V", "fzeNfeZENN", "fEB88880", "fdvv8zz88", "ezedefz8",   "Mfdepio8fe", "DEdL04lhgfj",
        "ED70gde",  "kizB50",     "Dht8zza",  "mtrrj04",   "dhtr88dz",   "88ehtr",     "08BrthMfer",
        "newStoryModeKey4f4",
    };

    static bool SetCoinsData(int32_t Coins);
    static int32_t GetCoinsData();
    static bool GetCoinsDataCondition();

    static bool Set_Is_TuTo_Done_Data(bool Value);
    static bool Get_Is_TuTo_Done_Data();

    static bool Set_Vibrator_Data(bool Value);
    static bool Get_Vibrator_Data();
    static bool Get_Vibrator_Data_State();

    // Songs from the player's songs folder follow the built-in ones from
    // free-play index `first`, each saving under its own key (never one of
    // FreePlay_Keys, so no built-in song's save moves). They are free: always
    // owned, whether or not their key exists yet.
    static void Set_Imported_Keys(int32_t first, std::vector<std::string> keys);

    // Indexed operations: an index outside the key list is logged to the
    // error log and answered with 0 / false; the store is not touched.
    static bool Set_FreePlay_Mod_Score(int32_t MOD_Index, int32_t Score);
    static int32_t Get_FreePlay_Mod_Score(int32_t MOD_Index);
    static bool Get_FreePlay_Mod_Condition(int32_t MOD_Index);

    static bool Set_StoryMode_Mod_Score(int32_t MOD_Index, int32_t Score);
    static int32_t Get_StoryMode_Mod_Score(int32_t MOD_Index);
    static bool Get_StoryMode_Mod_Condition(int32_t MOD_Index);

    static bool Set_Rate_Us_Data(bool Value);
    static bool Get_Rate_Us_Data();
};
