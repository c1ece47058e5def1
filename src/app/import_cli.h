// lanebeat-import: a community chart file (.sm, .ssc, 4-key .osu) into the
// game's own song folder, to inspect, edit or ship like a built-in song.
#pragma once

#include <cstdio>
#include <string>

namespace lb::import_cli {

std::string usage();

// The whole command: exit status 0 done, 1 the file could not be converted
// or written, 2 a bad command line. Reports go to `out`, problems to `err`.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace lb::import_cli
