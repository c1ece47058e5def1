// Audio clips and sources. Clips are decoded before they are played; a
// source's playback position is sample-accurate and is the chart clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace lb {

struct ClipData;   // decoded PCM, owned by the engine's asset cache

// The player's two volume controls. A source's own clip plays in its group
// (music unless set otherwise); one-shots layered over it are effects.
enum class AudioGroup : uint8_t { Music, Effects };
void set_group_volume(AudioGroup group, float volume);   // 0..1, heard at once
float group_volume(AudioGroup group);

// How late the player hears the output (their speakers, headphones), in
// seconds: every source's position reads that much earlier, so the chart
// clock follows what is heard. A fixed offset (the command line's, for one
// run) wins over any later set_audio_offset.
void set_audio_offset(double seconds);
void fix_audio_offset(double seconds);
double audio_offset();
bool audio_offset_fixed();

class AudioClip {
public:
    AudioClip() = default;
    explicit AudioClip(const ClipData* d) : data_(d) {}
    bool valid() const { return data_ != nullptr; }
    const std::string& name() const;
    const std::string& error() const;   // why it could not be loaded; empty when it plays
    bool ready() const;             // decoded (on a device a clip may still be on its way)
    float length() const;           // seconds
    int64_t frames() const;
    const ClipData* data() const { return data_; }
    bool operator==(const AudioClip&) const = default;

private:
    const ClipData* data_ = nullptr;
};

// A clip by its path under the content folder (e.g. "sound/click.ogg"):
// decoded already when its scene listed it, otherwise decoded now (on a
// device: on a worker, and a source playing it starts once it is ready). A
// missing or undecodable file logs an error naming it and gives an empty
// clip, which plays as silence.
AudioClip audio_clip(std::string_view path);
// The name of that clip played at `percent` of its speed, 10 to 400 (tempo
// and pitch together, resampled as any clip is), for audio_clip and a
// scene's list: "PATH@PERCENT"; the path itself at 100.
std::string clip_at_speed(std::string_view path, int percent);

// The name of `path`'s clip with `seconds` of silence before its sound (a
// song whose first arrows travel in before the music starts): a clip of its
// own, which audio_clip and a scene's asset list take like a path; `path`
// itself when there is no lead-in. Its position 0 is the silence's start.
std::string lead_in_clip(std::string_view path, double seconds);

// Frees a clip loaded by audio_clip that no scene lists (a song's preview
// in a menu) once nothing plays it. Every AudioClip of it must be dropped
// first (a source given another clip, or none).
void release_clip(std::string_view path);

class AudioSource : public Component {
public:
    AudioSource();
    ~AudioSource() override;

    AudioClip clip() const { return clip_; }
    void set_clip(AudioClip c);        // stops playback, position back to 0

    void play();                       // from the current position (from 0 when already playing)
    void pause();
    void unpause();
    void stop();                       // position back to 0
    void play_one_shot(AudioClip c, float volume_scale = 1);   // layered; plays even while stopped

    float time() const;                // playback position, seconds (what the player hears), as of this frame
    void set_time(float seconds);      // exact
    bool is_playing() const { return state_ == State::Playing; }   // false once a non-looping clip has played out
    bool is_paused() const { return state_ == State::Paused; }

    bool loop = false;
    bool play_on_awake = false;
    AudioGroup group = AudioGroup::Music;
    void set_volume(float v);
    float volume() const { return volume_; }
    void apply_group_volume();         // after the group's volume changed

    void on_setup() override;
    int voice() const { return voice_; }
    bool start_if_ready();             // engine: a play that waited for its clip; true once it is not waiting
    void advance_clock(double now);    // engine, once a frame: the song clock moves on, a clip that ran out stops

private:
    enum class State : uint8_t { Stopped, Playing, Paused };
    AudioClip clip_;
    State state_ = State::Stopped;
    bool waiting_ = false;             // played before its clip was decoded
    float volume_ = 1;
    int voice_ = -1;
    // Where the last play started, and the position while stopped or
    // paused; while playing the engine's song clock of the voice answers.
    int64_t start_frame_ = 0;
    float held_ = 0;
};

}  // namespace lb
