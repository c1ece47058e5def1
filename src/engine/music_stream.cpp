/*
 * Decodes compressed music a block at a time into a ring that the mixer drains. prepare() records
 * a numbered request under a mutex; fill() picks it up on the decoder side, empties the ring,
 * seeks, lets produce() write frames and then publishes the number in `ready_`, which mix() checks
 * before it reads. `read_` and `write_` are running frame counts, wrapped only when they index the
 * ring. StreamDecoder calls fill() on its registered streams under its own mutex, from its thread
 * or inline through pump().
 */
#include "engine/music_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "engine/resampler.h"

namespace lb {

namespace {

constexpr size_t kBlock = 4096;   // frames decoded per step

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

std::unique_ptr<MusicStream> MusicStream::make(std::vector<uint8_t> bytes, std::unique_ptr<AudioDecoder> decoder,
                                               int out_rate, std::string name, int percent) {
    std::unique_ptr<MusicStream> s(new MusicStream());
    s->bytes_ = std::move(bytes);
    s->decoder_ = std::move(decoder);
    s->name_ = std::move(name);
    const AudioInfo& info = s->decoder_->info();
    s->out_rate_ = out_rate;
    s->percent_ = percent;
    // The clip's length in output frames at the chosen speed. `position_` is measured against it,
    // and produce() pads with silence if the decoder falls short of it.
    s->frames_ = frames_at_speed(info.frames, info.rate, out_rate, percent);
    // Faster or slower: the clip's rate counts as that share of itself.
    if (info.rate != out_rate || percent != 100)
        s->resampler_ = std::make_unique<Resampler>(double(info.rate) * percent / 100.0, out_rate);
    s->capacity_ = size_t(out_rate);   // one second
    s->ring_ = std::make_unique<float[]>(s->capacity_ * 2);
    s->in_.resize(kBlock * 2);
    return s;
}

MusicStream::~MusicStream() = default;

uint32_t MusicStream::prepare(int64_t from, bool loop) {
    std::lock_guard lock(request_mutex_);
    // Reuses the epoch primed at open, at most once: both paths clear `fresh_`. After that even a
    // start from the same frame needs a new epoch, because the ring has moved on.
    if (fresh_ && from == request_from_) {
        request_loop_ = loop;   // read when the decoder reaches the end, a second or more away
        fresh_ = false;
        return requested_;
    }
    ++requested_;
    if (requested_ == 0) requested_ = 1;   // 0 means "none"
    request_from_ = from;
    request_loop_ = loop;
    fresh_ = false;
    return requested_;
}

// A result of 0 differs from -1: the epoch is in the ring, but no frames were available. When
// fewer than `n` frames are taken, the rest of `out` is left as it was.
int MusicStream::mix(uint32_t epoch, float* out, int n, float gain) {
    if (ready_.load(std::memory_order_seq_cst) != epoch) return -1;
    const uint64_t r = read_.load(std::memory_order_relaxed);
    // Pairs with the release store in fill(), so the samples below `w` are visible before they are
    // read.
    const uint64_t w = write_.load(std::memory_order_acquire);
    const int take = int(std::min<uint64_t>(uint64_t(n), w - r));
    // With a null `out` the frames are still consumed below, so a silent voice keeps its place in
    // the music.
    if (out) {
        size_t at = size_t(r % capacity_);
        for (int i = 0; i < take; ++i) {
            out[2 * i] += ring_[2 * at] * gain;
            out[2 * i + 1] += ring_[2 * at + 1] * gain;
            if (++at == capacity_) at = 0;
        }
    }
    // Released only after the samples were read: from here on fill() may overwrite those slots.
    read_.store(r + uint64_t(take), std::memory_order_release);
    return take;
}

bool MusicStream::waiting_for_claim() {
    std::lock_guard lock(request_mutex_);
    return requested_ != current_;
}

std::string MusicStream::take_error() {
    std::string e;
    e.swap(error_);
    return e;
}

// Runs while `ready_` is 0, so relaxed stores are enough for the counters; the later seq_cst store
// to `ready_` publishes them to mix().
void MusicStream::restart(int64_t from, bool loop) {
    loop_ = loop;
    finished_ = false;
    read_.store(0, std::memory_order_relaxed);
    write_.store(0, std::memory_order_relaxed);
    seek_source(from);
}

void MusicStream::seek_source(int64_t from) {
    position_ = std::clamp<int64_t>(from, 0, frames_);
    source_done_ = false;
    in_used_ = in_have_ = 0;
    // Drops the filter's history, so sound from before the jump does not bleed into the new
    // position.
    if (resampler_) resampler_->reset();
    const AudioInfo& info = decoder_->info();
    // Converts output frames back to source frames. With a 44100 source at 50 percent and a 48000
    // output, position 48000 gives 48000 * 44100 * 50 / (48000 * 100) = 22050.
    const int64_t src = std::min(info.frames, position_ * info.rate * percent_ / (int64_t(out_rate_) * 100));
    if (!decoder_->seek(src) && error_.empty()) error_ = name_ + ": cannot seek to " + std::to_string(position_ / out_rate_) + " s";
}

size_t MusicStream::produce(float* out, size_t n) {
    size_t done = 0;
    // `idle` counts rounds in a row in which the resampler neither took nor gave a frame; four of
    // them end the call with what is done so far.
    for (int idle = 0; done < n && idle < 4;) {
        if (position_ >= frames_) {
            if (!loop_) {
                finished_ = true;
                break;
            }
            // Wraps inside the block, so the end and the new beginning land next to each other in
            // the ring.
            seek_source(0);
        }
        // Stops at the clip's end, so `position_` cannot pass `frames_` and the loop check above
        // sees the exact boundary.
        const size_t want = std::min(n - done, size_t(frames_ - position_));
        size_t got = 0;
        if (!resampler_) {
            got = size_t(decoder_->read(out + 2 * done, int(want)));
            if (got == 0) source_done_ = true;
        } else {
            // Decodes more only when the last block is used up, as the resampler may take just
            // part of it. A read of 0 marks the end, and null input then drains the filter.
            if (in_used_ == in_have_ && !source_done_) {
                in_have_ = size_t(decoder_->read(in_.data(), int(kBlock)));
                in_used_ = 0;
                source_done_ = in_have_ == 0;
            }
            size_t used = 0;
            got = resampler_->process(source_done_ ? nullptr : in_.data() + 2 * in_used_, in_have_ - in_used_, used,
                                      out + 2 * done, want);
            in_used_ += used;
            idle = (got == 0 && used == 0) ? idle + 1 : 0;
        }
        if (got == 0 && source_done_) {
            // The source gave out before the length its header promised
            // (damaged data, or the filter's last frames): silence.
            if (decoder_->failed() && error_.empty())
                error_ = name_ + ": damaged sound data at " + std::to_string(position_ / out_rate_) + " s; the rest plays as silence";
            // Pads all of `want`, so `position_` still moves on and the clip keeps its full
            // length.
            std::fill(out + 2 * done, out + 2 * (done + want), 0.0f);
            got = want;
        }
        done += got;
        position_ += int64_t(got);
    }
    return done;
}

bool MusicStream::fill() {
    uint32_t want;
    int64_t from;
    bool loop;
    {
        std::lock_guard lock(request_mutex_);
        want = requested_;
        from = request_from_;
        loop = request_loop_;
    }
    if (want != current_) {
        // The ring may be emptied only while no voice reads it: hide the
        // epoch it holds, then check that no claim is on that epoch. The
        // callback claims before it looks at `ready_`, so one of the two
        // always sees the other.
        const uint32_t held = ready_.exchange(0, std::memory_order_seq_cst);
        if (held != 0 && claimed_.load(std::memory_order_seq_cst) == held) {
            ready_.store(held, std::memory_order_seq_cst);   // still playing; the Play for `want` is on its way
            return false;
        }
        current_ = want;
        restart(from, loop);
    } else {
        // prepare() can change the loop flag without a new epoch when it reuses the primed one;
        // this picks the change up.
        loop_ = loop;
    }
    // A finished clip stays finished until a new epoch goes through restart().
    if (finished_) return false;
    const uint64_t w = write_.load(std::memory_order_relaxed);
    const uint64_t r = read_.load(std::memory_order_acquire);
    const size_t space = capacity_ - size_t(w - r);
    const bool ready = ready_.load(std::memory_order_relaxed) == current_;
    // Once playing, waits until a whole block fits; before that, any free space is used.
    if (ready && space < kBlock) return false;
    const size_t n = std::min(space, kBlock);
    const size_t at = size_t(w % capacity_);
    // Splits a block that crosses the ring's end. With a capacity of 48000 and `at` 45056, 2944
    // frames go to the end and 1152 to the start.
    const size_t first = std::min(n, capacity_ - at);
    size_t got = produce(&ring_[2 * at], first);
    // The second part is written only if the first came out full; otherwise there would be a hole
    // between them.
    if (got == first && n > first) got += produce(&ring_[0], n - first);
    // Published after the samples are written, for mix() to acquire. At 48000 the epoch becomes
    // ready after three blocks (12288 of the 12000 frames needed); a shorter clip becomes ready
    // through `finished_`.
    write_.store(w + got, std::memory_order_release);
    // A quarter of a second ahead is enough to start on.
    if (!ready && (w + got >= capacity_ / 4 || finished_)) ready_.store(current_, std::memory_order_seq_cst);
    return got > 0;
}

// --- the decoder thread ---------------------------------------------------------

StreamDecoder::StreamDecoder(bool threaded) : threaded_(threaded) {
    streams_.reserve(16);
    if (threaded_) thread_ = std::thread([this] { run(); });
}

StreamDecoder::~StreamDecoder() {
    {
        // Setting the flag under the mutex keeps the thread from missing it between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void StreamDecoder::add(MusicStream* s) {
    {
        std::lock_guard lock(mutex_);
        streams_.push_back(s);
        woken_ = true;
    }
    cv_.notify_all();
}

void StreamDecoder::remove(MusicStream* s) {
    // pass() runs with this mutex held, so taking it waits out a round that may be using `s`.
    std::lock_guard lock(mutex_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), s), streams_.end());
}

void StreamDecoder::wake() {
    if (!threaded_) return;
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

void StreamDecoder::pump() {
    std::lock_guard lock(mutex_);
    while (pass()) {
    }
}

std::vector<std::string> StreamDecoder::take_errors() {
    std::lock_guard lock(mutex_);
    has_errors_.store(false, std::memory_order_relaxed);
    std::vector<std::string> e;
    e.swap(errors_);
    return e;
}

bool StreamDecoder::pass() {
    bool busy = false;
    for (MusicStream* s : streams_) {
        // At most four blocks per stream in a round, so one empty ring does not hold up the
        // others.
        for (int k = 0; k < 4 && s->fill(); ++k) busy = true;
        if (std::string e = s->take_error(); !e.empty()) {
            errors_.push_back(std::move(e));
            has_errors_.store(true, std::memory_order_relaxed);
        }
    }
    return busy;
}

void StreamDecoder::run() {
    const double cpu0 = thread_cpu_seconds();
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const bool busy = pass();
        cpu_.store(thread_cpu_seconds() - cpu0, std::memory_order_relaxed);
        if (busy) {
            // Let add and remove in between rounds.
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
            continue;
        }
        // A stream whose new epoch waits for the callback's claim is looked
        // at again soon; otherwise the rings hold a second and can wait.
        bool pending = false;
        for (MusicStream* s : streams_) pending = pending || s->waiting_for_claim();
        // mix() never notifies when it frees space, so the timeout is what brings the thread back
        // to top up. `woken_` keeps a wake() that arrived while the mutex was released from being
        // lost.
        cv_.wait_for(lock, pending ? std::chrono::milliseconds(1) : std::chrono::milliseconds(10),
                     [this] { return stop_ || woken_; });
        woken_ = false;
    }
}

}  // namespace lb
