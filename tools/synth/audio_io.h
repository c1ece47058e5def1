// Reading and writing sound files through libsndfile.
#pragma once

#include <string>

#include "dsp.h"

namespace lb::synth {

// Writes Ogg Vorbis (".ogg", moderate quality) or 16-bit WAV (".wav"),
// through a temporary file renamed into place, so a failed run leaves the
// previous file untouched. Returns "" or what went wrong.
std::string write_audio(const std::string& path, const Stereo& audio);

// Decodes a written file and finds its highest sample, in dBFS: what the
// player hears, encoder overshoot included. Returns "" or what went wrong.
std::string file_peak_db(const std::string& path, double& peak_db);

// Reads any file libsndfile knows, mixed to mono and resampled to k_rate.
// Returns "" or what went wrong.
std::string read_mono(const std::string& path, std::vector<float>& out);

}  // namespace lb::synth
