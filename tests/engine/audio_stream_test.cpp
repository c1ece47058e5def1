// Sound files, streamed music and the resampler: headers refused before
// anything is sized from them, the ring refilled from a seek's frame, an
// underrun played as silence and counted, the band-limited conversion.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "engine/audio_file.h"
#include "engine/content_files.h"
#include "engine/engine_impl.h"
#include "engine/mixer.h"
#include "engine/music_stream.h"
#include "engine/resampler.h"
#include "headless/app.h"
#include "platform/audio.h"
#include "platform/engine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Builds WAV and Ogg files in memory, sound or with chosen header fields damaged, and runs them
// through the header reader, the decoder, the mixer's streams, the resampler and the engine. The
// put helpers write low byte first, as WAV requires. Most stream checks use a WAV whose samples
// encode their own position, so rendered output shows which part of the file was played. That
// needs the file and the mixer at the same 44100 Hz, since resampling would change the values.
// StreamRig joins one such clip to a mixer, and the last tests repeat the check through the engine
// with files on disk.
void put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void put32(Bytes& b, uint32_t v) { put16(b, v & 0xFFFF); put16(b, v >> 16); }
// t needs at least four characters; exactly four are written, with no terminator.
void tag(Bytes& b, const char* t) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i])); }

// The defaults describe a valid 16-bit stereo PCM file, so a case names only the fields it wants
// different.
struct WavSpec {
    int code = 1, bits = 16, channels = 2, rate = 44100;
    int block = -1;           // frame size the header claims; -1: the right one
    bool data_chunk = true;
};

Bytes wav(const WavSpec& w, const Bytes& data) {
    Bytes b;
    tag(b, "RIFF");
    // 36 counts what follows this field apart from the samples: 4 bytes for "WAVE", 24 for the
    // format chunk and 8 for the data chunk's header. With 400 bytes of samples the field holds
    // 436.
    put32(b, uint32_t(36 + data.size()));
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, 16);
    put16(b, uint32_t(w.code));
    put16(b, uint32_t(w.channels));
    put32(b, uint32_t(w.rate));
    // Bytes per frame: 2 channels of 16 bits make 4. A false size goes into the byte rate as well
    // as the block field, so the two agree with each other and only the comparison with channels
    // and bits can expose it.
    const int block = w.block >= 0 ? w.block : w.channels * w.bits / 8;
    put32(b, uint32_t(w.rate * block));
    put16(b, uint32_t(block));
    put16(b, uint32_t(w.bits));
    if (w.data_chunk) {
        tag(b, "data");
        put32(b, uint32_t(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    }
    return b;
}

// A 16-bit stereo WAV whose every sample tells which frame it is: the left
// channel holds code(i), the right its negative, so a frame out of place
// shows at once.
int16_t code(int64_t i) { return int16_t(((i * 37) % 65521) - 32760); }

// Frame 0 holds -32760 and frame 1 holds -32723. 37 and 65521 share no factor, so the codes repeat
// only after 65521 frames, about 1.5 seconds, and any shorter run has no two frames alike.
Bytes coded_wav(int64_t frames, int rate = 44100) {
    Bytes d;
    d.reserve(size_t(frames) * 4);
    for (int64_t i = 0; i < frames; ++i) {
        put16(d, uint16_t(code(i)));
        // The negation cannot overflow, because code() stays between -32760 and 32760 and never
        // gives the int16_t minimum.
        put16(d, uint16_t(int16_t(-code(i))));
    }
    return wav({.rate = rate}, d);
}

// Returns the left sample as its 16-bit code, not a frame number; callers compare it with code(i).
// Multiplying by 32768 undoes the decoder's scaling, so 0.5 gives 16384.
int64_t frame_of(const float* lr) { return std::lround(double(lr[0]) * 32768.0); }

// Whether `out` holds frames first, first + 1, ... exactly (-1: silence).
::testing::AssertionResult holds_frames(const std::vector<float>& out, size_t from, size_t n, int64_t first) {
    for (size_t i = 0; i < n; ++i) {
        // from and n count stereo frames, so out must hold at least 2 * (from + n) floats.
        const float* lr = out.data() + 2 * (from + i);
        // Comparing floats exactly is right here: a stream at the mixer's own rate and full volume
        // passes samples through unchanged, and silence is written as plain zeros.
        const bool ok = first < 0 ? (lr[0] == 0 && lr[1] == 0)
                                  : (frame_of(lr) == code(first + int64_t(i)) && lr[1] == -lr[0]);
        if (!ok)
            return ::testing::AssertionFailure() << "output frame " << from + i << " holds " << frame_of(lr)
                                                 << ", expected " << (first < 0 ? 0 : code(first + int64_t(i)));
    }
    return ::testing::AssertionSuccess();
}

// A sine coded by libsndfile in `format` (Ogg Vorbis, or MP3 through LAME);
// with `noise`, a hiss over it, which takes many more bytes to code.
Bytes coded(int format, int rate, int channels, int frames, bool noise = false) {
    const fs::path p = fs::temp_directory_path() / ("lb_coded_" + std::to_string(::getpid()));
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    std::vector<float> s(size_t(frames * channels));
    uint32_t seed = 12345;
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = 0.3f * std::sin(float(i) * 0.01f);
        if (noise) s[i] += 0.2f * (float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24) - 0.5f);
    }
    sf_writef_float(f, s.data(), frames);
    sf_close(f);
    std::ifstream in(p, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(p);
    return b;
}

Bytes ogg(int rate, int channels, int frames) { return coded(SF_FORMAT_OGG | SF_FORMAT_VORBIS, rate, channels, frames); }
Bytes mp3(int rate, int channels, int frames) {
    return coded(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, rate, channels, frames);
}

// Ogg's identification header sits at a fixed place on the first page.
size_t ogg_id(const Bytes& b) { return 27 + size_t(b[26]); }

size_t ogg_page_end(const Bytes& b, size_t at) {
    // A page header is 27 bytes, the last of them the number of segments, followed by one length
    // byte per segment. With one segment of 30 bytes the page takes 27 + 1 + 30 = 58 bytes.
    size_t end = at + 27 + b[at + 26];
    for (size_t i = 0; i < b[at + 26]; ++i) end += b[at + 27 + i];
    return end;
}

