// The audio offset calibration screen, the last scene of the build list
// (after the story levels, so no given index moves). Button names:
//
//   Calibration  Calibration_Tap_Pad (also every lane key), Calibration_Use_Button,
//                Calibration_Again_Button, Calibration_Back_Button (also Escape)
#pragma once

#include "engine/build_list.h"
#include "scenes/catalog.h"

namespace lb {

// Its build index for a game built from `catalog`.
int calibration_scene_index(const Catalog& catalog);

SceneDef calibration_scene_def(const Catalog& catalog);

}  // namespace lb
