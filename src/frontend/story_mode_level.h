// One story level as the selection screen shows it.
#pragma once

#include <string>
#include <vector>

#include "platform/ui.h"

struct Story_Mode_Level {
    std::vector<std::string> tracks;   // play order; one free-play song each
    lb::Sprite track_img;
    lb::Sprite Background_img;
    bool is_Opened = false;
};
