// The player character's animation states.
#pragma once

#include "match/singer_poses.h"

class Player_Behaviour : public SingerPoses {};
