// lanebeat-sim: the whole game on the headless backend, driven by a script,
// printing a trace. See the README for the options.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim_options.h"
#include "app/install_paths.h"
#include "app/sim_script.h"
#include "app/trace_writer.h"
#include "app/wiring.h"
#include "engine/build_list.h"
#include "engine/engine_impl.h"
#include "engine/services.h"
#include "headless/headless_backend.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/ui.h"

using namespace lb;

namespace {

// Queues one key change on the backend. Scripted keys, their delayed releases and the autoplay bot
// all send their input through here, ahead of the frame that is to see it.
void key_event(headless::HeadlessBackend& b, Key k, bool down) {
    InputEvent e;
    e.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
    e.key = k;
    b.push(e);
}

// Lanes count from 1 and the lane keys are taken to follow one another in the enum, so lane 3
// gives Lane1 + 2. There is no range check here: the script parser lets through only 1 to 4.
Key lane_key(int lane) { return Key(int(Key::Lane1) + lane - 1); }

// Searches by object name and passes over disabled buttons, so a disabled one does not hide an
// enabled one of the same name. Null means no match, which the script's click action reports as a
// failure.
Button* find_button(std::string_view name) {
    for (Button* b : find_objects_of_type<Button>())
        if (b->object().name() == name && b->enabled) return b;
    return nullptr;
}

}  // namespace

