// The desktop backend on SDL2: a resizable portrait window showing the
// canvas letterboxed, paced to the target frame rate (vsync where the
// driver has it), an audio device feeding the mixer, and keyboard, mouse,
// touch and gamepad input mapped to the engine's keys and pointers.
//
//   std::string error; bool no_display = false;
//   auto backend = SdlBackend::create(options, error, no_display);
//   lb::Engine engine(*backend, engine_options);   // opens the audio stream
//
// Minimising, hiding and the system's background events are reported as
// AppPause, their return as AppResume (the engine restarts its frame delta
// on that event). Focus loss (alt-tab) is FocusLost / FocusGained: no trip
// to the background. Held keys and pointers are released on both.
#pragma once

#include <array>
#include <functional>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "sdl/letterbox.h"
#include "sdl/overlay.h"
#include "sdl/renderer.h"
#include "sdl/renderer_choice.h"
#include "engine/backend.h"

namespace lb::sdl {

struct SdlBackendOptions {
    int width = 540, height = 960;
    bool fullscreen = false;
    RendererChoice renderer = RendererChoice::Auto;   // see renderer_choice.h
    bool mute = false;              // no device: a silent clock plays the mixer
    int audio_rate = 44100;
    int audio_frames = 512;         // device buffer, frames
    // A browser: the page's animation frame paces the loop (no waiting
    // here), and there are no threads (loads decode one asset a frame, the
    // silent clock runs from the frame).
    bool browser = false;
    // Seconds the output adds after our buffer (the browser's audio context
    // knows); null: nothing beyond the buffer.
    std::function<double()> output_latency;
    // Content that arrives on demand (see Backend::content_ready); null: all here.
    std::function<bool(std::string_view)> content_ready;
    // A browser on a touch screen (the page asks the pointer it has).
    bool touch = false;
};

// A message box without a window (before one is open, or instead of one);
// returns false when there is no display to show it on.
bool show_error_box(const std::string& title, const std::string& text);

// Keyboard and gamepad mapping, kept apart from the event loop so it can be
// read (and tested) on its own: the player's bindings plus the fixed menu
// meanings (engine/key_map.h). A physical key gives up to two of the
// engine's keys: an arrow is a lane in a song and a direction in a menu,
// Escape pauses a song and goes back in a menu.
int keys_for_scancode(SDL_Scancode sc, SDL_Keycode kc, const KeyBindings& bindings, Key out[2]);
// Up to two keys for a gamepad button (south is a lane and Confirm).
int keys_for_pad_button(uint8_t button, const KeyBindings& bindings, Key out[2]);

class SdlBackend final : public Backend {
public:
    // Opens the window, its renderer and the audio output (silent until
    // start_audio). On failure returns null with `error` set; `no_display`
    // tells that there was no display to open a window on.
    static std::unique_ptr<SdlBackend> create(const SdlBackendOptions& options, std::string& error, bool& no_display);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    RuntimePlatform platform() const override;
    double now() override;
    void begin_frame(std::vector<InputEvent>& events) override;
    void present(const DrawList& list) override;
    void start_audio(Mixer& mixer) override;
    void set_audio_paused(bool paused) override;
    int audio_rate() const override { return rate_; }
    double audio_latency() const override;
    bool audio_realtime() const override { return true; }
    // From the content folder the engine was started with.
    ContentBytes read_content(std::string_view path, ContentKind kind) override;
    ContentEnds read_content_ends(std::string_view path, ContentKind kind, size_t each) override;
    bool worker_threads() const override { return !browser_; }
    bool plays_by_touch() const override { return touch_ || Backend::plays_by_touch(); }
    bool content_ready(std::string_view relative) override { return !content_ready_ || content_ready_(relative); }
    void prefetch_pictures(const std::vector<std::string>& names) override;
    void scene_switched() override { resync_ = true; }
    void end_frame_audio(Mixer& mixer) override;
    void open_url(std::string_view url) override;
    void quit() override { quit_ = true; }

