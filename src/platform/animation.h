// Animators with named states. A clip has a duration, keyframed tracks that
// act on the animated object (or a named child), and events that call a
// named operation on the object's components (Object::send_event) at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/ui.h"

namespace lb {

struct Keyframe {
    float time = 0;
    float value = 0;
};

enum class TrackProperty : uint8_t {
    OffsetX, OffsetY,      // added to the position the object had when the animator set up
    Scale,                 // uniform scale
    ScaleX, ScaleY,
    Rotation,              // degrees
    Alpha,                 // image / text colour alpha
    Tint,                  // image colour r=g=b
};

struct Track {
    std::string target;                 // child object name, empty = the animated object
    TrackProperty property = TrackProperty::Scale;
    std::vector<Keyframe> keys;         // linear interpolation, sorted by time
};

struct SpriteFrame {
    float time = 0;
    Sprite sprite;
};

struct AnimationEvent {
    float time = 0;
    std::string function;               // name passed to Object::send_event
};

struct AnimationClip {
    float duration = 1;
    bool loop = false;
    std::string next;                   // state to enter when a non-looping clip ends ("" = hold last pose)
    std::vector<Track> tracks;
    std::vector<SpriteFrame> frames;    // flip-book on the object's Image
    std::vector<AnimationEvent> events; // each fires once per play (per loop for looping clips)
};

class Animator : public Component {
public:
    void add_state(std::string name, AnimationClip clip);
    void play(std::string_view state);        // (re)starts the state from its beginning
    const std::string& current_state() const;
    float state_time() const { return time_; }
    bool has_state(std::string_view state) const;
    std::string default_state;                // entered at set-up when not empty

    void on_setup() override;
    // Advanced by the engine after the routines, on game time.
    void advance(float dt);

private:
    struct State {
        std::string name;
        std::shared_ptr<const AnimationClip> clip;
    };
    struct Binding {
        Object* target = nullptr;
        Vec3 base_position;
        Vec2 base_scale{1, 1};
        float base_rotation = 0;
    };
    void apply();
    void bind();
    int find(std::string_view name) const;

    std::vector<State> states_;
    std::vector<Binding> bindings_;   // one per track of the current state
    int current_ = -1;
    float time_ = 0;
    size_t next_event_ = 0;
    bool bound_ = false;
};

}  // namespace lb
