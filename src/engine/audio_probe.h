// A music file's format and exact length from its first and last bytes, so
// a library of thousands of songs is measured without decoding any of them:
// a WAV header's data size, or an Ogg Vorbis stream's identification header
// and the granule position of its last page. Whether the rest of the file
// plays is found out when it is played.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "engine/audio_file.h"

namespace lb {

// How many bytes of each end the probe reads.
inline constexpr size_t audio_probe_bytes = 64 * 1024;

enum class ProbeResult { Known, Refused, Unknown };

// From the file's first bytes `head`, its last bytes `tail` and its size.
// Known: `info` is filled. Refused: `error` says why (one line, no path).
// Unknown: a format (or a layout) the probe does not read; ask the decoder.
ProbeResult probe_audio(std::span<const uint8_t> head, std::span<const uint8_t> tail, uint64_t size,
                        AudioInfo& info, std::string& error);

// The same for a content path under `root`, read with the content reader's
// checks; a file the probe cannot read goes to audio_file_info.
bool probe_audio_file(const std::filesystem::path& root, std::string_view path, AudioInfo& info, std::string& error);

}  // namespace lb
