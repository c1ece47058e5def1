// WAV and Ogg Vorbis from bytes in memory. Every number a header gives is
// checked before it sizes anything: a damaged or hostile file costs an error
// line, never a huge allocation.
#include "engine/audio_file.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

#include <mpg123.h>

namespace lb {

namespace {

// Reading byte by byte works on any byte order and at any alignment.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The casts come before the shifts, so a high top byte does not run into the sign bit of an int.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The checks every format shares, in the order a reader would want them told.
bool check_layout(const AudioInfo& info, std::string& error) {
    if (info.channels < 1 || info.channels > audio_max_channels) {
        error = std::to_string(info.channels) + " channels (1 to " + std::to_string(audio_max_channels) + " supported)";
        return false;
    }
    if (info.rate < audio_min_rate || info.rate > audio_max_rate) {
        error = "sample rate " + std::to_string(info.rate) + " Hz (" + std::to_string(audio_min_rate) + " to " +
                std::to_string(audio_max_rate) + " Hz supported)";
        return false;
    }
    return true;
}

bool check_length(const AudioInfo& info, std::string& error) {
    // Must run after check_layout(): the rate has to be known as valid before the message below
    // divides by it.
    if (info.frames <= 0) {
        error = "no sound in it";
        return false;
    }
    if (info.frames > audio_max_seconds * info.rate) {
        error = "too long (" + std::to_string(info.frames / info.rate) + " s, at most " +
                std::to_string(audio_max_seconds) + " s)";
        return false;
    }
    return true;
}

// --- WAV ------------------------------------------------------------------------

struct WavLayout {
    int code = 0;        // 1 integer PCM, 3 float
    int bits = 0;
    int block = 0;       // bytes per frame
    size_t data = 0;     // offset of the first frame
};

// `total`: the whole file's size when `b` is only its start (the data
// chunk may run past what was read).
bool parse_wav(std::span<const uint8_t> b, WavLayout& w, AudioInfo& info, std::string& error, uint64_t total = 0) {
    info = {};
    total = std::max<uint64_t>(total, b.size());
    info.format = AudioInfo::Format::Wav;
    bool have_fmt = false, have_data = false;
    size_t data_bytes = 0;
    for (size_t pos = 12; pos + 8 <= b.size();) {
        const uint8_t* c = b.data() + pos;
        const size_t size = le32(c + 4);
        const size_t body = pos + 8;
        const size_t avail = b.size() - body;
        if (std::memcmp(c, "fmt ", 4) == 0) {
            if (size < 16 || size > avail) {
                error = "damaged WAV format chunk";
                return false;
            }
            w.code = le16(c + 8);
            info.channels = le16(c + 10);
            info.rate = int(std::min<uint32_t>(le32(c + 12), INT_MAX));
            w.block = le16(c + 20);
            w.bits = le16(c + 22);
            // The extensible form names the encoding in its sub-format.
            if (w.code == 0xFFFE && size >= 40) w.code = le16(c + 32);
            have_fmt = true;
        } else if (std::memcmp(c, "data", 4) == 0 && have_fmt) {
            w.data = body;
            data_bytes = size_t(std::min<uint64_t>(size, total - body));   // a cut-off file plays what it holds
            have_data = true;
            break;
        }
        if (size > avail) break;
        pos = body + size + (size & 1);
    }
    if (!have_fmt) {
        error = "WAV file without a format chunk";
        return false;
    }
    if (!check_layout(info, error)) return false;
    const bool pcm = w.code == 1 && (w.bits == 8 || w.bits == 16 || w.bits == 24 || w.bits == 32);
    const bool flt = w.code == 3 && (w.bits == 32 || w.bits == 64);
    if (!pcm && !flt) {
        error = "unsupported WAV encoding (format " + std::to_string(w.code) + ", " + std::to_string(w.bits) + " bits)";
        return false;
    }
    if (w.block != info.channels * (w.bits / 8)) {
        error = "damaged WAV format chunk (frame size " + std::to_string(w.block) + ")";
        return false;
    }
    if (!have_data) {
        error = "WAV file without sound data";
        return false;
    }
    info.frames = int64_t(data_bytes / size_t(w.block));
    return check_length(info, error);
}

float wav_sample(const uint8_t* p, const WavLayout& w) {
    switch (w.bits) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1 and 192 gives 0.5.
        case 8: return (float(p[0]) - 128.0f) / 128.0f;
        case 16: return float(int16_t(le16(p))) / 32768.0f;
        // The three bytes go to the top of a 32-bit number, so the sign bit lands in place and the
        // 32-bit scale applies.
        case 24: return float(double(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24)) / 2147483648.0);
        case 32:
            if (w.code == 3) {
                float f;
                const uint32_t u = le32(p);
                std::memcpy(&f, &u, 4);
                return f;
            }
            return float(double(int32_t(le32(p))) / 2147483648.0);
        // Only 64-bit floats get here, since parse_wav() refuses other sizes.
        default: {
            uint64_t u = uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
            double d;
            std::memcpy(&d, &u, 8);
            return float(d);
        }
    }
}

