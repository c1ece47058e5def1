// The engine's internals, shared by its own source files and the backends'
// glue. Game code never includes this.
//
//   Engine            one per run: objects, scenes, frame loop, services
//   Engine::frame()   one frame in the documented order
//   current()         the running engine (the platform free functions use it)
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/backend.h"
#include "engine/build_list.h"
#include "engine/draw_list.h"
#include "engine/memory_store.h"
#include "engine/mixer.h"
#include "engine/song_clock.h"
#include "platform/ads.h"
#include "platform/app_open_ads.h"
#include "platform/engine.h"
#include "platform/review.h"
#include "platform/store.h"
#include "platform/vibration.h"

namespace lb {

class AudioSource;
class Animator;
class Button;
class ParticleSystem;

struct EngineOptions {
    std::filesystem::path content_dir;
    uint32_t seed = 1;
    bool echo_logs = true;          // also print log lines to stderr
    std::string app_identifier = "com.lanebeat.game";
};

struct AsyncLoad::State {
    int index = -1;
    std::vector<std::string> assets;
    size_t decoded = 0;             // main thread view
    std::atomic<size_t> worker_decoded{0};
    std::atomic<bool> worker_done{false};
    bool switched = false;
    bool done = false;
    std::thread worker;
    ~State() { if (worker.joinable()) worker.join(); }
};

class Engine {
public:
    Engine(Backend& backend, EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- run -----------------------------------------------------------------
    void set_build_list(std::vector<SceneDef> scenes);
    void set_scene_assets(int index, std::vector<std::string> assets, std::vector<std::string> owned);
    void start(int first_scene);     // builds the first scene at once (no frame)
    void frame();                    // one whole frame
    bool quit_requested() const { return quit_; }
    void request_quit();

    // --- objects -------------------------------------------------------------
    Object* create(std::string_view name, Layer layer, Object* parent);
    void destroy(Object* o);
    void keep_across_loads(Object* o);
    Object* resolve(Handle h) const;
    void on_component_added(Object& o, Component& c);
    void on_activation_changed(Object& o);
    std::vector<Component*> live_components() const;
    Object* find(std::string_view name) const;
    const std::vector<Object*>& objects() const { return order_; }

    // --- routines ------------------------------------------------------------
    RoutineHandle start_routine(Component& owner, Routine r);
    void stop_routine(RoutineHandle h);
    void stop_routines_of(const Component& owner);
    bool routine_running(RoutineHandle h) const;

    // --- scenes --------------------------------------------------------------
    void load_scene(int index);
    AsyncLoad load_scene_async(int index);
    int active_scene_index() const { return active_index_; }
    const std::string& active_scene_name() const { return active_name_; }
    int scene_count() const { return int(scenes_.size()); }

    // --- time ----------------------------------------------------------------
    float delta = 0, unscaled_delta = 0, time_scale = 1;
    double game_time = 0, real_time = 0;
    long frame_count = 0;
    int target_frame_rate = 60;
    double start_real = 0;

    // --- input ---------------------------------------------------------------
    bool key_held(Key k) const { return keys_held_[size_t(k)]; }
    Button* button_at(Vec2 canvas_point) const;
    // The player's key bindings and a pending capture of the next key (key_bindings.cpp).
    KeyBindings bindings = KeyBindings::defaults();
    std::function<void(InputDevice, int32_t)> capture_key;
    std::function<void()> capture_cancel;
    // Keyboard and pad focus of the menus (engine_focus.cpp).
    Button* focused_button() const;
    bool focus_visible() const { return focus_visible_; }

    // --- audio ---------------------------------------------------------------
    Mixer& mixer() { return *mixer_; }
    Backend& backend() { return backend_; }
    const ClipData* clip(std::string_view path);          // decodes on first use
    void release_clip(std::string_view path);
    void decode_into_cache(const std::string& path);      // thread-safe
    void wait_for_clip(AudioSource* s);                   // main thread
    void forget_waiting(AudioSource* s);
    void keep_failed_clip(const std::string& path, const char* why) noexcept;   // thread-safe
    size_t clips_waiting_to_free() const { return retired_.size(); }
    // Null when no samples are needed (headless without the flag).
    StreamDecoder* stream_decoder() { return streams_.get(); }
    // A source voice for `s`, or -1 when all are taken; its song clock is
    // advanced at the start of every frame while `s` plays.
    int acquire_source_voice(AudioSource* s);
    void release_source_voice(int voice);
    SongClock& song_clock(int voice) { return song_clocks_[size_t(voice)]; }
    SongClock::Terms clock_terms() const;
    // The player's music / effects volumes and audio offset (platform/audio.h).
    float group_volume[2] = {1, 1};
    double audio_offset = 0;
    bool audio_offset_fixed = false;

    // --- draw ----------------------------------------------------------------
    // Empty in a frame the backend draws nothing of (wants_draw_list).
    const DrawList& draw_list() const { return draw_; }
    void build_draw_list();

    // --- services --------------------------------------------------------------
    KeyValueStore* store = nullptr;
    AdService* ads = nullptr;
    AppOpenAdClient* app_open = nullptr;
    Vibration* vibration = nullptr;
    std::function<std::unique_ptr<ReviewClient>()> review_factory;
    std::function<void(std::string_view)> url_opener;
    std::function<void(bool, std::string_view)> log_sink;
    std::vector<std::pair<int, std::function<void()>>> frame_hooks;
    int next_hook_id = 1;
    void post_app_pause(bool paused);
    void post_focus(bool has_focus);

    std::mt19937 rng;
    EngineOptions options;
    MemoryStore fallback_store;

    void log(bool error, std::string_view line);

private:
    struct Slot {
        std::unique_ptr<Object> object;
        uint32_t generation = 1;
    };
    struct RoutineRec {
        uint64_t id;
        Component* owner;
        Routine::Handle h;
        bool dead = false;
    };

    // What the frame may call: an object active in the hierarchy and not
    // being destroyed, and an enabled component on one.
    static bool live(const Object& o) { return !o.pending_destroy_ && o.active_in_hierarchy(); }
    static bool live(const Component& c) { return c.enabled && live(c.object()); }
    // Calls f on every started, live component of `list`, in creation order.
    // Components added meanwhile wait for the next pass.
    template <class F>
    void each_running(const std::vector<Component*>& list, F&& f) {
        const size_t n = list.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = list[i];
            if (c && c->started_ && live(*c)) f(*c);
        }
    }
    void file_by_kind(Component& c);
    void forget_component(Component& c);
    void compact_kind_lists();
    void run_setups(Object& o);
    void run_pending_starts();
    void dispatch_input();
    void key_down(const InputEvent& e);
    void key_up(const InputEvent& e);
    void pointer_down(const InputEvent& e);
    void pointer_up(const InputEvent& e);
    void app_paused(bool paused);
    void focus_changed(bool has_focus);
    void key_captured(const InputEvent& e);
    void fixed_steps();
    void updates();
    void resume_routines();
    void advance_effects();
    void step_async_loads();
    void end_of_frame();
    void switch_scene(int index);
    void destroy_now(Object* o);
    void retire_clips(const SceneDef& from, const SceneDef& to);
    void free_stopped_clips();
    void drop_clip(std::unique_ptr<ClipData>& c);
    void report_audio_faults();
    void decode_deferred();                      // the clip worker
    void stop_clip_worker();
    void start_waiting_sources();
    void step_deferred_clips();
    void advance_song_clocks(double now);
    bool routine_ready(const RoutineRec& r) const;
    void emit_draw(Object& o, Vec2 cam_offset, float zoom);

