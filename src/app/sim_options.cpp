#include "app/sim_options.h"

#include "platform/parse_number.h"

#include <cstring>
#include <string_view>

namespace lb::sim {

namespace {
bool parse_double(std::string_view s, double& v) { return lb::parse_number(s, v); }
template <class T>
bool parse_int(std::string_view s, T& v) { return lb::parse_number(s, v); }
}  // namespace

const char* sim_usage() {
    return "Usage: lanebeat-sim [options]\n"
           "  --content DIR        content folder (default: the built-in one)\n"
           "  --data-dir DIR       use the SQLite store in DIR (default: an in-memory store)\n"
           "  --scene N            build index to open first (default 0, the loading scene)\n"
           "  --seconds S          stop after S seconds of virtual real time (default 600)\n"
           "  --until EVENT        stop at the first trace event of this kind (e.g. scene:4)\n"
           "  --fps N              frames per second of virtual time (default 60)\n"
           "  --script FILE        input script; - for standard input\n"
           "  --autoplay           a bot hits every player note on the target line\n"
           "  --ads MODE           complete | skip | decline (default complete)\n"
           "  --seed N             seed of the engine's random generator (default 1)\n"
           "  --trace FILE         write the trace as JSON lines (default: standard output)\n"
           "  --screenshot T:FILE  render the frame at virtual time T to a PNG (repeatable)\n"
           "  --quiet              no trace, only the final summary line\n"
           "  --help               this text\n";
}

bool parse_sim_options(int argc, char** argv, SimOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        auto value = [&](std::string_view& v) {
            if (i + 1 >= argc) { error = "option " + std::string(a) + " needs a value"; return false; }
            v = argv[++i];
            return true;
        };
        std::string_view v;
        if (a == "--help" || a == "-h") { o.help = true; continue; }
        if (a == "--autoplay") { o.autoplay = true; continue; }
        if (a == "--quiet") { o.quiet = true; continue; }
        if (a == "--content") { if (!value(v)) return false; o.content = v; continue; }
        if (a == "--data-dir") { if (!value(v)) return false; o.data_dir = v; continue; }
        if (a == "--script") { if (!value(v)) return false; o.script = v; continue; }
        if (a == "--trace") { if (!value(v)) return false; o.trace_file = v; continue; }
        if (a == "--scene") {
            if (!value(v)) return false;
            if (!parse_int(v, o.scene) || o.scene < 0) { error = "--scene needs a build index, not '" + std::string(v) + "'"; return false; }
            continue;
        }
        if (a == "--seconds") {
            if (!value(v)) return false;
            if (!parse_double(v, o.seconds) || o.seconds <= 0) { error = "--seconds needs a positive number, not '" + std::string(v) + "'"; return false; }
            continue;
        }
        if (a == "--fps") {
            if (!value(v)) return false;
            if (!parse_int(v, o.fps) || o.fps < 1 || o.fps > 1000) { error = "--fps needs a whole number from 1 to 1000, not '" + std::string(v) + "'"; return false; }
            continue;
        }
        if (a == "--seed") {
            if (!value(v)) return false;
            if (!parse_int(v, o.seed)) { error = "--seed needs a whole number, not '" + std::string(v) + "'"; return false; }
            continue;
        }
        if (a == "--ads") {
            if (!value(v)) return false;
            if (v != "complete" && v != "skip" && v != "decline") { error = "--ads needs complete, skip or decline, not '" + std::string(v) + "'"; return false; }
            o.ads = v;
            continue;
        }
        if (a == "--until") {
            if (!value(v)) return false;
            const size_t colon = v.find(':');
            o.until_event = std::string(v.substr(0, colon));
            if (colon != std::string_view::npos) o.until_value = std::string(v.substr(colon + 1));
            if (o.until_event.empty()) { error = "--until needs an event name"; return false; }
            continue;
        }
        if (a == "--screenshot") {
            if (!value(v)) return false;
            const size_t colon = v.find(':');
            double t = 0;
            if (colon == std::string_view::npos || !parse_double(v.substr(0, colon), t) || t < 0 || colon + 1 >= v.size()) {
                error = "--screenshot needs TIME:FILE, not '" + std::string(v) + "'";
                return false;
            }
            o.screenshots.emplace_back(t, std::string(v.substr(colon + 1)));
            continue;
        }
        error = "unknown option '" + std::string(a) + "'";
        return false;
    }
    return true;
}

}  // namespace lb::sim
