// The mixer's two halves: commands from the main thread, rendering on the
// audio thread. Only atomics cross between them.
#include "engine/mixer.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace lb {

// Turns main-thread calls into queued commands and, in render(), applies them, adds the playing
// voices into one buffer and publishes where each voice stands. Play, pause, resume and stop take
// a rising sequence number, kept in sent_ and handed back as applied, so the main thread can tell
// whether a published position already reflects its last command. Streams carry an epoch as well,
// which ties a voice to one particular start of its stream. A rate of zero or less becomes 44100,
// as render() divides by it.
Mixer::Mixer(int rate) : rate_(rate > 0 ? rate : 44100) {}

void Mixer::set_stream_decoder(StreamDecoder* decoder, bool inline_fill) {
    decoder_ = decoder;
    inline_fill_ = inline_fill;
}

// Returns the epoch that the Play or OneShot command must carry, or 0 for a clip without a stream.
// The decoder is woken after prepare(), so that it finds the new request.
uint32_t Mixer::prepare_stream(const ClipData* clip, int64_t from, bool loop) {
    if (!clip || !clip->stream) return 0;
    const uint32_t e = clip->stream->prepare(from, loop);
    if (decoder_) decoder_->wake();
    return e;
}

int Mixer::acquire_voice() {
    for (int i = 0; i < source_voices; ++i)
        if (!taken_[size_t(i)]) { taken_[size_t(i)] = true; return i; }
    return -1;
}

void Mixer::release_voice(int v) {
    if (v < 0 || v >= source_voices) return;
    // The stop is queued before the voice is free, so a new owner's play comes after it and is not
    // cut off.
    stop(v);
    taken_[size_t(v)] = false;
}

bool Mixer::push(const Command& c) {
    const size_t h = head_.load(std::memory_order_relaxed);
    const size_t next = (h + 1) % queue_size;
    // One slot stays empty to tell full from empty, so 1024 slots hold 1023 commands: with head at
    // 1023 and tail at 0, next is 0 and the push fails. The acquire pairs with render()'s release
    // of the tail, so a slot is reused after its command was applied.
    if (next == tail_.load(std::memory_order_acquire)) return false;   // full: the command is dropped
    queue_[h] = c;
    head_.store(next, std::memory_order_release);
    return true;
}

void Mixer::play(int v, const ClipData* clip, int64_t from, float volume, bool loop) {
    if (v < 0 || v >= voice_count) return;
    sent_[size_t(v)] = ++seq_;
    push({Command::Op::Play, v, clip, from, volume, loop, seq_, prepare_stream(clip, from, loop)});
}
void Mixer::pause(int v) { if (v >= 0) { sent_[size_t(v)] = ++seq_; push({Command::Op::Pause, v, nullptr, 0, 0, false, seq_}); } }
void Mixer::resume(int v) { if (v >= 0) { sent_[size_t(v)] = ++seq_; push({Command::Op::Resume, v, nullptr, 0, 0, false, seq_}); } }
void Mixer::stop(int v) { if (v >= 0) { sent_[size_t(v)] = ++seq_; push({Command::Op::Stop, v, nullptr, 0, 0, false, seq_}); } }
// Sequence number 0 makes apply() leave the voice's applied number alone; a volume change does not
// affect its position.
void Mixer::set_volume(int v, float vol) { if (v >= 0) push({Command::Op::Volume, v, nullptr, 0, vol, false, 0}); }
void Mixer::set_master(float vol) { push({Command::Op::Master, 0, nullptr, 0, vol, false, 0}); }

uint64_t Mixer::stop_clip(const ClipData* clip) {
    const uint64_t ticket = seq_ + 1;
    // The number is spent once the push succeeds: with seq_ at 41 a full queue leaves it there,
    // and the next try again asks for ticket 42.
    if (!push({Command::Op::StopClip, 0, clip, 0, 0, false, ticket})) return 0;
    seq_ = ticket;
    return ticket;
}

void Mixer::one_shot(const ClipData* clip, float volume) {
    if (!clip || !clip->ready.load(std::memory_order_acquire) || clip->frames == 0) return;
    const int v = next_one_shot_;
    // One-shots go round voices 32 to 47. The 17th in a row lands on the first one's voice and
    // replaces it, even if it still sounds.
    next_one_shot_ = next_one_shot_ + 1 >= voice_count ? source_voices : next_one_shot_ + 1;
    push({Command::Op::OneShot, v, clip, 0, volume, false, 0, prepare_stream(clip, 0, false)});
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
        // Keeps the field reads ahead of the second look at seq. If it was 6 before and is 8 now,
        // a render came between and the fields may be mixed, so they are read again.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (p.seq.load(std::memory_order_relaxed) == before) return out;
        if (tries > 64) std::this_thread::yield();
    }
}

void Mixer::apply(const Command& c) {
    if (c.op == Command::Op::StopClip) {
        for (Voice& v : voices_) {
            if (v.clip != c.clip) continue;
            v.playing = false;
            v.paused = false;
            v.priming = false;
            v.frame = 0;
            v.clip = nullptr;
        }
        // Stored after the loop, with release, so that whoever sees the ticket also sees that the
        // voices have let go of the clip.
        acknowledged_.store(c.seq, std::memory_order_release);
        return;
    }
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
            v.epoch = c.epoch;
            v.priming = c.clip && c.clip->stream;
            v.play_seq = c.seq;
            // Claiming moves the stream to this epoch; a voice still holding an older one notices
            // in mix_stream() and ends.
            if (v.priming) c.clip->stream->claim(c.epoch);
            break;
        case Command::Op::Pause: v.paused = true; break;
        case Command::Op::Resume: v.paused = false; break;
        case Command::Op::Stop:
            v.playing = false;
            v.paused = false;
            v.priming = false;
            v.frame = 0;
            v.clip = nullptr;
            break;
        case Command::Op::Volume: v.volume = c.volume; break;
        case Command::Op::Master: master_ = c.volume; break;
        case Command::Op::StopClip: break;
    }
    if (c.seq) v.applied = c.seq;
}

