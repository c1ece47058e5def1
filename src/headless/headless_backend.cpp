#include "headless/headless_backend.h"

#include "engine/build_list.h"
#include "engine/content_files.h"
#include "engine/mixer.h"

namespace lb::headless {

void HeadlessBackend::begin_frame(std::vector<InputEvent>& events) {
    ++frames_;
    for (auto& e : queued_) events.push_back(e);
    queued_.clear();
}

void HeadlessBackend::end_frame_audio(Mixer& mixer) {
    // Exactly one frame of samples; the fraction carries so that 44100 Hz at
    // any frame rate stays exact over a run.
    audio_carry_ += double(rate_) / fps_;
    const int n = int(audio_carry_);
    audio_carry_ -= n;
    last_frames_ = n;
    if (!samples_) {
        mixer.render(nullptr, n, now());
        return;
    }
    if (scratch_.size() < size_t(n) * 2) scratch_.resize(size_t(n) * 2);
    mixer.render(scratch_.data(), n, now());
}

ContentBytes HeadlessBackend::read_content(std::string_view path, ContentKind kind) {
    return read_game_file(content_dir(), path, kind);
}

ContentEnds HeadlessBackend::read_content_ends(std::string_view path, ContentKind kind, size_t each) {
    return read_game_file_ends(content_dir(), path, kind, each);
}

}  // namespace lb::headless
