// Index: [keys] [create] [time] [audio] [input] [draw] [extras]
#include "sdl/sdl_backend.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include <SDL_image.h>

#include "engine/build_list.h"
#include "engine/content_files.h"
#include "engine/key_map.h"
#include "engine/mixer.h"
#include "platform/log.h"
#include "platform/time.h"

namespace lb::sdl {

// True when the box was shown. It has no parent window, so it also works when no window could be
// opened.
bool show_error_box(const std::string& title, const std::string& text) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}


namespace {

// Bits of one mask, so reasons can overlap: minimised and in the background gives 2 | 4 = 6, and
// restoring the window leaves 4, which is still a pause.
enum PauseReason : unsigned { kMinimised = 2, kBackground = 4 };
// Picks which table of held inputs physical_key uses, since scancodes and pad buttons share the
// same small numbers.
enum SlotKind { kKeyboard = 0, kPad = 1 };

}  // namespace

// What this binary was built for, as the game asks it (the back key quits
// only on Android, for example).
RuntimePlatform SdlBackend::platform() const {
#if defined(__EMSCRIPTEN__)
    return RuntimePlatform::WebGL;
#elif defined(__ANDROID__)
    return RuntimePlatform::Android;
#elif defined(__APPLE__) && TARGET_OS_IPHONE
    // Apple phones define __APPLE__ too, so this case has to be tested before the desktop one.
    // Android likewise comes before the final else, which takes whatever is left as Linux.
    return RuntimePlatform::IPhone;
#elif defined(__APPLE__)
    return RuntimePlatform::MacDesktop;
#elif defined(_WIN32)
    return RuntimePlatform::WindowsDesktop;
#else
    return RuntimePlatform::LinuxDesktop;
#endif
}

// ===========================================================================
// [keys]
// ===========================================================================

int keys_for_scancode(SDL_Scancode sc, SDL_Keycode kc, const KeyBindings& bindings, Key out[2]) {
    // SDL's scancodes are the keys' USB HID usages: lanes by position, so
    // other keyboard layouts keep the same hand shape.
    if (sc == SDL_SCANCODE_AC_BACK) return keys_for_physical(InputDevice::Keyboard, hid::Escape, bindings, out);
    // Fills out[0..n) and returns n, at most 2. The n < 2 test below keeps the extra Pause inside
    // the caller's array of two.
    int n = keys_for_physical(InputDevice::Keyboard, int32_t(sc), bindings, out);
    // P by its letter as well: a mnemonic, wherever the layout puts it, unless that key plays a lane.
    if (kc == SDLK_p && n < 2 && bindings.action_of(InputDevice::Keyboard, int32_t(sc)) == PlayAction::Count)
        out[n++] = Key::Pause;
    return n;
}

int keys_for_pad_button(uint8_t button, const KeyBindings& bindings, Key out[2]) {
    return keys_for_physical(InputDevice::Pad, int32_t(button), bindings, out);
}

// ===========================================================================
// [create]
// ===========================================================================

