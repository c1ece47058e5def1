// The scene runtime: objects, components, scenes and the frame loop.
//
// Index
//   [globals]    current engine, platform free functions
//   [objects]    slots, create/destroy, activation, set-up
//   [routines]   start/stop/resume
//   [scenes]     build list, sync and async loads, switching
//   [frame]      the frame in order
#include "engine/audio_file.h"
#include "engine/engine_impl.h"
#include "engine/content_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
// Without AddressSanitizer the poison calls become plain expressions that evaluate both arguments
// and throw them away, so the pool code below needs no conditionals of its own and its parameters
// still count as used.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include "platform/application.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/time.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "platform/animation.h"
#include "platform/particles.h"

namespace lb {

// ===========================================================================
// [globals]
// ===========================================================================

namespace {
// The Engine constructor sets this and the destructor clears it if it still points at that engine.
// The free functions below test it first and return a neutral value without an engine, so calls
// made before the engine exists or after it has gone do nothing harmful.
Engine* g_engine = nullptr;
// active_scene_name returns a reference, so the case without an engine needs a string that
// outlives the call.
const std::string empty_string;
}  // namespace

Engine* current() { return g_engine; }
void set_current(Engine* e) { g_engine = e; }

Object* resolve(Handle h) { return g_engine ? g_engine->resolve(h) : nullptr; }

Object* create_object(std::string_view name, Layer layer, Object* parent) {
    return g_engine ? g_engine->create(name, layer, parent) : nullptr;
}
void destroy(Object* o) { if (g_engine && o) g_engine->destroy(o); }
void keep_across_loads(Object* o) { if (g_engine && o) g_engine->keep_across_loads(o); }
std::vector<Component*> all_live_components() {
    return g_engine ? g_engine->live_components() : std::vector<Component*>{};
}
Object* find_object(std::string_view name) { return g_engine ? g_engine->find(name) : nullptr; }

void load_scene(int i) { if (g_engine) g_engine->load_scene(i); }
AsyncLoad load_scene_async(int i) { return g_engine ? g_engine->load_scene_async(i) : AsyncLoad{}; }
int active_scene_index() { return g_engine ? g_engine->active_scene_index() : -1; }
const std::string& active_scene_name() { return g_engine ? g_engine->active_scene_name() : empty_string; }
int scene_count() { return g_engine ? g_engine->scene_count() : 0; }
Button* focused_button() { return g_engine ? g_engine->focused_button() : nullptr; }

// Decoding fills the first nine tenths, and 1 is reported only once switch_scene has marked the
// load done. With 3 of 4 assets decoded this gives 0.9 * 3 / 4 = 0.675. A load without assets sits
// at 0.9 until the switch, which also avoids dividing by zero.
float AsyncLoad::progress() const {
    if (!state_) return 0;
    if (state_->done) return 1;
    const size_t total = state_->assets.size();
    if (total == 0) return 0.9f;
    return 0.9f * float(state_->decoded) / float(total);
}
bool AsyncLoad::done() const { return state_ && state_->done; }

namespace detail {
double routine_game_time() { return g_engine ? g_engine->game_time : 0; }
double routine_real_time() { return g_engine ? g_engine->real_time : 0; }
}  // namespace detail

// The load state travels as a void pointer and routine_ready casts it back to AsyncLoad::State, so
// the two types must stay in step. A refused load has a null state, which routine_ready treats as
// ready, so waiting on it does not hang the routine.
detail::WaitAwaiter wait_until_done(const AsyncLoad& load) {
    return {{RoutineWait::Kind::Load, 0, std::static_pointer_cast<void>(load.state())}};
}

float Time::delta() { return g_engine ? g_engine->delta : 0; }
float Time::unscaled_delta() { return g_engine ? g_engine->unscaled_delta : 0; }
float Time::scale() { return g_engine ? g_engine->time_scale : 1; }
// Negative scales become 0, so game time can stop but not run backwards. frame() computes delta
// once near its start, so a change made during updates shows from the next frame on.
void Time::set_scale(float s) { if (g_engine) g_engine->time_scale = s < 0 ? 0 : s; }
double Time::game_time() { return g_engine ? g_engine->game_time : 0; }
double Time::real_time() { return g_engine ? g_engine->real_time : 0; }
// The same step is written out as 0.02 in Engine::fixed_steps; the two have to change together.
float Time::fixed_delta() { return 0.02f; }
long Time::frame_count() { return g_engine ? g_engine->frame_count : 0; }
void Time::set_target_frame_rate(int fps) { if (g_engine) g_engine->target_frame_rate = fps; }
int Time::target_frame_rate() { return g_engine ? g_engine->target_frame_rate : 60; }

bool key_held(Key k) { return g_engine && g_engine->key_held(k); }

// One 32-bit draw scaled by multiply-and-shift: the generator's outputs are
// fixed by the standard, but each library maps them into a range its own way.
int random_range(int lo, int hi) {
    // An empty or reversed range gives lo and takes no draw, so such a call does not shift the
    // random sequence for later callers.
    if (hi <= lo || !g_engine) return lo;
    // The subtraction is done in 64 bits because hi - lo can exceed an int, for instance from a
    // large negative lo to a large positive hi.
    const uint64_t span = static_cast<uint64_t>(int64_t{hi} - lo);
    const uint64_t draw = static_cast<uint32_t>(g_engine->rng());
    // The upper bound is exclusive. For lo 1 and hi 4 the span is 3: a draw of 2^31 gives (2^31 *
    // 3) >> 32 = 1, so the result is 2, and the largest draw gives 2, so the result is 3.
    return static_cast<int>(int64_t{lo} + static_cast<int64_t>((draw * span) >> 32));
}
float random_value() {
    if (!g_engine) return 0;
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result stays below 1.
    // Converting all 32 bits could round the highest draws up to exactly 1.
    return float(g_engine->rng() >> 8) / float(1u << 24);
}

RuntimePlatform running_platform() {
    return g_engine ? g_engine->backend().platform() : RuntimePlatform::Headless;
}
bool plays_by_touch() { return g_engine && g_engine->backend().plays_by_touch(); }
const std::string& app_identifier() {
    static const std::string fallback = "com.lanebeat.game";
    return g_engine ? g_engine->options.app_identifier : fallback;
}
void quit_app() { if (g_engine) g_engine->request_quit(); }
// An installed opener replaces the backend's own; the two are not both called.
void open_url(std::string_view url) {
    if (!g_engine) return;
    if (g_engine->url_opener) g_engine->url_opener(url);
    else g_engine->backend().open_url(url);
}

void log_info(std::string_view line) {
    if (g_engine) g_engine->log(false, line);
    else std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}
void log_error(std::string_view line) {
    if (g_engine) g_engine->log(true, line);
    else std::fprintf(stderr, "error: %.*s\n", int(line.size()), line.data());
}

// The three outputs are independent: echo_logs silences stderr alone, while the sink and the trace
// still receive the line.
void Engine::log(bool error, std::string_view line) {
    if (options.echo_logs)
        std::fprintf(stderr, "%s%.*s\n", error ? "error: " : "", int(line.size()), line.data());
    if (log_sink) log_sink(error, line);
    if (trace::enabled()) trace::emit("log", {{"level", error ? "error" : "info"}, {"text", line}});
}

// The store as the game sees it: the installed backend plus a trace of the
// writes that were kept (a group's once it is saved).
namespace {
class TracedStore final : public KeyValueStore {
public:
    // The target is looked up on every call, so a reference from store() stays usable when the
    // backing store is replaced or the engine goes. The order is the installed store, the engine's
    // fallback store, then a memory store of this object's own.
    KeyValueStore& inner() {
        if (g_engine && g_engine->store) return *g_engine->store;
        return g_engine ? static_cast<KeyValueStore&>(g_engine->fallback_store) : fallback_;
    }
    bool has(std::string_view k) override { return inner().has(k); }
    int32_t get(std::string_view k, int32_t f) override { return inner().get(k, f); }
    bool set(std::string_view k, int32_t v) override {
        const bool kept = inner().set(k, v);
        // Inside a group it is not yet known whether the writes will be saved, so they wait in
        // pending_ with their own copy of the key, since the caller's view may not last until
        // end_group.
        if (depth_ > 0) pending_.emplace_back(std::string(k), v);
        else if (kept) emit(k, v);
        return kept;
    }
    void begin_group() override {
        ++depth_;
        inner().begin_group();
    }
    bool end_group() override {
        const bool kept = inner().end_group();
        // Groups nest, and the outermost end decides. After begin, begin, set a, end, set b, end,
        // both writes are traced at the second end if the inner store kept the group, and both are
        // dropped from the trace if it did not. The depth test keeps an unmatched end from going
        // below zero.
        if (depth_ > 0 && --depth_ == 0) {
            if (kept)
                for (const auto& [k, v] : pending_) emit(k, v);
            pending_.clear();
        }
        return kept;
    }
private:
    static void emit(std::string_view k, int32_t v) {
        if (trace::enabled()) trace::emit("store", {{"key", k}, {"value", int(v)}});
    }
    MemoryStore fallback_;
    int depth_ = 0;
    std::vector<std::pair<std::string, int32_t>> pending_;
};

// Stands in when no ad service is installed. The two show calls drop their callback without
// calling it, so a flow that continues in the callback has to ask can_show_ads first. The
// advertiser count of 1 goes with advertiser(), which returns the same inert network for any
// index.
class NoAds final : public AdService {
    class Net final : public AdNetwork {
    public:
        const std::string& name() const override { static const std::string n = "none"; return n; }
        void set_banner_placement(std::string_view) override {}
        void set_interstitial_placement(std::string_view) override {}
        void set_rewarded_video_placement(std::string_view) override {}
    } net_;
public:
    void initialize() override {}
    bool can_show_ads() override { return false; }
    void show_interstitial(std::function<void()>) override {}
    void show_rewarded_video(std::function<void(bool, std::string_view)>) override {}
    void show_banner_bottom_adaptive() override {}
    void hide_banner() override {}
    int advertiser_count() override { return 1; }
    AdNetwork& advertiser(int) override { return net_; }
    int ironsource_index() override { return 0; }
};

// Unlike NoAds, this answers every request, and does so before the call returns. Callers must
// therefore be ready for their callback to run inside initialize or load, with a null ad and an
// error.
class NoAppOpen final : public AppOpenAdClient {
public:
    void initialize(std::function<void()> done) override { if (done) done(); }
    void load(std::string_view, ScreenOrientation, const AdRequest&,
              std::function<void(std::shared_ptr<AppOpenAd>, std::optional<AdError>)> done) override {
        if (done) done(nullptr, AdError{"no advertising on this platform"});
    }
};

class NoVibration final : public Vibration {
public:
    void vibrate() override {}
    void vibrate_ms(int) override {}
};

// Both steps report an error through the callback at once, so a caller waiting for the review flow
// to finish can carry on as it would after a failed one.
class NoReview final : public ReviewClient {
public:
    void request_review_flow(std::function<void(std::shared_ptr<ReviewInfo>, std::optional<std::string>)> done) override {
        if (done) done(nullptr, std::string("review flow not available"));
    }
    void launch_review_flow(std::shared_ptr<ReviewInfo>, std::function<void(std::optional<std::string>)> done) override {
        if (done) done(std::string("review flow not available"));
    }
};
}  // namespace

KeyValueStore& store() {
    static TracedStore s;
    return s;
}
// The choice between the installed service and the inert one is made at the call. A reference kept
// across set_ads still points at the earlier service, so fetch it again rather than store it.
AdService& ads() {
    static NoAds none;
    return (g_engine && g_engine->ads) ? *g_engine->ads : none;
}
AppOpenAdClient& app_open_ads() {
    static NoAppOpen none;
    return (g_engine && g_engine->app_open) ? *g_engine->app_open : none;
}
Vibration& vibration() {
    static NoVibration none;
    return (g_engine && g_engine->vibration) ? *g_engine->vibration : none;
}
std::unique_ptr<ReviewClient> create_review_client() {
    if (g_engine && g_engine->review_factory) return g_engine->review_factory();
    return std::make_unique<NoReview>();
}

namespace services {
// These setters keep just the pointer: the caller owns the service and must keep it alive while it
// is installed. Passing null goes back to the fallback. Without an engine the call has no effect,
// so install services after the engine is constructed.
void set_store(KeyValueStore* s) { if (g_engine) g_engine->store = s; }
void set_ads(AdService* a) { if (g_engine) g_engine->ads = a; }
void set_app_open_ads(AppOpenAdClient* c) { if (g_engine) g_engine->app_open = c; }
void set_vibration(Vibration* v) { if (g_engine) g_engine->vibration = v; }
void set_review_factory(std::function<std::unique_ptr<ReviewClient>()> make) {
    if (g_engine) g_engine->review_factory = std::move(make);
}
void set_url_opener(std::function<void(std::string_view)> open) {
    if (g_engine) g_engine->url_opener = std::move(open);
}
void post_app_pause(bool paused) { if (g_engine) g_engine->post_app_pause(paused); }
// The id is what remove_frame_hook takes. A hook added from inside another hook runs in the same
// frame, because the loop in Engine::frame checks the list's size on each step.
int add_frame_hook(std::function<void()> hook) {
    if (!g_engine) return 0;
    int id = g_engine->next_hook_id++;
    g_engine->frame_hooks.emplace_back(id, std::move(hook));
    return id;
}
void remove_frame_hook(int id) {
    if (!g_engine) return;
    // The entry is emptied and not erased, because this may be called from a hook while frame()
    // walks the list by index, and erasing would make it skip the next one.
    for (auto& h : g_engine->frame_hooks)
        if (h.first == id) h.second = nullptr;   // compacted at the next frame
}
void set_log_sink(std::function<void(bool, std::string_view)> sink) {
    if (g_engine) g_engine->log_sink = std::move(sink);
}
}  // namespace services

// ===========================================================================
// [objects]
// ===========================================================================

Object::Object(std::string name, Layer layer) : name_(std::move(name)), layer_(layer) {}

Object::~Object() = default;

// An object counts as active only if it and all its ancestors are switched on, so switching off a
// parent hides the subtree without touching the children's own flags.
bool Object::active_in_hierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void Object::set_active(bool on) {
    if (active_ == on) return;
    active_ = on;
    // The engine is told about switching off as well as on: both can change which components may
    // start. Setting the same value again returns early and triggers no new scan.
    if (g_engine) g_engine->on_activation_changed(*this);
}

// Direct children are checked before any grandchild, then each child's subtree in order. Unlike
// Engine::find, this also returns inactive objects and ones already queued for destruction.
Object* Object::find_child(std::string_view name) const {
    for (Object* c : children_)
        if (c->name_ == name) return c;
    for (Object* c : children_)
        if (Object* f = c->find_child(name)) return f;
    return nullptr;
}

// Parent scale stretches the local x and y, while z just adds up; rotation plays no part. With a
// parent at x 100 and scale 2, a child at local x 10 lies at 100 + 10 * 2 = 120.
Vec3 Object::world_position() const {
    if (!parent_) return transform.position;
    const Vec3 p = parent_->world_position();
    const Vec2 s = parent_->world_scale();
    return {p.x + transform.position.x * s.x, p.y + transform.position.y * s.y, p.z + transform.position.z};
}

void Object::set_world_position(Vec3 w) {
    if (!parent_) { transform.position = w; return; }
    const Vec3 p = parent_->world_position();
    const Vec2 s = parent_->world_scale();
    // This undoes world_position: world x 120 under a parent at 100 with scale 2 gives (120 - 100)
    // / 2 = 10. On an axis where the parent's scale is 0 no local value can reach the target, so 0
    // is stored instead of dividing by zero.
    transform.position = {s.x != 0 ? (w.x - p.x) / s.x : 0, s.y != 0 ? (w.y - p.y) / s.y : 0, w.z - p.z};
}

Vec2 Object::world_scale() const {
    Vec2 s = transform.scale;
    for (const Object* o = parent_; o; o = o->parent_) { s.x *= o->transform.scale.x; s.y *= o->transform.scale.y; }
    return s;
}

// The object takes ownership. The back pointer and the kind bits must be set before
// on_component_added, which files the component by those bits and may run on_setup at once. The
// reference stays valid if that set-up attaches more components, since the vector moves the owning
// pointers and not the components.
void Object::attach(std::unique_ptr<Component> c, uint16_t kinds) {
    c->object_ = this;
    c->kinds_ = kinds;
    kinds_ |= kinds;
    Component& ref = *c;
    components_.push_back(std::move(c));
    if (g_engine) g_engine->on_component_added(*this, ref);
}

// The first enabled component that accepts the event ends the search, so attach order decides who
// gets it. The loop goes by index because a handler may attach components and make the vector
// grow.
bool Object::send_event(std::string_view name) {
    for (size_t i = 0; i < components_.size(); ++i)
        if (components_[i]->enabled && components_[i]->on_event(name)) return true;
    return false;
}

Component::~Component() {
    // Routine records hold a raw pointer to their owner, which resume_routines follows, so none
    // may outlive the component.
    if (g_engine) g_engine->stop_routines_of(*this);
}

RoutineHandle Component::start_routine(Routine r) {
    if (!g_engine) return {};
    return g_engine->start_routine(*this, std::move(r));
}
void Component::stop_routine(RoutineHandle& h) {
    if (g_engine && h) g_engine->stop_routine(h);
    // The handle is cleared even when the routine had already ended, so stopping twice is
    // harmless.
    h = {};
}
void Component::stop_all_routines() { if (g_engine) g_engine->stop_routines_of(*this); }
bool Component::routine_running(const RoutineHandle& h) const {
    return g_engine && h && g_engine->routine_running(h);
}

// ---------------------------------------------------------------------------
// Routine frames: free lists by power-of-two size, per thread. Blocks stay
// in the pool for the next routine; the pool only grows to the most frames
// alive at once. Under AddressSanitizer a pooled block is poisoned, so a
// frame used after its routine ended is still caught.
namespace {

constexpr int kFrameClasses = 8;               // 64 B .. 8 KiB
constexpr std::size_t kSmallestFrame = 64;

// A free block stores the link in its own memory, so the lists need no storage besides the blocks.
// This requires every block to be at least a pointer in size, which the 64-byte minimum ensures.
struct FreeFrame {
    FreeFrame* next;
};

// One set of lists per thread means no locking. A block joins the list of the thread that frees
// it, whichever thread allocated it.
thread_local FreeFrame* t_free_frames[kFrameClasses] = {};

// Picks the smallest block that fits: 200 bytes passes over 64 and 128 and takes 256, class 2.
// Anything over 8192 gives -1, and the callers then use the global heap.
int frame_class(std::size_t size) {
    std::size_t block = kSmallestFrame;
    for (int c = 0; c < kFrameClasses; ++c, block <<= 1)
        if (size <= block) return c;
    return -1;
}

// The link lives in the block's first bytes, which stay readable.
void poison_block(FreeFrame* f, int c) {
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(f) + sizeof(FreeFrame), (kSmallestFrame << c) - sizeof(FreeFrame));
}
void unpoison_block(FreeFrame* f, int c) { ASAN_UNPOISON_MEMORY_REGION(f, kSmallestFrame << c); }

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    const int c = frame_class(size);
    if (c < 0) return ::operator new(size);
    if (FreeFrame* f = t_free_frames[c]) {
        // The link has to be read before the block is handed out, because the new coroutine frame
        // will overwrite it.
        t_free_frames[c] = f->next;
        unpoison_block(f, c);
        return f;
    }
    return ::operator new(kSmallestFrame << c);
}