// A damaged header whose page checksum is right, so that only the header
// checks can refuse it.
void rechecksum(Bytes& b, size_t at) {
    uint32_t crc = 0;
    for (size_t i = at; i < ogg_page_end(b, at); ++i) {
        // Ogg computes the checksum with its own four bytes, 22 to 25 of the page, taken as zero,
        // so the old value need not be cleared first. Bits go in from the top, and the result is
        // stored low byte first.
        crc ^= uint32_t(i >= at + 22 && i < at + 26 ? 0 : b[i]) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (size_t k = 0; k < 4; ++k) b[at + 22 + k] = uint8_t(crc >> (8 * k));
}

// The comment header starts the second page: its vendor string's length
// made to point past the packet (stb_vorbis then writes out of bounds).
Bytes ogg_with_vendor_length(uint32_t len) {
    Bytes b = ogg(44100, 1, 3000);
    const size_t page = ogg_page_end(b, 0);
    // Skips the second page's header and its segment table, which leaves the first byte of the
    // comment packet.
    const size_t packet = page + 27 + b[page + 26];
    // The packet opens with a type byte and the six letters "vorbis", so the length sits at offset
    // 7, low byte first.
    for (size_t k = 0; k < 4; ++k) b[packet + 7 + k] = uint8_t(len >> (8 * k));
    rechecksum(b, page);
    return b;
}

// Bits of an Ogg Vorbis packet, read and written least significant first.
struct Bits {
    Bytes& b;
    size_t base, at = 0;   // `at` counts bits from byte `base`
    uint32_t get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++at) v |= uint32_t((b[base + at / 8] >> (at % 8)) & 1) << i;
        return v;
    }
    void put(size_t bit, int n, uint32_t v) {
        for (int i = 0; i < n; ++i, ++bit) {
            const uint8_t m = uint8_t(1 << (bit % 8));
            b[base + bit / 8] = uint8_t((v >> i) & 1 ? b[base + bit / 8] | m : b[base + bit / 8] & ~m);
        }
    }
};

int ilog(uint32_t v) {
    int n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}

// Every small codebook's first codeword made 31 bits long: still a valid
// setup, and stb_vorbis's search over such a book (which starts with that
// entry) then works out (1 << 31) - 1, which overflows an int unless the
// decoder is built to wrap.
Bytes ogg_with_31_bit_codewords() {
    Bytes b = ogg(44100, 1, 20000);
    // The comment and setup packets share the second page; the setup is the
    // packet after the first whose last lacing value is under 255.
    const size_t page = ogg_page_end(b, 0);
    const size_t segs = b[page + 26];
    size_t packet = page + 27 + segs, i = 0;
    for (; i < segs; ++i) {
        packet += b[page + 27 + i];
        if (b[page + 27 + i] < 255) break;
    }
    if (b[packet] != 5) return {};
    Bits r{b, packet + 7};
    const int books = int(r.get(8)) + 1;
    for (int k = 0; k < books; ++k) {
        if (r.get(24) != 0x564342) return {};
        const uint32_t dims = r.get(16), entries = r.get(24);
        size_t first_length = 0;
        const bool ordered = r.get(1);
        if (ordered) {
            r.get(5);
            for (uint32_t e = 0; e < entries;) e += r.get(ilog(entries - e));
        } else {
            const bool sparse = r.get(1);
            for (uint32_t e = 0; e < entries; ++e) {
                if (sparse && !r.get(1)) continue;
                if (!first_length) first_length = r.at;
                r.get(5);
            }
            if (entries <= 8 && entries > 1 && first_length) r.put(first_length, 5, 30);
        }
        const uint32_t lookup = r.get(4);
        if (lookup == 1 || lookup == 2) {
            r.get(32);
            r.get(32);
            const int bits = int(r.get(4)) + 1;
            r.get(1);
            uint32_t values = entries * dims;
            if (lookup == 1) {
                values = 0;
                while (std::pow(double(values + 1), double(dims)) <= double(entries)) ++values;
            }
            r.at += size_t(bits) * values;
        }
    }
    rechecksum(b, page);
    return b;
}

TEST(OggDecoder, ALongCodewordDecodesWithoutSignedOverflow) {
    const Bytes b = ogg_with_31_bit_codewords();
    ASSERT_FALSE(b.empty()) << "the setup header was not where it should be";
    std::string error;
    auto dec = lb::AudioDecoder::open(b, error);
    // Whether it plays or stops as damaged, it is decoded to the end (under
    // UBSan an overflow in the decoder would end the test here).
    if (!dec) GTEST_SKIP() << error;
    std::vector<float> out(2 * 4096);
    int64_t total = 0;
    for (int n; (n = dec->read(out.data(), 4096)) > 0;) total += n;
    EXPECT_LE(total, dec->info().frames);
}

// --- headers --------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table may not capture anything. The file is
    // built when its test runs, not when the table is set up.
    Bytes (*make)();
    const char* error;        // nullptr: plays
};

Bytes d16(size_t frames, int channels) { return Bytes(frames * size_t(channels) * 2, 0x10); }

