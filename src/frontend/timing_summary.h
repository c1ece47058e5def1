// The result screens' figures beside the given score: hits, misses, best
// combo, and how early or late the hits were on average and how widely
// they scattered (the last song's report, read when the screen starts).
#pragma once

#include "platform/engine.h"
#include "platform/ui.h"

class Timing_Summary : public lb::Component {
public:
    lb::Ref<lb::Text> counts_text;   // "HITS 45   MISSES 3   BEST COMBO 30"
    lb::Ref<lb::Text> timing_text;   // "4 ms late on average, spread 12 ms"

    void on_start() override;
};
