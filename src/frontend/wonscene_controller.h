// The win screen: reward, best score, next song, the rewarded claim.
#pragma once

#include <functional>

#include <cstdint>
#include <string_view>

#include "platform/engine.h"
#include "platform/routine.h"
#include "platform/ui.h"

class Click_Effect_CallBack;
class Game_Counter;

class WonScene_Controller : public lb::Component {
public:
    lb::Ref<lb::Text> score_txt;
    lb::Ref<lb::Text> coins_txt;
    lb::Ref<lb::Object> btn_appear_later;
    lb::Ref<Click_Effect_CallBack> next_song_btn;
    int32_t coins = 0;
    int32_t Score = 0;
    int32_t after_index = 0;
    lb::Ref<Game_Counter> game_data;
    bool is_One_Time_Try = false;
    bool is_next_available = false;
    // Whether a free-play song (true) or story level (false) of that index
    // can be started at all: NEXT never leads to a song that cannot play.
    std::function<bool(bool freeplay, int32_t index)> playable;
    int32_t mod_index = 0;
    int32_t next_Scene_Index = 0;
    int32_t next_scene_mod = 0;
    bool is_freeplay = false;

    void on_start() override;
    bool on_event(std::string_view name) override;   // "Next_Song_Click", "claim5x"

    void get_Data();
    lb::Routine appear_buttons();
    void Next_Song_Click();
    void claim5x();
    void CompleteMethod(bool completed, std::string_view advertiser);
    void interstitial_closed();

private:
    bool can_start(int32_t mod) const;
    Game_Counter* get_game_data();
};