    Backend& backend_;
    std::unique_ptr<Mixer> mixer_;
    bool samples_ = true;                        // decode PCM (false: lengths only)
    std::unique_ptr<StreamDecoder> streams_;
    uint64_t underruns_seen_ = 0, underrun_frames_seen_ = 0;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_slots_;
    std::vector<Object*> order_;                 // live objects in creation order
    std::vector<Object*> to_destroy_;
    // Every component, and the lists its kinds file it in when it is added
    // (platform/engine.h kinds::), each in creation order; a destroyed one
    // leaves a null, compacted at the end of the frame.
    std::vector<Component*> components_;
    std::vector<Component*> unstarted_;          // set up or not, not yet started
    // Of those, the ones the last full pass found lacking only `enabled`;
    // a pass with the epoch unchanged since then looks at them alone.
    std::vector<Component*> switched_off_;
    uint64_t start_epoch_ = 0, scanned_epoch_ = ~uint64_t(0);
    std::vector<Component*> updaters_;           // on_update
    std::vector<Component*> fixed_updaters_;     // on_fixed_update
    std::vector<Component*> app_pausers_;        // on_app_pause
    std::vector<Component*> focus_listeners_;    // on_focus
    std::vector<Component*> effects_;            // animators and particle systems
    std::vector<Button*> buttons_;
    bool components_dirty_ = false;
    std::vector<RoutineRec> routines_;
    uint64_t next_routine_id_ = 1;
    uint64_t running_routine_ = 0;