class WavDecoder final : public AudioDecoder {
public:
    // Keeps a view of the bytes, not a copy, so they must outlive the decoder.
    WavDecoder(std::span<const uint8_t> b, const WavLayout& w, const AudioInfo& info) : bytes_(b), w_(w) { info_ = info; }

    // Writes two floats per frame: mono is doubled, and channels after the second are skipped.
    // Returns 0 at the end.
    int read(float* out, int max) override {
        const int64_t n = std::min<int64_t>(max, info_.frames - pos_);
        if (n <= 0) return 0;
        const size_t step = size_t(w_.bits / 8);
        const uint8_t* p = bytes_.data() + w_.data + size_t(pos_) * size_t(w_.block);
        for (int64_t i = 0; i < n; ++i, p += w_.block) {
            const float l = wav_sample(p, w_);
            const float r = info_.channels > 1 ? wav_sample(p + step, w_) : l;
            out[2 * i] = l;
            out[2 * i + 1] = r;
        }
        pos_ += n;
        return int(n);
    }
    bool seek(int64_t frame) override {
        // The position just past the last frame is allowed; the next read() then gives 0.
        if (frame < 0 || frame > info_.frames) return false;
        pos_ = frame;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    WavLayout w_;
    int64_t pos_ = 0;
};

// --- Ogg ------------------------------------------------------------------------

// Ogg's CRC-32 (polynomial 0x04c11db7, most significant bit first), four
// bytes a step: table k gives a byte's effect k bytes before the end.
using OggCrcTables = std::array<std::array<uint32_t, 256>, 4>;

constexpr OggCrcTables make_ogg_crc() {
    OggCrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
        t[0][i] = r;
    }
    for (size_t k = 1; k < t.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    return t;
}
constexpr OggCrcTables kOggCrc = make_ogg_crc();

uint32_t ogg_crc(uint32_t crc, const uint8_t* p, size_t n) {
    for (; n >= 4; n -= 4, p += 4) {
        crc ^= uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
        crc = kOggCrc[3][crc >> 24] ^ kOggCrc[2][(crc >> 16) & 0xFF] ^ kOggCrc[1][(crc >> 8) & 0xFF] ^
              kOggCrc[0][crc & 0xFF];
    }
    for (; n > 0; --n, ++p) crc = (crc << 8) ^ kOggCrc[0][((crc >> 24) ^ *p) & 0xFF];
    return crc;
}

// A page that starts at `at`: its end, or 0 when it is incomplete or its
// checksum is wrong.
size_t ogg_page_end(std::span<const uint8_t> b, size_t at) {
    if (at + 27 > b.size() || std::memcmp(b.data() + at, "OggS", 4) != 0 || b[at + 4] != 0) return 0;
    const size_t segs = b[at + 26];
    if (at + 27 + segs > b.size()) return 0;
    size_t body = 0;
    for (size_t i = 0; i < segs; ++i) body += b[at + 27 + i];
    const size_t end = at + 27 + segs + body;
    if (end > b.size()) return 0;
    // The checksum counts its own four bytes as zeros.
    static constexpr uint8_t kZeros[4] = {};
    uint32_t crc = ogg_crc(0, b.data() + at, 22);
    crc = ogg_crc(crc, kZeros, 4);
    crc = ogg_crc(crc, b.data() + at + 26, end - at - 26);
    return crc == le32(b.data() + at + 22) ? end : 0;
}

// Whether the last whole page in the file closes the stream. A file cut off
// mid-way ends on a partial page, or on a whole one that does not.
bool ogg_ends_properly(std::span<const uint8_t> b) {
    if (b.size() < 27) return false;
    // The largest page is 27 + 255 + 255 * 255 = 65307 bytes. The limit keeps the search short in
    // a big file.
    const size_t lowest = b.size() > 2 * 65307 ? b.size() - 2 * 65307 : 0;   // two pages at their largest
    // Goes backwards from the last place where a page header still fits, down to and including
    // lowest.
    for (size_t at = b.size() - 27 + 1; at-- > lowest;) {
        // The letter test is cheap and spares most positions the checksum. Sound data that happens
        // to look like a page start fails the checksum.
        if (b[at] != 'O' || ogg_page_end(b, at) == 0) continue;
        // Bit 0x04 marks the last page of a stream.
        return (b[at + 5] & 0x04) != 0;
    }
    return false;
}

// The three header packets (identification, comment, setup), put together
// from the pages at the start of the file. False when those pages are cut
// short or damaged.
bool ogg_header_packets(std::span<const uint8_t> b, std::array<std::vector<uint8_t>, 3>& packets,
                        size_t* pages_end = nullptr) {
    size_t k = 0;
    size_t at = 0;
    for (; k < packets.size();) {
        const size_t end = ogg_page_end(b, at);
        if (end == 0) return false;
        const size_t segs = b[at + 26];
        size_t data = at + 27 + segs;
        for (size_t i = 0; i < segs && k < packets.size(); ++i) {
            const size_t len = b[at + 27 + i];
            packets[k].insert(packets[k].end(), b.begin() + std::ptrdiff_t(data), b.begin() + std::ptrdiff_t(data + len));
            data += len;
            if (len < 255) ++k;   // a lacing value under 255 ends a packet
        }
        at = end;
    }
    if (pages_end) *pages_end = at;
    return true;
}

// The comment packet's lengths must stay inside it: the decoder trusts them
// (a vendor or comment length past the packet makes it write out of bounds).
bool ogg_comments_fit(const std::vector<uint8_t>& p) {
    if (p.size() < 7 + 8 || p[0] != 3 || std::memcmp(p.data() + 1, "vorbis", 6) != 0) return false;
    size_t at = 7;
    auto take = [&](size_t n) {
        // at never passes the end, so the subtraction cannot wrap around even when n is huge.
        if (p.size() - at < n) return false;
        at += n;
        return true;
    };
    // The size test above makes sure these four bytes exist.
    const size_t vendor = le32(p.data() + at);
    if (!take(4) || !take(vendor) || !take(4)) return false;
    // take() has already moved past the count, hence the 4 back.
    const size_t count = le32(p.data() + at - 4);
    // Each comment needs at least its 4-byte length, so a higher count cannot be true.
    if (count > (p.size() - at) / 4) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!take(4)) return false;
        if (!take(le32(p.data() + at - 4))) return false;
    }
    return at < p.size() && (p[at] & 1) != 0;   // the framing bit
}

