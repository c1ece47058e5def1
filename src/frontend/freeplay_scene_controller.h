// Free play selection: owned songs, buying with coins, rewarded one-time tries.
// Given names: a "Mod" is a free-play song; "Tutoriel"/"tuto" is the tutorial song; CompleteMethod
//   is the rewarded video's reply.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

class Button_Click_Effect;
class Click_Effect_CallBack;
class FreePlay_Listings;
class Game_Counter;

class FreePlay_Scene_Controller : public lb::Component {
public:
    lb::Ref<lb::Text> coins_Text;
    lb::Ref<lb::Text> Tutoriel_Text;
    lb::Ref<Click_Effect_CallBack> tuto_buy_btn;
    std::vector<lb::Ref<FreePlay_Listings>> FreePlay_Mods;   // position p = song p + 1
    lb::Ref<Button_Click_Effect> main_btns_effects;
    lb::Ref<Game_Counter> game_data;
    int32_t coins = 0;
    int32_t tmp_try_mod_index = 0;

    void on_start() override;
    void on_fixed_update() override;
    bool on_event(std::string_view name) override;   // "Tutorial_Play_Click"

    void Process_Play_Btn(int32_t Mod_index);
    void Buy_Mod(int32_t Mod_Index);
    void Try_One_Time_Click(int32_t Mod_Index);
    void CompleteMethod(bool completed, std::string_view advertiser);

    void Get_Mods_Data();
    void set_up_buttons_indexs();

private:
    Game_Counter* get_game_data();
};
