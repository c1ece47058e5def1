// Particle systems: a fixed pool of particles per system, no allocation
// while playing. The system's object position is the emitter.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/ui.h"

namespace lb {

class ParticleSystem : public Component {
public:
    // Authoring values.
    Sprite sprite;
    int burst = 12;               // particles emitted by play()
    float rate = 30;              // per second while looping
    float lifetime = 0.45f;
    float speed_min = 250, speed_max = 600;   // canvas units / s
    float angle_min = 0, angle_max = 360;     // degrees
    float size_start = 60, size_end = 10;
    float gravity = -400;
    float spin = 0;               // degrees / s
    int capacity = 64;

    // The game's controls.
    Color start_color{1, 1, 1, 1};
    bool looping = false;
    void play();                  // emits a burst; keeps emitting while looping
    void stop();                  // no new particles

    struct Particle {
        Vec2 pos, vel;
        float age = 0, life = 0, rotation = 0;
        Color color;
        bool alive = false;
    };
    const std::vector<Particle>& particles() const { return particles_; }
    bool emitting() const { return emitting_; }
    int play_count() const { return play_count_; }

    void on_setup() override;
    void simulate(float dt);      // called by the engine after the routines

private:
    void emit(int n);
    std::vector<Particle> particles_;
    bool emitting_ = false;
    float emit_accumulator_ = 0;
    int play_count_ = 0;
};

}  // namespace lb
