/*
 * Creates the game state, music and ad objects when none of their type is found, and copies counts
 * from the catalog and the songs folder into the game state. The game state has to come first,
 * because the song sync that follows returns without effect when there is none. That sync runs on
 * each call, even when the objects already exist, so a menu built later picks up the songs as they
 * are by then. The index of the first imported scene sits in a file-local variable that the sync
 * copies, so a value set after the sync reaches the game state only at the next one.
 */
#include "scenes/persistent_objects.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ads/admob_manager.h"
#include "ads/ironsource_placements.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "scenes/song_library.h"
#include "state/game_counter.h"
#include "state/music_controller.h"
#include "state/player_prefs_controller.h"
#include "state/player_settings.h"

namespace lb {

void ensure_persistent_objects(const Catalog& catalog) {
    if (!find_object_of_type<Game_Counter>()) {
        auto* gc = create_object("Game_Counter")->add<Game_Counter>();
        const auto songs = int32_t(catalog.songs.size());
        const auto levels = int32_t(catalog.levels.size());
        gc->FreePlay_Levels_Offset = kFreePlayLevelsOffset;
        // Levels follow the songs directly: with 10 songs the first level is at 6 + 10 = 16.
        gc->StoryMode_Levels_Offset = kFreePlayLevelsOffset + songs;
        // Capped by the saved keys, so 12 levels with 10 keys count as 10.
        gc->storyMode_levels_length = std::min<int32_t>(levels, int32_t(PlayerPrefsController::StoryMode_Keys.size()));
    }
    sync_imported_songs(catalog);
    if (!find_object_of_type<Music_Controller>()) {
        Player_Settings::apply_volumes();   // the player's levels from the first note on
        Player_Settings::apply_key_bindings();
        Object* o = create_object("Music_Controller");
        auto* src = o->add<AudioSource>();
        auto* mc = o->add<Music_Controller>();
        const SoundList& s = sounds();
        // A sound the list does not give stays silent (its error is logged).
        auto clip = [](const std::string& file) { return file.empty() ? AudioClip() : audio_clip(file); };
        mc->Game_Music = clip(s.menu_music);
        mc->Click_Sound = clip(s.click);
        mc->Game_Won_Sound = clip(s.win);
        for (const std::string& f : s.miss) mc->Note_Miss_Sound.push_back(clip(f));
        for (const std::string& f : s.countdown) mc->Intro_Sounds.push_back(clip(f));
        src->set_clip(mc->Game_Music);
        src->loop = true;
        src->play_on_awake = true;
        mc->musicSource = src;
    }
    if (!find_object_of_type<Admob_Manager>()) create_object("Admob_Manager")->add<Admob_Manager>();
    if (!find_object_of_type<IronSource_Placements>())
        create_object("IronSource_Placements")->add<IronSource_Placements>();
}

namespace {
int first_imported = -1;
}

int first_imported_scene() { return first_imported; }
void set_first_imported_scene(int index) { first_imported = index; }

void sync_imported_songs(const Catalog& catalog) {
    Game_Counter* gc = find_object_of_type<Game_Counter>();
    if (!gc) return;
    const SongLibrary& library = song_library();
    // The saved-key lists bound how many built-in songs can be owned; the
    // player's own songs (all after the built-in ones) bring keys of their own.
    const auto first = int32_t(catalog.songs.size());
    const auto builtin = std::min<int32_t>(first, int32_t(PlayerPrefsController::FreePlay_Keys.size()));
    std::vector<std::string> keys;
    keys.reserve(library.songs().size());
    for (size_t k = 0; k < library.songs().size(); ++k) keys.push_back(library.picked_key(k));
    // Own songs are numbered from the full catalog count, whatever the key cap. With 30 built-in
    // songs, 25 keys and 2 own songs the length is 32; without own songs it is 25.
    gc->freeplay_levels_length = keys.empty() ? builtin : first + int32_t(keys.size());
    gc->Imported_Mods_First = first;
    gc->Imported_Scenes_Offset = first_imported_scene();
    // The list is moved away here, so its size has to be read before this line.
    PlayerPrefsController::Set_Imported_Keys(first, std::move(keys));
}

}  // namespace lb