namespace {

// The GL renderer's own name for what rasterises, from its current context;
// empty for other kinds of renderer.
std::string gl_renderer_string(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || SDL_strncmp(info.name, "opengl", 6) != 0) return {};
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned kGlRenderer = 0x1F01;
    const unsigned char* name = get ? get(kGlRenderer) : nullptr;
    return name ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

SDL_Renderer* create_software_renderer(SDL_Window* window) {
    // The window's own framebuffer (X shared memory), not a GL texture
    // standing in for it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

SDL_Renderer* create_renderer(SDL_Window* window, RendererChoice choice, std::string& why) {
    if (want_software_renderer(choice, display_facts(window), why)) return create_software_renderer(window);
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) {
        why = std::string("no accelerated renderer (") + SDL_GetError() + ")";
        return create_software_renderer(window);
    }
    // The display looked as if it had a GPU; the driver says whether it does.
    if (const std::string gl = gl_renderer_string(r); choice == RendererChoice::Auto && is_software_rasteriser(gl)) {
        SDL_DestroyRenderer(r);
        why = "GL runs on the CPU (" + gl + ")";
        return create_software_renderer(window);
    }
    return r;
}

}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::create(const SdlBackendOptions& o, std::string& error, bool& no_display) {
    no_display = false;
    // Touch comes as finger events only; the mouse stays a mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "Lanebeat");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open the display: ") + SDL_GetError();
        no_display = true;
        return nullptr;
    }
    // With no X11 or Wayland display SDL falls back to drawing nowhere; that
    // is only wanted when asked for by name (tests use the dummy driver).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        error = "DISPLAY and WAYLAND_DISPLAY are unset or unreachable";
        no_display = true;
        SDL_Quit();
        return nullptr;
    }
    std::unique_ptr<SdlBackend> b(new SdlBackend());
    b->counter_start_ = SDL_GetPerformanceCounter();
    b->counter_period_ = 1.0 / double(SDL_GetPerformanceFrequency());
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        log_error(std::string("gamepads are off: ") + SDL_GetError());

    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    b->window_ = SDL_CreateWindow("Lanebeat", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!b->window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        no_display = true;
        return nullptr;
    }
    b->fullscreen_ = o.fullscreen;
    SDL_SetWindowMinimumSize(b->window_, 180, 320);
    std::string why;
    b->sdl_renderer_ = create_renderer(b->window_, o.renderer, why);
    if (!b->sdl_renderer_) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        return nullptr;
    }
    // Creating the window shows, hides and shows it again: none of that is
    // the player leaving the game.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(b->sdl_renderer_, &info);
    log_info(std::string("display: ") + SDL_GetCurrentVideoDriver() + ", renderer: " + (info.name ? info.name : "?") +
             ((info.flags & SDL_RENDERER_PRESENTVSYNC) ? " with vsync" : " without vsync") + " (" +
             renderer_choice_name(o.renderer) + ": " + why + ")");
    b->software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    b->renderer_ = std::make_unique<Renderer>(b->sdl_renderer_, ContentReader{}, SDL_GetWindowPixelFormat(b->window_));
    b->renderer_->set_nearest_scaling(b->software_);
    b->overlay_list_.cmds.reserve(32);
    b->injected_.reserve(16);
    b->pads_.reserve(4);
    b->browser_ = o.browser;
    b->output_latency_ = o.output_latency;
    b->content_ready_ = o.content_ready;
    b->touch_ = o.touch;
    if (b->content_ready_) b->renderer_->set_content_ready(b->content_ready_);
    b->stats_ = SDL_getenv("LB_FRAME_STATS") != nullptr;
    if (!b->open_audio(o)) return nullptr;
    return b;
}