const HeaderCase kHeaders[] = {
    // A 2 KB file at 1 Hz once made the resampler ask for 718 MB.
    {"OneHertzWav", [] { return wav({.channels = 1, .rate = 1}, d16(1000, 1)); }, "sample rate 1 Hz"},
    {"FastWav", [] { return wav({.rate = 384000}, d16(100, 2)); }, "sample rate 384000 Hz"},
    {"NoChannels", [] { return wav({.channels = 0, .block = 2}, d16(100, 1)); }, "0 channels"},
    {"NineChannels", [] { return wav({.channels = 9}, d16(100, 9)); }, "9 channels"},
    {"AdpcmWav", [] { return wav({.code = 2, .bits = 4, .block = 1}, d16(100, 1)); }, "unsupported WAV encoding"},
    {"FrameSizeLies", [] { return wav({.block = 3}, d16(100, 2)); }, "damaged WAV format chunk"},
    {"NoDataChunk", [] { return wav({.data_chunk = false}, {}); }, "without sound data"},
    {"EmptyData", [] { return wav({}, {}); }, "no sound in it"},
    {"Text", [] { const std::string t = "not a sound at all"; return Bytes(t.begin(), t.end()); }, "not a WAV, Ogg Vorbis or MP3"},
    {"Empty", [] { return Bytes(); }, "empty file"},
    {"DataSizeTooLarge", [] {   // a cut-off WAV plays what it holds
         Bytes b = wav({}, d16(100, 2));
         b[40] = b[41] = b[42] = b[43] = 0xFF;
         return b;
     }, nullptr},
    {"Ogg", [] { return ogg(44100, 2, 30000); }, nullptr},
    {"CutOffOgg", [] { Bytes b = ogg(44100, 2, 200000); b.resize(b.size() / 2); return b; }, "cut short"},
    {"OneHertzOgg", [] { Bytes b = ogg(44100, 1, 3000); b[ogg_id(b) + 12] = 1; b[ogg_id(b) + 13] = 0; b[ogg_id(b) + 14] = 0; return b; },
     "sample rate 1 Hz"},
    {"NoChannelOgg", [] { Bytes b = ogg(44100, 1, 3000); b[ogg_id(b) + 11] = 0; return b; }, "0 channels"},
    {"OggVendorPastItsPacket", [] { return ogg_with_vendor_length(0xFFFFFFFFu); }, "damaged Ogg Vorbis comment header"},
    {"OggVendorJustPastItsPacket", [] { return ogg_with_vendor_length(5000); }, "damaged Ogg Vorbis comment header"},
    {"Mp3", [] { return mp3(44100, 2, 30000); }, nullptr},
    {"MonoMp3", [] { return mp3(22050, 1, 30000); }, nullptr},
    {"Id3TagWithoutSound", [] {
         // A tag header of ten bytes, then no frame at all.
         Bytes b(4000, 0x5A);
         const uint8_t tag[] = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 10};
         std::copy(std::begin(tag), std::end(tag), b.begin());
         return b;
     }, "damaged MP3"},
    {"Mp3FramesOfNoise", [] { Bytes b = mp3(44100, 2, 30000); std::fill(b.begin(), b.end(), uint8_t(0x5A)); b[0] = 0xFF; b[1] = 0xFB; b[2] = 0x90; return b; },
     "MP3"},
    {"OggSetupDamaged", [] { Bytes b = ogg(44100, 1, 3000); std::fill(b.begin() + 80, b.begin() + 400, uint8_t(0x5A)); return b; },
     "damaged Ogg"},
};

class AudioHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(AudioHeader, IsCheckedBeforeAnythingIsSizedFromIt) {
    const HeaderCase& c = GetParam();
    const Bytes b = c.make();
    lb::AudioInfo info;
    std::string error;
    const bool ok = lb::read_audio_info(b, info, error);
    std::string open_error;
    // Both entry points get the same bytes and have to agree, on the frame count for a good file
    // and on the exact message for a bad one.
    auto dec = lb::AudioDecoder::open(b, open_error);
    if (!c.error) {
        ASSERT_TRUE(ok) << error;
        ASSERT_TRUE(dec) << open_error;
        EXPECT_EQ(dec->info().frames, info.frames);
        EXPECT_GT(info.frames, 0);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_FALSE(dec);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error, open_error);
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AudioHeader, ::testing::ValuesIn(kHeaders),
                         [](const auto& i) { return std::string(i.param.name); });

// --- measured from the two ends ------------------------------------------------

// A music file many times the ends' size (coded once: the cases change copies).
Bytes long_ogg(int rate = 44100, int channels = 2) {
    static std::map<std::pair<int, int>, Bytes> made;
    Bytes& b = made[{rate, channels}];
    if (b.empty()) b = coded(SF_FORMAT_OGG | SF_FORMAT_VORBIS, rate, channels, 20 * rate, true);
    return b;
}

// Where each page starts.
std::vector<size_t> ogg_pages(const Bytes& b) {
    std::vector<size_t> at;
    for (size_t p = 0; p + 27 <= b.size(); p = ogg_page_end(b, p)) at.push_back(p);
    return at;
}

// The setup header's codebooks garbled, every page checksum right: only
// the decoder can tell.
Bytes long_ogg_with_damaged_setup() {
    Bytes b = long_ogg();
    const std::string mark = "\x05vorbis";
    const size_t setup = size_t(std::search(b.begin(), b.end(), mark.begin(), mark.end()) - b.begin());
    std::fill(b.begin() + std::ptrdiff_t(setup + 8), b.begin() + std::ptrdiff_t(setup + 40), uint8_t(0xFF));
    for (size_t page : ogg_pages(b))
        if (page <= setup && setup < ogg_page_end(b, page)) rechecksum(b, page);
    return b;
}

// The last page claiming `granule` samples (checksum right).
Bytes long_ogg_ending_at(uint64_t granule) {
    Bytes b = long_ogg();
    const size_t last = ogg_pages(b).back();
    for (size_t k = 0; k < 8; ++k) b[last + 6 + k] = uint8_t(granule >> (8 * k));
    rechecksum(b, last);
    return b;
}

// A WAV whose data chunk lies after a 100 KB chunk of notes.
Bytes wav_with_notes_first() {
    Bytes b = coded_wav(100000);
    Bytes notes;
    tag(notes, "LIST");
    put32(notes, 100000);
    notes.resize(notes.size() + 100000, 'x');
    b.insert(b.begin() + 36, notes.begin(), notes.end());
    return b;
}

struct EndsCase {
    const char* name;
    Bytes (*make)();
    lb::EndsInfo ends;    // what the file's first and last 64 KB tell
    bool plays;           // what the whole file tells
    // What they tell with the decoder opened on the head as well (a clip
    // measured without its samples); `ends` unless given.
    std::optional<lb::EndsInfo> ends_decoded = std::nullopt;
};

