/*
 * Turns the simulator's command line into a SimOptions and produces its help text. One table ties
 * each option to a field of the caller's struct, and both parser and help are fed from it, so an
 * option added there is parsed and documented together. Plain texts and flags use the shared
 * setters, while options with a range or a fixed set of values check themselves in a lambda that
 * writes its own error. A rule between two options is tested after the whole line is parsed.
 */
#include "app/sim_options.h"

#include "cli/command_line.h"
#include "platform/parse_number.h"

#include <string_view>

namespace lb::sim {

namespace {

// The quotes keep an empty value visible in a message, as ''.
std::string quoted(std::string_view v) {
    std::string s = "'";
    s += v;
    s += '\'';
    return s;
}

// The runner's options, documented in the README as they stand here.
cli::Options table(SimOptions& o) {
    // The lambdas capture `o` by reference, so the table may be used only while that struct lives.
    return {
        {"--content", "DIR", "content folder (default: the built-in one)", cli::text(o.content)},
        {"--data-dir", "DIR", "use the SQLite store in DIR (default: an in-memory store)", cli::text(o.data_dir)},
        {"--songs", "DIR", "imported songs folder (default: DATA_DIR/songs with --data-dir)", cli::text(o.songs)},
        {"--scene", "N", "build index to open first (default 0, the loading scene)",
         [&o](std::string_view v, std::string& error) {
             // The number goes into the field before its range is tested: `--scene -1` leaves -1
             // there and then fails. The struct is not fit for use after a failed parse.
             if (parse_number(v, o.scene) && o.scene >= 0) return true;
             error = "--scene needs a build index, not " + quoted(v);
             return false;
         }},
        {"--seconds", "S", "stop after S seconds of virtual real time (default 600)",
         [&o](std::string_view v, std::string& error) {
             if (parse_number(v, o.seconds) && o.seconds > 0) return true;
             error = "--seconds needs a positive number, not " + quoted(v);
             return false;
         }},
        {"--until", "EVENT", "stop at the first trace event of this kind (e.g. scene:4)",
         [&o](std::string_view v, std::string& error) {
             // Splits at the first colon: `scene:4` gives `scene` and `4`. Without a colon substr
             // takes the whole text, and the empty value lets any event of that kind end the run.
             // `:4` is refused, as it names no event.
             const size_t colon = v.find(':');
             o.until_event = std::string(v.substr(0, colon));
             o.until_value = colon == std::string_view::npos ? "" : std::string(v.substr(colon + 1));
             if (!o.until_event.empty()) return true;
             error = "--until needs an event name";
             return false;
         }},
        {"--fps", "N", "frames per second of virtual time (default 60)",
         [&o](std::string_view v, std::string& error) {
             // Set whatever the number is, so that `--fps 60` differs from no --fps at all: only
             // without the option is the rate taken from a replay.
             o.fps_given = true;
             if (parse_number(v, o.fps) && o.fps >= 1 && o.fps <= 1000) return true;
             error = "--fps needs a whole number from 1 to 1000, not " + quoted(v);
             return false;
         }},
        {"--script", "FILE", "input script; - for standard input", cli::text(o.script)},
        {"--autoplay", "", "a bot presses every player note on the target line", cli::flag(o.autoplay)},
        {"--replay", "FILE", "play a replay in its song scene (at its frame rate unless --fps) and stop when it ends",
         cli::text(o.replay)},
        {"--ads", "MODE", "complete | skip | decline (default complete)",
         [&o](std::string_view v, std::string& error) {
             if (v == "complete" || v == "skip" || v == "decline") {
                 o.ads = v;
                 return true;
             }
             error = "--ads needs complete, skip or decline, not " + quoted(v);
             return false;
         }},
        {"--seed", "N", "seed of the engine's random generator (default 1)",
         [&o](std::string_view v, std::string& error) {
             if (parse_number(v, o.seed)) return true;
             error = "--seed needs a whole number, not " + quoted(v);
             return false;
         }},
        {"--trace", "FILE", "write the trace as JSON lines (default: standard output)", cli::text(o.trace_file)},
        {"--screenshot", "T:FILE", "render the frame at virtual time T to a PNG (repeatable)",
         cli::time_and_file(o.screenshots, "--screenshot")},
        {"--quiet", "", "no trace, only the final summary line", cli::flag(o.quiet)},
        {"--help", "", "this text", cli::flag(o.help)},
    };
}

}  // namespace

std::string sim_usage() {
    SimOptions unused;
    return "Usage: lanebeat-sim [options]\n" + cli::help(table(unused));
}

bool parse_sim_options(int argc, char** argv, SimOptions& o, std::string& error) {
    if (!cli::parse(table(o), argc, argv, 1, error)) return false;
    // Tested here and not in the table, because the two options may come in either order.
    if (!o.replay.empty() && o.autoplay) {
        error = "--replay plays the recorded presses: it does not go with --autoplay";
        return false;
    }
    return true;
}

}  // namespace lb::sim