SdlBackend::~SdlBackend() {
    // Order matters: sound stops first so no callback or thread uses this object any more, then
    // the Renderer goes while the SDL_Renderer its textures belong to still exists, then the
    // window. Each step copes with members that create() never filled.
    stop_audio();
    for (auto* p : pads_) SDL_GameControllerClose(p);
    renderer_.reset();
    if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

// ===========================================================================
// [time]
// ===========================================================================

double SdlBackend::now() { return double(SDL_GetPerformanceCounter() - counter_start_) * counter_period_; }

// Waits until the next frame is due. next_frame_ moves on by one period from its planned time, not
// from when the wait really ended, so small lateness does not add up. At 60 fps the period is
// 16.67 ms; a frame due at 100 ms that starts at 103 still puts the next at 116.67, but one
// starting at 120 is over a period late and puts it at 136.67.
void SdlBackend::pace() {
    // In a browser the wait is left out; the page's own loop sets the rhythm, and blocking would
    // stall it.
    if (browser_) return;
    int fps = Time::target_frame_rate();
    // Zero, negative and absurdly high rates all mean 60. 1000 itself is still accepted.
    if (fps <= 0 || fps > 1000) fps = 60;
    const double period = 1.0 / fps;
    double t = now();
    // After a pause the old due time means nothing, so this frame runs at once and the next is due
    // one period later.
    if (resync_) {
        next_frame_ = t;
        resync_ = false;
    }
    const double wait_from = t;
    if (t < next_frame_) {
        // Sleep most of the wait, then yield through the last millisecond.
        const double wait = next_frame_ - t;
        // SDL_Delay can oversleep, so it stops about a millisecond short: a wait of 10 ms sleeps 9
        // and yields for the rest. Waits of 2 ms or less only yield.
        if (wait > 0.002) SDL_Delay(Uint32((wait - 0.001) * 1000));
        while ((t = now()) < next_frame_) std::this_thread::yield();
    }
    wait_seconds_ += t - wait_from;
    // A long stall (a slow load, a dragged window) starts a fresh cadence
    // instead of rushing frames to catch up.
    next_frame_ = (t - next_frame_ > period) ? t + period : next_frame_ + period;
}

// ===========================================================================
// [audio]
// ===========================================================================

void SDLCALL SdlBackend::audio_callback(void* self_ptr, Uint8* stream, int len) {
    // Runs on SDL's audio thread. The stream is interleaved stereo floats, 8 bytes a frame, so
    // 4096 bytes are 512 frames.
    auto* self = static_cast<SdlBackend*>(self_ptr);
    const int frames = len / int(2 * sizeof(float));
    // The acquire pairs with the release store in start_audio, so a mixer seen here is fully set
    // up.
    Mixer* m = self->mixer_.load(std::memory_order_acquire);
    if (!m) {
        // SDL does not clear the buffer for us; left alone it would play whatever bytes were in
        // it.
        std::memset(stream, 0, size_t(len));
        return;
    }
    m->render(reinterpret_cast<float*>(stream), frames, self->now());
}

// Ends with either a real device or, when muted or after a failure, a buffer for the silent clock.
// Both count as success, so a machine without sound still runs the game. Nothing plays yet: SDL
// opens devices paused, and start_audio sets things going.
bool SdlBackend::open_audio(const SdlBackendOptions& o) {
    rate_ = o.audio_rate > 0 ? o.audio_rate : 44100;
    // Blocks are at most 512 frames, about 11.6 ms at 44100 Hz, to keep the delay short. A request
    // for 1024, or for zero, gets 512.
    frames_ = (o.audio_frames > 0 && o.audio_frames <= 512) ? o.audio_frames : 512;
    if (!o.mute) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{}, have{};
            want.freq = rate_;
            want.format = AUDIO_F32SYS;
            want.channels = 2;
            want.samples = Uint16(frames_);
            want.callback = &SdlBackend::audio_callback;
            want.userdata = this;
            // SDL converts format and channels for us; the rate may follow the
            // device (48000 is common), the mixer takes whatever we get.
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
            if (device_) {
                // From here on rate_ and frames_ are what the device really uses; audio_latency()
                // works from them, so the requested values must not be kept.
                rate_ = have.freq;
                frames_ = have.samples > 0 ? have.samples : frames_;
                return true;
            }
        }
        log_error(std::string("no audio device (") + SDL_GetError() + "): playing silently");
    }
    // No device: a thread stands in for one so the music clock still runs.
    silent_buffer_.assign(size_t(frames_) * 2, 0.0f);
    return true;
}

void SdlBackend::silent_clock() {
    using clock = std::chrono::steady_clock;
    // Each wake-up is planned from the one before, not from the current time, so sleeping a little
    // long does not slow the music clock.
    const auto step = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(double(frames_) / rate_));
    auto next = clock::now();
    while (silent_run_.load(std::memory_order_relaxed)) {
        Mixer* m = mixer_.load(std::memory_order_acquire);
        // While paused or without a mixer the loop keeps ticking and only skips the rendering, so
        // there is no backlog to play when it resumes.
        if (m && !silent_paused_.load(std::memory_order_relaxed)) m->render(silent_buffer_.data(), frames_, now());
        next += step;
        std::this_thread::sleep_until(next);
        if (clock::now() - next > step * 8) next = clock::now();   // after a suspend, no burst
    }
}

// The mixer is stored before anything starts, so the first block already finds it. Depending on
// what open_audio got, blocks then come from the device, from end_frame_audio in a browser, or
// from the silent thread.
void SdlBackend::start_audio(Mixer& mixer) {
    mixer_.store(&mixer, std::memory_order_release);
    if (device_) {
        SDL_PauseAudioDevice(device_, 0);
    } else if (browser_) {
        // Marks where rendering has got to; end_frame_audio does nothing while this is negative.
        silent_rendered_ = now();
    } else if (!silent_.joinable()) {
        // The flag is set before the thread exists, or its loop could end at once. A second start
        // finds the thread joinable and merely swaps the mixer.
        silent_run_ = true;
        silent_ = std::thread([this] { silent_clock(); });
    }
}

void SdlBackend::stop_audio() {
    // Closing waits for a callback in progress, so nothing touches the
    // mixer after this returns.
    if (device_) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    // The thread is joined before the mixer pointer is cleared, so after this call the caller may
    // destroy the mixer. Calling it again does nothing more, which the destructor relies on.
    silent_run_ = false;
    if (silent_.joinable()) silent_.join();
    mixer_.store(nullptr, std::memory_order_release);
}

