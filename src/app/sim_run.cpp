/*
 * Drives a headless game frame by frame and records what happens. Before each frame `play` sends
 * the key releases that are due, then the script's actions, then the bot's keys; the engine runs
 * the frame, and due screenshots are drawn from its result. Trace events come back through the
 * writer's callback into `watch`, which tells the schedule of loaded scenes and raises the flag
 * that ends the run. The free functions prepare all this from the options: what to ask of the
 * game, the replay's frame rate and the parsed script.
 */
#include "app/sim_run.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/game_app.h"
#include "app/sim_screenshot.h"
#include "app/wiring.h"
#include "engine/engine_impl.h"
#include "headless/headless_backend.h"
#include "headless/scripted_services.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace lb::sim {

namespace {

// Script, bot and timed releases all send their keys this way, as input events pushed to the
// backend and not as calls into the game.
void key_event(headless::HeadlessBackend& b, Key k, bool down) {
    InputEvent e;
    e.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
    e.key = k;
    b.push(e);
}

// Lanes count from 1, so lane 4 is three enumerators after Key::Lane1: the lane keys must stay
// consecutive in Key.
Key lane_key(int lane) { return Key(int(Key::Lane1) + lane - 1); }

// Skips a disabled button, so an enabled one of the same name can still be found; among several
// enabled ones the first wins.
Button* find_button(std::string_view name) {
    for (Button* b : find_objects_of_type<Button>())
        if (b->object().name() == name && b->enabled) return b;
    return nullptr;
}

// The trace writer's clock. It gives time 0 and frame 0 while there is no current engine.
std::pair<double, long> engine_clock() {
    const Engine* e = current();
    return e ? std::pair<double, long>(e->real_time, e->frame_count) : std::pair<double, long>(0.0, 0);
}

// Gives a field as text to compare with the --until value. Floats use the trace writer's own
// number format.
std::string field_text(const trace::Field& f) {
    switch (f.kind) {
        case trace::Field::Kind::Int: return std::to_string(f.i);
        case trace::Field::Kind::Bool: return f.i ? "true" : "false";
        case trace::Field::Kind::Str: return std::string(f.s);
        case trace::Field::Kind::Float: { std::string s; TraceWriter::append_number(s, f.f); return s; }
    }
    return {};
}

}  // namespace

AppOptions app_options(const sim::SimOptions& opt, const char* argv0) {
    AppOptions o;
    o.program = "lanebeat-sim";
    o.content = opt.content;
    o.argv0 = argv0;
    o.seed = opt.seed;
    o.echo_logs = false;
    o.data_dir = opt.data_dir;
    o.songs = opt.songs;
    o.songs_scan = LibraryScan::Deferred;
    o.scene = opt.scene;
    // The lambda refers to `opt` and reads it when called, so `opt` must outlive the returned
    // options.
    if (!opt.replay.empty()) {
        // The replay's song scene, found once the build list is there.
        o.first_scene = [&opt](std::string& error) {
            std::ifstream in(opt.replay, std::ios::binary);
            if (!in) {
                error = "cannot read replay " + opt.replay;
                return -1;
            }
            std::stringstream ss;
            ss << in.rdbuf();
            return wiring::replay_scene(ss.str(), opt.replay, error);
        };
    }
    return o;
}

// An unreadable file gives 0 without a message; the first_scene callback above opens the same file
// and reports the error.
int replay_frame_rate(const SimOptions& opt) {
    std::ifstream in(opt.replay, std::ios::binary);
    std::stringstream ss;
    if (in) ss << in.rdbuf();
    return in ? wiring::replay_fps(ss.str()) : 0;
}

bool load_script(const SimOptions& opt, std::vector<Action>& actions, std::string& error) {
    if (opt.script.empty()) return true;
    std::stringstream ss;
    if (opt.script == "-") {
        ss << std::cin.rdbuf();
    } else {
        std::ifstream in(opt.script, std::ios::binary);
        if (!in) {
            error = "cannot read script " + opt.script;
            return false;
        }
        ss << in.rdbuf();
    }
    auto parsed = parse_script(ss.str(), opt.script == "-" ? "<stdin>" : opt.script, error);
    if (!parsed) return false;
    actions = std::move(*parsed);
    return true;
}

// `opt_` is only a reference, so the caller's options must outlive the run. `shots_` is a copy
// because shots are erased as they are dealt with.
Run::Run(const SimOptions& options, std::vector<Action> actions)
    : opt_(options), schedule_(std::move(actions)), shots_(options.screenshots) {}

// The sink is removed first, so no event reaches the writer after its file is closed. stdout is
// left open, as it was not opened here.
Run::~Run() {
    trace::set_sink(nullptr);
    if (out_ && out_ != stdout) std::fclose(out_);
}

bool Run::open_trace(std::string& error) {
    // --quiet wins over --trace: the file is then not even created.
    if (!opt_.trace_file.empty() && !opt_.quiet) {
        out_ = std::fopen(opt_.trace_file.c_str(), "w");
        if (!out_) {
            error = "cannot write trace file " + opt_.trace_file;
            return false;
        }
    }
    // The sink is set last, once the quiet flag and callback are in place, so the first event
    // already reaches `watch`. Sink and callback both point into this object, which must stay
    // where it is.
    writer_.emplace(out_, engine_clock);
    writer_->quiet = opt_.quiet;
    writer_->on_event = [this](std::string_view ev, std::initializer_list<trace::Field> fields) { watch(ev, fields); };
    trace::set_sink(&*writer_);
    return true;
}