// The compiler passes the same size it asked operator new for, so the class comes out the same and
// no header is needed to remember it. A 300-byte frame comes from the 512-byte list and returns
// there. Both functions must go on using frame_class, or blocks would land in lists of the wrong
// size.
void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    const int c = frame_class(size);
    if (c < 0) {
        ::operator delete(frame);
        return;
    }
    auto* f = static_cast<FreeFrame*>(frame);
    f->next = t_free_frames[c];
    t_free_frames[c] = f;
    poison_block(f, c);
}

// Tops the list up to count free blocks and takes into account those already there, so a repeated
// call adds nothing. It fills the calling thread's lists, so call it on the thread that will start
// the routines.
void reserve_routine_frames(std::size_t bytes, int count) {
    const int c = frame_class(bytes);
    if (c < 0) return;
    int have = 0;
    for (FreeFrame* f = t_free_frames[c]; f; f = f->next) ++have;
    for (; have < count; ++have) {
        auto* f = static_cast<FreeFrame*>(::operator new(kSmallestFrame << c));
        f->next = t_free_frames[c];
        t_free_frames[c] = f;
        poison_block(f, c);
    }
}

Engine::Engine(Backend& backend, EngineOptions opts)
    : rng(opts.seed), options(std::move(opts)), backend_(backend) {
    // Storage the frame loop reuses, sized up front so a song never grows it.
    routines_.reserve(256);
    incoming_.reserve(64);
    events_.reserve(64);
    dispatching_.reserve(64);
    key_presses_.reserve(32);
    key_releases_.reserve(32);
    pointer_presses_.reserve(32);
    hit_stack_.reserve(64);
    draw_.cmds.reserve(1024);
    // Five sizes, 128 to 2048 bytes, with 8 blocks each: 40 blocks or 31744 bytes, ready before
    // the first routine starts.
    for (std::size_t bytes = 128; bytes <= 2048; bytes *= 2) reserve_routine_frames(bytes, 8);
    mixer_ = std::make_unique<Mixer>(backend_.audio_rate());
    samples_ = backend_.audio_needs_samples();
    if (samples_) {
        // On a device the decoder thread keeps the rings full; headless (and
        // where there are no threads) the render fills them itself, so runs
        // stay deterministic.
        const bool threaded = backend_.worker_threads();
        streams_ = std::make_unique<StreamDecoder>(threaded);
        mixer_->set_stream_decoder(streams_.get(), !threaded);
    }
    // On a worker, or where there are no threads between frames once the file is here.
    defer_clips_ = backend_.audio_realtime();
    clip_worker_threads_ = backend_.worker_threads();
    // Handles with index 0 thereby mean no object, and resolve rejects them without looking at the
    // slot.
    slots_.resize(1);   // slot 0 is "none"
    set_current(this);
    start_real = backend_.now();
    last_now_ = start_real;
    // Starting audio comes last: from here on the backend has the mixer, so its stream decoder
    // must already be attached.
    backend_.start_audio(*mixer_);
}