// The identification header on the first page: channels and rate, checked
// before the decoder sizes its buffers from them.
bool parse_ogg_id(std::span<const uint8_t> b, AudioInfo& info, std::string& error, size_t* headers_end = nullptr) {
    info = {};
    info.format = AudioInfo::Format::Ogg;
    if (b.size() < 28 || (b[5] & 0x02) == 0) {
        error = "damaged Ogg file (no first page)";
        return false;
    }
    const size_t p = 27 + size_t(b[26]);
    if (p + 30 > b.size() || b[p] != 1 || std::memcmp(b.data() + p + 1, "vorbis", 6) != 0) {
        error = "Ogg file without Vorbis sound";
        return false;
    }
    info.channels = b[p + 11];
    info.rate = int(std::min<uint32_t>(le32(b.data() + p + 12), INT_MAX));
    if (!check_layout(info, error)) return false;
    std::array<std::vector<uint8_t>, 3> packets;
    if (!ogg_header_packets(b, packets, headers_end)) {
        error = "damaged Ogg file (its header pages are cut short or damaged)";
        return false;
    }
    if (!ogg_comments_fit(packets[1])) {
        error = "damaged Ogg Vorbis comment header";
        return false;
    }
    if (packets[2].size() < 7 || packets[2][0] != 5 || std::memcmp(packets[2].data() + 1, "vorbis", 6) != 0) {
        error = "damaged Ogg Vorbis setup header";
        return false;
    }
    return true;
}

// The length stb_vorbis reads from a file's end, from its last bytes alone:
// the first page that closes the stream, looking forward from 64 KB before
// the end, gives its granule position. `tail` holds the file's last bytes,
// `size` is the file's; -1 when the tail is too short to tell.
constexpr size_t kOggLengthWindow = 65536;

