// The narrow layer under the engine: a frame clock, input, drawing and the
// audio device. The desktop (SDL2) and headless backends implement it; the
// engine never includes SDL.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/draw_list.h"
#include "platform/application.h"
#include "platform/content.h"
#include "platform/input.h"
#include "platform/math.h"

namespace lb {

class Mixer;

struct InputEvent {
    enum class Type : uint8_t {
        KeyDown, KeyUp,            // key
        PointerDown, PointerUp,    // pointer id + canvas position
        PointerMove,
        AppPause, AppResume,       // the app left for the background / came back
        FocusLost, FocusGained,    // a desktop window lost / regained the keyboard
        KeyCaptured,               // a physical key taken while capture_next_key waits: device + code
        Quit,                      // window closed
    };
    Type type = Type::KeyDown;
    Key key = Key::None;
    int pointer = 0;               // mouse = 0, fingers = their id + 1
    Vec2 position;                 // canvas units
    InputDevice device = InputDevice::Keyboard;
    int32_t code = 0;              // HID usage or PadButton
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual RuntimePlatform platform() const = 0;
    // A phone, or a browser on a touch screen.
    virtual bool plays_by_touch() const {
        return platform() == RuntimePlatform::Android || platform() == RuntimePlatform::IPhone;
    }
    // Seconds of real time, monotonic. The headless backend advances it by one
    // frame time per frame; the desktop one reads the high-resolution timer.
    virtual double now() = 0;
    // Start of a frame: waits for the frame's turn (vsync / pacing) if the
    // backend does that, then appends pending input events.
    virtual void begin_frame(std::vector<InputEvent>& events) = 0;
    // Draws the frame.
    virtual void present(const DrawList& list) = 0;
    // Whether this frame's draw list is looked at. Without, the engine
    // builds none and presents an empty one (a headless run that takes no
    // pictures); nothing else in the frame changes.
    virtual bool wants_draw_list() const { return true; }

    // Audio. The desktop backend opens its device and calls mixer.render()
    // from the device callback; the headless one renders exactly one frame's
    // worth of samples in end_frame_audio.
    virtual void start_audio(Mixer& mixer) = 0;
    // Nothing calls the mixer after this returns (the engine's last step).
    virtual void stop_audio() {}
    virtual void end_frame_audio(Mixer& /*mixer*/) {}
    virtual void set_audio_paused(bool /*paused*/) {}
    virtual int audio_rate() const = 0;
    // Seconds from a sample leaving the mixer to the player hearing it
    // (device buffer + user offset). Subtracted from playback positions.
    virtual double audio_latency() const { return 0; }
    // Whether positions are extrapolated with now() between callbacks.
    virtual bool audio_realtime() const { return false; }
    // Whether anything listens to the samples. Without, clips are only
    // measured and the mixer advances positions without mixing.
    virtual bool audio_needs_samples() const { return true; }

    // Content: the bytes of one file by content-relative path, with the
    // checks and caps promised in platform/content.h. Called from the main
    // thread and from the async loader's worker; must never block on the
    // file's kind (a FIFO, a device) and never throw.
    virtual ContentBytes read_content(std::string_view path, ContentKind kind) = 0;
    // A file's two ends (platform/content.h), with the same checks. By
    // default cut from the whole file; a backend reading a folder reads
    // only the ends.
    virtual ContentEnds read_content_ends(std::string_view path, ContentKind kind, size_t each);
    // Whether scene loads may decode on a worker thread (a browser page
    // without shared memory has none: loads then decode one asset a frame).
    virtual bool worker_threads() const { return audio_realtime(); }
    // Whether a content file is here to be read. A backend that fetches
    // content when it is first wanted starts the fetch and answers false
    // until it has arrived; scene loads wait for it.
    virtual bool content_ready(std::string_view /*relative*/) { return true; }
    // Pictures (art names) a scene about to show draws first. A backend that
    // decodes pictures may start on them now, beside the frames before it.
    virtual void prefetch_pictures(const std::vector<std::string>& /*names*/) {}
    // A new scene was just built: its first frame goes out as soon as it is
    // drawn, not at the old scene's next frame time.
    virtual void scene_switched() {}

    virtual void open_url(std::string_view url) = 0;
    virtual void quit() {}
};

}  // namespace lb