// Exit codes: 2 for bad options, script, folders or trace file, 1 when the services cannot be
// installed or a scripted click or screenshot failed, 0 otherwise. The setup order matters: the
// trace sink and the build list must be in place before the first scene starts.
int main(int argc, char** argv) {
    sim::SimOptions opt;
    std::string error;
    if (!sim::parse_sim_options(argc, argv, opt, error)) {
        std::fprintf(stderr, "lanebeat-sim: %s\nTry 'lanebeat-sim --help'.\n", error.c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(sim::sim_usage().c_str(), stdout);
        return 0;
    }

    const std::filesystem::path content =
        opt.content.empty() ? wiring::default_content_dir(argv[0]) : std::filesystem::path(opt.content);
    // A bad folder named by --content ends the run, while a bad default folder only warns and the
    // run goes on.
    if (const std::string problem = wiring::content_dir_problem(content); !problem.empty()) {
        if (!opt.content.empty()) {
            std::fprintf(stderr, "lanebeat-sim: option --content: %s\nTry 'lanebeat-sim --help'.\n", problem.c_str());
            return 2;
        }
        std::fprintf(stderr, "lanebeat-sim: warning: %s (build the content first, or pass --content DIR)\n",
                     problem.c_str());
    }

    std::vector<sim::Action> actions;
    if (!opt.script.empty()) {
        std::string text;
        // Standard input is read to its end before the engine exists, so a script cannot be typed
        // in while the game runs.
        if (opt.script == "-") {
            std::stringstream ss;
            ss << std::cin.rdbuf();
            text = ss.str();
        } else {
            std::ifstream in(opt.script, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "lanebeat-sim: cannot read script %s\n", opt.script.c_str());
                return 2;
            }
            std::stringstream ss;
            ss << in.rdbuf();
            text = ss.str();
        }
        auto parsed = sim::parse_script(text, opt.script == "-" ? "<stdin>" : opt.script, error);
        if (!parsed) {
            std::fprintf(stderr, "lanebeat-sim: %s\n", error.c_str());
            return 2;
        }
        actions = std::move(*parsed);
    }

    // With --quiet a file named by --trace is neither created nor emptied; the writer then keeps
    // stdout and is told to be quiet.
    std::FILE* trace_out = stdout;
    if (!opt.trace_file.empty() && !opt.quiet) {
        trace_out = std::fopen(opt.trace_file.c_str(), "w");
        if (!trace_out) {
            std::fprintf(stderr, "lanebeat-sim: cannot write trace file %s\n", opt.trace_file.c_str());
            return 2;
        }
    }

    // Declared before the engine, which is given a reference to it, so that it is destroyed after
    // the engine.
    headless::HeadlessBackend backend(opt.fps);
    EngineOptions eo;
    eo.content_dir = content;
    eo.seed = opt.seed;
    eo.echo_logs = false;
    Engine engine(backend, eo);

    // The clock is a callback that reads the engine's time and frame count when it is called, not
    // values copied here.
    sim::TraceWriter writer(trace_out, [&] { return std::pair<double, long>(engine.real_time, engine.frame_count); });
    writer.quiet = opt.quiet;
    bool until_hit = false;
    sim::Schedule schedule(std::move(actions));
    // Scene events are passed to the schedule first, because lines timed with "@scene:N" have no
    // moment until that load is recorded. The rest decides whether the --until event has come.
    writer.on_event = [&](std::string_view ev, std::initializer_list<trace::Field> fields) {
        if (ev == "scene" && fields.size() > 0) schedule.scene_loaded(int(fields.begin()->i), engine.real_time);
        if (until_hit || ev != opt.until_event) return;
        if (opt.until_value.empty()) { until_hit = true; return; }
        if (fields.size() == 0) return;
        const trace::Field& f = *fields.begin();
        std::string v;
        // The first field is turned into text to compare it with the command line: for "scene:4"
        // an integer field 4 becomes "4" and matches. Floats go through the writer's own number
        // formatting.
        switch (f.kind) {
            case trace::Field::Kind::Int: v = std::to_string(f.i); break;
            case trace::Field::Kind::Bool: v = f.i ? "true" : "false"; break;
            case trace::Field::Kind::Str: v = std::string(f.s); break;
            case trace::Field::Kind::Float: { std::string s; sim::TraceWriter::append_number(s, f.f); v = s; } break;
        }
        if (v == opt.until_value) until_hit = true;
    };
    // The sink points at a local object, so each return below has to clear it first.
    trace::set_sink(&writer);

    // Services, store and the build list.
    wiring::Wiring wires;
    if (!wiring::install_headless(wires, opt.data_dir, opt.ads, error)) {
        std::fprintf(stderr, "lanebeat-sim: %s\n", error.c_str());
        trace::set_sink(nullptr);
        return 1;
    }
    if (!opt.songs.empty() && !std::filesystem::is_directory(opt.songs)) {
        std::fprintf(stderr, "lanebeat-sim: option --songs: %s is not a folder\nTry 'lanebeat-sim --help'.\n",
                     opt.songs.c_str());
        trace::set_sink(nullptr);
        return 2;
    }
    set_imported_songs_dir(!opt.songs.empty()      ? std::filesystem::path(opt.songs)
                           : !opt.data_dir.empty() ? std::filesystem::path(opt.data_dir) / "songs"
                                                   : std::filesystem::path());
    engine.set_build_list(wiring::build_list());
    // The upper bound is known only once the build list is set, which is why the option parser
    // checks just the sign. With 8 scenes, 0 to 7 pass.
    if (opt.scene < 0 || opt.scene >= engine.scene_count()) {
        std::fprintf(stderr, "lanebeat-sim: --scene %d is outside the build list (0 to %d)\n", opt.scene,
                     engine.scene_count() - 1);
        trace::set_sink(nullptr);
        return 2;
    }
    wiring::Autoplay autoplay;
    engine.start(opt.scene);

    bool failed = false;
    struct Timed { double at; Key key; };
    // Keys now held down by tap, pause-button or back-key, with the time each must go up.
    std::vector<Timed> releases;
    std::vector<std::pair<double, std::string>> shots = opt.screenshots;

    const double frame_dt = 1.0 / opt.fps;
    // The small slack keeps a time that rounding left just under the limit from costing one more
    // frame.
    while (!engine.quit_requested() && !until_hit && engine.real_time < opt.seconds - 1e-9) {
        const double now = double(backend.frames_begun() + 1) * frame_dt;   // the coming frame's time
        // Releases go out before this frame's new presses, so a key due to go up and down again
        // gets its events in that order. After an erase the index stays, since the next entry has
        // moved into the slot.
        for (size_t i = 0; i < releases.size();) {
            if (releases[i].at <= now + 1e-9) {
                key_event(backend, releases[i].key, false);
                releases.erase(releases.begin() + long(i));
            } else {
                ++i;
            }
        }
        for (const sim::Action& a : schedule.due(now)) {
            switch (a.kind) {
                case sim::Action::Kind::Press: key_event(backend, lane_key(a.lane), true); break;
                case sim::Action::Kind::Release: key_event(backend, lane_key(a.lane), false); break;
                case sim::Action::Kind::Tap:
                    key_event(backend, lane_key(a.lane), true);
                    // A key stays down for at least one frame, so its press and release are not
                    // queued for the same one. At 60 fps a hold of 0.01 is raised to about 0.0167.
                    releases.push_back({now + (a.hold > frame_dt ? a.hold : frame_dt), lane_key(a.lane)});
                    break;
                case sim::Action::Kind::PauseButton:
                    key_event(backend, Key::Pause, true);
                    releases.push_back({now + frame_dt, Key::Pause});
                    break;
                case sim::Action::Kind::BackKey:
                    key_event(backend, Key::Escape, true);
                    releases.push_back({now + (a.hold > frame_dt ? a.hold : frame_dt), Key::Escape});
                    break;
                case sim::Action::Kind::AppPause: engine.post_app_pause(true); break;
                case sim::Action::Kind::AppResume: engine.post_app_pause(false); break;
                case sim::Action::Kind::Ads: wiring::set_ads_mode(wires, a.name); break;
                case sim::Action::Kind::Click: {
                    // The click calls the button directly, without an input event. A missing
                    // button does not stop the run, but it makes the exit code 1.
                    if (Button* b = find_button(a.name)) {
                        b->click();
                    } else {
                        log_error("script line " + std::to_string(a.line) + ": no active button named '" + a.name +
                                  "' in scene " + std::to_string(engine.active_scene_index()));
                        failed = true;
                    }
                    break;
                }
            }
        }
        // The bot's keys join the same queue after the script's, still before the frame runs.
        if (opt.autoplay) autoplay.step([&](Key k, bool down) { key_event(backend, k, down); });
        engine.frame();
        for (size_t i = 0; i < shots.size();) {
            // Checked after the frame, so the draw list is the one just made. A shot is dropped
            // from the list even when writing it failed, so it is tried once.
            if (engine.real_time + 1e-9 >= shots[i].first) {
                if (!wiring::screenshot(engine.draw_list(), shots[i].second, error)) {
                    log_error("screenshot " + shots[i].second + ": " + error);
                    failed = true;
                }
                shots.erase(shots.begin() + long(i));
            } else {
                ++i;
            }
        }
    }
    for (const auto& s : shots) {
        log_error("screenshot at " + std::to_string(s.first) + " s was never taken: the run ended first");
        failed = true;
    }

    // Script lines that never came due are only noted, naming the first of them; the exit code
    // stays as it was.
    if (const sim::Action* a = schedule.next())
        std::fprintf(stderr, "lanebeat-sim: the run ended before script line %d%s\n", a->line,
                     a->when == sim::Action::When::AfterScene
                         ? (" (it waits for scene " + std::to_string(a->scene) + ")").c_str()
                         : "");
    if (trace_out) std::fflush(trace_out);
    // Read while the services are still installed, and printed to stderr so that it does not mix
    // with a trace on stdout.
    const wiring::Summary sum = wiring::summary();
    std::fprintf(stderr, "scene=%d score=%d misses=%d combo=%d coins=%d\n", engine.active_scene_index(), sum.score,
                 sum.misses, sum.combo, sum.coins);
    // The sink is cleared before the trace file is closed, so that nothing traced during the
    // teardown reaches a closed file.
    trace::set_sink(nullptr);
    wiring::uninstall(wires);
    if (trace_out && trace_out != stdout) std::fclose(trace_out);
    std::fflush(stdout);
    return failed ? 1 : 0;
}