void SdlBackend::set_audio_paused(bool paused) {
    if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    else silent_paused_ = paused;
}

// Without threads the silent clock plays, once a frame, the blocks a device
// would have asked for since the last frame.
void SdlBackend::end_frame_audio(Mixer& mixer) {
    // Only for a browser without a device, once started and not paused. Elsewhere the device or
    // the silent thread renders, and doing it here too would run the clock at double speed.
    if (device_ || !browser_ || silent_rendered_ < 0 || silent_paused_) return;
    const double block = double(frames_) / rate_;
    const double t = now();
    // Leaves exactly one block due. Otherwise, at 60 fps with blocks of 11.6 ms, the loop below
    // plays one or two blocks a frame.
    if (t - silent_rendered_ > 8 * block) silent_rendered_ = t - block;   // after a stall, no burst
    while (silent_rendered_ + block <= t) {
        mixer.render(silent_buffer_.data(), frames_, t);
        silent_rendered_ += block;
    }
}

// The player's own offset is the engine's (platform/audio.h), for every platform alike;
// a browser adds what its audio context reports after our buffer.
double SdlBackend::audio_latency() const {
    // One buffer's length, 512 / 44100 = 11.6 ms for example, plus the reported output delay. That
    // part counts only with a real device, as silent playing has no output.
    return double(frames_) / rate_ + (output_latency_ && device_ ? output_latency_() : 0.0);
}

// ===========================================================================
// [input]
// ===========================================================================

Letterbox SdlBackend::window_box() const {
    // In window units, which is how SDL gives mouse positions. On a high-density screen these
    // differ from the pixels present() draws in, so the two boxes must not be swapped.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return fit_canvas(w, h);
}

void SdlBackend::begin_frame(std::vector<InputEvent>& events) {
    // The wait comes before the events are read, so the frame sees input that arrived during it.
    pace();
    SDL_Event e;
    while (SDL_PollEvent(&e)) translate(e, events);
    // After the whole queue has been read, so that only the final pause state counts. Injected
    // events come last.
    report_pause(events);
    for (const auto& i : injected_) events.push_back(i);
    injected_.clear();
}

bool SdlBackend::physical_key(int kind, int slot, int index, Key k, bool down, std::vector<InputEvent>& out) {
    bool& to_game = kind == kKeyboard ? scan_to_game_[size_t(slot)][size_t(index)] : pad_to_game_[size_t(slot)][size_t(index)];
    if (down) {
        if (to_game) return false;   // repeat, or the same button twice
        for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
            if ((*it)->take_key(k, true)) return true;
        to_game = true;
        // Two keys on one lane (D and Left) act as one held key.
        if (held_[size_t(k)]++ == 0) {
            InputEvent ev;
            ev.type = InputEvent::Type::KeyDown;
            ev.key = k;
            out.push_back(ev);
        }
    } else {
        if (!to_game) {
            for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
                if ((*it)->take_key(k, false)) return true;
            return false;
        }
        to_game = false;
        if (held_[size_t(k)] > 0 && --held_[size_t(k)] == 0) {
            InputEvent ev;
            ev.type = InputEvent::Type::KeyUp;
            ev.key = k;
            out.push_back(ev);
        }
    }
    return false;
}

// Maps SDL's finger ids to slots from 1 up; slot 0 is the mouse. Returns -1 for a finger without a
// slot. Lifting passes allocate = false, so a finger that was never tracked does not take one up.
int SdlBackend::finger_slot(SDL_FingerID id, bool allocate) {
    for (int i = 1; i < kPointers; ++i)
        if (finger_used_[size_t(i)] && fingers_[size_t(i)] == id) return i;
    if (!allocate) return -1;
    for (int i = 1; i < kPointers; ++i)
        if (!finger_used_[size_t(i)]) {
            finger_used_[size_t(i)] = true;
            fingers_[size_t(i)] = id;
            return i;
        }
    return -1;   // more fingers than we track
}

