// lanebeat-sim: the whole game on the headless backend, driven by a script,
// printing a trace. See the README for the options.
#include <cstdio>
#include <memory>

#include "app/game_app.h"
#include "app/sim_run.h"
#include "headless/headless_backend.h"
#include "headless/scripted_services.h"

using namespace lb;

namespace {

int fail(const std::string& message, int status, bool usage = false) {
    std::fprintf(stderr, "lanebeat-sim: %s%s\n", message.c_str(), usage ? "\nTry 'lanebeat-sim --help'." : "");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    sim::SimOptions opt;
    std::string error;
    if (!sim::parse_sim_options(argc, argv, opt, error)) return fail(error, 2, true);
    if (opt.help) {
        std::fputs(sim::sim_usage().c_str(), stdout);
        return 0;
    }
    // Played at the rate it was recorded at, a replay is judged frame for frame alike.
    if (!opt.replay.empty() && !opt.fps_given)
        if (const int fps = sim::replay_frame_rate(opt); fps > 0) opt.fps = fps;
    std::vector<sim::Action> actions;
    if (!sim::load_script(opt, actions, error)) return fail(error, 2);
    sim::Run run(opt, std::move(actions));
    if (!run.open_trace(error)) return fail(error, 2);

    headless::HeadlessBackend* backend = nullptr;
    headless::ScriptedServices* services = nullptr;
    const GameApp::Platform platform{
        [&](std::string&) { auto b = std::make_unique<headless::HeadlessBackend>(opt.fps); backend = b.get(); return b; },
        [&](Backend&) {
            auto s = std::make_unique<headless::ScriptedServices>();
            s->set_mode(opt.ads);
            services = s.get();
            return s;
        }};
    AppError failure;
    std::unique_ptr<GameApp> app = GameApp::open(sim::app_options(opt, argv[0]), platform, failure);
    if (!app) return fail(failure.message, failure.exit_status(), failure.kind == AppError::Kind::BadOption);
    return run.play(*app, *backend, *services) ? 0 : 1;
}
