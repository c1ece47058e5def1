// A whole menu run on the headless engine: the real menu scenes built from a
// small catalog, marker scenes in place of the songs, and the scripted ads.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/build_list.h"
#include "headless/app.h"
#include "headless/scripted_services.h"
#include "platform/engine.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "scenes/catalog.h"
#include "scenes/menu_scenes.h"
#include "scenes/persistent_objects.h"
#include "state/game_counter.h"

namespace frontend_test {

// Song 0 is the tutorial; levels: [0], [1 2], [3 4].
inline lb::Catalog small_catalog() {
    lb::Catalog c;
    c.difficulties = {"EASY", "NORMAL", "HARD"};
    const int prices[] = {0, 100, 150, 151, 300};
    for (int i = 0; i < 5; ++i) {
        lb::SongDef s;
        s.id = "song" + std::to_string(i);
        s.title = i == 0 ? "Tutorial" : "Song " + std::to_string(i);
        s.price = prices[i];
        // One note a side: enough for the menus to count the song as playable.
        auto chart = std::make_shared<Music_Story>();
        chart->notes.push_back({1, 5.0f, 20.0f, 0});
        s.player = chart;
        s.opponent = chart;
        c.songs.push_back(s);
    }
    c.levels = {{"Tutorial", {0}, "disc_level0", "stage_level0"},
                {"One", {1, 2}, "disc_level1", "stage_level1"},
                {"Two", {3, 4}, "disc_level2", "stage_level2"}};
    return c;
}

constexpr int kSongOffset = lb::kFreePlayLevelsOffset;   // 6
constexpr int kLevelOffset = kSongOffset + 5;             // 11

// Collects every label change and every scene that became active.
class TraceLog final : public lb::trace::Sink {
public:
    struct Entry {
        std::string object, text;
    };
    std::vector<Entry> entries;
    std::vector<int> scenes;
    void event(std::string_view ev, std::initializer_list<lb::trace::Field> fields) override {
        if (ev == "scene") {
            for (const auto& f : fields)
                if (f.key == "index") scenes.push_back(int(f.i));
            return;
        }
        if (ev != "label") return;
        Entry e;
        for (const auto& f : fields) {
            if (f.key == "object") e.object = std::string(f.s);
            if (f.key == "text") e.text = std::string(f.s);
        }
        entries.push_back(std::move(e));
    }
    // Whether `then` became active right after `index`.
    bool passed_through(int index, int then) const {
        for (size_t i = 1; i < scenes.size(); ++i)
            if (scenes[i] == then && scenes[i - 1] == index) return true;
        return false;
    }
    std::vector<std::string> texts_of(std::string_view object) const {
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (e.object == object) out.push_back(e.text);
        return out;
    }
};

class MenuTest : public ::testing::Test {
protected:
    lb::headless::App app;
    lb::headless::ScriptedServices services;
    lb::Catalog catalog = small_catalog();
    TraceLog trace;

    void SetUp() override {
        services.install();
        lb::trace::set_sink(&trace);
        std::vector<lb::SceneDef> list = lb::menu_scene_defs(catalog);
        const lb::Catalog* cat = &catalog;
        for (size_t i = 0; i < catalog.songs.size(); ++i)
            list.push_back({"Song_" + std::to_string(i), {}, [cat, i] {
                                lb::ensure_persistent_objects(*cat);
                                lb::create_object("Song_Marker_" + std::to_string(i));
                            }});
        for (size_t l = 1; l < catalog.levels.size(); ++l)
            list.push_back({"Level_" + std::to_string(l), {}, [cat, l] {
                                lb::ensure_persistent_objects(*cat);
                                lb::create_object("Level_Marker_" + std::to_string(l));
                            }});
        app.set_build_list(std::move(list));
        // The objects that live for the whole run, as the loading scene makes them.
        lb::ensure_persistent_objects(catalog);
        app.frame();
    }
    void TearDown() override { lb::trace::set_sink(nullptr); }

    Game_Counter& gc() {
        Game_Counter* g = lb::find_object_of_type<Game_Counter>();
        EXPECT_NE(g, nullptr);
        return *g;
    }
    lb::KeyValueStore& store() { return app.memory_store(); }

    // Opens a scene the way a switch does and lets its starts run.
    void open(int index) {
        app.load(index);
        app.frame();
    }
    int scene() const { return lb::active_scene_index(); }

    // Runs until the scene is active and its starts have run, at most `seconds`.
    bool run_until_scene(int index, double seconds = 5) {
        for (int i = 0; i < int(seconds * 60) && scene() != index; ++i) app.frame();
        if (scene() != index) return false;
        app.frame();
        return true;
    }

    template <class T = lb::Button>
    T* get(std::string_view object_name) {
        lb::Object* o = lb::find_object(object_name);
        if (!o) return nullptr;
        return o->get<T>();
    }

    // Clicks a button by object name, as the runner's script does; false when
    // there is no active button of that name.
    bool click(std::string_view object_name) {
        lb::Button* b = get(object_name);
        if (!b) return false;
        b->click();
        return true;
    }

    std::string text_of(std::string_view object_name) {
        lb::Text* t = get<lb::Text>(object_name);
        return t ? t->text() : std::string("<no label " + std::string(object_name) + ">");
    }

    void first_run_done(int32_t coins) {
        gc().Set_Tutoriel_State(true);
        gc().Process_Game_Init();
        gc().Coins = coins;
        store().set("Ci888", coins);
    }
};

}  // namespace frontend_test