Engine::~Engine() {
    // The mixer is ours: the audio thread stops before it goes.
    backend_.stop_audio();
    // The workers go before the clips they fill and read.
    stop_clip_worker();
    // The mixer lets go of the decoder before it is freed; the other way round it would hold a
    // dangling pointer.
    mixer_->set_stream_decoder(nullptr, false);
    streams_.reset();
    // Components may still call into the engine while they go.
    for (auto& r : routines_) if (r.h) r.h.destroy();
    routines_.clear();
    // Components go in reverse order of creation, and all of them before any Object is freed, so a
    // component's destructor can still reach objects other than its own. The current engine is
    // cleared last for the same reason: destructors such as Component's go through g_engine.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) (*it)->components_.clear();
    order_.clear();
    slots_.clear();
    loads_.clear();
    // A second engine may have become current since; then its pointer is left alone.
    if (g_engine == this) set_current(nullptr);
}

// A freed slot is used again before the table grows; its generation was raised in destroy_now, so
// handles to the former occupant fail in resolve. A child takes its layer and persistence from the
// parent, and the layer argument counts for roots alone. order_ records creation order, which find
// and switch_scene rely on.
Object* Engine::create(std::string_view name, Layer layer, Object* parent) {
    uint32_t index;
    if (!free_slots_.empty()) { index = free_slots_.back(); free_slots_.pop_back(); }
    else { index = uint32_t(slots_.size()); slots_.emplace_back(); }
    Slot& s = slots_[index];
    s.object.reset(new Object(std::string(name), parent ? parent->layer_ : layer));
    Object* o = s.object.get();
    o->handle_ = {index, s.generation};
    if (parent) {
        o->parent_ = parent;
        o->persistent_ = parent->persistent_;
        parent->children_.push_back(o);
    }
    order_.push_back(o);
    return o;
}

