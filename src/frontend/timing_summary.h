// The result screens' figures beside the given score: the count of each
// judgement word and the misses, the accuracy (with the song's best), the
// best combo, and how early or late the hits were on average (the last
// song's report, read when the screen starts).
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

class Timing_Summary : public lb::Component {
public:
    lb::Ref<lb::Text> counts_text;   // "PERFECT 30   GREAT 9   GOOD 4   OK 2   MISS 3"
    lb::Ref<lb::Text> timing_text;   // "ACCURACY 84.50% (best 90.00%)   COMBO 30   4 ms LATE"

    static std::string percent(int32_t hundredths);

    void on_start() override;
};
