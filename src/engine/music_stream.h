// Streamed music: the compressed file stays in memory, a decoder thread
// turns it into PCM at the device rate a little ahead of the mixer, through
// a ring of about one second that has one writer (the decoder) and one
// reader (the audio callback).
//
// Seeking never touches the ring from the main thread. Each start is an
// epoch: the main thread asks for one (from a frame, looping or not), the
// Play command carries it, the callback claims it, and only then may the
// decoder empty the ring and fill it from the new frame; the callback reads
// once the ring holds that epoch. So the callback never waits, and a voice
// whose epoch is not yet in the ring simply has not started.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio_file.h"

namespace lb {

class Resampler;

class MusicStream {
public:
    // Takes the file's bytes and the decoder opened on them (moving the
    // vector keeps its buffer where the decoder reads it). Ready to be
    // primed from frame 0. `name` goes into the stream's error messages.
    static std::unique_ptr<MusicStream> make(std::vector<uint8_t> bytes, std::unique_ptr<AudioDecoder> decoder,
                                             int out_rate, std::string name, int percent = 100);
    ~MusicStream();

    int64_t frames() const { return frames_; }   // at the output rate
    const AudioInfo& source() const { return decoder_->info(); }

    // --- main thread ---------------------------------------------------------
    // The epoch a Play from `from` carries. The first start from frame 0 uses
    // what was primed at open; every other start asks for a new one.
    uint32_t prepare(int64_t from, bool loop);

    // --- audio thread --------------------------------------------------------
    void claim(uint32_t epoch) { claimed_.store(epoch, std::memory_order_seq_cst); }
    uint32_t claimed() const { return claimed_.load(std::memory_order_relaxed); }
    // Mixes up to `n` frames of `epoch` into `out` (adds, times `gain`), or
    // only counts them when `out` is null. Returns the frames taken, or -1
    // while the ring does not hold the epoch yet.
    int mix(uint32_t epoch, float* out, int n, float gain);

    // --- decoder thread ------------------------------------------------------
    // One block of work: starts a claimed epoch, or tops up the ring.
    // Returns false when there is nothing to do for now.
    bool fill();
    bool waiting_for_claim();
    std::string take_error();   // a decoding failure, once

private:
    MusicStream() = default;
    void restart(int64_t from, bool loop);
    void seek_source(int64_t from);
    size_t produce(float* out, size_t frames);

    std::vector<uint8_t> bytes_;
    std::unique_ptr<AudioDecoder> decoder_;
    std::string name_;
    std::unique_ptr<Resampler> resampler_;   // null when the rates agree
    int out_rate_ = 0;
    int percent_ = 100;   // of the clip's speed
    int64_t frames_ = 0;

    // The ring: `capacity_` stereo frames; counters only grow within an epoch.
    std::unique_ptr<float[]> ring_;
    size_t capacity_ = 0;
    std::atomic<uint64_t> write_{0}, read_{0};

    // Epochs. `requested` is written by the main thread under `request_mutex_`;
    // `claimed_` by the callback; `ready_` by the decoder (0: none).
    std::mutex request_mutex_;
    uint32_t requested_ = 1;
    int64_t request_from_ = 0;
    bool request_loop_ = false;
    bool fresh_ = true;                       // main thread: the requested epoch has not been played
    std::atomic<uint32_t> claimed_{0};
    std::atomic<uint32_t> ready_{0};

    // Decoder thread only.
    uint32_t current_ = 0;
    int64_t position_ = 0;                    // next output frame of the clip
    bool loop_ = false;
    bool source_done_ = false;
    bool finished_ = false;
    std::vector<float> in_;                   // decoded, not yet resampled
    size_t in_used_ = 0, in_have_ = 0;
    std::string error_;
};

// The thread that keeps every open stream's ring full. Headless, the same
// work runs inline on the thread that renders (`pump`), which keeps runs
// deterministic.
class StreamDecoder {
public:
    explicit StreamDecoder(bool threaded);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    void add(MusicStream* s);      // any thread
    void remove(MusicStream* s);   // any thread; the decoder no longer touches it when this returns
    void wake();                   // a new epoch was asked for
    void pump();                   // inline mode: fill until every ring is full
    double cpu_seconds() const { return cpu_.load(std::memory_order_relaxed); }
    // Decoding failures since the last call, for the main thread to report.
    bool has_errors() const { return has_errors_.load(std::memory_order_relaxed); }
    std::vector<std::string> take_errors();

private:
    void run();
    bool pass();                   // one round over the streams (mutex held); true when any did work

    bool threaded_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<MusicStream*> streams_;
    bool stop_ = false;
    bool woken_ = false;
    std::vector<std::string> errors_;
    std::atomic<bool> has_errors_{false};
    std::atomic<double> cpu_{0};
    std::thread thread_;
};

}  // namespace lb