Object* Engine::resolve(Handle h) const {
    if (h.index == 0 || h.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[h.index];
    if (s.generation != h.generation || !s.object) return nullptr;
    return s.object.get();
}

// This marks and queues; the object stays valid until destroy_now runs in end_of_frame or a scene
// switch. Children are queued ahead of their parent, so P with children A and B queues A, B, P.
// The pending flag keeps an object from being queued twice when both it and its parent are
// destroyed.
void Engine::destroy(Object* o) {
    if (!o || o->pending_destroy_) return;
    o->pending_destroy_ = true;
    for (Object* c : o->children_) destroy(c);
    to_destroy_.push_back(o);
}

void Engine::keep_across_loads(Object* o) {
    while (o->parent_) o = o->parent_;
    // The whole tree is marked, starting at its root, because switch_scene picks the roots to
    // destroy and destroy takes their children along. Marking just the given object would lose it
    // with its parent.
    std::vector<Object*> stack{o};
    while (!stack.empty()) {
        Object* x = stack.back();
        stack.pop_back();
        x->persistent_ = true;
        for (Object* c : x->children_) stack.push_back(c);
    }
}

void Engine::on_component_added(Object& o, Component& c) {
    file_by_kind(c);
    // During a scene build set-up is put off until the whole scene exists; switch_scene then runs
    // it. The flag is raised before on_setup, so a set-up that switches its own object off and on
    // is not entered again.
    if (!building_ && o.active_in_hierarchy() && !c.setup_done_) {
        c.setup_done_ = true;
        c.on_setup();
    }
}

// The ancestors are taken to be active, since only the object's own flag is tested; callers start
// from a root or check the hierarchy first. Loops go by index because a set-up may add components
// or children, which are then visited too.
void Engine::run_setups(Object& o) {
    if (!o.active_) return;
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (!c->setup_done_) { c->setup_done_ = true; c->on_setup(); }
    }
    for (size_t i = 0; i < o.children_.size(); ++i) run_setups(*o.children_[i]);
}

void Engine::on_activation_changed(Object& o) {
    ++start_epoch_;
    if (!building_ && o.active_in_hierarchy()) run_setups(o);
}

std::vector<Component*> Engine::live_components() const {
    std::vector<Component*> out;
    for (Component* c : components_)
        if (c && live(c->object())) out.push_back(c);
    return out;
}