int64_t ogg_length_from_tail(std::span<const uint8_t> tail, uint64_t size) {
    if (tail.size() < kOggLengthWindow || size < kOggLengthWindow) return -1;
    const size_t from = tail.size() - kOggLengthWindow;
    for (size_t at = from; at + 27 <= tail.size();) {
        const size_t end = ogg_page_end(tail, at);
        if (end == 0) {
            ++at;
            continue;
        }
        if ((tail[at + 5] & 0x04) == 0) {
            at = end;
            continue;
        }
        const uint32_t lo = le32(tail.data() + at + 6), hi = le32(tail.data() + at + 10);
        if (lo == 0xFFFFFFFFu && hi == 0xFFFFFFFFu) return 0;
        return hi ? int64_t(0xFFFFFFFEu) : int64_t(lo);   // the decoder saturates past 32 bits
    }
    return -1;
}

// Everything stb_vorbis allocates comes from this one block, so a setup
// header asking for huge tables fails cleanly instead of exhausting memory.
constexpr int kVorbisArena = 1 << 20;

class OggDecoder final : public AudioDecoder {
public:
    ~OggDecoder() override {
        // Runs before the members are destroyed, so the arena that holds the decoder's state still
        // exists. It also covers an open() that failed after v_ was made.
        if (v_) stb_vorbis_close(v_);
    }

    bool open(std::span<const uint8_t> b, std::string& error) {
        if (!parse_ogg_id(b, info_, error) || !open_setup(b, error)) return false;
        if (!ogg_ends_properly(b)) {
            error = "its length cannot be read: the file is cut short or damaged";
            return false;
        }
        const unsigned n = stb_vorbis_stream_length_in_samples(v_);
        info_.frames = n == 0xFFFFFFFFu ? 0 : int64_t(n);
        if (!check_length(info_, error)) return false;
        channels_ = std::min(info_.channels, 2);
        return true;
    }

    // The decoder made from the headers (its first audio frame decoded).
    bool open_setup(std::span<const uint8_t> b, std::string& error) {
        if (b.size() > size_t(INT_MAX)) {
            error = "too large";
            return false;
        }
        arena_.reset(new char[size_t(kVorbisArena)]);   // not cleared: untouched pages cost no memory
        stb_vorbis_alloc a{arena_.get(), kVorbisArena};
        int err = 0;
        v_ = stb_vorbis_open_memory(b.data(), int(b.size()), &err, &a);
        if (!v_) {
            error = err == VORBIS_outofmem ? "damaged Ogg Vorbis setup (asks for too much memory)"
                                           : "damaged Ogg Vorbis stream (decoder error " + std::to_string(err) + ")";
            return false;
        }
        return true;
    }

    int read(float* out, int max) override {
        int done = 0;
        while (done < max && pos_ < info_.frames) {
            // left_ and right_ hold kBlock frames, so a longer request goes in pieces: 2500 frames
            // are read as 1024, 1024 and 452.
            const int want = int(std::min<int64_t>({int64_t(max - done), int64_t(kBlock), info_.frames - pos_}));
            float* ch[2] = {left_.data(), right_.data()};
            const int got = stb_vorbis_get_samples_float(v_, channels_, ch, want);
            if (got <= 0) {
                failed_ = true;   // the header promised more than the data holds
                break;
            }
            // Mono sound fills only left_, which then serves both sides.
            const float* r = channels_ > 1 ? right_.data() : left_.data();
            for (int i = 0; i < got; ++i) {
                out[2 * (done + i)] = left_[size_t(i)];
                out[2 * (done + i) + 1] = r[i];
            }
            done += got;
            pos_ += got;
        }
        return done;
    }

    bool seek(int64_t frame) override {
        if (frame < 0 || frame > info_.frames) return false;
        if (!stb_vorbis_seek(v_, unsigned(frame))) {
            failed_ = true;
            return false;
        }
        pos_ = frame;
        return true;
    }

private:
    static constexpr int kBlock = 1024;
    std::unique_ptr<char[]> arena_;
    stb_vorbis* v_ = nullptr;
    int channels_ = 1;
    int64_t pos_ = 0;
    std::array<float, kBlock> left_{}, right_{};
};

// --- MP3 ------------------------------------------------------------------------

