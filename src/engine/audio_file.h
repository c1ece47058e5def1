// Sound files held in memory: the header is checked before anything is
// sized from it, then PCM is pulled in blocks as stereo float. WAV goes
// through our own reader, Ogg Vorbis through stb_vorbis, MP3 through
// libmpg123; the same code runs on every platform.
//
//   std::string why;
//   auto dec = AudioDecoder::open(bytes, why);   // null: `why` says what is wrong
//   dec->info().frames;                          // exact length, at info().rate
//   dec->read(stereo, 4096);                     // 0 at the end
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace lb {

struct AudioInfo {
    enum class Format : uint8_t { Wav, Ogg, Mp3 };
    Format format = Format::Wav;
    int rate = 0;
    int channels = 0;
    int64_t frames = 0;   // at `rate`
};

// What a header must keep to before anything is allocated from it.
inline constexpr int audio_min_rate = 8000;
inline constexpr int audio_max_rate = 192000;
inline constexpr int audio_max_channels = 8;
inline constexpr int64_t audio_max_seconds = 30 * 60;

class AudioDecoder {
public:
    // `bytes` must outlive the decoder. Null with `error` set when the file
    // is not a sound we play (the message is one line, without the path).
    static std::unique_ptr<AudioDecoder> open(std::span<const uint8_t> bytes, std::string& error);
    virtual ~AudioDecoder() = default;

    const AudioInfo& info() const { return info_; }
    // Up to `max` frames into `stereo` (2 * max floats: mono doubled, channels
    // past the second dropped). Fewer than asked only at the end, or where the
    // data is damaged; `failed()` tells the two apart.
    virtual int read(float* stereo, int max) = 0;
    virtual bool seek(int64_t frame) = 0;
    bool failed() const { return failed_; }

protected:
    AudioInfo info_;
    bool failed_ = false;
};

// The decoder's sound after `frames` of silence (at its rate): its length
// and positions include them.
std::unique_ptr<AudioDecoder> with_lead_in(std::unique_ptr<AudioDecoder> decoder, int64_t frames);

// The header alone (an Ogg file's setup is decoded too, to know it plays).
bool read_audio_info(std::span<const uint8_t> bytes, AudioInfo& info, std::string& error);

// The same from a file's first bytes `head` and last bytes `tail` (`size`:
// the whole file's), for measuring files without reading them whole.
// Known: `info` is what read_audio_info gives, with its checks but one
// unless `decode_setup`: an Ogg file's setup is not decoded (found out when
// it is played). Refused: `error` as read_audio_info words it. NeedWhole:
// the ends do not tell (MP3, a header past the head, a damaged file); ask
// read_audio_info. At least 64 KB of each end is needed for an Ogg length.
enum class EndsInfo : uint8_t { Known, Refused, NeedWhole };
inline constexpr size_t audio_ends_bytes = 64 * 1024;
EndsInfo audio_info_from_ends(std::span<const uint8_t> head, std::span<const uint8_t> tail, uint64_t size,
                              AudioInfo& info, std::string& error, bool decode_setup = false);

// A sound file's header, read by content path from the content folder
// `root` with the content reader's checks (engine/audio.cpp).
bool audio_file_info(const std::filesystem::path& root, std::string_view path, AudioInfo& info, std::string& error);

// Length at another rate, rounded to the nearest frame: what the resampled
// clip holds and the clock counts.
inline int64_t frames_at_rate(int64_t frames, int from_rate, int to_rate) {
    if (from_rate == to_rate || from_rate <= 0) return frames;
    return (frames * to_rate + from_rate / 2) / from_rate;
}

// Played at `percent` of its speed (tempo and pitch together): the clip's
// own rate counts as that share of it, and the length follows.
inline int64_t frames_at_speed(int64_t frames, int from_rate, int to_rate, int percent) {
    if (percent == 100) return frames_at_rate(frames, from_rate, to_rate);
    const int64_t den = int64_t(from_rate) * percent;
    if (den <= 0) return frames;
    return (frames * to_rate * 100 + den / 2) / den;
}

// A clip's key in the cache: its content path, or "PATH@PERCENT" for the
// clip played at that speed (clip_at_speed in platform/audio.h).
struct ClipKey {
    std::string_view file;
    int percent = 100;
};
ClipKey parse_clip_key(std::string_view key);

}  // namespace lb
