/*
 * Wraps a libsoxr stream for interleaved stereo floats and builds a one-shot conversion of whole
 * clips on it. Callers repeat process(), moving on by the input it took, and pass null once the
 * input has ended; reset() must come before an unrelated signal.
 */
#include "engine/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace lb {

Resampler::Resampler(double in_rate, double out_rate) {
    soxr_error_t err = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    // One thread: the decoder thread is the only place this runs.
    const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
    s_ = soxr_create(in_rate, out_rate, 2, &err, &io, &q, &rt);
    if (!s_ || err) throw std::runtime_error(std::string("resampler: ") + (err ? err : "cannot be made"));
}

Resampler::~Resampler() {
    if (s_) soxr_delete(s_);
}

size_t Resampler::process(const float* in, size_t frames, size_t& used, float* out, size_t capacity) {
    size_t odone = 0;
    used = 0;
    // Lengths count stereo frames, not floats. With null input `used` keeps the 0 set above.
    soxr_process(s_, in, in ? frames : 0, in ? &used : nullptr, out, capacity, &odone);
    return odone;
}

void Resampler::reset() { soxr_clear(s_); }

std::vector<float> resample_clip(const std::vector<float>& stereo, double in_rate, int out_rate, int64_t out_frames) {
    std::vector<float> out(size_t(out_frames) * 2, 0.0f);
    Resampler r(in_rate, out_rate);
    const size_t n = stereo.size() / 2;
    size_t in_pos = 0, out_pos = 0;
    while (out_pos < size_t(out_frames)) {
        size_t used = 0;
        // Getting nothing ends the loop only while draining; before that it can just mean the
        // filter is still filling up.
        const bool draining = in_pos >= n;
        const size_t got = r.process(draining ? nullptr : stereo.data() + 2 * in_pos, n - in_pos, used,
                                     out.data() + 2 * out_pos, size_t(out_frames) - out_pos);
        in_pos += used;
        out_pos += got;
        if (draining && got == 0) break;   // the rest stays silent
    }
    return out;
}

}  // namespace lb
