// A music file's format and exact length from its first and last bytes
// (audio_info_from_ends), so a library of thousands of songs is measured
// without decoding any of them. Whether the rest of the file plays is found
// out when it is played.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/audio_file.h"

namespace lb {

// For a content path under `root`, read with the content reader's checks;
// a file its ends do not settle (MP3, a damaged file) goes to audio_file_info.
bool probe_audio_file(const std::filesystem::path& root, std::string_view path, AudioInfo& info, std::string& error);

}  // namespace lb
