// Clips (short sounds decoded whole as 16-bit, music streamed) and audio
// sources.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/audio_file.h"
#include "engine/content_files.h"
#include "engine/engine_impl.h"
#include "engine/resampler.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/trace.h"

namespace lb {

namespace {

// The reader's message starts with the path; ours name the clip already.
std::string without_path(const std::string& error, std::string_view path) {
    // Drops the path, the colon and the character after it: for path "a.ogg", "a.ogg: not found"
    // becomes "not found". A message without that prefix, or with nothing behind it, is returned
    // whole.
    if (error.size() > path.size() + 2 && error.compare(0, path.size(), path) == 0 && error[path.size()] == ':')
        return error.substr(path.size() + 2);
    return error;
}

// The input is interleaved stereo whatever `channels` says. With 1 only the left side is kept, so
// 1 is meant for mono sources, and nothing above 2 is possible.
std::vector<int16_t> to_pcm16(const std::vector<float>& stereo, int channels) {
    const size_t frames = stereo.size() / 2;
    std::vector<int16_t> out(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // Decoding and resampling can overshoot full scale, and the clamp keeps such peaks
            // from overflowing 16 bits. The ends map to 32767 and -32767.
            const float x = std::clamp(stereo[2 * i + size_t(c)], -1.0f, 1.0f);
            out[i * size_t(channels) + size_t(c)] = int16_t(std::lrint(x * 32767.0f));
        }
    return out;
}

}  // namespace

bool audio_file_info(const std::filesystem::path& root, std::string_view path, AudioInfo& info, std::string& error) {
    ContentBytes c = read_content_file(root, path, ContentKind::Audio);
    if (!c) {
        error = without_path(c.error, path);
        return false;
    }
    return read_audio_info(c.bytes, info, error);
}

ClipKey parse_clip_key(std::string_view key) {
    const size_t at = key.rfind('@');
    // The sign and at most three digits make four characters, which also keeps the sum below from
    // overflowing.
    if (at == std::string_view::npos || at + 1 >= key.size() || key.size() - at > 4) return {key, 100};
    int percent = 0;
    for (const char c : key.substr(at + 1)) {
        if (c < '0' || c > '9') return {key, 100};
        percent = percent * 10 + (c - '0');
    }
    if (percent < 10 || percent > 400) return {key, 100};
    return {key.substr(0, at), percent};
}

// Normal speed gets no suffix, so a clip at 100 percent has the same cache key as its plain path.
std::string clip_at_speed(std::string_view path, int percent) {
    if (percent == 100) return std::string(path);
    return std::string(path) + "@" + std::to_string(percent);
}

namespace {
constexpr std::string_view kLeadInMark = "lead-in ms ";
}

// Builds a cache name that carries a lead-in: 1.5 seconds adds a NUL, the mark and "1500". A
// length that rounds to 0 ms or less returns the plain path. For both a lead-in and a speed, apply
// this first and clip_at_speed() second, because parse_clip_key() looks for the speed at the very
// end.
std::string lead_in_clip(std::string_view path, double seconds) {
    const long long ms = std::llround(seconds * 1000);
    if (!(ms > 0)) return std::string(path);
    // A NUL never occurs in a content path: the name cannot be mistaken for a file's.
    return std::string(path) + '\0' + std::string(kLeadInMark) + std::to_string(ms);
}

// Undoes both additions, the speed first and then everything from the NUL on. A plain path passes
// through, as substr() with npos keeps it all.
std::string_view clip_file(std::string_view name) {
    name = parse_clip_key(name).file;
    return name.substr(0, name.find('\0'));
}

double clip_lead_in(std::string_view name) {
    const size_t z = name.find('\0');
    if (z == std::string_view::npos || name.substr(z + 1, kLeadInMark.size()) != kLeadInMark) return 0;
    // Copied into a string because atof needs a terminator, which a view does not promise. "1500"
    // gives 1.5 seconds.
    return std::atof(std::string(name.substr(z + 1 + kLeadInMark.size())).c_str()) / 1000.0;
}

namespace {

// What a clip that is only measured holds, at the mixer's rate.
int64_t measured_frames(const AudioInfo& info, int rate, double lead_in_seconds, int percent) {
    // The lead-in is counted at the file's own rate before conversion, as in the decoded case:
    // 88200 frames at 44100 Hz with 0.5 s in front count as 110250.
    return frames_at_speed(info.frames + std::llround(lead_in_seconds * info.rate), info.rate, rate, percent);
}

// A clip only measured (nothing listens), from its file's two ends with
// every check of read_audio_info: false when the ends do not tell, and
// the whole file is read as ever.
bool measure_from_ends(Backend& backend, std::string_view file, int rate, double lead_in_seconds, int percent,
                       ClipData& out) {
    const ContentEnds e = backend.read_content_ends(file, ContentKind::Audio, audio_ends_bytes);
    if (!e) {
        out.error = without_path(e.error, file);
        // True means the question is settled, not that it went well: with out.error set, the
        // caller does not go on to read the whole file.
        return true;
    }
    AudioInfo info;
    std::string why;
    switch (audio_info_from_ends(e.head, e.tail, e.size, info, why, true)) {
        case EndsInfo::Known:
            out.rate = rate;
            out.frames = measured_frames(info, rate, lead_in_seconds, percent);
            return true;
        case EndsInfo::Refused: out.error = why; return true;
        case EndsInfo::NeedWhole: break;
    }
    return false;
}

}  // namespace

// Fills `out` in one of three ways: the length alone when no samples are wanted, a stream for long
// music, or 16-bit samples for short sounds. out.name must be set beforehand, as the stream is
// given it. `error` may be out.error itself, which is how decode_into_cache() calls it.
bool decode_clip(std::vector<uint8_t> bytes, int rate, bool samples, ClipData& out, std::string& error,
                 double lead_in_seconds, int percent) {
    out.rate = rate;
    if (!samples) {
        AudioInfo info;
        if (!read_audio_info(bytes, info, error)) return false;
        out.frames = measured_frames(info, rate, lead_in_seconds, percent);
        return true;
    }
    auto dec = AudioDecoder::open(bytes, error);
    if (!dec) return false;
    // The lead-in's length is read before the decoder is handed over: argument order is not fixed.
    const int64_t lead_frames = std::llround(lead_in_seconds * dec->info().rate);
    dec = with_lead_in(std::move(dec), lead_frames);
    // Taken from the wrapped decoder, since the lengths below must include the lead-in.
    const AudioInfo info = dec->info();
    out.frames = frames_at_speed(info.frames, info.rate, rate, percent);
    // Measured in seconds of the source with its lead-in, before any speed change, so one file at
    // 50 or 200 percent is treated alike. A clip exactly at the limit is decoded whole.
    if (double(info.frames) > stream_above_seconds * info.rate) {
        // The decoder reads the bytes where they are; moving the vector keeps them there.
        out.stream = MusicStream::make(std::move(bytes), std::move(dec), rate, out.name, percent);
        return true;
    }
    // Two floats per frame even for a mono file, because the decoder delivers stereo.
    std::vector<float> st(size_t(info.frames) * 2);
    const int got = dec->read(st.data(), int(info.frames));
    // Fewer frames than announced means damage, and the clip is refused rather than played short.
    if (got < info.frames) {
        error = "damaged sound data";
        return false;
    }
    // Speed is made by overstating the source rate: 44100 Hz at 150 percent is resampled as if it
    // were 66150 Hz, which shortens the clip and raises its pitch. At the mixer's rate and 100
    // percent the samples stay untouched.
    if (info.rate != rate || percent != 100) st = resample_clip(st, double(info.rate) * percent / 100.0, rate, out.frames);
    out.channels = info.channels == 1 ? 1 : 2;
    out.pcm = to_pcm16(st, out.channels);
    return true;
}

namespace {

// A decoded clip into the entry the cache already hands out.
void fill_clip(ClipData& to, ClipData& from) {
    // Everything moves across but the name, which the entry already has, and the ready flag, which
    // the caller must set last.
    to.error = std::move(from.error);
    to.rate = from.rate;
    to.frames = from.frames;
    to.channels = from.channels;
    to.pcm = std::move(from.pcm);
    to.stream = std::move(from.stream);
}

}  // namespace

// Returns once the cache holds the clip, decoded or with its error. A ready clip returns at once,
// one still queued is taken over and decoded here, and one in another thread's hands is waited
// for. Reading and decoding happen outside the lock, so the rest of the cache stays reachable
// meanwhile.
void Engine::decode_into_cache(const std::string& path) {
    ClipData* placeholder = nullptr;
    {
        std::unique_lock lock(clip_mutex_);
        if (auto it = clips_.find(path); it != clips_.end()) {
            ClipData* d = it->second.get();
            // The acquire pairs with the release store at the end: whoever sees ready as true also
            // sees the finished fields.
            if (d->ready.load(std::memory_order_acquire)) return;
            const auto q = std::find(deferred_.begin(), deferred_.end(), path);
            if (q == deferred_.end()) {
                // Another thread decodes it right now.
                clip_ready_.wait(lock, [d] { return d->ready.load(std::memory_order_acquire); });
                return;
            }
            // Leaving the queue under the lock is the claim on this clip; another thread that then
            // finds it unready and unqueued waits instead of decoding it twice.
            deferred_.erase(q);
            placeholder = d;
        }
    }
    // Work goes into a local, so the shared entry is filled only under the lock and in one go.
    ClipData data;
    const std::string_view file = clip_file(path);
    data.name = std::string(file);
    data.rate = mixer_->rate();
    try {
        const ClipKey key = parse_clip_key(path);
        const double lead_in = clip_lead_in(key.file);
        if (samples_ || !measure_from_ends(backend_, file, mixer_->rate(), lead_in, key.percent, data)) {
            ContentBytes c = backend_.read_content(file, ContentKind::Audio);
            if (!c) data.error = without_path(c.error, file);
            else if (!decode_clip(std::move(c.bytes), mixer_->rate(), samples_, data, data.error, lead_in, key.percent) &&
                     data.error.empty())
                data.error = "cannot be decoded";
        }
    } catch (const std::exception& e) {
        // Out of memory or a resampler that cannot be made: this clip only.
        data.error = e.what();
    }
    // A failed clip still enters the cache with its error, so the file is not read again at each
    // request. Whatever was half filled is dropped.
    if (!data.error.empty()) {
        // Reported from the main thread.
        data.frames = 0;
        data.pcm.clear();
        data.stream.reset();
    }
    std::lock_guard lock(clip_mutex_);
    ClipData* into = placeholder;
    if (!into) {
        // The first result stays, since callers may already hold a pointer to it; this one is
        // thrown away.
        if (clips_.count(path)) return;   // another thread was quicker
        into = clips_.emplace(path, std::make_unique<ClipData>()).first->second.get();
        into->name = std::string(file);
    }
    fill_clip(*into, data);
    if (into->stream) streams_->add(into->stream.get());
    if (placeholder) {
        // Must come after fill_clip() and the stream's registration, because readers use the clip
        // without the lock once this is true. The flag after it has the main thread look for
        // errors to report.
        placeholder->ready.store(true, std::memory_order_release);
        deferred_done_.store(true, std::memory_order_relaxed);
        clip_ready_.notify_all();
    }
}

// The worker's loop, one clip at a time until the queue is empty. The path is only copied here:
// decode_into_cache() removes it as its claim, and would wait for another thread if it were
// already gone.
void Engine::decode_deferred() {
    for (;;) {
        std::string path;
        {
            std::lock_guard lock(clip_mutex_);
            if (deferred_.empty()) {
                // Cleared under the same lock that saw the empty queue. A clip added before is
                // taken by this loop, and one added after finds no worker and starts a new one.
                clip_worker_running_ = false;
                return;
            }
            path = deferred_.front();
        }
        decode_into_cache(path);
    }
}

// With defer_clips_ set, an unknown clip comes back at once as an unready placeholder; otherwise
// it is decoded before the return. A clip that failed is still returned, with its error logged
// once.
const ClipData* Engine::clip(std::string_view path) {
    if (defer_clips_) {
        // On a device a clip no scene load brought is decoded on a worker;
        // a source that plays it starts once it is ready.
        std::lock_guard lock(clip_mutex_);
        if (!clips_.count(path)) {
            auto d = std::make_unique<ClipData>();
            d->name = std::string(clip_file(path));
            d->rate = mixer_->rate();
            // Relaxed is enough, as other threads can reach the entry only through the lock held
            // here.
            d->ready.store(false, std::memory_order_relaxed);
            const ClipData* out = d.get();
            clips_.emplace(std::string(path), std::move(d));
            deferred_.emplace_back(path);
            if (clip_worker_threads_ && !clip_worker_running_) {
                // Assigning to a std::thread that is still joinable ends the program, so the old
                // one is joined first.
                if (clip_worker_.joinable()) clip_worker_.join();   // finished: it said so under the lock
                clip_worker_running_ = true;
                clip_worker_ = std::thread([this] { decode_deferred(); });
            }
            return out;
        }
    } else {
        decode_into_cache(std::string(path));
    }
    std::lock_guard lock(clip_mutex_);
    auto it = clips_.find(path);
    if (it == clips_.end()) return nullptr;
    ClipData* d = it->second.get();
    if (d->ready.load(std::memory_order_acquire) && !d->error.empty() && !d->error_reported) {
        d->error_reported = true;
        log(true, "Audio clip " + d->name + " could not be loaded: " + d->error);
    }
    return d;
}

// Does the worker's job where there are no worker threads, decoding at most one clip per call to
// spread the cost.
void Engine::step_deferred_clips() {
    if (clip_worker_threads_) return;
    std::vector<std::string> waiting;
    {
        std::lock_guard lock(clip_mutex_);
        if (deferred_.empty()) return;
        // Copied because decode_into_cache() takes the same lock and edits the queue.
        waiting = deferred_;
    }
    // Asking starts the download of each file that comes later.
    const std::string* next = nullptr;
    // content_ready() stands first in the test so that it is asked for every path, even after one
    // has been chosen. Swapped round, the later downloads would not start yet.
    for (const std::string& p : waiting)
        if (backend_.content_ready(clip_file(p)) && !next) next = &p;
    if (next) decode_into_cache(*next);
}

// Emptying the queue lets the worker leave after its current clip. The lock is released before the
// join because the worker needs it to finish.
void Engine::stop_clip_worker() {
    {
        std::lock_guard lock(clip_mutex_);
        deferred_.clear();
    }
    if (clip_worker_.joinable()) clip_worker_.join();
}

// A source is listed once, however often play() is called while it waits. The list does not own
// it, so the destructor of a waiting source takes it off.
void Engine::wait_for_clip(AudioSource* s) {
    if (std::find(waiting_sources_.begin(), waiting_sources_.end(), s) == waiting_sources_.end())
        waiting_sources_.push_back(s);
}

void Engine::forget_waiting(AudioSource* s) {
    waiting_sources_.erase(std::remove(waiting_sources_.begin(), waiting_sources_.end(), s), waiting_sources_.end());
}

// Also clears out sources that were stopped while waiting, since start_if_ready() returns true for
// them.
void Engine::start_waiting_sources() {
    if (waiting_sources_.empty()) return;
    waiting_sources_.erase(std::remove_if(waiting_sources_.begin(), waiting_sources_.end(),
                                          [](AudioSource* s) { return s->start_if_ready(); }),
                           waiting_sources_.end());
}

// voice_sources_ maps each voice back to its source, which is how advance_song_clocks() finds the
// sources to update. A negative result means no voice was free.
int Engine::acquire_source_voice(AudioSource* s) {
    const int v = mixer_->acquire_voice();
    if (v >= 0) voice_sources_[size_t(v)] = s;
    return v;
}

void Engine::release_source_voice(int voice) {
    mixer_->release_voice(voice);
    // Without this, advance_song_clocks() would still call a source that has been destroyed.
    if (voice >= 0 && voice < Mixer::source_voices) voice_sources_[size_t(voice)] = nullptr;
}

SongClock::Terms Engine::clock_terms() const {
    // Headless positions are exact frame counts: no device, no latency.
    const bool device = backend_.audio_realtime();
    return {mixer_->rate(), audio_offset, device ? backend_.audio_latency() : 0.0, device};
}

void Engine::advance_song_clocks(double now) {
    for (AudioSource* s : voice_sources_)
        if (s) s->advance_clock(now);
}

void Engine::drop_clip(std::unique_ptr<ClipData>& c) {
    // The stream is taken off the list before its memory goes, as the list holds only a pointer.
    if (c && c->stream && streams_) streams_->remove(c->stream.get());
    c.reset();
}

// The mixer's counters are running totals, so only the growth since the last call is logged: 3
// seen and 5 now reports 2.
void Engine::report_audio_faults() {
    const uint64_t n = mixer_->underruns();
    if (n != underruns_seen_) {
        const uint64_t frames = mixer_->underrun_frames();
        log(true, "Audio underrun: the music decoder fell behind " + std::to_string(n - underruns_seen_) +
                      " time(s), " + std::to_string(frames - underrun_frames_seen_) + " frames of silence");
        underruns_seen_ = n;
        underrun_frames_seen_ = frames;
    }
    if (streams_ && streams_->has_errors())
        for (const std::string& e : streams_->take_errors()) log(true, "Music " + e);
    // The flag is cleared before the scan, so a clip that finishes afterwards sets it again and is
    // found by the next call.
    if (deferred_done_.exchange(false, std::memory_order_relaxed)) {
        std::lock_guard lock(clip_mutex_);
        for (auto& [path, d] : clips_)
            if (d->ready.load(std::memory_order_acquire) && !d->error.empty() && !d->error_reported) {
                d->error_reported = true;
                log(true, "Audio clip " + d->name + " could not be loaded: " + d->error);
            }
    }
}

AudioClip audio_clip(std::string_view path) {
    Engine* e = current();
    if (!e) return AudioClip{};
    return AudioClip(e->clip(path));
}

void release_clip(std::string_view path) {
    if (Engine* e = current()) e->release_clip(path);
}

const std::string& AudioClip::name() const {
    static const std::string none;
    return data_ ? data_->name : none;
}
const std::string& AudioClip::error() const {
    static const std::string none;
    // Until the clip is ready another thread may be writing the text, so an empty one is returned
    // instead.
    return data_ && data_->ready.load(std::memory_order_acquire) ? data_->error : none;
}
bool AudioClip::ready() const { return data_ && data_->ready.load(std::memory_order_acquire); }
float AudioClip::length() const { return ready() && data_->rate > 0 ? float(double(data_->frames) / data_->rate) : 0; }
int64_t AudioClip::frames() const { return ready() ? data_->frames : 0; }

// --- sources -------------------------------------------------------------------

AudioSource::AudioSource() = default;

// At shutdown the engine may be gone already, and then there is no list or voice to give back.
AudioSource::~AudioSource() {
    Engine* e = current();
    if (!e) return;
    if (waiting_) e->forget_waiting(this);
    if (voice_ >= 0) e->release_source_voice(voice_);
}

void AudioSource::on_setup() {
    if (Engine* e = current(); e && voice_ < 0) voice_ = e->acquire_source_voice(this);
    if (play_on_awake && clip_.valid()) play();
}


// Stopping first resets the position and any wait for the old clip; the new one is silent until
// play().
void AudioSource::set_clip(AudioClip c) {
    stop();
    clip_ = c;
}

// Starts at the held position, or from the top if already playing. After set_time(2) on a stopped
// source at 48000 Hz, the start frame is 96000. Without a free voice it logs and leaves the state
// alone.
void AudioSource::play() {
    Engine* e = current();
    if (!e) return;
    if (voice_ < 0) voice_ = e->acquire_source_voice(this);
    if (voice_ < 0) { log_error("No free audio voice for " + object().name()); return; }
    float from = state_ == State::Playing ? 0.0f : held_;
    if (!clip_.valid()) { state_ = State::Stopped; return; }
    const int rate = e->mixer().rate();
    int64_t frame = int64_t(std::llround(double(from) * rate));
    if (frame < 0) frame = 0;
    // A position at or past the end starts over. A clip that is not ready reports 0 frames, so it
    // starts from the top too.
    if (frame >= clip_.frames()) frame = 0;
    start_frame_ = frame;
    state_ = State::Playing;
    waiting_ = !clip_.ready();
    if (waiting_) e->wait_for_clip(this);   // started by the engine once decoded
    else e->mixer().play(voice_, clip_.data(), frame, volume_ * e->group_volume[size_t(group)], loop);
    // Must follow the mixer call, because the clock is tied to the command just issued. For a
    // waiting source this is provisional, and start_if_ready() starts the clock again with the
    // real command.
    e->song_clock(voice_).start(frame, e->mixer().last_command(voice_), e->clock_terms());
    if (trace::enabled()) trace::emit("sound", {{"clip", clip_.name()}, {"source", object().name()}});
}

// True means the source can leave the waiting list, because it has started or no longer waits.
bool AudioSource::start_if_ready() {
    if (!waiting_) return true;
    if (!clip_.ready()) return false;
    if (state_ != State::Playing) return false;   // paused while it waited: unpause starts it
    waiting_ = false;
    if (Engine* e = current()) {
        e->mixer().play(voice_, clip_.data(), start_frame_, volume_ * e->group_volume[size_t(group)], loop);
        e->song_clock(voice_).start(start_frame_, e->mixer().last_command(voice_), e->clock_terms());
    }
    return true;
}

void AudioSource::pause() {
    if (state_ != State::Playing) return;
    // Read before the state changes, since time() asks the clock only while playing and otherwise
    // returns held_ itself.
    held_ = time();
    state_ = State::Paused;
    if (Engine* e = current()) e->mixer().pause(voice_);
}

void AudioSource::unpause() {
    if (state_ != State::Paused) return;
    state_ = State::Playing;
    if (Engine* e = current()) {
        e->mixer().resume(voice_);
        // Comes after resume() so that last_command() refers to that resume.
        e->song_clock(voice_).resume(held_, e->mixer().last_command(voice_));
    }
    apply_group_volume();   // the volume may have changed while it was paused
}

void AudioSource::stop() {
    held_ = 0;
    // The source may stay in the engine's waiting list, where start_waiting_sources() drops it on
    // its next pass.
    waiting_ = false;
    if (voice_ >= 0 && state_ != State::Stopped)
        if (Engine* e = current()) e->mixer().stop(voice_);
    state_ = State::Stopped;
}

void AudioSource::play_one_shot(AudioClip c, float volume_scale) {
    Engine* e = current();
    if (!e || !c.valid()) return;
    // Uses the Effects volume whatever group the source is in, and leaves the source's own voice,
    // clock and state alone.
    e->mixer().one_shot(c.data(), volume_ * volume_scale * e->group_volume[size_t(AudioGroup::Effects)]);
    if (trace::enabled()) trace::emit("sound", {{"clip", c.name()}, {"source", object().name()}});
}

float AudioSource::time() const {
    Engine* e = current();
    if (!e || voice_ < 0) return 0;
    if (state_ != State::Playing) return held_;
    return float(e->song_clock(voice_).time());
}

void AudioSource::advance_clock(double now) {
    Engine* e = current();
    // A waiting source is passed over, as its voice has not been told to play yet.
    if (!e || voice_ < 0 || state_ != State::Playing || waiting_) return;
    SongClock& clock = e->song_clock(voice_);
    clock.advance(e->mixer().published(voice_), now, e->clock_terms());
    if (clock.ended()) {
        // The clip ran out: the source stops, as a finished clip does.
        state_ = State::Stopped;
        held_ = 0;
    }
}

void AudioSource::set_time(float seconds) {
    if (seconds < 0) seconds = 0;
    Engine* e = current();
    if (!e) return;
    // For a stopped source this is all that happens: the next play() begins here, unless stop() or
    // set_clip() resets it first.
    held_ = seconds;
    if (state_ == State::Playing) {
        state_ = State::Paused;   // play() from the held position
        play();
    }
}

void AudioSource::set_volume(float v) {
    volume_ = v;
    apply_group_volume();
}

// The mixer gets the product, so 0.5 in a group at 0.8 plays at 0.4. It has to be sent again
// whenever either factor changes.
void AudioSource::apply_group_volume() {
    if (Engine* e = current(); e && voice_ >= 0) e->mixer().set_volume(voice_, volume_ * e->group_volume[size_t(group)]);
}

void set_group_volume(AudioGroup group, float volume) {
    Engine* e = current();
    if (!e) return;
    // Held between 0 and 1, so a group can only lower its sources. Those with a voice are told
    // below, as the mixer holds a product made with the old value.
    e->group_volume[size_t(group)] = std::clamp(volume, 0.0f, 1.0f);
    // Sources that persist across scenes (the menu music) are in the list too.
    for (AudioSource* s : find_objects_of_type<AudioSource>())
        if (s->group == group) s->apply_group_volume();
}

float group_volume(AudioGroup group) {
    Engine* e = current();
    return e ? e->group_volume[size_t(group)] : 1.0f;
}

// Ignored once fix_audio_offset() has been called, so an offset fixed for the run outlasts later
// settings.
void set_audio_offset(double seconds) {
    if (Engine* e = current(); e && !e->audio_offset_fixed) e->audio_offset = seconds;
}

// Sets the offset and locks out set_audio_offset() on this engine; calling this again still
// replaces the value.
void fix_audio_offset(double seconds) {
    if (Engine* e = current()) {
        e->audio_offset = seconds;
        e->audio_offset_fixed = true;
    }
}

double audio_offset() {
    Engine* e = current();
    return e ? e->audio_offset : 0.0;
}

bool audio_offset_fixed() {
    Engine* e = current();
    return e && e->audio_offset_fixed;
}

}  // namespace lb
