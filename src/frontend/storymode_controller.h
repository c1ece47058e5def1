// Story mode selection: browse levels, pick a difficulty, start an open level.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/story_mode_level.h"
#include "platform/engine.h"
#include "platform/ui.h"

class Button_Click_Effect;
class Click_Effect_CallBack;
class Game_Counter;

class StoryMode_Controller : public lb::Component {
public:
    lb::Ref<lb::Button> Right_Track_Arrow;
    lb::Ref<lb::Button> Left_Track_Arrow;
    lb::Ref<lb::Image> cd_img;
    lb::Ref<lb::Image> Background_img;
    lb::Ref<lb::Text> Track_txt;
    lb::Ref<lb::Text> Story_level_txt;
    lb::Ref<lb::Text> score_txt;
    lb::Ref<lb::Object> lock_container;
    lb::Ref<lb::Object> opened_container;
    lb::Ref<Click_Effect_CallBack> Start_Button;
    // Difficulty names in order; a name's position is the number passed to change_Hard_Level.
    std::vector<std::string> story_level;
    int32_t hard_level = 0;
    // Which container is showing. The scene has to begin with opened_container visible and
    // lock_container hidden to agree with this default, because update_story_track switches them
    // only on a change.
    bool opened_active = true;
    std::vector<Story_Mode_Level> StoryMode_Levels;
    lb::Ref<Button_Click_Effect> main_btns_effects;
    lb::Ref<Game_Counter> game_data;
    // Position in StoryMode_Levels, held between the first and last level by the arrow handlers.
    int32_t active_story_index = 0;

    void on_start() override;
    bool on_event(std::string_view name) override;

    void Left_Arr_Story_Mode();
    void Right_Arr_Story_Mode();
    void Left_Level_click();
    void Right_Level_click();
    void Start_btn_Click();

    void get_StoryMode_Data();
    // True when songs start to start + count - 1 are all available; a count of 0 is true, a
    // missing Game_Counter false.
    bool get_Levels_Condition(int32_t start, int32_t count);
    void update_story_track(int32_t index);

private:
    Game_Counter* get_game_data();
    void apply_hard_level();
};
