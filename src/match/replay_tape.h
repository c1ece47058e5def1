// Recording and playing back a song's presses. The recorder hears the lane
// buttons and the referee's result and writes the replay; the player, made
// first in its scene so that its step comes before every other of the song,
// presses and releases the lanes when the song's clock reaches each
// recorded moment, in place of the player's own input.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "state/replay.h"

class Arrow_Mouving_Controller;
class Game_Behaviour;

class Replay_Recorder : public lb::Component {
public:
    lb::Ref<lb::AudioSource> song;
    lb::Ref<Arrow_Mouving_Controller> scheduler;   // which track of a story level
    lb::Ref<Game_Behaviour> referee;
    Replay replay;   // the scene fills in the song, the recorder the rest

    void on_start() override;
    void on_update() override;
    void lane(int32_t lane, bool down);
    // The song is settled: the result, and the file written.
    void finished(bool won);

private:
    long frames_ = 0;
    double seconds_ = 0;
};

class Replay_Player : public lb::Component {
public:
    lb::Ref<lb::AudioSource> song;
    lb::Ref<Arrow_Mouving_Controller> scheduler;
    lb::Ref<Game_Behaviour> referee;
    std::array<lb::Ref<lb::Button>, 4> lanes;
    std::vector<Replay::Event> events;
    size_t next = 0;

    void on_update() override;
};