// libmpg123 reads the bytes in memory through these, as if from a file.
struct Mp3Source {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

mpg123_ssize_t mp3_read(void* handle, void* out, size_t n) {
    auto* s = static_cast<Mp3Source*>(handle);
    const size_t k = std::min(n, s->bytes.size() - s->at);
    std::memcpy(out, s->bytes.data() + s->at, k);
    s->at += k;
    return mpg123_ssize_t(k);
}

off_t mp3_seek(void* handle, off_t offset, int whence) {
    auto* s = static_cast<Mp3Source*>(handle);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(s->at) : int64_t(s->bytes.size());
    const int64_t to = base + int64_t(offset);
    if (to < 0 || to > int64_t(s->bytes.size())) return off_t(-1);
    s->at = size_t(to);
    return off_t(to);
}

class Mp3Decoder final : public AudioDecoder {
public:
    ~Mp3Decoder() override {
        if (h_) mpg123_delete(h_);
    }

    bool open(std::span<const uint8_t> b, std::string& error) {
        info_ = {};
        info_.format = AudioInfo::Format::Mp3;
        static const bool ready = mpg123_init() == MPG123_OK;   // a no-op on current versions
        int err = MPG123_OK;
        if (ready) h_ = mpg123_new(nullptr, &err);
        if (!h_) {
            error = "the MP3 decoder cannot start";
            return false;
        }
        source_.bytes = b;
        // Quiet (its messages are ours to give), one format for the whole
        // stream (a file glued from others is refused, not played in bits),
        // float stereo out.
        mpg123_param(h_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_FRANKENSTEIN | MPG123_FORCE_FLOAT | MPG123_FORCE_STEREO, 0);
        // A seek decodes this many frames before its own first: an encoder's
        // bit reservoir may reach back further than the library's default
        // allows for, and the first frames after a seek would be silent.
        mpg123_param(h_, MPG123_PREFRAMES, 16, 0);
        mpg123_format_none(h_);
        for (const long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
            mpg123_format(h_, rate, MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (mpg123_replace_reader_handle(h_, mp3_read, mp3_seek, nullptr) != MPG123_OK ||
            mpg123_open_handle(h_, &source_) != MPG123_OK) {
            error = "damaged MP3 file (" + std::string(mpg123_strerror(h_)) + ")";
            return false;
        }
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(h_, &rate, &channels, &encoding) != MPG123_OK) {
            error = "damaged MP3 file (no sound frame: " + std::string(mpg123_strerror(h_)) + ")";
            return false;
        }
        mpg123_format_none(h_);
        mpg123_format(h_, rate, channels, encoding);
        mpg123_frameinfo2 fi{};
        mpg123_info2(h_, &fi);
        info_.rate = int(rate);
        info_.channels = fi.mode == MPG123_M_MONO ? 1 : 2;
        if (!check_layout(info_, error)) return false;
        // The length from walking the frame headers (no sound is decoded for
        // it): an encoder's header may claim more than a cut-off file holds.
        if (mpg123_scan(h_) != MPG123_OK) {
            error = "damaged MP3 file (" + std::string(mpg123_strerror(h_)) + ")";
            return false;
        }
        const off_t n = mpg123_length(h_);
        info_.frames = n < 0 ? 0 : int64_t(n);
        return check_length(info_, error);
    }

    int read(float* out, int max) override {
        int done = 0;
        while (done < max && pos_ < info_.frames) {
            const int64_t want = std::min<int64_t>(max - done, info_.frames - pos_);
            size_t got = 0;
            const int r = mpg123_read(h_, out + 2 * size_t(done), size_t(want) * 2 * sizeof(float), &got);
            const int frames = int(got / (2 * sizeof(float)));
            done += frames;
            pos_ += frames;
            if (r == MPG123_NEW_FORMAT) continue;
            if (r != MPG123_OK || frames == 0) {
                failed_ = r != MPG123_DONE || pos_ < info_.frames;   // the header promised more than the data holds
                break;
            }
        }
        return done;
    }

    bool seek(int64_t frame) override {
        if (frame < 0 || frame > info_.frames) return false;
        if (mpg123_seek(h_, off_t(frame), SEEK_SET) < 0) {
            failed_ = true;
            return false;
        }
        pos_ = frame;
        return true;
    }

private:
    mpg123_handle* h_ = nullptr;
    Mp3Source source_;
    int64_t pos_ = 0;
};

// An MP3 file starts with an ID3v2 tag or a frame header (sync, a layer, a
// usable bitrate and rate).
bool is_mp3(std::span<const uint8_t> b) {
    if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0) return true;
    return b.size() >= 4 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] & 0x06) != 0 && (b[2] & 0xF0) != 0xF0 &&
           (b[2] & 0x0C) != 0x0C;
}