// A press belongs to one receiver until it is let go: the topmost overlay that takes it, else the
// game. The release goes to that receiver wherever the pointer is by then, so a drag off an
// overlay never ends as a stray PointerUp in the game.
void SdlBackend::pointer(int id, bool down, float wx, float wy, std::vector<InputEvent>& out) {
    InputEvent ev;
    ev.pointer = id;
    ev.position = window_to_canvas(window_box(), wx, wy);
    const auto slot = size_t(id);
    if (down) {
        if (pointer_to_game_[slot] || pointer_owner_[slot]) return;   // one press per pointer
        ev.type = InputEvent::Type::PointerDown;
        for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
            if ((*it)->take_pointer(ev)) {
                pointer_owner_[slot] = *it;
                return;
            }
        pointer_to_game_[slot] = true;
        out.push_back(ev);
    } else {
        ev.type = InputEvent::Type::PointerUp;
        if (Overlay* o = pointer_owner_[slot]) {
            // Cleared before the call, so during pointer_up this pointer already counts as free.
            pointer_owner_[slot] = nullptr;
            o->pointer_up(ev);
        } else if (pointer_to_game_[slot]) {
            pointer_to_game_[slot] = false;
            out.push_back(ev);
        }
    }
}

void SdlBackend::release_all(std::vector<InputEvent>& out) {
    // A phone cancels touches when the app leaves the screen; do the same so
    // no lane stays held across a pause.
    for (size_t k = 0; k < held_.size(); ++k) {
        if (held_[k] == 0) continue;
        // However many inputs hold the key, the game got one KeyDown and so gets one KeyUp.
        held_[k] = 0;
        InputEvent ev;
        ev.type = InputEvent::Type::KeyUp;
        ev.key = Key(k);
        out.push_back(ev);
    }
    // With the marks gone, the real releases that arrive later find nothing held and are not sent
    // to the game a second time. Fingers lose their slots too, so lifting them is ignored.
    scan_to_game_.fill({false, false});
    pad_to_game_.fill({false, false});
    for (int i = 0; i < kPointers; ++i) {
        if (pointer_to_game_[size_t(i)]) {
            InputEvent ev;
            ev.type = InputEvent::Type::PointerUp;
            ev.pointer = i;
            ev.position = {-10000, -10000};   // released off every button: no click
            out.push_back(ev);
        }
        if (pointer_owner_[size_t(i)]) {
            InputEvent ev;
            ev.type = InputEvent::Type::PointerUp;
            ev.pointer = i;
            ev.position = {-10000, -10000};
            pointer_owner_[size_t(i)]->pointer_up(ev);
        }
    }
    pointer_to_game_.fill(false);
    pointer_owner_.fill(nullptr);
    finger_used_.fill(false);
}

void SdlBackend::set_pause_reason(unsigned bit, bool on, std::vector<InputEvent>& out) {
    const bool was = pause_reasons_ != 0;
    pause_reasons_ = on ? (pause_reasons_ | bit) : (pause_reasons_ & ~bit);
    const bool is = pause_reasons_ != 0;
    // Only the change between no reason and some reason matters; a second reason while paused, or
    // the same one again, does nothing.
    if (was == is) return;
    if (is) release_all(out);
    // The game hears about it once the frame's events are read: a window that
    // hides and shows again in one go (SDL does so while creating it) is no pause.
}

void SdlBackend::focus_event(bool has_focus, std::vector<InputEvent>& out) {
    if (has_focus == has_focus_) return;
    has_focus_ = has_focus;
    // The releases go out ahead of FocusLost, so the game has no held keys when it handles that.
    if (!has_focus) release_all(out);
    InputEvent ev;
    ev.type = has_focus ? InputEvent::Type::FocusGained : InputEvent::Type::FocusLost;
    out.push_back(ev);
}

void SdlBackend::report_pause(std::vector<InputEvent>& out) {
    const bool is = pause_reasons_ != 0;
    // Compares with what the game was last told. Hidden and shown within one frame takes the mask
    // 0, 2, 0, which matches and sends nothing.
    if (is == reported_paused_) return;
    reported_paused_ = is;
    InputEvent ev;
    ev.type = is ? InputEvent::Type::AppPause : InputEvent::Type::AppResume;
    out.push_back(ev);
    if (!is) resync_ = true;   // our pacing starts over too
}

void SdlBackend::capture(InputDevice device, int32_t code, std::vector<InputEvent>& out) {
    InputEvent ev;
    ev.type = InputEvent::Type::KeyCaptured;
    ev.device = device;
    // Back is stored as Escape because keys_for_scancode looks it up as Escape; a binding saved
    // under its own code would never match.
    ev.code = device == InputDevice::Keyboard && code == SDL_SCANCODE_AC_BACK ? hid::Escape : code;
    out.push_back(ev);
}

