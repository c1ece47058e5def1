// The mixer: a fixed set of voices rendered into interleaved stereo float.
// The main thread sends commands over a single-producer single-consumer
// queue; the device callback (render) never allocates, locks, decodes or
// does I/O. Each voice publishes how far it has played, so the main thread
// can turn that into a playback position.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/music_stream.h"

namespace lb {

// A clip at the mixer's rate: a short sound preloaded as 16-bit PCM, or
// music streamed by the decoder thread. Without either (headless runs that
// need no samples) it still has its exact length, and plays as silence.
struct ClipData {
    std::string name;                       // its content path
    std::string error;                      // why it could not be decoded (then it has no frames)
    bool error_reported = false;            // main thread only
    // False while a worker still decodes it (on a device, clips asked for
    // outside a scene's load); until then only `name` may be read.
    std::atomic<bool> ready{true};
    int rate = 44100;
    int64_t frames = 0;
    int channels = 2;                       // of `pcm`: 1 or 2
    std::vector<int16_t> pcm;               // channels * frames
    std::unique_ptr<MusicStream> stream;
};

class Mixer {
public:
    static constexpr int voice_count = 48;
    static constexpr int source_voices = 32;   // 0..31 belong to AudioSources, the rest are one-shots

    explicit Mixer(int rate);
    int rate() const { return rate_; }
    // Who fills the streams' rings. `inline_fill`: render itself fills them
    // after applying commands (headless, one thread, deterministic).
    void set_stream_decoder(StreamDecoder* decoder, bool inline_fill);

    // --- main thread -------------------------------------------------------
    int acquire_voice();                  // a source voice, or -1 when all are taken
    void release_voice(int voice);
    void play(int voice, const ClipData* clip, int64_t from_frame, float volume, bool loop);
    void pause(int voice);
    void resume(int voice);
    void stop(int voice);
    void set_volume(int voice, float volume);
    void one_shot(const ClipData* clip, float volume);
    void set_master(float volume);
    // Stops every voice playing `clip`, sources and one-shots alike. Returns
    // a ticket for stopped(), or 0 when the queue was full (ask again).
    uint64_t stop_clip(const ClipData* clip);
    // The audio thread has applied that stop: no voice reads the clip any
    // more, so it may be freed.
    bool stopped(uint64_t ticket) const {
        return ticket != 0 && acknowledged_.load(std::memory_order_acquire) >= ticket;
    }

    // Published state of a voice (what the audio thread has done so far).
    struct Published {
        int64_t frame;       // frames played of the current clip
        bool playing;        // still playing (false once a non-looping clip ended)
        uint64_t applied;    // last command sequence number applied
        double time;         // device time of the render that published this
    };
    Published published(int voice) const;
    uint64_t last_command(int voice) const { return sent_[voice]; }

    // Times a playing stream had fewer frames ready than the device asked
    // for (the missing frames played as silence), and how many frames.
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    uint64_t underrun_frames() const { return underrun_frames_.load(std::memory_order_relaxed); }

    // --- audio thread ------------------------------------------------------
    // Mixes `frames` frames into `out` (2 * frames floats, overwritten).
    // `device_time` is the backend clock reading for the first frame. A null
    // `out` advances every voice the same without touching a sample.
    void render(float* out, int frames, double device_time);

private:
    struct Command {
        enum class Op : uint8_t { Play, Pause, Resume, Stop, Volume, OneShot, Master, StopClip } op;
        int voice;
        const ClipData* clip;
        int64_t frame;
        float volume;
        bool loop;
        uint64_t seq;
        uint32_t epoch = 0;   // of the clip's stream
    };
    bool push(const Command& c);
    void apply(const Command& c);
    uint32_t prepare_stream(const ClipData* clip, int64_t from, bool loop);

    struct Voice {
        const ClipData* clip = nullptr;
        int64_t frame = 0;
        float volume = 1;
        bool loop = false;
        bool playing = false;
        bool paused = false;
        uint64_t applied = 0;
        // A stream voice has not started until the ring holds its epoch;
        // until then it publishes the command before its Play as applied.
        uint32_t epoch = 0;
        bool priming = false;
        uint64_t play_seq = 0;
    };
    void mix_pcm(Voice& v, float* out, int frames, float gain);
    void mix_stream(Voice& v, float* out, int frames, float gain);
    // Written by the audio thread only. `seq` is odd while a render writes
    // the slot, so a reader can tell a frame count from one render paired
    // with another render's timer reading, and read again.
    struct alignas(64) PublishedSlot {
        std::atomic<uint32_t> seq{0};
        std::atomic<int64_t> frame{0};
        std::atomic<uint64_t> applied{0};
        std::atomic<bool> playing{false};
        std::atomic<double> time{0};
    };

    int rate_;
    float master_ = 1;
    StreamDecoder* decoder_ = nullptr;
    bool inline_fill_ = false;
    std::atomic<uint64_t> underruns_{0}, underrun_frames_{0};
    std::array<Voice, voice_count> voices_{};          // audio thread only
    std::array<PublishedSlot, voice_count> published_{};
    std::array<uint64_t, voice_count> sent_{};          // main thread only
    std::array<bool, source_voices> taken_{};           // main thread only
    int next_one_shot_ = source_voices;                 // main thread only

    static constexpr size_t queue_size = 1024;
    std::array<Command, queue_size> queue_{};
    std::atomic<size_t> head_{0}, tail_{0};
    std::atomic<uint64_t> acknowledged_{0};             // last StopClip applied
    uint64_t seq_ = 0;
};

}  // namespace lb
