// The mixer's two halves: commands from the main thread, rendering on the
// audio thread. Only atomics cross between them.
#include "engine/mixer.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace lb {

Mixer::Mixer(int rate) : rate_(rate > 0 ? rate : 44100) {}

int Mixer::acquire_voice() {
    for (int i = 0; i < source_voices; ++i)
        if (!taken_[size_t(i)]) { taken_[size_t(i)] = true; return i; }
    return -1;
}

void Mixer::release_voice(int v) {
    if (v < 0 || v >= source_voices) return;
    stop(v);
    taken_[size_t(v)] = false;
}

bool Mixer::push(const Command& c) {
    const size_t h = head_.load(std::memory_order_relaxed);
    const size_t next = (h + 1) % queue_size;
    if (next == tail_.load(std::memory_order_acquire)) return false;   // full: the command is dropped
    queue_[h] = c;
    head_.store(next, std::memory_order_release);
    return true;
}

void Mixer::play(int v, const ClipData* clip, int64_t from, float volume, bool loop) {
    if (v < 0 || v >= voice_count) return;
    sent_[size_t(v)] = ++seq_;
    push({Command::Op::Play, v, clip, from, volume, loop, seq_});
}
void Mixer::pause(int v) { if (v >= 0) { sent_[size_t(v)] = ++seq_; push({Command::Op::Pause, v, nullptr, 0, 0, false, seq_}); } }
void Mixer::resume(int v) { if (v >= 0) { sent_[size_t(v)] = ++seq_; push({Command::Op::Resume, v, nullptr, 0, 0, false, seq_}); } }
void Mixer::stop(int v) { if (v >= 0) { sent_[size_t(v)] = ++seq_; push({Command::Op::Stop, v, nullptr, 0, 0, false, seq_}); } }
void Mixer::set_volume(int v, float vol) { if (v >= 0) push({Command::Op::Volume, v, nullptr, 0, vol, false, 0}); }
void Mixer::set_master(float vol) { push({Command::Op::Master, 0, nullptr, 0, vol, false, 0}); }

void Mixer::one_shot(const ClipData* clip, float volume) {
    if (!clip || clip->frames == 0) return;
    const int v = next_one_shot_;
    next_one_shot_ = next_one_shot_ + 1 >= voice_count ? source_voices : next_one_shot_ + 1;
    push({Command::Op::OneShot, v, clip, 0, volume, false, 0});
}

Mixer::Published Mixer::published(int v) const {
    if (v < 0 || v >= voice_count) return {0, false, 0, 0};
    const PublishedSlot& p = published_[size_t(v)];
    // The four fields must come from one render: a frame count with the
    // next render's time puts the position a whole buffer out. The writer
    // never waits; the reader reads again in the rare case it overlapped.
    for (int tries = 0;; ++tries) {
        const uint32_t before = p.seq.load(std::memory_order_acquire);
        if (before & 1) {
            if (tries > 64) std::this_thread::yield();
            continue;
        }
        const Published out{p.frame.load(std::memory_order_relaxed), p.playing.load(std::memory_order_relaxed),
                            p.applied.load(std::memory_order_relaxed), p.time.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (p.seq.load(std::memory_order_relaxed) == before) return out;
        if (tries > 64) std::this_thread::yield();
    }
}

void Mixer::apply(const Command& c) {
    Voice& v = voices_[size_t(c.voice)];
    switch (c.op) {
        case Command::Op::Play:
        case Command::Op::OneShot:
            v.clip = c.clip;
            v.frame = c.frame;
            v.volume = c.volume;
            v.loop = c.loop;
            v.playing = c.clip != nullptr;
            v.paused = false;
            break;
        case Command::Op::Pause: v.paused = true; break;
        case Command::Op::Resume: v.paused = false; break;
        case Command::Op::Stop: v.playing = false; v.paused = false; v.frame = 0; v.clip = nullptr; break;
        case Command::Op::Volume: v.volume = c.volume; break;
        case Command::Op::Master: master_ = c.volume; break;
    }
    if (c.seq) v.applied = c.seq;
}

void Mixer::render(float* out, int frames, double device_time) {
    for (size_t t = tail_.load(std::memory_order_relaxed); t != head_.load(std::memory_order_acquire);
         t = (t + 1) % queue_size) {
        apply(queue_[t]);
        tail_.store((t + 1) % queue_size, std::memory_order_release);
    }
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    for (int vi = 0; vi < voice_count; ++vi) {
        Voice& v = voices_[size_t(vi)];
        if (v.playing && !v.paused && v.clip && v.clip->frames > 0) {
            const float* src = v.clip->samples.data();
            const float g = v.volume * master_;
            int64_t f = v.frame;
            for (int i = 0; i < frames; ++i) {
                if (f >= v.clip->frames) {
                    if (v.loop) f = 0;
                    else { v.playing = false; f = 0; break; }
                }
                out[2 * i] += src[2 * f] * g;
                out[2 * i + 1] += src[2 * f + 1] * g;
                ++f;
            }
            v.frame = f;
            if (v.playing && !v.loop && v.frame >= v.clip->frames) { v.playing = false; v.frame = 0; }
        }
        PublishedSlot& p = published_[size_t(vi)];
        const uint32_t seq = p.seq.load(std::memory_order_relaxed);
        p.seq.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        p.frame.store(v.frame, std::memory_order_relaxed);
        p.playing.store(v.playing, std::memory_order_relaxed);
        p.time.store(device_time + double(frames) / rate_, std::memory_order_relaxed);
        p.applied.store(v.applied, std::memory_order_relaxed);
        p.seq.store(seq + 2, std::memory_order_release);
    }
    // Soft clip the sum so that many voices never wrap around.
    for (int i = 0; i < frames * 2; ++i) {
        const float x = out[i];
        if (x > 1.0f || x < -1.0f) out[i] = std::tanh(x);
    }
}

}  // namespace lb