void Run::watch(std::string_view ev, std::initializer_list<trace::Field> fields) {
    if (ev == "scene" && fields.size() > 0) schedule_.scene_loaded(int(fields.begin()->i), engine_clock().first);
    // A replay's run ends as its scene is left (the first scene is its own).
    if (!opt_.replay.empty() && ev == "scene" && fields.size() > 0) {
        // The first scene event fixes the replay's scene, -1 meaning none yet. Loading the same
        // index again goes on; a different index ends the run.
        const int index = int(fields.begin()->i);
        if (replay_scene_ < 0) replay_scene_ = index;
        else if (index != replay_scene_) until_hit_ = true;
    }
    if (until_hit_ || ev != opt_.until_event) return;
    // Only the event's first field is compared, as text: `scene:4` needs a scene event whose first
    // field reads 4.
    if (opt_.until_value.empty()) until_hit_ = true;
    else if (fields.size() > 0 && field_text(*fields.begin()) == opt_.until_value) until_hit_ = true;
}

bool Run::apply(const Action& a, double now, headless::HeadlessBackend& backend, headless::ScriptedServices& services) {
    const double frame_dt = 1.0 / opt_.fps;
    switch (a.kind) {
        case Action::Kind::Press: key_event(backend, lane_key(a.lane), true); break;
        case Action::Kind::Release: key_event(backend, lane_key(a.lane), false); break;
        // The release waits at least one frame, so press and release never share one. At 60 fps a
        // hold of 0 becomes 1/60 s, while 0.5 s stays as it is.
        case Action::Kind::Tap:
            key_event(backend, lane_key(a.lane), true);
            releases_.push_back({now + (a.hold > frame_dt ? a.hold : frame_dt), lane_key(a.lane)});
            break;
        case Action::Kind::PauseButton:
            key_event(backend, Key::Pause, true);
            releases_.push_back({now + frame_dt, Key::Pause});
            break;
        case Action::Kind::BackKey:
            key_event(backend, Key::Escape, true);
            releases_.push_back({now + (a.hold > frame_dt ? a.hold : frame_dt), Key::Escape});
            break;
        case Action::Kind::AppPause: services::post_app_pause(true); break;
        case Action::Kind::AppResume: services::post_app_pause(false); break;
        case Action::Kind::Ads: services.set_mode(a.name); break;
        case Action::Kind::Click:
            if (Button* b = find_button(a.name)) {
                b->click();
            } else {
                log_error("script line " + std::to_string(a.line) + ": no active button named '" + a.name +
                          "' in scene " + std::to_string(active_scene_index()));
                // The run goes on after a missing button, but `play` will return false.
                return false;
            }
            break;
    }
    return true;
}

bool Run::take_screenshots(GameApp& app) {
    bool ok = true;
    std::string error;
    for (size_t i = 0; i < shots_.size();) {
        // The 1e-9 allows for rounding: a shot asked for at 1 s is taken on a frame whose time
        // reads 0.9999999999.
        if (app.engine().real_time + 1e-9 >= shots_[i].first) {
            if (!screenshot(app.engine().draw_list(), shots_[i].second, error)) {
                log_error("screenshot " + shots_[i].second + ": " + error);
                ok = false;
            }
            // Erased whether drawn or failed, so each shot is tried once. The next one moves into
            // place `i`, which is why `i` stays.
            shots_.erase(shots_.begin() + long(i));
        } else {
            ++i;
        }
    }
    return ok;
}

bool Run::play(GameApp& app, headless::HeadlessBackend& backend, headless::ScriptedServices& services) {
    Engine& engine = app.engine();
    wiring::Autoplay autoplay;
    bool ok = true;
    const double frame_dt = 1.0 / opt_.fps;
    while (!engine.quit_requested() && !until_hit_ && engine.real_time < opt_.seconds - 1e-9) {
        // Worked out from the frame count, not summed, so rounding does not build up: with 30
        // frames begun at 60 fps it is 31/60 s.
        const double now = double(backend.frames_begun() + 1) * frame_dt;   // the coming frame's time
        // Releases go before new actions: when a hold ends on the frame of the same lane's next
        // tap, the key goes up and then down. The other way round the new press would be released
        // at once.
        for (size_t i = 0; i < releases_.size();) {
            if (releases_[i].at <= now + 1e-9) {
                key_event(backend, releases_[i].key, false);
                releases_.erase(releases_.begin() + long(i));
            } else {
                ++i;
            }
        }
        // apply stands left of && so that one failed action does not skip the rest.
        for (const Action& a : schedule_.due(now)) ok = apply(a, now, backend, services) && ok;
        if (opt_.autoplay) autoplay.step([&](Key k, bool down) { key_event(backend, k, down); });
        backend.draws = !shots_.empty();   // nothing else looks at the draw list
        engine.frame();
        ok = take_screenshots(app) && ok;
    }
    for (const auto& s : shots_) {
        log_error("screenshot at " + std::to_string(s.first) + " s was never taken: the run ended first");
        ok = false;
    }
    finish(app);
    return ok;
}

void Run::finish(GameApp& app) {
    // Leftover script lines are only reported; they do not change the result of `play`.
    if (const Action* a = schedule_.next())
        std::fprintf(stderr, "lanebeat-sim: the run ended before script line %d%s\n", a->line,
                     a->when == Action::When::AfterScene
                         ? (" (it waits for scene " + std::to_string(a->scene) + ")").c_str()
                         : "");
    if (out_) std::fflush(out_);
    const wiring::Summary sum = wiring::summary();
    std::fprintf(stderr, "scene=%d score=%d misses=%d combo=%d coins=%d\n", app.engine().active_scene_index(),
                 sum.score, sum.misses, sum.combo, sum.coins);
    trace::set_sink(nullptr);
}

}  // namespace lb::sim