const EndsCase kEnds[] = {
    {"Ogg", [] { return long_ogg(); }, lb::EndsInfo::Known, true},
    {"MonoOggAt22k", [] { return long_ogg(22050, 1); }, lb::EndsInfo::Known, true},
    {"Wav", [] { return coded_wav(400000); }, lb::EndsInfo::Known, true},
    // The data chunk claims more than the file holds: what is there plays.
    {"CutOffWav", [] { Bytes b = coded_wav(400000); b.resize(b.size() - 1001); return b; }, lb::EndsInfo::Known, true},
    {"WavDataPastTheHead", wav_with_notes_first, lb::EndsInfo::NeedWhole, true},
    {"Mp3", [] { return coded(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 400000, true); },
     lb::EndsInfo::NeedWhole, true},
    {"CutOffOgg", [] { Bytes b = long_ogg(); b.resize(b.size() * 2 / 3); return b; }, lb::EndsInfo::NeedWhole, false},
    {"OggLastPageDamaged", [] { Bytes b = long_ogg(); b[b.size() - 10] ^= 0x55; return b; }, lb::EndsInfo::NeedWhole,
     false},
    {"OggOverHalfAnHour", [] { return long_ogg_ending_at(uint64_t(44100) * 1801); }, lb::EndsInfo::NeedWhole, false},
    {"OggPast32BitsOfSamples", [] { return long_ogg_ending_at(uint64_t(1) << 33); }, lb::EndsInfo::NeedWhole, false},
    // The one check the ends leave to the song's start.
    {"OggSetupDamaged", long_ogg_with_damaged_setup, lb::EndsInfo::Known, false, lb::EndsInfo::NeedWhole},
    // Files within the ends are the whole file: told alike, refusals too.
    {"ShortOgg", [] { return ogg(44100, 2, 30000); }, lb::EndsInfo::Known, true},
    {"ShortOggSetupDamaged", [] { Bytes b = ogg(44100, 1, 3000); std::fill(b.begin() + 80, b.begin() + 400, uint8_t(0x5A)); return b; },
     lb::EndsInfo::Refused, false},
    {"Text", [] { const std::string t = "not a sound at all"; return Bytes(t.begin(), t.end()); }, lb::EndsInfo::Refused,
     false},
};

class AudioEnds : public ::testing::TestWithParam<EndsCase> {};

TEST_P(AudioEnds, TellWhatTheWholeFileTellsOrLeaveItToTheWholeFile) {
    const EndsCase& c = GetParam();
    const Bytes b = c.make();
    const size_t each = std::min(lb::audio_ends_bytes, b.size());
    const Bytes head(b.begin(), b.begin() + std::ptrdiff_t(each)), tail(b.end() - std::ptrdiff_t(each), b.end());
    lb::AudioInfo whole;
    std::string whole_error;
    EXPECT_EQ(lb::read_audio_info(b, whole, whole_error), c.plays) << whole_error;
    for (const bool decoded : {false, true}) {
        const lb::EndsInfo expected = decoded ? c.ends_decoded.value_or(c.ends) : c.ends;
        lb::AudioInfo from_ends;
        std::string ends_error;
        EXPECT_EQ(int(lb::audio_info_from_ends(head, tail, b.size(), from_ends, ends_error, decoded)), int(expected))
            << ends_error << (decoded ? " (decoder opened)" : "");
        if (expected == lb::EndsInfo::Known && c.plays) {
            EXPECT_EQ(from_ends.frames, whole.frames);
            EXPECT_EQ(from_ends.rate, whole.rate);
            EXPECT_EQ(from_ends.channels, whole.channels);
            EXPECT_EQ(int(from_ends.format), int(whole.format));
        }
        if (expected == lb::EndsInfo::Refused) {
            EXPECT_EQ(ends_error, whole_error);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AudioEnds, ::testing::ValuesIn(kEnds),
                         [](const auto& i) { return std::string(i.param.name); });

// MP3 through libmpg123: the length is the encoder's (its delay and
// padding taken off), a seek lands on the very frame a read from the start
// reaches, and a file cut short is as long as what it holds.
TEST(Mp3Reader, LengthsAndSeeksAreExactToTheFrame) {
    constexpr int kFrames = 50000;
    const Bytes b = mp3(44100, 2, kFrames);
    std::string error;
    auto whole = lb::AudioDecoder::open(b, error);
    ASSERT_TRUE(whole) << error;
    EXPECT_EQ(whole->info().format, lb::AudioInfo::Format::Mp3);
    EXPECT_EQ(whole->info().rate, 44100);
    EXPECT_EQ(whole->info().channels, 2);
    EXPECT_EQ(whole->info().frames, kFrames);
    std::vector<float> all(size_t(kFrames) * 2 + 64);
    ASSERT_EQ(whole->read(all.data(), kFrames + 32), kFrames);
    EXPECT_FALSE(whole->failed());
    for (const int64_t at : {int64_t(12345), int64_t(0), int64_t(kFrames - 100)}) {
        auto d = lb::AudioDecoder::open(b, error);
        ASSERT_TRUE(d->seek(at));
        std::vector<float> part(200);
        ASSERT_EQ(d->read(part.data(), 100), 100);
        for (size_t i = 0; i < part.size(); ++i) ASSERT_NEAR(part[i], all[size_t(at) * 2 + i], 1e-6) << "from " << at;
    }
    Bytes cut = b;
    cut.resize(b.size() / 2);
    auto half = lb::AudioDecoder::open(cut, error);
    ASSERT_TRUE(half) << error;
    EXPECT_LT(half->info().frames, kFrames * 6 / 10);
    EXPECT_GT(half->info().frames, kFrames * 4 / 10);
    EXPECT_EQ(half->read(all.data(), kFrames), half->info().frames);
}

TEST(WavReader, EveryEncodingReadsTheSameValues) {
    // 0.5 and -0.25 in each encoding, as one stereo frame.
    struct Enc { int code, bits; Bytes data; };
    // 8-bit WAV is unsigned around 128, so 192 is (192 - 128) / 128 = 0.5 and 96 is -0.25. Wider
    // integers are signed with the low byte first: 0x4000 / 32768 = 0.5, and 0xE000 is -8192, or
    // -0.25. Format code 3 is IEEE float, where 0x3F000000 is 0.5.
    const Enc encs[] = {
        {1, 8, {192, 96}},
        {1, 16, {0x00, 0x40, 0x00, 0xE0}},
        {1, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0xE0}},
        {1, 32, {0, 0, 0, 0x40, 0, 0, 0, 0xE0}},
        {3, 32, {0, 0, 0, 0x3F, 0, 0, 0x80, 0xBE}},
        {3, 64, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0, 0, 0, 0, 0, 0, 0xD0, 0xBF}},
    };
    for (const Enc& e : encs) {
        std::string error;
        const Bytes b = wav({.code = e.code, .bits = e.bits}, e.data);
        auto dec = lb::AudioDecoder::open(b, error);
        ASSERT_TRUE(dec) << e.code << "/" << e.bits << ": " << error;
        float lr[2] = {};
        // Four frames are requested from a file of one: read() returns what there is, then 0 at
        // the end. lr has room for a single frame, which is enough only because the file holds no
        // more.
        ASSERT_EQ(dec->read(lr, 4), 1);
        EXPECT_FLOAT_EQ(lr[0], 0.5f) << e.code << "/" << e.bits;
        EXPECT_FLOAT_EQ(lr[1], -0.25f) << e.code << "/" << e.bits;
        EXPECT_EQ(dec->read(lr, 4), 0);
    }
}

