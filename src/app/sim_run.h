// One run of lanebeat-sim on an open game: the script's actions and the
// autoplay bot fed in frame by frame, the trace written, --until watched,
// screenshots taken, and the summary line at the end.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/game_app.h"
#include "app/sim_options.h"
#include "app/sim_script.h"
#include "app/trace_writer.h"

namespace lb {
namespace headless { class HeadlessBackend; class ScriptedServices; }
}

namespace lb::sim {

// What the runner's options ask of the game.
AppOptions app_options(const SimOptions& options, const char* argv0);
// The frame rate a --replay file was played at (0: none given or known).
int replay_frame_rate(const SimOptions& options);

// The script named by the options (a file, or - for standard input),
// parsed; false with `error` naming the file and line.
bool load_script(const SimOptions& options, std::vector<Action>& actions, std::string& error);

class Run {
public:
    Run(const SimOptions& options, std::vector<Action> actions);
    ~Run();   // the trace sink goes, its file is closed
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The trace's file and sink, before the game opens (its first lines are traced).
    bool open_trace(std::string& error);
    // Frames until the run ends as asked; false when a script line or a
    // screenshot failed. The trace stops before the game is torn down.
    bool play(GameApp& app, headless::HeadlessBackend& backend, headless::ScriptedServices& services);

private:
    void watch(std::string_view ev, std::initializer_list<trace::Field> fields);
    bool apply(const Action& a, double now, headless::HeadlessBackend& backend, headless::ScriptedServices& services);
    bool take_screenshots(GameApp& app);
    void finish(GameApp& app);

    const SimOptions& opt_;
    Schedule schedule_;
    std::FILE* out_ = stdout;
    std::optional<TraceWriter> writer_;
    bool until_hit_ = false;
    int replay_scene_ = -1;
    struct Release { double at; Key key; };
    std::vector<Release> releases_;
    std::vector<std::pair<double, std::string>> shots_;
};

}  // namespace lb::sim