// ===========================================================================
// [components by kind]
// ===========================================================================

void Engine::file_by_kind(Component& c) {
    const uint16_t k = c.kinds_;
    // Filing order is the order in which updates, fixed steps and effects later visit components.
    components_.push_back(&c);
    unstarted_.push_back(&c);
    ++start_epoch_;
    if (k & kinds::update) updaters_.push_back(&c);
    if (k & kinds::fixed_update) fixed_updaters_.push_back(&c);
    if (k & kinds::app_pause) app_pausers_.push_back(&c);
    if (k & kinds::focus) focus_listeners_.push_back(&c);
    if (k & (kinds::animator | kinds::particles)) effects_.push_back(&c);
    // The cast is unchecked, so the button bit must be set on real Button objects alone.
    if (k & kinds::button) buttons_.push_back(static_cast<Button*>(&c));
}

namespace {

// Leaves a null in place so the other entries keep their positions; compact_kind_lists removes it
// later. Code that walks these lists has to skip nulls.
template <class T>
void null_out(std::vector<T*>& list, const T* item) {
    if (auto it = std::find(list.begin(), list.end(), item); it != list.end()) *it = nullptr;
}

}  // namespace

void Engine::forget_component(Component& c) {
    const uint16_t k = c.kinds_;
    null_out(components_, &c);
    // Started components were already removed from these two lists by run_pending_starts, so the
    // searches are needed just for the others.
    if (!c.started_) {
        null_out(unstarted_, &c);
        null_out(switched_off_, &c);
        ++start_epoch_;
    }
    if (k & kinds::update) null_out(updaters_, &c);
    if (k & kinds::fixed_update) null_out(fixed_updaters_, &c);
    if (k & kinds::app_pause) null_out(app_pausers_, &c);
    if (k & kinds::focus) null_out(focus_listeners_, &c);
    if (k & (kinds::animator | kinds::particles)) null_out(effects_, &c);
    if (k & kinds::button) null_out<Button>(buttons_, static_cast<Button*>(&c));
    components_dirty_ = true;
}

void Engine::compact_kind_lists() {
    const auto drop_nulls = [](auto& list) { std::erase(list, nullptr); };
    drop_nulls(components_);
    drop_nulls(unstarted_);
    drop_nulls(switched_off_);
    drop_nulls(updaters_);
    drop_nulls(fixed_updaters_);
    drop_nulls(app_pausers_);
    drop_nulls(focus_listeners_);
    drop_nulls(effects_);
    drop_nulls(buttons_);
    components_dirty_ = false;
}

Object* Engine::find(std::string_view name) const {
    for (Object* o : order_)
        if (!o->pending_destroy_ && o->name_ == name && o->active_in_hierarchy()) return o;
    return nullptr;
}

void Engine::destroy_now(Object* o) {
    // Detach from the parent first so nobody walks into a dead child.
    if (o->parent_) {
        auto& sib = o->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
        o->parent_ = nullptr;
    }
    // Stopping routines and leaving the lists must happen for all components while they are still
    // alive, since forget_component reads their kinds and both compare their addresses.
    for (auto& c : o->components_) {
        stop_routines_of(*c);
        forget_component(*c);
    }
    for (Object* ch : o->children_) ch->parent_ = nullptr;   // destroyed in the same pass
    o->children_.clear();
    auto it = std::find(order_.begin(), order_.end(), o);
    if (it != order_.end()) order_.erase(it);
    for (auto& kp : key_presses_) if (kp.second && &kp.second->object() == o) kp.second = nullptr;
    Slot& s = slots_[o->handle_.index];
    // Raising the generation before the object is freed makes every handle to it resolve to null,
    // even from destructors running in the reset below. The index is copied first because the
    // object is gone afterwards, and the slot becomes reusable only at the very end.
    ++s.generation;
    const uint32_t index = o->handle_.index;
    s.object.reset();
    free_slots_.push_back(index);
}

// ===========================================================================
// [routines]
// ===========================================================================

RoutineHandle Engine::start_routine(Component& owner, Routine r) {
    Routine::Handle h = r.release();
    if (!h) return {};
    const uint64_t id = next_routine_id_++;
    // Routines can start other routines, so the id that was running is put back after the first
    // segment. Without it the outer routine would no longer be recognised as running if it then
    // stopped itself.
    const uint64_t outer = running_routine_;
    running_routine_ = id;
    routines_.push_back({id, &owner, h, false});
    h.resume();   // the first segment runs at once
    running_routine_ = outer;
    // The record is searched for again by id because the first segment may have started routines
    // and made the vector grow. If the routine finished or stopped itself, its frame is destroyed
    // here and the caller gets an empty handle.
    for (size_t i = 0; i < routines_.size(); ++i) {
        if (routines_[i].id != id) continue;
        if (routines_[i].dead || h.done()) {
            h.destroy();
            routines_.erase(routines_.begin() + long(i));
            return {};
        }
        return {id};
    }
    return {};
}

void Engine::stop_routine(RoutineHandle handle) {
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineRec& r = routines_[i];
        if (r.id != handle.id || r.dead) continue;
        r.dead = true;
        // A routine that stops itself is just marked, since its frame is still executing;
        // start_routine or resume_routines destroys the frame once control comes back.
        if (running_routine_ != r.id) { r.h.destroy(); r.h = {}; }
        return;
    }
}

void Engine::stop_routines_of(const Component& owner) {
    for (auto& r : routines_) {
        if (r.owner != &owner || r.dead) continue;
        r.dead = true;
        if (running_routine_ != r.id) { r.h.destroy(); r.h = {}; }
    }
}

bool Engine::routine_running(RoutineHandle h) const {
    for (const auto& r : routines_)
        if (r.id == h.id) return !r.dead;
    return false;
}

bool Engine::routine_ready(const RoutineRec& r) const {
    const RoutineWait& w = r.h.promise().wait;
    switch (w.kind) {
        case RoutineWait::Kind::None:
        case RoutineWait::Kind::NextFrame: return true;
        // The small tolerance covers rounding in the summed clock: a wait until 0.5 is over at
        // 0.4999999999 and does not cost another frame. Waits are checked once a frame, so they
        // end on the first frame at or after their time.
        case RoutineWait::Kind::GameTime: return game_time >= w.until - 1e-9;
        case RoutineWait::Kind::RealTime: return real_time >= w.until - 1e-9;
        case RoutineWait::Kind::Load: {
            auto st = std::static_pointer_cast<AsyncLoad::State>(w.load);
            return !st || st->done;
        }
    }
    return true;
}