// --- streams --------------------------------------------------------------------

// A mixer with one 12-second coded stream (at the mixer's rate, so frames
// come through bit for bit).
struct StreamRig {
    // 529200 frames, long enough that decode_clip() sets up a stream; the one-second clip further
    // down is decoded whole.
    static constexpr int64_t kFrames = 12 * 44100;
    lb::Mixer mixer{44100};
    lb::StreamDecoder decoder;
    lb::ClipData clip;
    int voice = -1;
    std::vector<float> out;

    // With threaded set, the decoder's own thread fills the ring. Otherwise inline_fill connects
    // the decoder in the mixer's inline mode, and with both off the mixer gets no decoder, so the
    // test has to call fill() itself.
    explicit StreamRig(bool threaded = false, bool inline_fill = true) : decoder(threaded) {
        std::string error;
        EXPECT_TRUE(lb::decode_clip(coded_wav(kFrames), 44100, true, clip, error)) << error;
        EXPECT_TRUE(clip.stream) << "12 s of music streams";
        decoder.add(clip.stream.get());
        if (threaded || inline_fill) mixer.set_stream_decoder(&decoder, !threaded);
        voice = mixer.acquire_voice();
    }
    // Members are destroyed in reverse order, so the clip and its stream go before the decoder.
    // The stream is withdrawn first, or the decoder could be left working on freed memory.
    ~StreamRig() { decoder.remove(clip.stream.get()); }
    void render(int n) {
        // Filled with 1.0 beforehand, so zeros found afterwards were written by render() and are
        // not an untouched buffer.
        out.assign(size_t(n) * 2, 1.0f);
        mixer.render(out.data(), n, 0);
    }
    lb::Mixer::Published pub() const { return mixer.published(voice); }
    // True once the mixer has published the latest command as applied. With nothing in the ring
    // this is delayed, and the voice is silent until then.
    bool started() const { return pub().applied == mixer.last_command(voice); }
};

// A song's lead-in: its clip is the music after that much silence, and
// every position counts the silence in, streamed or not.
TEST(MusicStream, ALeadInIsSilenceBeforeTheMusicAtEveryPosition) {
    EXPECT_EQ(lb::lead_in_clip("songs/x/m.ogg", 0), "songs/x/m.ogg");
    const std::string name = lb::lead_in_clip("songs/x/m.ogg", 0.5);
    EXPECT_NE(name, "songs/x/m.ogg");
    EXPECT_EQ(lb::clip_file(name), "songs/x/m.ogg");
    EXPECT_DOUBLE_EQ(lb::clip_lead_in(name), 0.5);
    EXPECT_DOUBLE_EQ(lb::clip_lead_in("songs/x/m.ogg"), 0);

    constexpr int64_t kLead = 22050, kMusic = 12 * 44100;
    std::string error;
    lb::ClipData counted;
    ASSERT_TRUE(lb::decode_clip(coded_wav(kMusic), 44100, false, counted, error, 0.5)) << error;
    EXPECT_EQ(counted.frames, kLead + kMusic);

    lb::Mixer mixer{44100};
    lb::StreamDecoder decoder(false);
    lb::ClipData clip;
    ASSERT_TRUE(lb::decode_clip(coded_wav(kMusic), 44100, true, clip, error, 0.5)) << error;
    ASSERT_TRUE(clip.stream);
    EXPECT_EQ(clip.frames, kLead + kMusic);
    decoder.add(clip.stream.get());
    mixer.set_stream_decoder(&decoder, true);
    const int voice = mixer.acquire_voice();
    std::vector<float> out;
    struct Step {
        int64_t from;
        int frames;
        int64_t silent;   // frames of silence first
    } steps[] = {{0, 23000, kLead}, {kLead - 100, 300, 100}, {kLead + 5000, 400, 0}, {200, 500, 500}};
    for (const Step& st : steps) {
        mixer.play(voice, &clip, st.from, 1, false);
        out.assign(size_t(st.frames) * 2, 1.0f);
        mixer.render(out.data(), st.frames, 0);
        EXPECT_TRUE(holds_frames(out, 0, size_t(st.silent), -1)) << "from " << st.from;
        EXPECT_TRUE(holds_frames(out, size_t(st.silent), size_t(st.frames - st.silent),
                                 std::max<int64_t>(0, st.from - kLead)))
            << "from " << st.from;
    }
    decoder.remove(clip.stream.get());
}

