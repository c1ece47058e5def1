// The opponent character's animation states.
#pragma once

#include "match/singer_poses.h"

class Character_Behaviour : public SingerPoses {};
