// A note chart: the notes of one side of one track, in playing order.
// Loaded from JSON by the content catalog; shared by the scenes that play it.
// Given names: Music_Story is a note chart; a note's Delay is its arrival time, not a delay.
#pragma once

#include <cstdint>
#include <vector>

class Music_Story {
public:
    struct Note {
        int32_t Arrow_Index = 1;   // 1 left, 2 down, 3 up, anything else right
        float Delay = 0;           // music position (s) at which the arrow reaches the target line
        float Speed = 0;           // added to the level speed (and difficulty bonus)
        int32_t Hold_Long = 0;     // 0 tap, n >= 1 hold of n steps (500 units each)
    };

    std::vector<Note> notes;
};