TEST(MusicStream, EveryStartFillsTheRingFromItsOwnFrame) {
    StreamRig rig;
    struct Step { int64_t from; bool loop; int frames; };
    // From the top, a jump far ahead, one back, and across the end of a loop.
    const Step steps[] = {{0, false, 1000}, {400000, false, 512}, {100, false, 700},
                          {StreamRig::kFrames - 300, true, 600}};
    for (const Step& s : steps) {
        rig.mixer.play(rig.voice, &rig.clip, s.from, 1, s.loop);
        rig.render(s.frames);
        ASSERT_TRUE(rig.started()) << s.from;
        // The last step starts 300 frames before the end and renders 600: 300 come from the tail
        // and 300 from frame 0, which leaves the position at 300.
        const int64_t to_end = StreamRig::kFrames - s.from;
        if (to_end >= s.frames) {
            EXPECT_TRUE(holds_frames(rig.out, 0, size_t(s.frames), s.from)) << "from " << s.from;
            EXPECT_EQ(rig.pub().frame, s.from + s.frames);
        } else {
            EXPECT_TRUE(holds_frames(rig.out, 0, size_t(to_end), s.from));
            EXPECT_TRUE(holds_frames(rig.out, size_t(to_end), size_t(s.frames - to_end), 0)) << "the loop's start";
            EXPECT_EQ(rig.pub().frame, s.frames - to_end);
        }
    }
    // Neither the jumps nor the loop's wrap may count as running dry.
    EXPECT_EQ(rig.mixer.underruns(), 0u);
}

TEST(MusicStream, AnUnderrunPlaysSilenceIsCountedAndTheMusicGoesOnWhereItStopped) {
    StreamRig rig(false, false);   // nobody fills the ring but the test
    lb::MusicStream& s = *rig.clip.stream;
    rig.mixer.play(rig.voice, &rig.clip, 0, 1, false);
    rig.render(512);
    // Nothing decoded yet: not started, which is no underrun.
    EXPECT_FALSE(rig.started());
    EXPECT_TRUE(holds_frames(rig.out, 0, 512, -1));
    EXPECT_EQ(rig.mixer.underruns(), 0u);
    int64_t filled = 0;
    // Each fill() adds a block of 4096 frames. Three make 12288, exactly 24 renders of 512, so the
    // render after those finds nothing at all and its whole length counts as missing.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(s.fill());   // 3 x 4096 frames: a quarter second and more
    filled = 3 * 4096;
    int64_t played = 0;
    while (played + 512 <= filled) {
        rig.render(512);
        ASSERT_TRUE(holds_frames(rig.out, 0, 512, played));
        played += 512;
    }
    rig.render(512);   // 12288 - 12288 = 0 left: the ring has run dry
    EXPECT_TRUE(holds_frames(rig.out, 0, 512, -1));
    EXPECT_EQ(rig.mixer.underruns(), 1u);
    EXPECT_EQ(rig.mixer.underrun_frames(), 512u);
    EXPECT_EQ(rig.pub().frame, filled) << "the position waits for the music";
    // The music resumes at frame 12288, not 12800: the 512 silent frames are not skipped in the
    // file, and the underrun count stays at 1.
    ASSERT_TRUE(s.fill());
    rig.render(512);
    EXPECT_TRUE(holds_frames(rig.out, 0, 512, filled));
    EXPECT_EQ(rig.mixer.underruns(), 1u);
}

TEST(MusicStream, TheDecoderThreadRefillsAfterASeekWhileTheClockWaits) {
    StreamRig rig(true);
    rig.mixer.play(rig.voice, &rig.clip, 0, 1, false);
    rig.render(512);
    // One jump ahead and one back, each sent while the voice is already playing from somewhere
    // else.
    for (const int64_t from : {int64_t(300000), int64_t(5000)}) {
        rig.mixer.play(rig.voice, &rig.clip, from, 1, false);
        int64_t next = from;
        bool began = false;
        // Ends after 20 blocks, 10240 frames, or after 200 turns, so a decoder that never delivers
        // fails the check on began and does not hang the test.
        for (int k = 0; k < 200 && next < from + 20 * 512; ++k) {
            rig.render(512);
            if (!rig.started()) {
                // Silence is allowed only before the first block of a seek; once the music has
                // begun, a gap would be an underrun.
                ASSERT_FALSE(began);
                EXPECT_TRUE(holds_frames(rig.out, 0, 512, -1));
            } else {
                began = true;
                ASSERT_TRUE(holds_frames(rig.out, 0, 512, next)) << "from " << from;
                next += 512;
            }
            // While the voice waits, the position already shows the seek's target and stands
            // still. It moves only with frames that were heard.
            EXPECT_EQ(rig.pub().frame, next);
            // Leaves the decoder thread time to run. 512 frames last about 11.6 ms, so the loop
            // may still drain the ring several times faster than a device would.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(began) << "from " << from;
    }
    EXPECT_EQ(rig.mixer.underruns(), 0u);
}

// --- the resampler --------------------------------------------------------------

TEST(Resampler, ATenKilohertzToneKeepsItsLevelAndAddsNoImages) {
    constexpr int in_rate = 44100, out_rate = 48000;
    constexpr double f = 10000, amp = 0.5;
    const int64_t in_frames = 3 * in_rate;
    std::vector<float> in(size_t(in_frames) * 2);
    for (int64_t i = 0; i < in_frames; ++i)
        in[size_t(2 * i)] = in[size_t(2 * i + 1)] = float(amp * std::sin(2 * M_PI * f * double(i) / in_rate));
    const int64_t out_frames = lb::frames_at_rate(in_frames, in_rate, out_rate);
    // 132300 frames at 44100 Hz and 144000 at 48000 Hz are both three seconds.
    ASSERT_EQ(out_frames, 3 * out_rate);
    const std::vector<float> out = lb::resample_clip(in, in_rate, out_rate, out_frames);
    // One second from the middle holds exactly 10000 periods: the tone's
    // part is found exactly, and everything else left over is what the
    // conversion added (images, aliases, noise).
    const size_t n = out_rate, at = out_rate;
    // c and s become the cosine and sine parts of the tone, found by correlating the left channel
    // with each. Over whole periods the two do not leak into each other, and the factor 2 / n
    // turns the sums into amplitudes. An ideal conversion gives c = 0 and s = 0.5.
    double c = 0, s = 0;
    for (size_t i = 0; i < n; ++i) {
        const double ph = 2 * M_PI * f * double(at + i) / out_rate;
        c += out[2 * (at + i)] * std::cos(ph);
        s += out[2 * (at + i)] * std::sin(ph);
    }
    c *= 2.0 / double(n);
    s *= 2.0 / double(n);
    // hypot() drops the phase, so a slight delay would not count as a change of level. The 0.1 dB
    // allowed below is about 1.2 percent of the amplitude.
    const double level_db = 20 * std::log10(std::hypot(c, s) / amp);
    // An image of the tone at 44100 - 10000 = 34100 Hz would fold down to 13900 Hz at the new
    // rate. Subtracting the fitted tone leaves such parts in the remainder.
    double rest = 0;
    for (size_t i = 0; i < n; ++i) {
        const double ph = 2 * M_PI * f * double(at + i) / out_rate;
        const double e = out[2 * (at + i)] - (c * std::cos(ph) + s * std::sin(ph));
        rest += e * e;
    }
    // amp * amp / 2 is the mean power of the sine, 0.125, so the -90 dB limit allows a mean
    // squared error of about 1.25e-10.
    const double rest_db = 10 * std::log10(rest / double(n) / (amp * amp / 2));
    std::printf("10 kHz, 44.1 -> 48 kHz: level %+.4f dB, everything else %.1f dB\n", level_db, rest_db);
    EXPECT_LT(std::fabs(level_db), 0.1) << level_db << " dB";
    EXPECT_LT(rest_db, -90) << "images, aliases and noise at " << rest_db << " dB";
}

// --- through the engine ---------------------------------------------------------

struct EngineAudio : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // The process id separates test programs running at once. Within one process the tests
        // reuse the name in turn, since TearDown removes the whole tree.
        dir = fs::temp_directory_path() / ("lb_stream_" + std::to_string(::getpid()));
        fs::create_directories(dir / "sound");
        fs::create_directories(dir / "music");
        write("music/coded.wav", coded_wav(StreamRig::kFrames));
        write("sound/short.wav", coded_wav(44100));
        write("sound/slow.wav", wav({.channels = 1, .rate = 1}, d16(1000, 1)));
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const char* rel, const Bytes& b) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // an engine opens it.
        std::ofstream(dir / rel, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
};

