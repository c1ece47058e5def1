// The deterministic backend: a virtual clock that advances by exactly one
// frame time per frame, a virtual audio device that renders exactly that
// much audio at the end of each frame, input from a queue, nothing drawn
// (the runner may render a frame's draw list to a picture on request).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/backend.h"

namespace lb::headless {

class HeadlessBackend final : public Backend {
public:
    // `samples`: decode and mix PCM (tests that look at the sound); without,
    // clips are only measured and the same frame counts advance.
    explicit HeadlessBackend(int fps = 60, int rate = 44100, bool samples = false)
        : fps_(fps > 0 ? fps : 60), rate_(rate), samples_(samples) {
        queued_.reserve(64);   // a frame's input never allocates
    }

    RuntimePlatform platform() const override { return RuntimePlatform::Headless; }
    bool plays_by_touch() const override { return touch; }
    bool touch = false;   // tests of what a phone shows
    double now() override { return double(frames_ < 0 ? 0 : frames_) / fps_; }
    void begin_frame(std::vector<InputEvent>& events) override;
    void present(const DrawList& list) override { last_draw_ = &list; if (on_present) on_present(list); }
    bool wants_draw_list() const override { return draws || on_present; }
    void start_audio(Mixer& mixer) override { mixer_ = &mixer; }
    void end_frame_audio(Mixer& mixer) override;
    int audio_rate() const override { return rate_; }
    bool audio_needs_samples() const override { return samples_; }
    // From the content folder the engine was started with.
    ContentBytes read_content(std::string_view path, ContentKind kind) override;
    ContentEnds read_content_ends(std::string_view path, ContentKind kind, size_t each) override;
    void open_url(std::string_view url) override { urls.emplace_back(url); }
    void quit() override { quit_requested = true; }

    void push(const InputEvent& e) { queued_.push_back(e); }
    int fps() const { return fps_; }
    long frames_begun() const { return frames_; }
    const DrawList* last_draw() const { return last_draw_; }

    std::vector<std::string> urls;
    bool quit_requested = false;
    std::function<void(const DrawList&)> on_present;
    // Build each frame's draw list (tests look at it; the runner only
    // while a screenshot is still to be taken).
    bool draws = true;

private:
    int fps_;
    int rate_;
    bool samples_;
    long frames_ = -1;        // becomes 0 at the first frame
    double audio_carry_ = 0;
    Mixer* mixer_ = nullptr;
    std::vector<InputEvent> queued_;
    std::vector<float> scratch_;
    const DrawList* last_draw_ = nullptr;
public:
    // The last frame's mixed samples (interleaved stereo), with `samples`.
    const std::vector<float>& last_audio() const { return scratch_; }
    int last_audio_frames() const { return last_frames_; }
private:
    int last_frames_ = 0;
};

}  // namespace lb::headless