    // Desktop extras.
    // Stops calling the mixer (the device or the silent clock). Call it
    // before the engine that owns the mixer goes away.
    void stop_audio() override;
    void add_overlay(Overlay* overlay);          // drawn last-added on top
    void remove_overlay(Overlay* overlay);
    void push(const InputEvent& event);          // delivered at the next frame (the autoplay bot)
    // The next frame drawn, as the window shows it (overlays included), is
    // written to `png`; the outcome goes to the log.
    void capture_next_frame(std::string png) { capture_ = std::move(png); }
    bool rumble(int milliseconds);               // false when no gamepad can rumble
    bool has_gamepad() const { return !pads_.empty(); }
    void toggle_fullscreen();
    bool audio_device_open() const { return device_ != 0; }
    SDL_Window* window() const { return window_; }

private:
    SdlBackend() = default;
    bool open_audio(const SdlBackendOptions& options);
    void pace();
    void translate(const SDL_Event& e, std::vector<InputEvent>& out);
    void capture(InputDevice device, int32_t code, std::vector<InputEvent>& out);
    // True when an overlay took the key.
    bool physical_key(int slot_kind, int slot, int index, Key k, bool down, std::vector<InputEvent>& out);
    void pointer(int id, bool down, float wx, float wy, std::vector<InputEvent>& out);
    void report_pause(std::vector<InputEvent>& out);
    void set_pause_reason(unsigned bit, bool on, std::vector<InputEvent>& out);
    void focus_event(bool has_focus, std::vector<InputEvent>& out);
    void release_all(std::vector<InputEvent>& out);
    int finger_slot(SDL_FingerID id, bool allocate);
    Letterbox window_box() const;

    static void SDLCALL audio_callback(void* self, Uint8* stream, int len);
    void silent_clock();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_renderer_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    bool software_ = false;   // SDL's software renderer draws the window
    std::vector<Overlay*> overlays_;
    DrawList overlay_list_;

    // Time.
    uint64_t counter_start_ = 0;
    double counter_period_ = 0;
    double next_frame_ = 0;
    bool resync_ = true;
    // LB_FRAME_STATS=1: a line every 5 s with the frame rate and where the time goes.
    bool stats_ = false;
    long stats_frames_ = 0;
    double stats_since_ = 0, draw_seconds_ = 0, present_seconds_ = 0, wait_seconds_ = 0;

    // Audio.
    SDL_AudioDeviceID device_ = 0;
    int rate_ = 44100;
    int frames_ = 512;
    std::atomic<Mixer*> mixer_{nullptr};
    std::thread silent_;
    std::atomic<bool> silent_run_{false};
    std::atomic<bool> silent_paused_{false};
    std::vector<float> silent_buffer_;
    double silent_rendered_ = -1;   // browser: audio time the silent clock has played up to
    bool browser_ = false;
    std::function<double()> output_latency_;
    std::function<bool(std::string_view)> content_ready_;
    bool touch_ = false;

    // Input state.
    static constexpr int kPointers = 16;          // mouse + fingers
    static constexpr int kPadButtons = SDL_CONTROLLER_BUTTON_MAX;
    std::array<SDL_FingerID, kPointers> fingers_{};
    std::array<bool, kPointers> finger_used_{};
    std::array<bool, kPointers> pointer_to_game_{};
    std::array<Overlay*, kPointers> pointer_owner_{};
    // Which of a physical key's (up to two) keys went to the game.
    std::array<std::array<bool, 2>, SDL_NUM_SCANCODES> scan_to_game_{};
    std::array<std::array<bool, 2>, kPadButtons> pad_to_game_{};
    std::array<int, size_t(Key::Count)> held_{};
    std::vector<SDL_GameController*> pads_;
    std::vector<InputEvent> injected_;
    unsigned pause_reasons_ = 0;
    bool reported_paused_ = false;
    bool has_focus_ = true;
    bool fullscreen_ = false;
    bool quit_ = false;
    std::string capture_;   // PNG for the next frame, empty: none
    void write_capture(int w, int h);
};

}  // namespace lb::sdl