TEST_F(EngineAudio, AOneHertzSoundIsRefusedWithItsName) {
    lb::headless::App app({.content_dir = dir, .audio_samples = true});
    const lb::AudioClip c = lb::audio_clip("sound/slow.wav");
    // A refused file still yields a clip object, one without frames, and the reason goes to the
    // log as a single line naming the file and the cause.
    EXPECT_EQ(c.frames(), 0);
    ASSERT_EQ(app.error_log().size(), 1u);
    EXPECT_NE(app.error_log()[0].find("sound/slow.wav"), std::string::npos) << app.error_log()[0];
    EXPECT_NE(app.error_log()[0].find("sample rate 1 Hz"), std::string::npos) << app.error_log()[0];
}

// Music streams, a short sound is preloaded; with or without samples, the
// positions are the same in every frame, and with them the sound is there.
TEST_F(EngineAudio, WithOrWithoutSamplesTheClockAdvancesTheSame) {
    std::vector<float> positions[2];
    for (const bool samples : {false, true}) {
        lb::headless::App app({.content_dir = dir, .audio_samples = samples});
        auto* music = lb::create_object("music")->add<lb::AudioSource>();
        auto* sound = lb::create_object("sound")->add<lb::AudioSource>();
        music->set_clip(lb::audio_clip("music/coded.wav"));
        sound->set_clip(lb::audio_clip("sound/short.wav"));
        // Without samples, neither clip holds sound: no stream and no pcm. The lengths are known
        // all the same, as the two checks on frames() require.
        EXPECT_EQ(bool(music->clip().data()->stream), samples);
        EXPECT_TRUE(music->clip().data()->pcm.empty());
        EXPECT_EQ(sound->clip().data()->pcm.empty(), !samples);
        EXPECT_EQ(music->clip().frames(), StreamRig::kFrames);
        EXPECT_EQ(sound->clip().frames(), 44100);
        music->set_time(2.0f);
        music->play();
        // The file frame expected next in the output, kept beside the source so that each rendered
        // frame can be checked exactly.
        int64_t played = 2 * 44100;
        for (int f = 0; f < 90; ++f) {
            // 7.5 seconds is 330750 frames. The comma keeps both assignments under the if, so the
            // expected frame jumps together with the music.
            if (f == 30) music->set_time(7.5f), played = 7 * 44100 + 22050;
            if (f == 45) sound->play();
            app.frame();
            positions[samples].push_back(music->time());
            positions[samples].push_back(sound->time());
            const auto out = app.last_audio();
            // From frame 45 the second source is mixed in, so the output is no longer the music
            // alone and cannot be compared sample by sample.
            if (samples && f < 45) {
                const size_t n = out.size() / 2;
                const std::vector<float> o(out.begin(), out.end());
                ASSERT_TRUE(holds_frames(o, 0, n, played)) << "frame " << f;
                played += int64_t(n);
            }
        }
        EXPECT_TRUE(app.error_log().empty());
    }
    // Exact equality is intended: both runs have to arrive at identical floats in all 90 frames,
    // for both sources.
    EXPECT_EQ(positions[0], positions[1]);
}