    std::vector<SceneDef> scenes_;
    int active_index_ = -1;
    std::string active_name_;
    int pending_scene_ = -1;
    bool building_ = false;
    std::vector<std::shared_ptr<AsyncLoad::State>> loads_;

    std::vector<InputEvent> events_;
    std::vector<InputEvent> incoming_;
    // Focus
    bool focusable_now(const Button& b) const;
    Button* default_focus() const;
    void move_focus(Key direction);
    void focus_key_down(Key key);
    void focus_key_up(Key key);
    Button* keep_focus();
    void draw_focus();
    Handle focused_;
    bool focus_visible_ = false;
    Button* focus_pressed_ = nullptr;      // pressed by Confirm, released on its key-up
    mutable std::vector<const Object*> hit_stack_;   // button_at's walk, kept: the focus asks every frame
    std::vector<InputEvent> dispatching_;
    std::vector<std::pair<Object*, Vec3>> draw_stack_;
    std::array<bool, size_t(Key::Count)> keys_held_{};
    std::vector<std::pair<Key, Button*>> key_presses_;
    std::vector<Button*> key_releases_;          // scratch of one key-up
    std::vector<std::pair<int, Handle>> pointer_presses_;
    bool reset_timer_ = true;
    int settle_frames_ = 0;   // frames after a scene switch whose long time is loading, not play
    double last_now_ = 0;
    double fixed_accumulator_ = 0;
    bool quit_ = false;

    // Clips asked for outside a scene's load on a device: a worker decodes
    // them while frames go on, so the first screen needs no audio. Without
    // threads (a browser) the frames decode them, one a frame, each once its
    // file has arrived.
    bool defer_clips_ = false;
    bool clip_worker_threads_ = false;
    std::vector<std::string> deferred_;          // clip_mutex_
    bool clip_worker_running_ = false;           // clip_mutex_
    std::thread clip_worker_;
    std::condition_variable clip_ready_;         // with clip_mutex_
    std::atomic<bool> deferred_done_{false};
    std::vector<AudioSource*> waiting_sources_;  // main thread
    std::array<AudioSource*, Mixer::source_voices> voice_sources_{};
    std::array<SongClock, Mixer::source_voices> song_clocks_{};
    mutable std::mutex clip_mutex_;
    std::map<std::string, std::unique_ptr<ClipData>, std::less<>> clips_;
    // Clips out of the cache, waiting for the mixer to acknowledge their stop.
    struct Retired { std::unique_ptr<ClipData> clip; uint64_t ticket = 0; };
    std::vector<Retired> retired_;

    DrawList draw_;
};

Engine* current();            // null when no engine runs
void set_current(Engine* e);

// Sounds up to this long are decoded whole at load; longer ones stream.
inline constexpr double stream_above_seconds = 10.0;

// A clip from a sound file's bytes, at the mixer's `rate`: a short sound
// decoded (and resampled) whole, longer music as a stream to be added to
// the decoder; with `samples` false only its length; after `lead_in_seconds`
// of silence, at `percent` of its speed. False with `error` (one line, no
// path) when the file cannot be played.
bool decode_clip(std::vector<uint8_t> bytes, int rate, bool samples, ClipData& out, std::string& error,
                 double lead_in_seconds = 0, int percent = 100);
// A clip's name (lead_in_clip, clip_at_speed) split into its file and its lead-in.
std::string_view clip_file(std::string_view name);
double clip_lead_in(std::string_view name);

}  // namespace lb