void SdlBackend::translate(const SDL_Event& e, std::vector<InputEvent>& out) {
    switch (e.type) {
        case SDL_QUIT: {
            InputEvent ev;
            ev.type = InputEvent::Type::Quit;
            out.push_back(ev);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            if (down && e.key.repeat) break;
            if (down && e.key.keysym.scancode == SDL_SCANCODE_F11) {
                toggle_fullscreen();
                break;
            }
            // Rebinding: the key is the player's answer, not a press.
            if (capturing_key()) {
                if (down) capture(InputDevice::Keyboard, int32_t(e.key.keysym.scancode), out);
                break;
            }
            Key keys[2] = {Key::None, Key::None};
            const int n = keys_for_scancode(e.key.keysym.scancode, e.key.keysym.sym, key_bindings(), keys);
            // A key an overlay took (Escape closing an ad) is the overlay's
            // whole: its second meaning (Back) must not reach the screen under it.
            for (int i = 0; i < n; ++i)
                if (physical_key(kKeyboard, int(e.key.keysym.scancode), i, keys[i], down, out)) break;
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            if (e.cbutton.button >= kPadButtons) break;
            if (capturing_key()) {
                if (down) capture(InputDevice::Pad, int32_t(e.cbutton.button), out);
                break;
            }
            Key keys[2] = {Key::None, Key::None};
            const int n = keys_for_pad_button(e.cbutton.button, key_bindings(), keys);
            // Each key of the button gets its own slot so both are released.
            for (int i = 0; i < n; ++i)
                if (physical_key(kPad, e.cbutton.button, i, keys[i], down, out)) break;
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) pads_.push_back(pad);
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            for (auto it = pads_.begin(); it != pads_.end(); ++it)
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                    SDL_GameControllerClose(*it);
                    pads_.erase(it);
                    break;
                }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            pointer(0, e.type == SDL_MOUSEBUTTONDOWN, float(e.button.x), float(e.button.y), out);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !pointer_to_game_[0]) break;
            {
                InputEvent ev;
                ev.type = InputEvent::Type::PointerMove;
                ev.pointer = 0;
                ev.position = window_to_canvas(window_box(), float(e.motion.x), float(e.motion.y));
                out.push_back(ev);
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP: {
            const bool down = e.type == SDL_FINGERDOWN;
            const int slot = finger_slot(e.tfinger.fingerId, down);
            if (slot < 0) break;
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            pointer(slot, down, e.tfinger.x * float(w), e.tfinger.y * float(h), out);
            if (!down) finger_used_[size_t(slot)] = false;
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                // Alt-tab is not leaving the app: held input is let go and a
                // song pauses, but no app pause (and so no app-open ad) follows.
                case SDL_WINDOWEVENT_FOCUS_LOST: focus_event(false, out); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: focus_event(true, out); break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN: set_pause_reason(kMinimised, true, out); break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN: set_pause_reason(kMinimised, false, out); break;
                default: break;
            }
            break;
        case SDL_RENDER_DEVICE_RESET:
            // Every texture is gone with the device: start the caches over.
            log_info("graphics device was reset; reloading pictures");
            renderer_ = std::make_unique<Renderer>(sdl_renderer_, ContentReader{}, SDL_GetWindowPixelFormat(window_));
            renderer_->set_nearest_scaling(software_);
            if (content_ready_) renderer_->set_content_ready(content_ready_);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND: set_pause_reason(kBackground, true, out); break;
        case SDL_APP_WILLENTERFOREGROUND:
        case SDL_APP_DIDENTERFOREGROUND: set_pause_reason(kBackground, false, out); break;
        default: break;
    }
}

// ===========================================================================
// [draw]
// ===========================================================================

void SdlBackend::write_capture(int w, int h) {
    // The request is cleared before anything can fail, so a screenshot that goes wrong is reported
    // once and not tried again every frame.
    const std::string file = std::move(capture_);
    capture_.clear();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        log_error("screenshot " + file + ": " + SDL_GetError());
        return;
    }
    if (SDL_RenderReadPixels(sdl_renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) != 0)
        log_error("screenshot " + file + ": the frame cannot be read back: " + SDL_GetError());
    else if (IMG_SavePNG(s, file.c_str()) != 0)
        log_error("screenshot " + file + ": cannot be written: " + IMG_GetError());
    else
        log_info("screenshot written to " + file);
    SDL_FreeSurface(s);
}

