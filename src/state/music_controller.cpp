#include "state/music_controller.h"

#include <string>

#include "platform/ads.h"
#include "platform/application.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/time.h"

Music_Controller* Music_Controller::instance = nullptr;

Music_Controller::~Music_Controller() {
    if (instance == this) instance = nullptr;
}

void Music_Controller::on_setup() {
    lb::Time::set_target_frame_rate(60);
    // Destroy-requested copies are not counted, so the first copy stays.
    if (lb::find_objects_of_type<Music_Controller>().size() < 2) {
        lb::keep_across_loads(&object());
        instance = this;
    } else {
        // Our own source must not start a second copy of the theme for the
        // frame before the destroy lands.
        if (musicSource && owns(musicSource->object())) {
            musicSource->play_on_awake = false;
            musicSource->stop();
        }
        lb::destroy(&object());
    }
}

bool Music_Controller::owns(const lb::Object& o) const {
    for (const lb::Object* p = &o; p; p = p->parent())
        if (p == &object()) return true;
    return false;
}

void Music_Controller::on_start() {
    // A copy that destroyed itself may still get its start before the
    // end-of-frame destroy; only the survivor starts the ad service.
    if (instance == this) lb::ads().initialize();
}

void Music_Controller::on_fixed_update() {
    if (instance != this) return;
    if (lb::running_platform() == lb::RuntimePlatform::Android && lb::key_held(lb::Key::Escape)) lb::quit_app();
}

bool Music_Controller::on_event(std::string_view name) {
    if (name == "play_Default_Music") { play_Default_Music(); return true; }
    if (name == "Stop_Music") { Stop_Music(); return true; }
    if (name == "play_Click_Effect") { play_Click_Effect(); return true; }
    if (name == "play_Game_Won") { play_Game_Won(); return true; }
    if (name == "play_Note_Miss") { play_Note_Miss(); return true; }
    return false;
}

float Music_Controller::get_time() const { return musicSource ? musicSource->time() : 0.0f; }

// The source loops the default music and nothing else: the win sound, or any
// other theme put on it, plays once.
void Music_Controller::set_source_clip(lb::AudioClip clip) {
    if (!musicSource) return;
    musicSource->set_clip(clip);
    musicSource->loop = clip == Game_Music;
}

void Music_Controller::change_Music(lb::AudioClip theme) {
    if (!musicSource) return;
    set_source_clip(theme);
    musicSource->play();
}

void Music_Controller::play_Default_Music() {
    if (!music_playing) {
        if (musicSource) {
            set_source_clip(Game_Music);
            musicSource->play();
        }
        music_playing = true;
    } else if (music_stoped) {
        if (musicSource) {
            musicSource->stop();   // back to the start of the current clip
            musicSource->play();
        }
        music_stoped = false;
    }
}

void Music_Controller::Stop_Music() {
    if (musicSource) musicSource->stop();
    music_stoped = true;
}

void Music_Controller::play_Click_Effect() {
    if (musicSource) musicSource->play_one_shot(Click_Sound);
}

void Music_Controller::play_Game_Won() {
    set_source_clip(Game_Won_Sound);
    music_playing = false;
    if (musicSource) musicSource->play();
}

void Music_Controller::play_Note_Miss() {
    int r = lb::random_range(0, 3);
    if (static_cast<size_t>(r) >= Note_Miss_Sound.size()) {
        lb::log_error("Music_Controller: Note_Miss_Sound has " + std::to_string(Note_Miss_Sound.size()) +
                      " clips, 3 are needed");
        return;
    }
    if (musicSource) musicSource->play_one_shot(Note_Miss_Sound[static_cast<size_t>(r)]);
}

void Music_Controller::play_Intro_Sounds(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= Intro_Sounds.size()) {
        lb::log_error("Music_Controller: no intro sound at index " + std::to_string(index) + " (Intro_Sounds has " +
                      std::to_string(Intro_Sounds.size()) + ")");
        return;
    }
    if (musicSource) musicSource->play_one_shot(Intro_Sounds[static_cast<size_t>(index)]);
}
