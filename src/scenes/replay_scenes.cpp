// Replays list layout (portrait canvas): the title, one row per replay
// (song, difficulty, result; WATCH on the right), six to a page with page
// arrows under them; a refused replay gets a card that says why.
#include "scenes/replay_scenes.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/ui.h"
#include "scenes/calibration_scene.h"
#include "scenes/menu_pager.h"
#include "scenes/persistent_objects.h"
#include "scenes/practice_scenes.h"
#include "scenes/song_scene.h"
#include "scenes/widgets.h"
#include "state/game_counter.h"

namespace lb {

namespace {

// Canvas units with y growing upward: the title sits near kH and the page arrows near 0.
constexpr float kW = 1080, kH = 1920;
constexpr Color kGold{1.0f, 0.84f, 0.25f, 1};
constexpr Color kSoft{0.85f, 0.82f, 0.95f, 1};
constexpr int kRowsPerPage = 6;
// The distance from one row's centre to the next. Each panel is 24 units shorter, so 176 tall with
// a gap between rows.
constexpr float kRowH = 200;

// The music names of the plan's tracks, in track order, for the scene's asset lists.
std::vector<std::string> assets_of(const SongContent& plan) {
    std::vector<std::string> music;
    for (const SongTrack& t : plan.tracks) music.push_back(t.music);
    return music;
}

// A replay can carry a difficulty that the catalog does not have. Such a number is printed as it
// is instead of indexing past the list.
std::string difficulty_name(int32_t d) {
    const Catalog& c = catalog();
    return d >= 0 && d < int32_t(c.difficulties.size()) ? c.difficulties[size_t(d)] : std::to_string(d);
}

// The plan the replay was played on: the song, or its practice section at its rate.
bool replay_content(const Replay& r, SongContent& plan, float& start_at, std::string& why) {
    // Set before anything can fail, so a refused replay leaves it at 0.
    start_at = 0;
    std::vector<SongContent> songs;
    // One key can stand for several contents. When the lookup fails, its reason is prefixed with
    // the title, or with the key if the replay has no title.
    if (!contents_of_key(r.song_key, songs, why)) {
        why = (r.title.empty() ? r.song_key : r.title) + ": " + why;
        return false;
    }
    // A songs folder's song is tried at each difficulty: the replay plays
    // the chart it was recorded on, whichever is picked now.
    std::string practice_why;
    // The first candidate that matches wins. Each one is copied first, because practice_content
    // writes its cut section over `tried`.
    for (const SongContent& song : songs) {
        SongContent tried = song;
        float at = 0;
        // For a practice replay, a difficulty that cannot give the section is skipped and its
        // reason kept. For a whole song, `tried` stays the full plan and `at` stays 0.
        if (r.practice && !practice_content(song, *r.practice, tried, at, practice_why)) continue;
        // The fingerprint is taken after the practice cut, so it is compared with the notes as
        // they will be played. A replay without a fingerprint accepts the first candidate.
        if (r.chart.empty() || r.chart == chart_fingerprint(tried)) {
            plan = std::move(tried);
            start_at = at;
            return true;
        }
    }
    // The practice reason is passed on only when there was a single candidate. With several, it
    // would describe just one of the difficulties tried.
    if (!practice_why.empty() && songs.size() == 1) {
        why = practice_why;
        return false;
    }
    // Neither text ends in a full stop, because build_watch adds one when it shows the reason.
    why = songs.size() == 1 ? "the notes of " + songs.front().title + " have changed since this replay was recorded"
                            : "none of the " + std::to_string(songs.size()) + " difficulties of " + songs.front().title +
                                  " has the notes this replay was recorded on (the song has changed since)";
    return false;
}

// --- [refused] ---------------------------------------------------------------

void build_refused(const std::string& why) {
    Object* canvas = make_canvas("Canvas");
    make_panel(canvas, "Backdrop", "bg_menu", {kW / 2, kH / 2, kW, kH});
    make_panel(canvas, "Panel", "panel", {kW / 2, 960, 940, 700});
    make_label(canvas, "Replay_Refused_Title", "REPLAY CANNOT BE PLAYED", {kW / 2, 1180, 860, 100}, 54, kGold);
    make_label(canvas, "Replay_Refused_Text", why, {kW / 2, 1000, 860, 220}, 34, kSoft, Font::Body);
    Button* back = make_button(canvas, "Replay_Refused_Back_Button", "button_green", "BACK", {kW / 2, 760, 440, 150});
    // Both keys leave the card, so it can be dismissed without pointing at the button.
    back->keys = {Key::Back, Key::Confirm};
    back->on_click.push_back([] { load_scene(extra_scene_index(ExtraScene::Replays)); });
}

// --- [watching] --------------------------------------------------------------

void build_watch() {
    // The scene takes no arguments: what to play is read from replay_request(), which
    // prepare_watch fills before the scene is loaded.
    ensure_persistent_objects(catalog());
    const Replay_Request& rq = replay_request();
    SongContent plan;
    std::string why;
    if (!rq.watch) {
        build_refused("No replay was chosen.");
        return;
    }
    // A reference into the request, not a copy. The run keeps its address below, so the request
    // must hold this replay for as long as the song plays.
    const Replay& r = *rq.watch;
    float start_at = 0;
    if (!replay_content(r, plan, start_at, why)) {
        build_refused(why + ".");
        return;
    }
    // The song plays as it was played: its mode and difficulty.
    if (auto* gc = find_object_of_type<Game_Counter>()) {
        // Free-play mode needs both a plan outside the story and difficulty 0. A replay at
        // difficulty 1 runs with the mode off.
        gc->is_FreePlay_Mode = !plan.story && r.difficulty == 0;
        gc->change_Hard_Level(r.difficulty);
        // Both flags are forced off, whatever the previous run left in them.
        gc->Set_Is_One_Time_Play(false);
        gc->set_Backup_State(false);
    }
    SongRun run;
    // The end of the song leads to the list, while a restart loads this scene again and finds the
    // same replay in the request.
    run.result_scene = extra_scene_index(ExtraScene::Replays);
    run.restart_scene = extra_scene_index(ExtraScene::Watch);
    run.ads = false;
    run.record = false;
    run.watch = &r;
    run.practice = r.practice;
    run.start_at = start_at;
    // Only practice runs without failing. The replay of a whole song keeps the normal rule.
    run.no_fail = r.practice.has_value();
    PlayView view = PlayView::saved();
    // The viewer's saved view is used except for the scroll speed, which comes from the replay
    // when it recorded one.
    if (const auto scroll = r.setting("scroll_percent")) view.scroll_percent = *scroll;
    build_song_scene(plan, view, run);
}

// --- [the list] --------------------------------------------------------------

void replay_row(Object* page, int slot, int n, const Replay_Entry& e, bool best, Ref<Text> status) {
    // `n` counts over the whole list and makes the names unique, while `slot` is the place on the
    // page. The eighth replay has n 8 and slot 1.
    const std::string id = std::to_string(n);
    // Slot 0 is centred at 1470 and slot 5 at 470, which leaves the space below for the status
    // text and the arrows.
    Image* row = make_panel(page, "Replay_Row_" + id, "panel_dark", {kW / 2, kH - 450 - slot * kRowH, 980, kRowH - 24});
    Object* r = &row->object();
    const Replay& rp = e.replay;
    const std::string title = rp.title.empty() ? rp.song_key : rp.title;
    make_label(r, "Replay_Title_" + id, title.empty() ? "?" : title, {-150, 42, 620, 60}, 48, {1, 1, 1, 1});
    // An entry with a problem gets its reason in place of a result, and returns before a WATCH
    // button is made.
    if (!e.problem.empty()) {
        std::string why = e.problem;
        // Keeps 61 characters and adds three dots, so a cut reason is exactly 64 long.
        if (why.size() > 64) why = why.substr(0, 61) + "...";
        make_label(r, "Replay_Problem_" + id, "CANNOT PLAY: " + why, {0, -40, 920, 50}, 28, kSoft, Font::Body);
        return;
    }
    std::string line = difficulty_name(rp.difficulty) + "  " + (rp.won ? "WON" : "LOST") + "  " +
                       std::to_string(rp.score) + "  MISS " + std::to_string(rp.misses);
    make_label(r, "Replay_Result_" + id, line, {-150, -36, 620, 50}, 36, kSoft, Font::Body);
    if (best) make_label(r, "Replay_Best_" + id, "BEST", {170, 42, 110, 50}, 36, kGold);
    Button* watch = make_button(r, "Watch_Replay_" + id, "button_green", "WATCH", {340, 0, 250, 150}, 52);
    // Copied for the handler, since `e` belongs to a list that is gone once the scene is built.
    const std::string name = e.name;
    // The replay is loaded again by name at the click. On success the scene changes; on failure
    // the reason goes to the log and the status line.
    watch->on_click.push_back([name, status] {
        Replay r;
        std::string why;
        if (!load_replay(name, r, why) || !watch_replay(r, why)) {
            log_error(why);
            if (status) status->set_text(why);
        }
    });
}

void build_replays(const Catalog& catalog) {
    ensure_persistent_objects(catalog);
    Object* canvas = make_canvas("Canvas");
    make_panel(canvas, "Backdrop", "bg_menu", {kW / 2, kH / 2, kW, kH});
    make_label(canvas, "Title_Text", "REPLAYS", {kW / 2, kH - 230, 900, 140}, 100, {1, 1, 1, 1});
    Button* back = make_button(canvas, "Replays_Back_Button", "button_round", "", {110, kH - 90, 150, 150});
    make_panel(&back->object(), "Replays_Back_Icon", "icon_home", {0, 0, 90, 90});
    back->keys.push_back(Key::Back);
    back->on_click.push_back([] { load_scene(2); });
    // Made before the rows, because each WATCH handler keeps a reference to it.
    Text* status = make_label(canvas, "Replays_Status_Text", "", {kW / 2, 330, 980, 90}, 30, kSoft, Font::Body);

    const std::vector<Replay_Entry> all = list_replays();
    if (all.empty())
        make_label(canvas, "Replays_Empty_Text", "No replays yet: finish a song and it keeps one here.",
                   {kW / 2, 1200, 960, 100}, 38, kSoft, Font::Body);
    // The best of each song and difficulty is marked (newest first, so the
    // first of equal scores).
    std::vector<bool> best(all.size(), false);
    // Compares each playable entry with the others of its song and difficulty. For scores 900,
    // 900, 700 the first is marked: the second loses the tie because j < i, the third on score.
    for (size_t i = 0; i < all.size(); ++i) {
        if (!all[i].problem.empty()) continue;
        bool beaten = false;
        for (size_t j = 0; j < all.size() && !beaten; ++j) {
            if (j == i || !all[j].problem.empty()) continue;
            const Replay& a = all[i].replay;
            const Replay& b = all[j].replay;
            if (a.song_key != b.song_key || a.difficulty != b.difficulty) continue;
            beaten = b.score > a.score || (b.score == a.score && j < i);
        }
        best[i] = !beaten;
    }
    auto* pager = create_object("Replays_Pager", Layer::Ui, canvas)->add<MenuPager>();
    Object* page = nullptr;
    for (size_t i = 0; i < all.size(); ++i) {
        // A new page starts at every sixth entry. Index 6 gives slot 0 and the name
        // Replays_Page_2.
        const int slot = int(i) % kRowsPerPage;
        if (slot == 0) {
            page = create_object("Replays_Page_" + std::to_string(i / kRowsPerPage + 1), Layer::Ui, canvas);
            page->transform.size = {0, 0};
            pager->pages.push_back(page);
        }
        replay_row(page, slot, int(i) + 1, all[i], best[i], status);
    }
    Button* prev = make_button(canvas, "Replays_Prev_Button", "button_round", "", {250, 190, 150, 150});
    make_panel(&prev->object(), "Replays_Prev_Icon", "icon_left", {0, 0, 80, 80});
    Button* next = make_button(canvas, "Replays_Next_Button", "button_round", "", {kW - 250, 190, 150, 150});
    make_panel(&next->object(), "Replays_Next_Icon", "icon_right", {0, 0, 80, 80});
    Ref<MenuPager> pref(pager);
    prev->on_click.push_back([pref] { if (pref) pref->step(-1); });
    next->on_click.push_back([pref] { if (pref) pref->step(1); });
    pager->prev = prev;
    pager->next = next;
    pager->label = make_label(canvas, "Replays_Page_Text", "", {kW / 2, 190, 300, 80}, 48, {1, 1, 1, 1});
}

}  // namespace

// The enum's order must match the order of the build list. If the calibration were scene 9,
// Replays would be 10 and Watch 11.
int extra_scene_index(ExtraScene which) { return calibration_scene_index(catalog()) + 1 + int(which); }

// Everything that can fail comes before the first write, so a refused replay leaves the request
// and the scene's assets as they were.
int prepare_watch(const Replay& r, std::string& why) {
    if (!replay_playable(r, why)) return -1;
    SongContent plan;
    float start_at = 0;
    if (!replay_content(r, plan, start_at, why)) return -1;
    const int watch = extra_scene_index(ExtraScene::Watch);
    std::vector<std::string> assets = assets_of(plan);
    // Copied before the effects are appended, so `owned` lists the song's music alone.
    std::vector<std::string> owned = assets;
    for (const std::string& s : sounds().effects()) assets.push_back(s);
    set_scene_assets(watch, std::move(assets), std::move(owned));
    replay_request().watch = r;
    return watch;
}

bool watch_replay(const Replay& r, std::string& why) {
    const int watch = prepare_watch(r, why);
    if (watch < 0) return false;
    load_scene(watch);
    return true;
}

bool watch_last_replay(std::string& why) {
    const std::string name = replay_request().last_saved;
    if (name.empty()) {
        why = "The song just played left no replay.";
        return false;
    }
    Replay r;
    // The second call runs only if the replay loaded, so `why` comes from the step that failed.
    return load_replay(name, r, why) && watch_replay(r, why);
}

void add_watch_button(Object* parent, float x, float y) {
    Button* watch = make_button(parent, "Watch_Button", "button_pink", "WATCH", {x, y, 400, 150}, 60);
    Ref<Text> caption(button_caption(watch));
    watch->on_click.push_back([caption] {
        std::string why;
        if (watch_last_replay(why)) return;
        log_error(why);
        if (caption) caption->set_text("NO REPLAY");
    });
    // Decided once, as the button is built, so the song's replay must have been saved by then.
    watch->object().set_active(!replay_request().last_saved.empty());
}

void add_replays_button(Object* canvas, UiRect rect) {
    Button* b = make_button(canvas, "Replays_Button", "button_blue", "REPLAYS", rect, 52);
    b->on_click.push_back([] { load_scene(extra_scene_index(ExtraScene::Replays)); });
}

SceneDef replays_scene_def(const Catalog& catalog) {
    // The build function can run long after this call, so it holds its own copy of the catalog.
    // Sharing it keeps copies of the function cheap.
    auto shared = std::make_shared<const Catalog>(catalog);
    SceneDef d;
    d.name = "Replays";
    d.assets = sounds().effects();
    d.build = [shared] { build_replays(*shared); };
    return d;
}

// No assets are listed here because they depend on the replay. prepare_watch sets them, so go
// through it before loading this scene.
SceneDef replay_watch_scene_def(const Catalog&) {
    SceneDef d;
    d.name = "Replay_Watch";
    d.build = [] { build_watch(); };
    return d;
}

}  // namespace lb