// --- silence first ------------------------------------------------------------

class LeadInDecoder final : public AudioDecoder {
public:
    LeadInDecoder(std::unique_ptr<AudioDecoder> inner, int64_t lead) : inner_(std::move(inner)), lead_(lead) {
        info_ = inner_->info();
        info_.frames += lead_;
    }

    int read(float* out, int max) override {
        int done = 0;
        if (pos_ < lead_) {
            done = int(std::min<int64_t>(max, lead_ - pos_));
            std::fill(out, out + 2 * size_t(done), 0.0f);
            pos_ += done;
        }
        if (done < max) {
            const int got = inner_->read(out + 2 * size_t(done), max - done);
            pos_ += got;
            done += got;
            failed_ = inner_->failed();
        }
        return done;
    }

    bool seek(int64_t frame) override {
        if (frame < 0 || frame > info_.frames) return false;
        if (!inner_->seek(std::max<int64_t>(0, frame - lead_))) {
            failed_ = inner_->failed();
            return false;
        }
        pos_ = frame;
        return true;
    }

private:
    std::unique_ptr<AudioDecoder> inner_;
    int64_t lead_ = 0;
    int64_t pos_ = 0;
};

bool is_wav(std::span<const uint8_t> b) {
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVE", 4) == 0;
}
bool is_ogg(std::span<const uint8_t> b) { return b.size() >= 4 && std::memcmp(b.data(), "OggS", 4) == 0; }

}  // namespace

std::unique_ptr<AudioDecoder> AudioDecoder::open(std::span<const uint8_t> bytes, std::string& error) {
    if (is_wav(bytes)) {
        WavLayout w;
        AudioInfo info;
        if (!parse_wav(bytes, w, info, error)) return nullptr;
        return std::make_unique<WavDecoder>(bytes, w, info);
    }
    if (is_ogg(bytes)) {
        auto d = std::make_unique<OggDecoder>();
        if (!d->open(bytes, error)) return nullptr;
        return d;
    }
    if (is_mp3(bytes)) {
        auto d = std::make_unique<Mp3Decoder>();
        if (!d->open(bytes, error)) return nullptr;
        return d;
    }
    error = bytes.empty() ? "empty file" : "not a WAV, Ogg Vorbis or MP3 file";
    return nullptr;
}

std::unique_ptr<AudioDecoder> with_lead_in(std::unique_ptr<AudioDecoder> decoder, int64_t frames) {
    if (!decoder || frames <= 0) return decoder;
    return std::make_unique<LeadInDecoder>(std::move(decoder), frames);
}

EndsInfo audio_info_from_ends(std::span<const uint8_t> head, std::span<const uint8_t> tail, uint64_t size,
                              AudioInfo& info, std::string& error, bool decode_setup) {
    if (head.size() >= size) return read_audio_info(head, info, error) ? EndsInfo::Known : EndsInfo::Refused;
    // From here on every doubt goes to the whole file, so a refusal always
    // carries the whole file's message.
    std::string why;
    if (is_wav(head)) {
        WavLayout w;
        return parse_wav(head, w, info, why, size) ? EndsInfo::Known : EndsInfo::NeedWhole;
    }
    if (!is_ogg(head)) return EndsInfo::NeedWhole;   // MP3 lengths come from its frames
    size_t headers_end = 0;
    if (!parse_ogg_id(head, info, why, &headers_end) || size < kOggLengthWindow + headers_end ||
        !ogg_ends_properly(tail))
        return EndsInfo::NeedWhole;
    const int64_t frames = ogg_length_from_tail(tail, size);
    if (frames < 0 || frames == 0xFFFFFFFFu) return EndsInfo::NeedWhole;
    info.frames = frames;
    if (!check_length(info, why)) return EndsInfo::NeedWhole;
    // The decoder opens on the headers and its first audio page, all in the head.
    if (decode_setup && !(OggDecoder().open_setup(head, why))) return EndsInfo::NeedWhole;
    return EndsInfo::Known;
}

bool read_audio_info(std::span<const uint8_t> bytes, AudioInfo& info, std::string& error) {
    // A WAV header gives everything, so no decoder is made. For Ogg the length comes from an
    // opened stream, so one is opened and dropped again.
    if (is_wav(bytes)) {
        WavLayout w;
        return parse_wav(bytes, w, info, error);
    }
    auto d = AudioDecoder::open(bytes, error);
    if (!d) return false;
    info = d->info();
    return true;
}

}  // namespace lb
