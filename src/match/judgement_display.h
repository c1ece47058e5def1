// With "show judgement" on (the default): the word the last hit earned
// (PERFECT, GREAT, GOOD, OK; hit_timing.h) over the player's receptors, a
// short pop that fades. Watches the referee's timing; touches nothing of
// the match.
#pragma once

#include <cstdint>

#include "platform/engine.h"
#include "platform/ui.h"

class Game_Behaviour;

class Judgement_Display : public lb::Component {
public:
    lb::Ref<Game_Behaviour> referee;
    lb::Ref<lb::Text> word;
    float show_seconds = 0.45f;   // full, then a fade as long again
    bool still = false;           // reduce motion: no pop

    void on_start() override;
    void on_update() override;

private:
    int32_t seen_ = 0;
    float age_ = 1e9f;
};