void Mixer::mix_pcm(Voice& v, float* out, int frames, float gain) {
    const ClipData& c = *v.clip;
    int64_t f = v.frame;
    const int16_t* src = c.pcm.empty() ? nullptr : c.pcm.data();
    if (!out || !src) {
        // Nothing heard (a clip only measured, or no output): the position
        // moves as the loop below would move it, without a step per frame.
        for (int64_t left = frames; left > 0;) {
            if (f >= c.frames) {
                if (v.loop) f = 0;
                else { v.playing = false; f = 0; break; }
            }
            // Jump to the clip's end or the buffer's, whichever is nearer. A looping clip of 1000
            // frames at 900, asked for 256, steps 100, wraps to 0, then steps 156.
            const int64_t step = std::min<int64_t>(left, c.frames - f);
            f += step;
            left -= step;
        }
        v.frame = f;
        if (v.playing && !v.loop && v.frame >= c.frames) { v.playing = false; v.frame = 0; }
        return;
    }
    const float g = gain * (1.0f / 32768.0f);
    for (int i = 0; i < frames; ++i) {
        if (f >= c.frames) {
            if (v.loop) f = 0;
            else { v.playing = false; f = 0; break; }
        }
        const int16_t* s = src + f * c.channels;
        out[2 * i] += float(s[0]) * g;
        // For mono this is sample 0 again, so both sides get the same sound.
        out[2 * i + 1] += float(s[c.channels - 1]) * g;
        ++f;
    }
    v.frame = f;
    // A clip ending exactly with the buffer leaves the loop before its end test runs; this ends it
    // now instead of one render later.
    if (v.playing && !v.loop && v.frame >= c.frames) { v.playing = false; v.frame = 0; }
}

void Mixer::mix_stream(Voice& v, float* out, int frames, float gain) {
    MusicStream& s = *v.clip->stream;
    if (s.claimed() != v.epoch) {   // another voice took the stream over
        v.playing = false;
        v.priming = false;
        v.frame = 0;
        return;
    }
    for (int i = 0; i < frames;) {
        const int64_t left = v.clip->frames - v.frame;
        if (left <= 0) {
            if (v.loop) { v.frame = 0; continue; }
            v.playing = false;
            v.frame = 0;
            return;
        }
        const int want = int(std::min<int64_t>(frames - i, left));
        const int got = s.mix(v.epoch, out ? out + 2 * i : nullptr, want, gain);
        // Waiting for the first frames is not counted as an underrun.
        if (got < 0 && v.priming) return;   // not started: the ring is being filled from its frame
        if (got > 0) v.priming = false;
        const int taken = got < 0 ? 0 : got;
        v.frame += taken;
        i += taken;
        if (taken < want) {
            // The decoder fell behind: silence, and the position waits for it.
            underruns_.fetch_add(1, std::memory_order_relaxed);
            // If 256 frames were wanted and 100 came, i is 100 and 156 are counted as missing.
            underrun_frames_.fetch_add(uint64_t(frames - i), std::memory_order_relaxed);
            return;
        }
    }
    if (!v.loop && v.frame >= v.clip->frames) { v.playing = false; v.frame = 0; }
}

void Mixer::render(float* out, int frames, double device_time) {
    for (size_t t = tail_.load(std::memory_order_relaxed); t != head_.load(std::memory_order_acquire);
         t = (t + 1) % queue_size) {
        apply(queue_[t]);
        // Released after apply(), one command at a time, so push() cannot overwrite a slot still
        // being read.
        tail_.store((t + 1) % queue_size, std::memory_order_release);
    }
    if (inline_fill_ && decoder_) decoder_->pump();
    if (out) std::fill(out, out + size_t(frames) * 2, 0.0f);
    for (int vi = 0; vi < voice_count; ++vi) {
        Voice& v = voices_[size_t(vi)];
        // The frames test also protects the mixing loops: a looping clip of length 0 would wrap
        // forever.
        if (v.playing && !v.paused && v.clip && v.clip->frames > 0) {
            const float g = v.volume * master_;
            if (v.clip->stream) mix_stream(v, out, frames, g);
            else mix_pcm(v, out, frames, g);
        }
        PublishedSlot& p = published_[size_t(vi)];
        const uint32_t seq = p.seq.load(std::memory_order_relaxed);
        p.seq.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        p.frame.store(v.frame, std::memory_order_relaxed);
        p.playing.store(v.playing, std::memory_order_relaxed);
        // The frame count is taken after mixing, so the time is that of the buffer's end: 480
        // frames at 48000 add 0.01 s.
        p.time.store(device_time + double(frames) / rate_, std::memory_order_relaxed);
        // While a Play numbered 42 is priming, 41 is published, so its position is not yet taken
        // as valid.
        p.applied.store(v.priming && v.play_seq ? v.play_seq - 1 : v.applied, std::memory_order_relaxed);
        p.seq.store(seq + 2, std::memory_order_release);
    }
    if (!out) return;
    // Soft clip the sum so that many voices never wrap around.
    for (int i = 0; i < frames * 2; ++i) {
        const float x = out[i];
        // Samples within -1 to 1 pass unchanged; 1.5 becomes about 0.905.
        if (x > 1.0f || x < -1.0f) out[i] = std::tanh(x);
    }
}

}  // namespace lb