void Engine::resume_routines() {
    // The count is taken up front: routines started during this pass have already run their first
    // segment and wait for the next frame. Such a start can erase its own entry alone, which lies
    // past n, so index i keeps pointing at the same record.
    const size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineRec& r = routines_[i];
        // A routine whose owner is not live is skipped but keeps its frame, and goes on from the
        // same point when the owner is live again.
        if (r.dead || !r.h || !live(r.owner->object()) || !routine_ready(r)) continue;
        const uint64_t id = r.id;
        Routine::Handle h = r.h;
        running_routine_ = id;
        h.resume();
        running_routine_ = 0;
        // The vector may have grown while the routine ran.
        RoutineRec& again = routines_[i];
        if (again.dead || h.done()) { h.destroy(); again.h = {}; again.dead = true; }
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineRec& r) { return r.dead; }),
                    routines_.end());
}

// ===========================================================================
// [scenes]
// ===========================================================================

namespace {
std::filesystem::path g_content_dir;
}  // namespace

void set_build_list(std::vector<SceneDef> scenes) {
    if (g_engine) g_engine->set_build_list(std::move(scenes));
}
void set_scene_assets(int build_index, std::vector<std::string> assets, std::vector<std::string> owned) {
    if (g_engine) g_engine->set_scene_assets(build_index, std::move(assets), std::move(owned));
}
const std::filesystem::path& content_dir() {
    if (g_engine && !g_engine->options.content_dir.empty()) return g_engine->options.content_dir;
    // An engine option wins, then the environment variable, then the built-in default. The last
    // two are settled on first use and kept, and a variable set to an empty string counts as
    // unset.
    if (g_content_dir.empty()) {
        const char* env = std::getenv("LB_CONTENT_DIR");
        g_content_dir = (env && *env) ? std::filesystem::path(env) : std::filesystem::path(LB_DEFAULT_CONTENT_DIR);
    }
    return g_content_dir;
}
std::filesystem::path content_path(std::string_view rel) { return content_dir() / std::filesystem::path(rel); }
ContentBytes read_content(std::string_view path, ContentKind kind) {
    if (g_engine) return g_engine->backend().read_content(path, kind);
    return read_game_file(content_dir(), path, kind);
}
ContentEnds Backend::read_content_ends(std::string_view path, ContentKind kind, size_t each) {
    ContentBytes c = read_content(path, kind);
    ContentEnds out;
    out.error = std::move(c.error);
    out.missing = c.missing;
    if (!out) return out;
    out.size = c.bytes.size();
    // The two ends overlap when the file is shorter than twice the requested length: 10 bytes with
    // each = 8 gives head bytes 0 to 7 and tail bytes 2 to 9. size reports the whole file.
    const size_t head = std::min(each, c.bytes.size());
    out.head.assign(c.bytes.begin(), c.bytes.begin() + std::ptrdiff_t(head));
    out.tail.assign(c.bytes.end() - std::ptrdiff_t(head), c.bytes.end());
    return out;
}
ContentEnds read_content_ends(std::string_view path, ContentKind kind, size_t each) {
    if (g_engine) return g_engine->backend().read_content_ends(path, kind, each);
    return read_game_file_ends(content_dir(), path, kind, each);
}
namespace {
std::filesystem::path g_imported_songs_dir;
}
void set_imported_songs_dir(std::filesystem::path dir) { g_imported_songs_dir = std::move(dir); }
const std::filesystem::path& imported_songs_dir() { return g_imported_songs_dir; }

void Engine::set_build_list(std::vector<SceneDef> scenes) { scenes_ = std::move(scenes); }

void Engine::set_scene_assets(int index, std::vector<std::string> assets, std::vector<std::string> owned) {
    if (index < 0 || index >= int(scenes_.size())) return;
    // The active scene's list says what it owns until it is left.
    if (index == active_index_) return;
    scenes_[size_t(index)].assets = std::move(assets);
    scenes_[size_t(index)].owned = std::move(owned);
}

void Engine::load_scene(int index) {
    if (index < 0 || index >= int(scenes_.size())) {
        log(true, "Scene " + std::to_string(index) + " is not in the build list (" + std::to_string(scenes_.size()) +
                      " scenes)");
        return;
    }
    // The switch itself waits for end_of_frame, so the caller's scene stays intact for the rest of
    // the frame. A second request before then replaces the first; an index outside the list leaves
    // an earlier request standing.
    pending_scene_ = index;
    backend_.prefetch_pictures(scenes_[size_t(index)].pictures);
}

AsyncLoad Engine::load_scene_async(int index) {
    if (index < 0 || index >= int(scenes_.size())) {
        log(true, "Scene " + std::to_string(index) + " is not in the build list (" + std::to_string(scenes_.size()) +
                      " scenes)");
        return {};
    }
    auto st = std::make_shared<AsyncLoad::State>();
    st->index = index;
    // The list is copied so a worker does not read scenes_, which the main thread may replace
    // meanwhile.
    st->assets = scenes_[size_t(index)].assets;
    bool all_here = true;
    // content_ready comes first in the expression so that it is called for every asset, even after
    // one turned out not to be ready.
    for (const auto& a : st->assets) all_here = backend_.content_ready(clip_file(a)) && all_here;
    if (backend_.worker_threads() && all_here && !st->assets.empty()) {
        // A worker decodes; the main thread only watches the counter.
        AsyncLoad::State* raw = st.get();
        st->worker = std::thread([this, raw] {
            for (const auto& a : raw->assets) {
                try {
                    decode_into_cache(a);
                } catch (const std::exception& e) {
                    // Out of memory in a decoder costs this clip, not the game.
                    keep_failed_clip(a, dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory while decoding"
                                                                                : e.what());
                }
                // Failed clips are counted too, otherwise the total would not be reached and the
                // scene would never switch.
                raw->worker_decoded.fetch_add(1);
            }
            raw->worker_done = true;
        });
    }
    loads_.push_back(st);
    backend_.prefetch_pictures(scenes_[size_t(index)].pictures);
    return AsyncLoad(st);
}

// Runs in the worker's catch block, where an escaping exception would end the program, so it
// swallows its own failures. try_emplace leaves an entry that is already in the cache untouched.
void Engine::keep_failed_clip(const std::string& path, const char* why) noexcept {
    try {
        auto data = std::make_unique<ClipData>();
        data->name = std::string(clip_file(path));
        data->error = why;
        std::lock_guard lock(clip_mutex_);
        clips_.try_emplace(path, std::move(data));
    } catch (...) {
        // Nothing to keep it in: the main thread tries the clip again when it is used.
    }
}

