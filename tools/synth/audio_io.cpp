/*
 * Moves sound between float buffers and files through libsndfile. Each function opens its own
 * file, works in frames, which hold one sample per channel, and closes the file before it returns.
 * Errors come back as text that starts with a path, and an empty string means success.
 */
#include "audio_io.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace lb::synth {

std::string write_audio(const std::string& path, const Stereo& audio) {
    // The type is read from the final name, since the temporary one ends in .part. The match is
    // case-sensitive.
    const std::string ext = std::filesystem::path(path).extension().string();
    SF_INFO info{};
    info.samplerate = k_rate;
    info.channels = 2;
    if (ext == ".ogg")
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    else if (ext == ".wav")
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    else
        return path + ": unknown sound file type (use .ogg or .wav)";
    const std::string tmp = path + ".part";
    SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
    if (!f) return tmp + ": " + sf_strerror(nullptr);
    if (ext == ".ogg") {
        double quality = 0.4;
        sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    }
    // Small blocks: the Vorbis encoder keeps a whole block on the stack.
    const sf_count_t frames = audio.frames();
    constexpr sf_count_t block = 4096;
    std::string err;
    // 10000 frames go out as 4096, 4096 and 1808; the first failed write ends the loop. The
    // samples interleave two channels, hence 2 * at.
    for (sf_count_t at = 0; at < frames && err.empty(); at += block) {
        const sf_count_t n = std::min(block, frames - at);
        if (sf_writef_float(f, audio.data.data() + 2 * at, n) != n) err = sf_strerror(f);
    }
    // Closing completes the file, so it comes before the rename.
    sf_close(f);
    if (!err.empty()) {
        std::remove(tmp.c_str());
        return tmp + ": " + err;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::remove(tmp.c_str());
        return path + ": " + ec.message();
    }
    return "";
}

std::string file_peak_db(const std::string& path, double& peak_db) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return path + ": " + sf_strerror(nullptr);
    std::vector<float> buf(static_cast<size_t>(4096 * std::max(1, info.channels)));
    float p = 0.0f;
    sf_count_t got = 0;
    while ((got = sf_readf_float(f, buf.data(), 4096)) > 0)
        for (sf_count_t i = 0; i < got * info.channels; ++i) p = std::max(p, std::fabs(buf[static_cast<size_t>(i)]));
    sf_close(f);
    // A peak of 0.5 gives about -6.02 dB. Silence has no logarithm, so it reports -120.
    peak_db = p > 0.0f ? 20.0 * std::log10(static_cast<double>(p)) : -120.0;
    return "";
}

std::string read_mono(const std::string& path, std::vector<float>& out) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return path + ": " + sf_strerror(nullptr);
    if (info.channels < 1 || info.samplerate < 1000 || info.frames <= 0) {
        sf_close(f);
        return path + ": no sound in the file";
    }
    std::vector<float> raw(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(f, raw.data(), info.frames);
    sf_close(f);
    // The read may return fewer frames than the header promised, so the result is sized by what
    // came.
    std::vector<float> mono(static_cast<size_t>(got), 0.0f);
    // Averages the channels: 0.8 left and 0.4 right give 0.6.
    for (sf_count_t i = 0; i < got; ++i)
        for (int c = 0; c < info.channels; ++c) mono[static_cast<size_t>(i)] += raw[static_cast<size_t>(i * info.channels + c)] / static_cast<float>(info.channels);
    out = resample(mono, info.samplerate, k_rate);
    return "";
}

}  // namespace lb::synth
