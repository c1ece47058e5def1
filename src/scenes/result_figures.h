// The hit and timing figures on the win and lose screens (Timing_Summary):
// labels Result_Counts_Text and Result_Timing_Text on a dark strip at y.
#pragma once

#include "platform/engine.h"

namespace lb {

void result_figures(Object* canvas, float y);

}  // namespace lb
