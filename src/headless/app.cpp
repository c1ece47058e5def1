/*
 * Runs a complete engine without a window, for tests. The constructor joins backend, store and log
 * sink to the engine and then starts it. Input calls only queue events in the backend, which hands
 * them over when frame() next steps the engine. Logs and opened URLs collect in Impl and its
 * backend, where the accessors read them.
 */
#include "headless/app.h"

#include <algorithm>
#include <cstdlib>

#include "engine/engine_impl.h"
#include "engine/key_map.h"
#include "engine/services.h"
#include "headless/headless_backend.h"

namespace lb::headless {

// The engine is declared last so that it is destroyed first: it refers to the backend and the
// store, and its log sink writes into the two log vectors.
struct App::Impl {
    HeadlessBackend backend;
    MemoryStore memory;
    std::vector<std::string> info, errors;
    std::vector<std::pair<InputDevice, int32_t>> captured;
    std::unique_ptr<Engine> engine;
    Impl(int fps, int rate, bool samples) : backend(fps, rate, samples) {}
};

App::App(Options o) : impl_(std::make_unique<Impl>(o.fps, o.audio_rate, o.audio_samples)) {
    impl_->backend.touch = o.touch;
    EngineOptions eo;
    eo.content_dir = o.content_dir;
    if (eo.content_dir.empty()) eo.content_dir = content_dir();
    eo.seed = o.seed;
    // Only the variable's presence counts; even an empty value turns echoing on.
    eo.echo_logs = std::getenv("LB_ECHO_LOGS") != nullptr;
    impl_->engine = std::make_unique<Engine>(impl_->backend, eo);
    impl_->engine->store = o.store ? o.store : &impl_->memory;
    Impl* im = impl_.get();
    // Set before start(), so lines logged during start-up are collected too.
    impl_->engine->log_sink = [im](bool error, std::string_view line) {
        (error ? im->errors : im->info).emplace_back(line);
    };
    impl_->engine->start(-1);
}

App::~App() = default;

std::span<const float> App::last_audio() const {
    const std::vector<float>& a = impl_->backend.last_audio();
    // The backend's buffer grows but does not shrink, so it is cut to the last frame: at 44100 Hz
    // and 60 fps, 735 stereo frames or 1470 floats. The span views that buffer and holds only
    // until the next frame.
    return {a.data(), std::min(a.size(), size_t(impl_->backend.last_audio_frames()) * 2)};
}

void App::set_build_list(std::vector<SceneDef> scenes) { impl_->engine->set_build_list(std::move(scenes)); }

void App::load(int index) {
    impl_->engine->load_scene(index);
    frame();
}

void App::frame() { impl_->engine->frame(); }
void App::frames(int n) { for (int i = 0; i < n; ++i) frame(); }
void App::run(double seconds) {
    // Rounds to the nearest frame: 0.25 s at 30 fps is 7.5, so 8 frames run. A quit request ends
    // the loop early, which frames() does not do.
    const long n = long(seconds * impl_->backend.fps() + 0.5);
    for (long i = 0; i < n && !impl_->engine->quit_requested(); ++i) frame();
}

void App::key_down(Key k) { InputEvent e; e.type = InputEvent::Type::KeyDown; e.key = k; impl_->backend.push(e); }
void App::key_up(Key k) { InputEvent e; e.type = InputEvent::Type::KeyUp; e.key = k; impl_->backend.push(e); }
void App::pointer(bool down, Vec2 at, int id) {
    InputEvent e;
    e.type = down ? InputEvent::Type::PointerDown : InputEvent::Type::PointerUp;
    e.pointer = id;
    e.position = at;
    impl_->backend.push(e);
}
void App::physical_key(InputDevice device, int32_t code, bool down) {
    auto& taken = impl_->captured;
    const auto it = std::find(taken.begin(), taken.end(), std::pair(device, code));
    if (!down && it != taken.end()) {   // the key that answered a capture: its release is no press
        taken.erase(it);
        return;
    }
    // The pair is remembered until its release, and the bindings are not consulted, so the
    // captured key triggers no game action.
    if (down && capturing_key()) {
        taken.emplace_back(device, code);
        InputEvent e;
        e.type = InputEvent::Type::KeyCaptured;
        e.device = device;
        e.code = code;
        impl_->backend.push(e);
        return;
    }
    // One physical key may stand for two game keys; each gets its own event.
    Key keys[2];
    const int n = keys_for_physical(device, code, key_bindings(), keys);
    for (int i = 0; i < n; ++i) down ? key_down(keys[i]) : key_up(keys[i]);
}

void App::app_pause(bool paused) { impl_->engine->post_app_pause(paused); }
void App::focus(bool has_focus) { impl_->engine->post_focus(has_focus); }

MemoryStore& App::memory_store() { return impl_->memory; }
const std::vector<std::string>& App::info_log() const { return impl_->info; }
const std::vector<std::string>& App::error_log() const { return impl_->errors; }
void App::clear_logs() { impl_->info.clear(); impl_->errors.clear(); }
double App::real_time() const { return impl_->engine->real_time; }
long App::frame_count() const { return impl_->engine->frame_count; }
bool App::quit_requested() const { return impl_->engine->quit_requested(); }
const std::vector<std::string>& App::opened_urls() const { return impl_->backend.urls; }

}  // namespace lb::headless
