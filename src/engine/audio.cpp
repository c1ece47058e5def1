// Clips (decoded with libsndfile into the mixer's format) and audio sources.
#include <sndfile.h>

#include <cmath>

#include "engine/engine_impl.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/trace.h"

namespace lb {

bool decode_audio_file(const std::filesystem::path& file, int rate, ClipData& out, std::string& error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) {
        error = file.string() + ": " + (std::filesystem::exists(file) ? sf_strerror(nullptr) : "file not found");
        return false;
    }
    if (info.channels < 1 || info.frames < 0 || info.samplerate <= 0) {
        sf_close(f);
        error = file.string() + ": unsupported audio layout";
        return false;
    }
    // The header's frame count is not to be trusted: a cut-off Ogg file
    // reports an unknown length (SF_COUNT_MAX). Read until the data ends.
    const size_t channels = size_t(info.channels);
    constexpr sf_count_t block_frames = 4096;
    std::vector<float> raw;
    if (info.frames > 0 && info.frames < (sf_count_t(1) << 28)) raw.reserve(size_t(info.frames) * channels);
    std::vector<float> block(size_t(block_frames) * channels);
    for (sf_count_t got; (got = sf_readf_float(f, block.data(), block_frames)) > 0;)
        raw.insert(raw.end(), block.begin(), block.begin() + std::ptrdiff_t(size_t(got) * channels));
    const bool failed = raw.empty() && sf_error(f) != SF_ERR_NO_ERROR;
    sf_close(f);
    if (failed) { error = file.string() + ": read error"; return false; }
    const int64_t n = int64_t(raw.size() / channels);
    // To stereo.
    std::vector<float> st(size_t(n) * 2);
    for (int64_t i = 0; i < n; ++i) {
        const float l = raw[size_t(i * info.channels)];
        const float r = info.channels > 1 ? raw[size_t(i * info.channels + 1)] : l;
        st[size_t(2 * i)] = l;
        st[size_t(2 * i + 1)] = r;
    }
    out.rate = rate;
    if (info.samplerate == rate) {
        out.samples = std::move(st);
        out.frames = n;
    } else {
        // Linear resampling: content is made at the device rate, this is a fallback.
        const double ratio = double(info.samplerate) / rate;
        const int64_t m = int64_t(std::floor(double(n) / ratio));
        out.samples.assign(size_t(m) * 2, 0.0f);
        for (int64_t i = 0; i < m; ++i) {
            const double pos = double(i) * ratio;
            const int64_t a = int64_t(pos);
            const int64_t b = a + 1 < n ? a + 1 : a;
            const float k = float(pos - double(a));
            for (int c = 0; c < 2; ++c)
                out.samples[size_t(2 * i + c)] = st[size_t(2 * a + c)] * (1 - k) + st[size_t(2 * b + c)] * k;
        }
        out.frames = m;
    }
    return true;
}

void Engine::decode_into_cache(const std::string& path) {
    {
        std::lock_guard lock(clip_mutex_);
        if (clips_.count(path)) return;
    }
    auto data = std::make_unique<ClipData>();
    data->name = path;
    std::string error;
    const bool ok = decode_audio_file(content_path(path), mixer_->rate(), *data, error);
    std::lock_guard lock(clip_mutex_);
    if (clips_.count(path)) return;
    if (!ok) {
        data->frames = 0;
        data->samples.clear();
        data->name = path;
        // Reported from the main thread when first used.
        data->name += '\0';
        data->name += error;
    }
    clips_.emplace(path, std::move(data));
}

const ClipData* Engine::clip(std::string_view path) {
    decode_into_cache(std::string(path));
    std::lock_guard lock(clip_mutex_);
    auto it = clips_.find(path);
    if (it == clips_.end()) return nullptr;
    ClipData* d = it->second.get();
    const size_t z = d->name.find('\0');
    if (z != std::string::npos) {
        const std::string error = d->name.substr(z + 1);
        d->name.resize(z);
        log(true, "Audio clip " + d->name + " could not be loaded: " + error);
    }
    return d;
}

AudioClip audio_clip(std::string_view path) {
    Engine* e = current();
    if (!e) return AudioClip{};
    return AudioClip(e->clip(path));
}