// Without its samples a clip is measured from its file's ends: as long as
// the decoder makes it (with a lead-in, at another speed), and refused
// where the decoder refuses it, with the same words.
TEST_F(EngineAudio, AClipMeasuredWithoutItsSamplesIsTheDecodedClip) {
    write("music/long.ogg", long_ogg(48000, 1));
    write("music/setup.ogg", long_ogg_with_damaged_setup());
    const std::string clips[] = {"music/long.ogg", lb::lead_in_clip("music/long.ogg", 1.25),
                                 lb::clip_at_speed("music/long.ogg", 75), "music/coded.wav", "music/setup.ogg"};
    std::vector<std::pair<int64_t, std::vector<std::string>>> seen[2];
    for (const bool samples : {false, true}) {
        lb::headless::App app({.content_dir = dir, .audio_samples = samples});
        for (const std::string& c : clips) {
            app.clear_logs();
            seen[samples].emplace_back(lb::audio_clip(c).frames(), app.error_log());
        }
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_GT(seen[0][0].first, 0);
    ASSERT_EQ(seen[0][4].second.size(), 1u);
    EXPECT_NE(seen[0][4].second[0].find("music/setup.ogg"), std::string::npos) << seen[0][4].second[0];
    EXPECT_NE(seen[0][4].second[0].find("damaged Ogg Vorbis"), std::string::npos) << seen[0][4].second[0];
}

// A device-like backend without a device: a real clock, the decoder thread,
// clips asked for outside a scene's load decoded on a worker. Each frame
// renders one frame's worth of samples, as a callback would.
class RealtimeBackend final : public lb::Backend {
public:
    explicit RealtimeBackend(fs::path root) : root_(std::move(root)) {}
    // Like a browser: no threads, and files in `later` not downloaded yet
    // (asking for one records it).
    bool threads = true;
    std::set<std::string, std::less<>> later, asked;
    bool worker_threads() const override { return threads; }
    bool content_ready(std::string_view relative) override {
        if (!later.count(relative)) return true;
        asked.emplace(relative);
        return false;
    }
    lb::RuntimePlatform platform() const override { return lb::RuntimePlatform::LinuxDesktop; }
    double now() override { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count(); }
    void begin_frame(std::vector<lb::InputEvent>&) override {}
    void present(const lb::DrawList&) override {}
    void start_audio(lb::Mixer&) override {}
    void end_frame_audio(lb::Mixer& m) override { m.render(buf_.data(), 735, now()); }
    int audio_rate() const override { return 44100; }
    bool audio_realtime() const override { return true; }
    lb::ContentBytes read_content(std::string_view path, lb::ContentKind kind) override {
        return lb::read_content_file(root_, path, kind);
    }
    void open_url(std::string_view) override {}

private:
    fs::path root_;
    std::chrono::steady_clock::time_point t0_ = std::chrono::steady_clock::now();
    // Room for 735 stereo frames. The parentheses matter: braces would make a vector with one
    // element of value 1470.
    std::vector<float> buf_ = std::vector<float>(2 * 735);
};

// Frames in real time until `music` has played `seconds` (or 200 frames): how far it got.
float played_for(lb::Engine& engine, const lb::AudioSource& music, float seconds) {
    float last = 0;
    for (int k = 0; k < 200 && last < seconds; ++k) {
        engine.frame();
        last = music.time();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return last;
}

// What the loading screen relies on: a clip asked for outside a scene's
// load costs the frame nothing; a source playing it waits at its start and
// plays once the worker is done; a clip that cannot load is still named.
TEST_F(EngineAudio, OnADeviceClipsOutsideASceneLoadDecodeOnAWorker) {
    RealtimeBackend backend(dir);
    lb::EngineOptions eo;
    eo.content_dir = dir;
    eo.echo_logs = false;
    lb::Engine engine(backend, eo);
    std::vector<std::string> errors;
    engine.log_sink = [&](bool error, std::string_view line) { if (error) errors.emplace_back(line); };
    engine.start(-1);
    auto* music = lb::create_object("music")->add<lb::AudioSource>();
    const lb::AudioClip clip = lb::audio_clip("music/coded.wav");
    const lb::AudioClip slow = lb::audio_clip("sound/slow.wav");
    music->set_clip(clip);
    music->play();
    EXPECT_TRUE(music->is_playing());
    for (int k = 0; k < 1000 && !(clip.ready() && slow.ready()); ++k) {
        if (!clip.ready()) { EXPECT_EQ(music->time(), 0.0f); }
        EXPECT_EQ(clip.frames(), clip.ready() ? StreamRig::kFrames : 0);
        engine.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(clip.ready() && slow.ready());
    EXPECT_EQ(clip.frames(), StreamRig::kFrames);
    EXPECT_GE(played_for(engine, *music, 0.2f), 0.2f) << "the music started once its clip was ready";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("sound/slow.wav"), std::string::npos) << errors[0];
    EXPECT_NE(slow.error().find("sample rate 1 Hz"), std::string::npos) << slow.error();
}

// Without threads, a clip asked for outside a scene's load is decoded by a
// later frame, and only once its file is here: the first screen's frame
// decodes nothing, and music that is still downloading waits (its source
// starts when it is decoded) instead of playing the stub it has.
TEST_F(EngineAudio, WithoutThreadsFramesDecodeDeferredClipsOnceTheirFilesAreHere) {
    RealtimeBackend backend(dir);
    backend.threads = false;
    backend.later = {"music/later.wav"};
    write("music/later.wav", coded_wav(1000));   // what is there before the download: a stub
    lb::EngineOptions eo;
    eo.content_dir = dir;
    eo.echo_logs = false;
    lb::Engine engine(backend, eo);
    engine.start(-1);
    auto* music = lb::create_object("music")->add<lb::AudioSource>();
    const lb::AudioClip clip = lb::audio_clip("music/later.wav");
    const lb::AudioClip sound = lb::audio_clip("sound/short.wav");
    EXPECT_FALSE(clip.ready());
    EXPECT_FALSE(sound.ready()) << "decoded by a frame, not when asked for";
    music->set_clip(clip);
    music->play();
    for (int k = 0; k < 5; ++k) engine.frame();
    EXPECT_TRUE(sound.ready()) << "its file is here";
    EXPECT_FALSE(clip.ready()) << "its file is still downloading";
    EXPECT_EQ(backend.asked.count("music/later.wav"), 1u) << "the frames asked for it, which starts its download";
    EXPECT_EQ(music->time(), 0.0f);

    write("music/later.wav", coded_wav(StreamRig::kFrames));
    backend.later.clear();
    for (int k = 0; k < 3 && !clip.ready(); ++k) engine.frame();
    ASSERT_TRUE(clip.ready());
    EXPECT_EQ(clip.frames(), StreamRig::kFrames) << "the downloaded file, not the stub";
    EXPECT_GE(played_for(engine, *music, 0.2f), 0.2f) << "the music started once its clip was ready";
}

}  // namespace
