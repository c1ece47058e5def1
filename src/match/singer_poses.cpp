/*
 * Plays a singer's poses by animator state name, and maps event names to the same methods so that
 * an animation clip can trigger them. A pose starts from its beginning, also when it is already
 * playing. Without an animator the calls do nothing.
 */
#include "match/singer_poses.h"

void SingerPoses::Play_Up_Animation() { if (animator) animator->play("Up"); }
void SingerPoses::Play_Down_Animation() { if (animator) animator->play("Down"); }
void SingerPoses::Play_Left_Animation() { if (animator) animator->play("Left"); }
void SingerPoses::Play_Right_Animation() { if (animator) animator->play("Right"); }
void SingerPoses::Play_Miss_Animation() { if (animator) animator->play("Miss"); }
// The only way back to the idle pose; the clips' last event calls it.
void SingerPoses::Animation_Ended() { if (animator) animator->play("Idle"); }

bool SingerPoses::on_event(std::string_view name) {
    if (name == "Play_Up_Animation") { Play_Up_Animation(); return true; }
    if (name == "Play_Down_Animation") { Play_Down_Animation(); return true; }
    if (name == "Play_Left_Animation") { Play_Left_Animation(); return true; }
    if (name == "Play_Right_Animation") { Play_Right_Animation(); return true; }
    if (name == "Play_Miss_Animation") { Play_Miss_Animation(); return true; }
    if (name == "Animation_Ended") { Animation_Ended(); return true; }
    // False means the name is not a pose operation.
    return false;
}
