#include "engine/audio_probe.h"

#include <cstring>

#include "engine/content_files.h"

namespace lb {

namespace {

uint32_t le(std::span<const uint8_t> b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + size_t(i)];
    return v;
}

bool tag(std::span<const uint8_t> b, size_t at, const char* t) {
    const size_t n = std::strlen(t);
    return at + n <= b.size() && std::memcmp(b.data() + at, t, n) == 0;
}

bool in_bounds(const AudioInfo& info, std::string& error) {
    if (info.rate < audio_min_rate || info.rate > audio_max_rate) {
        error = "sample rate " + std::to_string(info.rate) + " Hz is outside 8 to 192 kHz";
        return false;
    }
    if (info.channels < 1 || info.channels > audio_max_channels) {
        error = std::to_string(info.channels) + " channels; 1 to 8 are played";
        return false;
    }
    if (info.frames <= 0) {
        error = "holds no sound";
        return false;
    }
    if (info.frames / info.rate > audio_max_seconds) {
        error = "longer than the 30-minute limit";
        return false;
    }
    return true;
}

ProbeResult wav(std::span<const uint8_t> head, uint64_t size, AudioInfo& info, std::string& error) {
    int block = 0;
    for (size_t at = 12; at + 8 <= head.size();) {
        const uint32_t len = le(head, at + 4, 4);
        if (tag(head, at, "fmt ")) {
            if (len < 16 || at + 8 + 16 > head.size()) return ProbeResult::Unknown;
            const uint32_t format = le(head, at + 8, 2);
            if (format != 1 && format != 3 && format != 0xFFFE) return ProbeResult::Unknown;
            info.channels = int(le(head, at + 10, 2));
            info.rate = int(le(head, at + 12, 4));
            block = int(le(head, at + 20, 2));
        } else if (tag(head, at, "data")) {
            if (block <= 0) return ProbeResult::Unknown;
            // A data size past the end (streamed writers leave it so) counts what is there.
            const uint64_t have = size > at + 8 ? size - at - 8 : 0;
            info.format = AudioInfo::Format::Wav;
            info.frames = int64_t(std::min<uint64_t>(len, have) / uint64_t(block));
            return in_bounds(info, error) ? ProbeResult::Known : ProbeResult::Refused;
        }
        at += 8 + size_t(len) + (len & 1);
    }
    return ProbeResult::Unknown;   // the data chunk lies past what was read
}

ProbeResult ogg(std::span<const uint8_t> head, std::span<const uint8_t> tail, AudioInfo& info, std::string& error) {
    // The first page holds the identification packet alone.
    if (head.size() < 28) return ProbeResult::Unknown;
    const uint32_t serial = le(head, 14, 4);
    const size_t segments = head[26];
    const size_t packet = 27 + segments;
    if (!tag(head, packet, "\x01vorbis") || packet + 7 + 9 > head.size()) return ProbeResult::Unknown;
    if (le(head, packet + 7, 4) != 0) return ProbeResult::Unknown;
    info.format = AudioInfo::Format::Ogg;
    info.channels = head[packet + 11];
    info.rate = int(le(head, packet + 12, 4));
    // The last page of that stream carries the count of samples at its end.
    for (size_t at = tail.size() >= 27 ? tail.size() - 27 : 0; at + 1 > 0; --at) {
        if (tag(tail, at, "OggS") && at + 27 <= tail.size() && tail[at + 4] == 0 && le(tail, at + 14, 4) == serial) {
            const uint64_t granule = uint64_t(le(tail, at + 6, 4)) | (uint64_t(le(tail, at + 10, 4)) << 32);
            if (granule != ~uint64_t(0) && granule < (uint64_t(1) << 40)) {
                info.frames = int64_t(granule);
                return in_bounds(info, error) ? ProbeResult::Known : ProbeResult::Refused;
            }
        }
        if (at == 0) break;
    }
    return ProbeResult::Unknown;
}

}  // namespace

ProbeResult probe_audio(std::span<const uint8_t> head, std::span<const uint8_t> tail, uint64_t size,
                        AudioInfo& info, std::string& error) {
    info = AudioInfo{};
    if (tag(head, 0, "RIFF") && tag(head, 8, "WAVE")) return wav(head, size, info, error);
    if (tag(head, 0, "OggS")) return ogg(head, tail, info, error);
    return ProbeResult::Unknown;
}

bool probe_audio_file(const std::filesystem::path& root, std::string_view path, AudioInfo& info, std::string& error) {
    const ContentEnds ends = read_content_ends(root, path, ContentKind::Audio, audio_probe_bytes);
    if (!ends) {
        const std::string prefix = std::string(path) + ": ";
        error = ends.error.starts_with(prefix) ? ends.error.substr(prefix.size()) : ends.error;
        return false;
    }
    switch (probe_audio(ends.head, ends.tail, ends.size, info, error)) {
        case ProbeResult::Known: return true;
        case ProbeResult::Refused: return false;
        case ProbeResult::Unknown: break;
    }
    return audio_file_info(root, path, info, error);
}

}  // namespace lb
