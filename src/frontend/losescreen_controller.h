// The lose screen: reward, best score, replay / menu targets and the
// rewarded continue from the loss snapshot.
// Given names: is_Freeplay_Mod = the lost song was a free-play song (not a story level);
//   modScene_index = its scene.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/engine.h"
#include "platform/routine.h"
#include "platform/ui.h"

class Click_Effect_CallBack;
class Game_Counter;
class Script_Animation;

class LoseScreen_Controller : public lb::Component {
public:
    lb::Ref<lb::Text> score_txt;
    lb::Ref<lb::Text> coins_txt;
    lb::Ref<lb::Text> miss_txt;
    lb::Ref<lb::Object> btn_appear_later;
    lb::Ref<Click_Effect_CallBack> Replay_btn;
    lb::Ref<Click_Effect_CallBack> Menu_btn;
    int32_t coins = 0;
    int32_t Score = 0;
    int32_t Miss = 0;
    int32_t after_index = 0;
    lb::Ref<Game_Counter> game_data;
    lb::Ref<Script_Animation> continue_stuff;
    bool is_Freeplay_Mod = false;
    int32_t modScene_index = 0;

    void on_start() override;
    bool on_event(std::string_view name) override;   // "process_Continue_Game"

    void get_Data();
    lb::Routine appear_buttons();
    void process_Continue_Game();
    void CompleteMethod(bool completed, std::string_view advertiser);
    void interstitial_closed();

private:
    Game_Counter* get_game_data();
    bool continue_offered_ = true;   // false after a lost one-time try
};
