// Command line of lanebeat-sim.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lb::sim {

struct SimOptions {
    std::string content;
    std::string data_dir;
    std::string songs;
    int scene = 0;
    double seconds = 600;
    std::string until_event, until_value;
    int fps = 60;
    bool fps_given = false;
    std::string replay;
    std::string script;
    bool autoplay = false;
    std::string ads = "complete";
    unsigned seed = 1;
    std::string trace_file;
    std::vector<std::pair<double, std::string>> screenshots;
    bool quiet = false;
    bool help = false;
};

// Fills `out`; on a bad command line returns false with a message naming
// the option.
bool parse_sim_options(int argc, char** argv, SimOptions& out, std::string& error);
std::string sim_usage();

}  // namespace lb::sim