void Engine::step_async_loads() {
    for (auto& st : loads_) {
        if (st->switched) continue;
        if (st->worker.joinable() || st->worker_done) {
            // The main thread copies the worker's atomic counter into the plain field that
            // progress() reads.
            st->decoded = st->worker_decoded.load();
        } else if (st->decoded < st->assets.size() && backend_.content_ready(clip_file(st->assets[st->decoded]))) {
            // Headless (and no threads): one asset per frame keeps runs
            // deterministic.
            decode_into_cache(st->assets[st->decoded]);
            ++st->decoded;
        }
        // If another scene change is already waiting, this load holds back and tries again next
        // frame. Joining is quick here because every asset has been counted. A load without assets
        // passes on its first step, and end_of_frame then makes the switch in the same frame.
        if (st->decoded >= st->assets.size() && pending_scene_ < 0) {
            if (st->worker.joinable()) st->worker.join();
            pending_scene_ = st->index;
            st->switched = true;
        }
    }
}

void Engine::retire_clips(const SceneDef& from, const SceneDef& to) {
    std::lock_guard lock(clip_mutex_);
    for (const std::string& path : from.owned) {
        // Clips the next scene also lists stay cached: leaving a scene that owns a and b for one
        // that uses b and c retires just a.
        if (std::find(to.assets.begin(), to.assets.end(), path) != to.assets.end()) continue;
        auto it = clips_.find(path);
        // One still on a decoding worker is not ours to take (scenes' own clips are decoded before they start).
        if (it == clips_.end() || !it->second->ready.load(std::memory_order_acquire)) continue;
        // The clip is moved out of the cache but not freed; ticket 0 marks that the mixer has not
        // yet been asked to stop it.
        retired_.push_back({std::move(it->second), 0});
        clips_.erase(it);
    }
}

void Engine::release_clip(std::string_view path) {
    std::lock_guard lock(clip_mutex_);
    const auto it = clips_.find(std::string(path));
    // Unknown paths and clips still being decoded are ignored, so the caller may release without
    // checking first.
    if (it == clips_.end() || !it->second->ready.load(std::memory_order_acquire)) return;
    // The active scene's own clips stay until it goes.
    if (active_index_ >= 0 && active_index_ < int(scenes_.size())) {
        const auto& assets = scenes_[size_t(active_index_)].assets;
        if (std::find(assets.begin(), assets.end(), it->first) != assets.end()) return;
    }
    retired_.push_back({std::move(it->second), 0});
    clips_.erase(it);
}

// A retired clip may still be under a voice (a one-shot ringing out, a
// stop not yet applied); it goes only when the audio thread says so.
void Engine::free_stopped_clips() {
    if (retired_.empty()) return;
    std::lock_guard lock(clip_mutex_);
    for (Retired& r : retired_)
        if (r.ticket == 0) r.ticket = mixer_->stop_clip(r.clip.get());
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                  [this](Retired& r) {
                                      if (!mixer_->stopped(r.ticket)) return false;
                                      drop_clip(r.clip);
                                      return true;
                                  }),
                   retired_.end());
}

constexpr double kSettleLongFrame = 0.05;   // three frames at 60 Hz

void Engine::switch_scene(int index) {
    settle_frames_ = 2;   // this frame's tail, and the first one that draws the scene
    // Everything of the old scene goes, except what was kept across loads.
    std::vector<Object*> doomed;
    for (Object* o : order_)
        if (!o->persistent_ && !o->parent_) doomed.push_back(o);
    for (Object* o : doomed) destroy(o);
    std::vector<Object*> list;
    // The queue may also hold objects destroyed earlier in the frame, kept ones included; they go
    // in the same pass. Walking backwards takes parents before their children, and destroy_now
    // clears the children's parent links as it goes.
    list.swap(to_destroy_);
    for (auto it = list.rbegin(); it != list.rend(); ++it) destroy_now(*it);

    const SceneDef& def = scenes_[size_t(index)];
    // This needs the old scene's index, so it must come before active_index_ changes below.
    if (active_index_ >= 0 && active_index_ < int(scenes_.size())) retire_clips(scenes_[size_t(active_index_)], def);
    for (const auto& a : def.assets) {   // sync loads decode here
        decode_into_cache(a);
        clip(a);
    }

    active_index_ = index;
    active_name_ = def.name;
    // Whatever is already in order_ was kept across the load and is not set up again here. With 3
    // kept objects and 20 built ones, entries 3 to 22 are the new scene.
    const size_t first_new = order_.size();
    building_ = true;
    // A copy: the build may replace the build list (and `def` with it).
    if (const std::function<void()> build = def.build) build();
    building_ = false;
    // Every set-up of the new scene before any start.
    std::vector<Object*> created(order_.begin() + long(first_new), order_.end());
    for (Object* o : created)
        if (!o->parent_ && !o->pending_destroy_) run_setups(*o);
    if (trace::enabled()) trace::emit("scene", {{"index", index}, {"name", active_name_}});
    backend_.scene_switched();
    // Loads are marked done only after the scene is built and set up, so a routine waiting on one
    // wakes to a complete scene. Handles held elsewhere share the state and still read it after it
    // leaves loads_.
    for (auto& st : loads_)
        if (st->switched && st->index == index) st->done = true;
    loads_.erase(std::remove_if(loads_.begin(), loads_.end(), [](const auto& s) { return s->done; }), loads_.end());
}

void Engine::start(int first_scene) {
    if (first_scene >= 0 && first_scene < int(scenes_.size())) {
        backend_.prefetch_pictures(scenes_[size_t(first_scene)].pictures);
        // Content still on its way (a browser fetching a song) is waited for
        // on an empty scene, as a scene load would wait for it.
        bool all_here = true;
        for (const auto& a : scenes_[size_t(first_scene)].assets) all_here = backend_.content_ready(clip_file(a)) && all_here;
        if (!all_here) {
            active_index_ = -1;
            active_name_ = "empty";
            load_scene_async(first_scene);
            return;
        }
        switch_scene(first_scene);
    } else {
        active_index_ = -1;
        active_name_ = "empty";
    }
}

// ===========================================================================
// [frame]
// ===========================================================================

void Engine::request_quit() {
    // Repeated requests are traced once but passed on to the backend every time.
    if (!quit_ && trace::enabled()) trace::emit("quit");
    quit_ = true;
    backend_.quit();
}

void Engine::post_focus(bool has_focus) {
    // Events are only queued here; frame() hands them to dispatch_input, so listeners hear of them
    // at a fixed point in the frame and not inside the caller.
    InputEvent e;
    e.type = has_focus ? InputEvent::Type::FocusGained : InputEvent::Type::FocusLost;
    events_.push_back(e);
}

void Engine::post_app_pause(bool paused) {
    InputEvent e;
    e.type = paused ? InputEvent::Type::AppPause : InputEvent::Type::AppResume;
    events_.push_back(e);
}

