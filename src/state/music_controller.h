// Menu music and the sounds every screen shares, on one audio source that
// survives scene loads. Also sets the frame rate, starts the ad service
// once and lets the Android back key quit from any screen.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"

class Music_Controller : public lb::Component {
public:
    ~Music_Controller() override;

    static Music_Controller* instance;   // the surviving controller (cleared when it goes)
    lb::Ref<lb::AudioSource> musicSource;
    lb::AudioClip Game_Music;
    bool music_playing = true;   // the source holds the default music
    bool music_stoped = false;   // stopped by Stop_Music, not yet restarted
    lb::AudioClip Click_Sound;
    lb::AudioClip Game_Won_Sound;
    std::vector<lb::AudioClip> Note_Miss_Sound;   // the first 3 are used
    std::vector<lb::AudioClip> Intro_Sounds;      // countdown, 0 to 3

    static Music_Controller* Instance() { return instance; }

    void on_setup() override;
    void on_start() override;
    void on_fixed_update() override;
    bool on_event(std::string_view name) override;

    float get_time() const;
    void change_Music(lb::AudioClip theme);
    void play_Default_Music();
    void Stop_Music();
    void play_Click_Effect();
    void play_Game_Won();
    void play_Note_Miss();
    void play_Intro_Sounds(int32_t index);

private:
    bool owns(const lb::Object& o) const;   // o is this object or below it
    void set_source_clip(lb::AudioClip clip);
};