const std::string& AudioClip::name() const {
    static const std::string none;
    return data_ ? data_->name : none;
}
float AudioClip::length() const { return data_ && data_->rate > 0 ? float(double(data_->frames) / data_->rate) : 0; }
int64_t AudioClip::frames() const { return data_ ? data_->frames : 0; }

// --- sources -------------------------------------------------------------------

AudioSource::AudioSource() = default;

AudioSource::~AudioSource() {
    if (Engine* e = current(); e && voice_ >= 0) e->mixer().release_voice(voice_);
}

void AudioSource::on_setup() {
    if (Engine* e = current(); e && voice_ < 0) voice_ = e->mixer().acquire_voice();
    if (play_on_awake && clip_.valid()) play();
}


void AudioSource::set_clip(AudioClip c) {
    stop();
    clip_ = c;
}

void AudioSource::play() {
    Engine* e = current();
    if (!e) return;
    if (voice_ < 0) voice_ = e->mixer().acquire_voice();
    if (voice_ < 0) { log_error("No free audio voice for " + object().name()); return; }
    float from = state_ == State::Playing ? 0.0f : held_;
    if (!clip_.valid()) { state_ = State::Stopped; return; }
    const int rate = e->mixer().rate();
    int64_t frame = int64_t(std::llround(double(from) * rate));
    if (frame < 0) frame = 0;
    if (frame >= clip_.frames()) frame = 0;
    start_frame_ = frame;
    last_ = double(frame) / rate;
    e->mixer().play(voice_, clip_.data(), frame, volume_, loop);
    state_ = State::Playing;
    if (trace::enabled()) trace::emit("sound", {{"clip", clip_.name()}, {"source", object().name()}});
}

void AudioSource::pause() {
    if (state_ != State::Playing) return;
    held_ = time();
    state_ = State::Paused;
    if (Engine* e = current()) e->mixer().pause(voice_);
}

void AudioSource::unpause() {
    if (state_ != State::Paused) return;
    state_ = State::Playing;
    if (Engine* e = current()) e->mixer().resume(voice_);
}

void AudioSource::stop() {
    held_ = 0;
    last_ = 0;
    if (voice_ >= 0 && state_ != State::Stopped)
        if (Engine* e = current()) e->mixer().stop(voice_);
    state_ = State::Stopped;
}

void AudioSource::play_one_shot(AudioClip c, float volume_scale) {
    Engine* e = current();
    if (!e || !c.valid()) return;
    e->mixer().one_shot(c.data(), volume_ * volume_scale);
    if (trace::enabled()) trace::emit("sound", {{"clip", c.name()}, {"source", object().name()}});
}

float AudioSource::time() const {
    Engine* e = current();
    if (!e || voice_ < 0) return 0;
    if (state_ != State::Playing) return held_;
    const Mixer& m = e->mixer();
    const Mixer::Published p = m.published(voice_);
    const double rate = m.rate();
    if (p.applied < m.last_command(voice_)) return float(double(start_frame_) / rate);   // not started yet
    if (!p.playing) {
        // The clip ran out: the source stops, as a finished clip does.
        auto* self = const_cast<AudioSource*>(this);
        self->state_ = State::Stopped;
        self->held_ = 0;
        self->last_ = 0;
        return 0;
    }
    double pos = double(p.frame) / rate;
    Backend& b = e->backend();
    if (b.audio_realtime()) {
        double ahead = b.now() - p.time;
        if (ahead > 0.1) ahead = 0.1;
        pos += ahead - b.audio_latency();
        if (pos < last_) pos = last_;   // never backwards while playing
    }
    if (pos < 0) pos = 0;
    const_cast<AudioSource*>(this)->last_ = pos;
    return float(pos);
}

bool AudioSource::is_playing() const {
    if (state_ == State::Playing) time();   // notices a clip that ran out
    return state_ == State::Playing;
}

void AudioSource::set_time(float seconds) {
    if (seconds < 0) seconds = 0;
    Engine* e = current();
    if (!e) return;
    held_ = seconds;
    if (state_ == State::Playing) {
        state_ = State::Paused;   // play() from the held position
        play();
    }
}

void AudioSource::set_volume(float v) {
    volume_ = v;
    if (Engine* e = current(); e && voice_ >= 0) e->mixer().set_volume(voice_, v);
}

}  // namespace lb
