// The loading scene: picks the target (first run, pending target or the
// start screen) and loads it asynchronously, showing the progress in percent.
// Given names: LoadAsynchronasly means load asynchronously.
#pragma once

#include <cstdint>

#include "platform/engine.h"
#include "platform/routine.h"
#include "platform/ui.h"

class Game_Counter;

class LoadingScene_Controller : public lb::Component {
public:
    int32_t Next_Page = 0;
    lb::Ref<lb::Text> progress_text;
    int32_t go_to_index = 0;
    lb::Ref<Game_Counter> data;

    void on_start() override;

    void LoadLevel(int32_t sceneIndex);
    lb::Routine LoadAsynchronasly(int32_t sceneIndex);

    // 100 x clamp(progress / 0.9, 0, 1), truncated.
    static int32_t progress_percent(float progress);

private:
    Game_Counter* get_Data();
};