void SdlBackend::prefetch_pictures(const std::vector<std::string>& names) {
    if (names.empty()) return;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_renderer_, &w, &h);
    renderer_->prefetch(names, fit_canvas(w, h).scale);
}

void SdlBackend::present(const DrawList& list) {
    const double t0 = stats_ ? now() : 0;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_renderer_, &w, &h);
    const Letterbox box = fit_canvas(w, h);
    if (software_) renderer_->set_smooth_target(SDL_GetWindowSurface(window_));
    renderer_->draw_frame(list, box);
    if (!overlays_.empty()) {
        overlay_list_.reset();
        for (Overlay* o : overlays_) o->draw(overlay_list_);
        renderer_->draw(overlay_list_, box);
    }
    if (!capture_.empty()) write_capture(w, h);
    const double t1 = stats_ ? now() : 0;
    SDL_RenderPresent(sdl_renderer_);
    if (stats_) {
        const double t2 = now();
        draw_seconds_ += t1 - t0;
        present_seconds_ += t2 - t1;
        ++stats_frames_;
        if (t2 - stats_since_ >= 5) {
            char line[160];
            std::snprintf(line, sizeof line, "frames: %.1f per second, drawing %.2f ms, presenting %.2f ms, pacing %.2f ms",
                          stats_frames_ / (t2 - stats_since_), 1000 * draw_seconds_ / stats_frames_,
                          1000 * present_seconds_ / stats_frames_, 1000 * wait_seconds_ / stats_frames_);
            log_info(line);
            stats_since_ = t2;
            stats_frames_ = 0;
            draw_seconds_ = present_seconds_ = wait_seconds_ = 0;
        }
    }
}

// ===========================================================================
// [extras]
// ===========================================================================

// A folder on disk here; a packaged build would read its archive instead.
ContentBytes SdlBackend::read_content(std::string_view path, ContentKind kind) {
    return read_game_file(content_dir(), path, kind);
}

ContentEnds SdlBackend::read_content_ends(std::string_view path, ContentKind kind, size_t each) {
    return read_game_file_ends(content_dir(), path, kind, each);
}

// The view need not end in a null character, which SDL_OpenURL needs, hence the copy.
void SdlBackend::open_url(std::string_view url) {
    // SDL hands the link to the desktop's opener directly, no shell between.
    const std::string link(url);
    if (link.empty()) return;
    if (SDL_OpenURL(link.c_str()) != 0) log_error("cannot open " + link + ": " + SDL_GetError());
}

void SdlBackend::add_overlay(Overlay* overlay) {
    // Keeps an overlay from being listed twice. Adding one again moves it to the top and drops any
    // press it was holding.
    remove_overlay(overlay);
    overlays_.push_back(overlay);
}

void SdlBackend::remove_overlay(Overlay* overlay) {
    // An owner left here would get pointer_up after it was removed, perhaps after it was
    // destroyed. The pending release then goes to nobody.
    for (auto& o : pointer_owner_)
        if (o == overlay) o = nullptr;
    std::erase(overlays_, overlay);
}

// Held until the next begin_frame, then handed straight to the game: overlays and key bindings are
// not asked.
void SdlBackend::push(const InputEvent& event) { injected_.push_back(event); }

bool SdlBackend::rumble(int milliseconds) {
    bool any = false;
    // A negative length becomes 0; cast directly it would turn into weeks of rumble. The result is
    // true if at least one pad accepted, and false with no pads.
    const Uint32 ms = Uint32(milliseconds > 0 ? milliseconds : 0);
    for (SDL_GameController* pad : pads_)
        if (SDL_GameControllerRumble(pad, 0xC000, 0xC000, ms) == 0) any = true;
    return any;
}

void SdlBackend::toggle_fullscreen() {
    // Changed first, as the call below reads the new value, and put back if SDL refuses so the
    // flag keeps matching the window.
    fullscreen_ = !fullscreen_;
    if (SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        log_error(std::string("cannot switch fullscreen: ") + SDL_GetError());
        fullscreen_ = !fullscreen_;
    }
}

}  // namespace lb::sdl
