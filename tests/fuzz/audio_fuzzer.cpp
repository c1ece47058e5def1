// A sound file's bytes through the header checks, the decoders and the
// engine's loading: either a clip whose layout and length keep to the limits
// or one error line; nothing sized past what the limits allow.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio_file.h"
#include "engine/engine_impl.h"
#include "engine/mixer.h"
#include "fuzz_support.h"

namespace {

// Mutations break the Ogg pages' checksums, which stops them at the first
// check; putting the checksums right lets them reach the decoder.
void fix_ogg_checksums(std::vector<uint8_t>& b) {
    for (size_t at = 0; at + 27 <= b.size() && std::memcmp(b.data() + at, "OggS", 4) == 0;) {
        const size_t segs = b[at + 26];
        if (at + 27 + segs > b.size()) return;
        size_t end = at + 27 + segs;
        for (size_t i = 0; i < segs; ++i) end += b[at + 27 + i];
        if (end > b.size()) return;
        uint32_t crc = 0;
        for (size_t i = at; i < end; ++i) {
            crc ^= uint32_t(i >= at + 22 && i < at + 26 ? 0 : b[i]) << 24;
            for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
        for (int k = 0; k < 4; ++k) b[at + 22 + size_t(k)] = uint8_t(crc >> (8 * k));
        at = end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    fix_ogg_checksums(bytes);
    data = bytes.data();
    std::string error;
    auto dec = lb::AudioDecoder::open(bytes, error);
    if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0) {
        // The header-only path of WAV files agrees with the decoder.
        lb::AudioInfo info;
        std::string info_error;
        LBFUZZ_CHECK(lb::read_audio_info(bytes, info, info_error) == bool(dec), info_error + " / " + error);
        LBFUZZ_CHECK(!dec || info.frames == dec->info().frames, "one length");
    }
    if (!dec) {
        LBFUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos, error);
        return 0;
    }
    const lb::AudioInfo info = dec->info();
    LBFUZZ_CHECK(info.rate >= lb::audio_min_rate && info.rate <= lb::audio_max_rate, std::to_string(info.rate));
    LBFUZZ_CHECK(info.channels >= 1 && info.channels <= lb::audio_max_channels, std::to_string(info.channels));
    LBFUZZ_CHECK(info.frames > 0 && info.frames <= lb::audio_max_seconds * info.rate, std::to_string(info.frames));

    // The first frames, then a seek into the middle.
    std::vector<float> block(2 * 1024);
    int64_t got = 0;
    for (int k = 0; k < 4; ++k) {
        const int n = dec->read(block.data(), 1024);
        LBFUZZ_CHECK(n >= 0 && n <= 1024, std::to_string(n));
        if (n == 0) break;
        got += n;
    }
    LBFUZZ_CHECK(got <= info.frames, std::to_string(got));
    if (dec->seek(info.frames / 2)) {
        const int n = dec->read(block.data(), 1024);
        LBFUZZ_CHECK(n >= 0 && n <= info.frames - info.frames / 2, std::to_string(n));
    }
    dec.reset();

    // As the engine loads it, at another rate: a short sound whole, music
    // as a stream whose first blocks are decoded.
    const bool short_sound = info.frames <= info.rate / 4;
    const bool music = info.frames > lb::stream_above_seconds * info.rate;
    if (!short_sound && !music) return 0;
    lb::ClipData clip;
    if (lb::decode_clip(bytes, 48000, true, clip, error)) {
        LBFUZZ_CHECK(clip.frames == lb::frames_at_rate(info.frames, info.rate, 48000), std::to_string(clip.frames));
        if (clip.stream) {
            for (int k = 0; k < 3; ++k) clip.stream->fill();
        } else {
            LBFUZZ_CHECK(clip.pcm.size() == size_t(clip.frames) * size_t(clip.channels), "the whole clip");
        }
    } else {
        LBFUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos, error);
    }
    return 0;
}
