// A whole engine on the headless backend: fixed frame time, virtual audio,
// in-memory store and scripted services. Tests build objects with
// create_object right after constructing it (they go into an empty scene),
// or hand it a build list and load scenes.
//
//   lb::headless::App app;
//   auto* o = lb::create_object("Game_Counter");
//   o->add<Game_Counter>();
//   app.frame();                      // set-up, start, first steps
//   app.run(2.0);                     // two seconds of virtual time
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/build_list.h"
#include "engine/memory_store.h"
#include "platform/input.h"
#include "platform/math.h"
#include "platform/store.h"

namespace lb::headless {

struct Options {
    int fps = 60;
    uint32_t seed = 1;
    std::filesystem::path content_dir;   // empty: $LB_CONTENT_DIR, else the built-in content
    KeyValueStore* store = nullptr;      // null: the app's own MemoryStore
    int audio_rate = 44100;              // the virtual device's
    bool audio_samples = false;          // decode and mix PCM (for tests that listen to it)
    bool touch = false;                  // played by touch, as on a phone
};

class App {
public:
    explicit App(Options options = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void set_build_list(std::vector<SceneDef> scenes);
    void load(int build_index);      // switches at once and runs one frame
    void frame();                    // one frame of 1/fps seconds
    void frames(int n);
    void run(double seconds);        // as many frames as fit in that virtual time

    // Input, delivered at the next frame.
    void key_down(Key k);
    void key_up(Key k);
    void app_pause(bool paused);
    void focus(bool has_focus);     // a desktop window losing / regaining the keyboard
    void pointer(bool down, Vec2 canvas_point, int id = 0);   // a mouse button or finger
    // A physical key or pad button, through the player's bindings as a
    // device's input is (or taken by a pending key capture).
    void physical_key(InputDevice device, int32_t code, bool down);

    MemoryStore& memory_store();     // the default store (unused when Options::store is set)
    const std::vector<std::string>& info_log() const;
    const std::vector<std::string>& error_log() const;
    void clear_logs();

    double real_time() const;        // virtual seconds since the start
    long frame_count() const;
    bool quit_requested() const;
    const std::vector<std::string>& opened_urls() const;

    // The last frame's mixed audio (interleaved stereo), with audio_samples.
    std::span<const float> last_audio() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lb::headless