// A component starts in the first pass that finds it set up and live. Only
// an add, an activation or a removal (each bumps start_epoch_) can change
// that for most of them, so a pass after none of these looks only at the
// ones that lacked nothing but `enabled`, a field anyone may set.
void Engine::run_pending_starts() {
    // The epoch is read before any on_start runs. If a start adds or activates something,
    // start_epoch_ moves past this value and the next pass is a full one.
    const uint64_t epoch = start_epoch_;
    const bool full = epoch != scanned_epoch_;
    std::vector<Component*>& list = full ? unstarted_ : switched_off_;
    if (full) switched_off_.clear();
    // Components filed during the pass lie beyond n and wait for the next one.
    const size_t n = list.size();
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c || c->started_ || !c->setup_done_) continue;
        if (!live(*c)) {
            if (full && !c->enabled && live(c->object())) switched_off_.push_back(c);
            continue;
        }
        // Set before the call so that on_start cannot happen twice for one component.
        c->started_ = true;
        any = true;
        c->on_start();
    }
    // What a start added or switched on meanwhile waits for the next full pass.
    scanned_epoch_ = epoch;
    if (!any) return;
    const auto started = [](const Component* c) { return c && c->started_; };
    std::erase_if(unstarted_, started);
    std::erase_if(switched_off_, started);
}

void Engine::fixed_steps() {
    fixed_accumulator_ += delta;
    int steps = 0;
    // Steps follow scaled time, and the remainder carries over: a delta of 0.05 runs 2 steps and
    // leaves 0.01, and another 0.05 then runs 3. The tolerance keeps rounding from delaying a step
    // that is due. At scale 2 a capped frame adds 0.2, which is 10 steps; 8 run and the rest is
    // dropped.
    while (fixed_accumulator_ >= 0.02 - 1e-7 && steps < 8) {
        fixed_accumulator_ -= 0.02;
        ++steps;
        each_running(fixed_updaters_, [](Component& c) { c.on_fixed_update(); });
    }
    if (steps == 8) fixed_accumulator_ = 0;   // do not spiral after a stall
}

void Engine::updates() {
    each_running(updaters_, [](Component& c) { c.on_update(); });
}

void Engine::advance_effects() {
    const size_t n = effects_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = effects_[i];
        if (!c || !c->setup_done_ || !live(*c)) continue;
        // A component carrying both bits is treated as an animator. Effects use the scaled delta,
        // so they freeze when the time scale is 0.
        if (c->kinds_ & kinds::animator) static_cast<Animator*>(c)->advance(delta);
        else static_cast<ParticleSystem*>(c)->simulate(delta);
    }
}

void Engine::end_of_frame() {
    if (!to_destroy_.empty()) {
        std::vector<Object*> list;
        // The queue is swapped out first, so anything destroyed by a destructor during the walk
        // goes into a fresh queue for later and does not disturb the iteration.
        list.swap(to_destroy_);
        // Children were queued after their parents: go backwards.
        for (auto it = list.rbegin(); it != list.rend(); ++it) destroy_now(*it);
    }
    if (pending_scene_ >= 0) {
        const int s = pending_scene_;
        // Cleared before the switch, so that a load_scene call made while the new scene builds or
        // sets up survives until the next frame's end.
        pending_scene_ = -1;
        switch_scene(s);
    }
    // Done after both the destruction and the switch, when no pass is walking the lists, so one
    // sweep covers the nulls from both.
    if (components_dirty_) compact_kind_lists();
    free_stopped_clips();
}

void Engine::frame() {
    // Time. Events posted since the last frame (ads, app pause) come first,
    // then the backend's; both vectors keep their storage between frames.
    incoming_.clear();
    incoming_.swap(events_);
    backend_.begin_frame(incoming_);
    const double now = backend_.now();
    double dt = now - last_now_;
    last_now_ = now;
    for (const auto& e : incoming_)
        if (e.type == InputEvent::Type::AppResume) reset_timer_ = true;
    if (reset_timer_ || frame_count == 0) {
        // The time spent away would arrive as one huge step, so the first frame after a resume
        // counts as 1/60 s. The very first frame counts as 0.
        dt = frame_count == 0 ? 0 : 1.0 / 60.0;
        reset_timer_ = false;
    }
    // A new scene's first frames build it and make its pictures: a long one
    // is loading, not play, and must not eat into a count-in on game time.
    // (A virtual clock's frames are exact: nothing to settle there.)
    if (settle_frames_ > 0 && backend_.audio_realtime()) {
        --settle_frames_;
        if (dt > kSettleLongFrame) dt = 1.0 / 60.0;
    }
    // A stall slows the game instead of making it leap. After 2 seconds without a frame, real_time
    // moves on by 2 but game_time by at most 0.1 at scale 1, so the two clocks drift apart and
    // must not be mixed. The lower bound guards against a clock that steps back.
    if (dt > 0.1) dt = 0.1;
    if (dt < 0) dt = 0;
    unscaled_delta = float(dt);
    delta = float(dt * time_scale);
    real_time = now - start_real;
    game_time += double(delta);
    ++frame_count;
    advance_song_clocks(now);

    // Service hooks deliver their callbacks on the main thread.
    frame_hooks.erase(std::remove_if(frame_hooks.begin(), frame_hooks.end(), [](const auto& h) { return !h.second; }),
                      frame_hooks.end());
    for (size_t i = 0; i < frame_hooks.size(); ++i)
        if (frame_hooks[i].second) {
            // Calling a copy keeps the closure alive even if the hook removes itself or the vector
            // moves while it runs.
            auto hook = frame_hooks[i].second;   // a hook may add or remove hooks
            hook();
        }
    // What the hooks posted goes after the frame's own events.
    for (auto& e : events_) incoming_.push_back(e);
    events_.clear();
    // Backend events and those from hooks, in that order, are now back in events_, and incoming_
    // is left empty for the next frame.
    events_.swap(incoming_);
    dispatch_input();

    // The order matters: starts come before fixed steps and updates, so a component made ready
    // last frame has had on_start before this frame's passes. Routines resume after updates and
    // see their results, and effects move last, just before drawing.
    run_pending_starts();
    fixed_steps();
    updates();
    resume_routines();
    advance_effects();
    step_async_loads();
    step_deferred_clips();
    if (backend_.wants_draw_list()) {
        build_draw_list();
    } else {
        // A backend that does not want the list gets an empty one, not the commands of an earlier
        // frame.
        draw_.reset();
        keep_focus();
    }
    backend_.present(draw_);
    start_waiting_sources();
    backend_.end_frame_audio(*mixer_);
    report_audio_faults();
    // Destruction has to follow present: text commands in the draw list view strings that belong
    // to Text components, which must live until the frame has been drawn.
    end_of_frame();
    trace::end_frame();
}

}  // namespace lb
