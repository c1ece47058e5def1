// Band-limited sample-rate conversion of interleaved stereo float (libsoxr,
// high quality: images and aliases well under -100 dB). Music is converted
// block by block on the decoder thread, short sounds once when they load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

namespace lb {

class Resampler {
public:
    Resampler(double in_rate, double out_rate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts up to `frames` input frames into at most `capacity` output
    // frames; `used` says how many input frames were taken. A null `in` says
    // the input has ended and drains what the filter still holds.
    size_t process(const float* in, size_t frames, size_t& used, float* out, size_t capacity);
    void reset();   // a fresh signal (after a seek)

private:
    soxr* s_ = nullptr;
};

// A whole clip at another rate, exactly `out_frames` long (the filter's
// tail is drained, then cut or padded to the length the clock counts).
std::vector<float> resample_clip(const std::vector<float>& stereo, double in_rate, int out_rate, int64_t out_frames);

}  // namespace lb
