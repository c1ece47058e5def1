// Practice layout (portrait canvas): the page is a card of four rows
// (label, - value +), the no-fail note and START; the result page shows
// the section and the figures of its passes over RETRY, WATCH and BACK.
//
// Index:
//   [the plan]       a song's plan cut to the section and set to the rate
//   [practice page]  the options
//   [practice run]   the song scene as practice
//   [result page]    the passes' figures
//   [entries]        scene definitions and free play's button
#include "scenes/practice_scenes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chart/note_flight.h"
#include "frontend/practice_controller.h"
#include "match/game_behaviour.h"
#include "match/hit_timing.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/time.h"
#include "scenes/persistent_objects.h"
#include "scenes/replay_scenes.h"
#include "scenes/result_figures.h"
#include "state/game_counter.h"
#include "state/practice_session.h"

namespace lb {

namespace {

constexpr float kW = 1080, kH = 1920;
constexpr Color kGold{1.0f, 0.84f, 0.25f, 1};
constexpr Color kSoft{0.85f, 0.82f, 0.95f, 1};
constexpr float kLeadIn = 0.5f;   // seconds of music before the first arrow comes in

// A bar is four beats of 60 / bpm seconds, so 120 bpm gives 2 s. A tempo of zero or less counts as
// 120, which keeps the divisor above zero.
float bar_seconds(const SongContent& song) { return 240.0f / (song.bpm > 0 ? song.bpm : 120.0f); }

}  // namespace

// --- [the plan] -----------------------------------------------------------------

int32_t last_start_bar(const SongContent& song) {
    // A song without notes for the player gets 0, so a bar stepper bounded by this stays on the
    // first bar.
    if (song.tracks.empty() || !song.tracks.front().player || song.tracks.front().player->notes.empty()) return 0;
    // Looks through the whole chart, so the notes need not be sorted by time. The opponent's notes
    // are left out because practice_content refuses a section that has none of the player's.
    float last = 0;
    for (const Music_Story::Note& n : song.tracks.front().player->notes) last = std::max(last, n.Delay);
    // Bars count from zero: at 120 bpm a last note at 13 s gives floor(13 / 2) = 6, which the
    // pages show as bar 7.
    return int32_t(std::floor(last / bar_seconds(song)));
}

// Turns a song into the plan for one section at one rate. On false only why is meant for use: out
// may already hold a half-made plan, and start_at is not written. The song passed in stays as it
// was, since the cut charts are new objects put into a copy of its first track.
bool practice_content(const SongContent& song, const Replay::Practice& o, SongContent& out, float& start_at,
                      std::string& why) {
    if (song.tracks.empty() || !song.tracks.front().player || !song.tracks.front().opponent) {
        why = song.title + " has nothing to play";
        return false;
    }
    // The lower bound of 10 % keeps the divisions by rate away from zero.
    const float rate = float(std::clamp(o.rate_percent, 10, 400)) / 100.0f;
    // The bounds are in the song's own time, before the rate is applied. At 120 bpm, start bar 4
    // and 2 bars give from = 8 s and to = 12 s; a length of 0 bars runs to the end.
    const float bar = bar_seconds(song);
    const float from = float(o.start_bar) * bar;
    const float to = o.bars > 0 ? from + float(o.bars) * bar : std::numeric_limits<float>::infinity();
    // Times shrink or stretch with the music, speeds with them, so every
    // arrow travels the same path and meets the line on its own beat.
    auto cut = [&](const Music_Story& chart) {
        auto c = std::make_shared<Music_Story>();
        for (Music_Story::Note n : chart.notes) {
            // The end is exclusive, so a note exactly on the closing bar line belongs to the next
            // section. The test has to come before the scaling, as both bounds are in unscaled
            // time.
            if (n.Delay < from || n.Delay >= to) continue;
            // At 50 % a note at 8 s moves to 16 s. Times are not shifted back to zero: the section
            // keeps its place in the music, and start_at is what skips ahead to it. The loop
            // variable is a copy, so the song's chart is not altered.
            n.Delay /= rate;
            n.Speed *= rate;
            c->notes.push_back(n);
        }
        return c;
    };
    out = song;
    out.hint = nullptr;
    out.story = false;
    out.level_speed = song.level_speed * rate;
    out.bpm = song.bpm * rate;
    // Practice uses the first track only; the others are dropped when out.tracks is replaced
    // below.
    SongTrack t = song.tracks.front();
    t.player = cut(*t.player);
    t.opponent = cut(*t.opponent);
    t.music = clip_at_speed(t.music, o.rate_percent);
    out.tracks = {t};
    // Checked after the cut, because a song full of notes can still have none of the player's
    // within the section. Later code relies on it: with at least one note left, the earliest spawn
    // time below is finite.
    if (t.player->notes.empty()) {
        why = "no notes of yours from bar " + std::to_string(o.start_bar + 1);
        return false;
    }
    // Looks for the earliest spawn over both charts, not the earliest hit, since a slow arrow can
    // come in before a fast one that is due sooner, and the opponent may go first. The times are
    // already on the scaled clock. A first spawn at 14.2 s gives a start at 13.7 s, and one before
    // 0.5 s gives 0.
    float first = std::numeric_limits<float>::infinity();
    for (const Music_Story* c : {t.player.get(), t.opponent.get()})
        for (const Music_Story::Note& n : c->notes)
            first = std::min(first, flight::spawn_time(n.Delay, flight::arrow_speed(out.level_speed, n.Speed, 0),
                                                       flight::kDistance));
    // From the first bar the song plays as it does, from its very start.
    start_at = o.start_bar == 0 ? 0.0f : std::max(0.0f, first - kLeadIn);
    return true;
}

namespace {

// The practice run's scene decodes the music at the rate chosen.
bool prepare_run(std::string& why) {
    // Makes the same plan that build_run makes again later. Doing it here lets a failure show on
    // the current page instead of after a scene change, and gives the name of the music, which
    // depends on the rate.
    const Practice_Session& ps = practice_session();
    SongContent song, plan;
    float start_at = 0;
    if (!song_content(ps.song, song, why) || !practice_content(song, ps.options, plan, start_at, why)) return false;
    std::vector<std::string> assets = {plan.tracks.front().music};
    // Copied before the effects are added, so the owned list holds the music alone.
    std::vector<std::string> owned = assets;
    for (const std::string& s : sounds().effects()) assets.push_back(s);
    // The scene's definition names no assets of its own, so this has to happen before start_run
    // loads the scene.
    set_scene_assets(extra_scene_index(ExtraScene::Practice), std::move(assets), std::move(owned));
    return true;
}

// Shared by START and RETRY. The figures are cleared only once the plan has succeeded, so a failed
// retry leaves the earlier passes in place. A loop goes back to the run scene without passing
// through here, which is why its passes add up.
void start_run(Ref<Text> status) {
    std::string why;
    if (!prepare_run(why)) {
        log_error("practice: " + why);
        if (status) status->set_text(why);
        return;
    }
    practice_session().passes = 0;
    practice_session().total = Song_Report{};
    load_scene(extra_scene_index(ExtraScene::Practice));
}

Text* row(Object* card, std::string_view what, std::string_view label, float y) {
    Text* l = make_label(card, std::string(what) + "_Label", label, {250, y, 360, 90}, 50, kSoft);
    l->align = TextAlign::Left;
    return l;
}

// Builds one option row and returns its value label empty, for the caller to hand to the
// controller. The member pointer lets one function serve each row, with -1 and +1 as the step. The
// buttons hold a Ref and test it, so a click after the controller is gone does nothing.
Text* stepper(Object* card, std::string_view what, std::string_view label, float y, Ref<Practice_Controller> c,
              void (Practice_Controller::*step)(int32_t)) {
    const std::string w(what);
    row(card, w, label, y);
    Button* down = make_button(card, w + "_Down_Button", "button_blue", "-", {560, y, 150, 150}, 70);
    Button* up = make_button(card, w + "_Up_Button", "button_blue", "+", {960, y, 150, 150}, 70);
    down->on_click.push_back([c, step] { if (c) (c.get()->*step)(-1); });
    up->on_click.push_back([c, step] { if (c) (c.get()->*step)(1); });
    return make_label(card, w + "_Text", "", {760, y, 250, 90}, 50, kGold);
}

// --- [practice page] ------------------------------------------------------------

void build_setup(const Catalog& catalog) {
    ensure_persistent_objects(catalog);
    const Practice_Session& ps = practice_session();
    Object* canvas = make_canvas("Canvas");
    make_panel(canvas, "Backdrop", "bg_menu", {kW / 2, kH / 2, kW, kH});
    make_label(canvas, "Title_Text", "PRACTICE", {kW / 2, kH - 230, 900, 140}, 100, {1, 1, 1, 1});
    SongContent song;
    std::string why;
    // A song that cannot be read still gets a full page: the title shows "?", the status line
    // gives the reason and START is disabled, so Back remains usable.
    const bool ok = song_content(ps.song, song, why);
    make_label(canvas, "Practice_Song_Title", ok ? song.title : std::string("?"), {kW / 2, kH - 370, 960, 80}, 60,
               kGold);
    make_panel(canvas, "Practice_Card", "panel_dark", {kW / 2, 1060, 1000, 860});

    auto* c = create_object("Practice_Controller", Layer::Ui, canvas)->add<Practice_Controller>();
    Ref<Practice_Controller> ref(c);
    c->last_start_bar = ok ? last_start_bar(song) : 0;
    c->rate_text = stepper(canvas, "Rate", "RATE", 1380, ref, &Practice_Controller::Rate_Step);
    c->start_bar_text = stepper(canvas, "Start_Bar", "START BAR", 1190, ref, &Practice_Controller::Start_Bar_Step);
    c->length_text = stepper(canvas, "Length", "LENGTH", 1000, ref, &Practice_Controller::Length_Step);
    row(canvas, "Loop", "LOOP", 810);
    Button* loop = make_button(canvas, "Loop_Button", "button_orange", "OFF", {850, 810, 300, 150}, 56);
    loop->on_click.push_back([ref] { if (ref) ref->Toggle_Loop(); });
    c->loop_text = button_caption(loop);
    make_label(canvas, "Practice_No_Fail_Text", "NO-FAIL: the song plays to its end, whatever you miss",
               {kW / 2, 690, 940, 60}, 32, kSoft, Font::Body);
    Text* status = make_label(canvas, "Practice_Status_Text", ok ? "" : why, {kW / 2, 300, 960, 80}, 34, kSoft,
                              Font::Body);
    Button* start = make_button(canvas, "Practice_Start_Button", "button_green", "START", {kW / 2, 480, 600, 180}, 80);
    start->interactable = ok;
    start->on_click.push_back([ref] { if (ref) ref->Start(); });
    Ref<Text> sref(status);
    // The controller receives its ways out as callbacks, which keeps scene loading in this file.
    // The status label goes in as a Ref because start_run tests it before writing.
    c->begin = [sref] { start_run(sref); };
    c->leave = [] { load_scene(2); };
    Button* back = make_button(canvas, "Practice_Back_Button", "button_round", "", {110, kH - 90, 150, 150});
    make_panel(&back->object(), "Practice_Back_Icon", "icon_home", {0, 0, 90, 90});
    back->keys.push_back(Key::Back);
    back->on_click.push_back([ref] { if (ref) ref->Back(); });
}

// --- [practice run] -------------------------------------------------------------

void add_pass(const Song_Report& pass) {
    // Accuracy is worked out from the total's words and misses, so it has to follow add; done
    // earlier, it would leave out this pass.
    Practice_Session& ps = practice_session();
    ps.add(pass);
    ps.total.accuracy = judge::accuracy(ps.total.words, ps.total.misses);
}

// Stands in for the run scene when no plan can be made, so the player gets the reason and a way
// back to the options.
void build_message(const std::string& title, const std::string& why) {
    Object* canvas = make_canvas("Canvas");
    make_panel(canvas, "Backdrop", "bg_menu", {kW / 2, kH / 2, kW, kH});
    make_label(canvas, "Message", title, {kW / 2, 1100, 900, 100}, 60, kGold);
    make_label(canvas, "Detail", why, {kW / 2, 960, 900, 120}, 36, kSoft, Font::Body);
    Button* back = make_button(canvas, "Back_Button", "button_green", "BACK", {kW / 2, 780, 440, 150});
    back->keys = {Key::Back, Key::Confirm};
    back->on_click.push_back([] { load_scene(extra_scene_index(ExtraScene::PracticeSetup)); });
}

void build_run() {
    // A loop or a restart loads this scene again, so the plan is made afresh from the session's
    // options each time.
    ensure_persistent_objects(catalog());
    Practice_Session& ps = practice_session();
    SongContent song, plan;
    std::string why;
    float start_at = 0;
    if (!song_content(ps.song, song, why) || !practice_content(song, ps.options, plan, start_at, why)) {
        build_message("CANNOT PRACTICE", why);
        return;
    }
    if (auto* gc = find_object_of_type<Game_Counter>()) {
        gc->is_FreePlay_Mode = true;
        gc->Set_Is_One_Time_Play(false);
    }
    const int self = extra_scene_index(ExtraScene::Practice), result = extra_scene_index(ExtraScene::PracticeResult);
    SongRun run;
    run.result_scene = ps.options.loop ? self : result;   // a loop starts the section again
    run.restart_scene = self;
    run.ads = false;
    run.practice = ps.options;
    run.start_at = start_at;
    run.no_fail = true;
    run.menu_caption = "END PRACTICE";
    // Leaving from the menu skips on_result, so the pass is added here. One that has not started
    // yet is not counted.
    run.menu_action = [result] {
        // The pass under way counts as far as it went.
        if (auto* gb = find_object_of_type<Game_Behaviour>(); gb && gb->game_start) add_pass(gb->song_report());
        // Reset before leaving, so that the time scale of the interrupted run does not carry over
        // to the result page.
        Time::set_scale(1);
        load_scene(result);
    };
    build_song_scene(plan, PlayView::saved(), run);
    // Has to follow build_song_scene, as the object it looks for belongs to the scene built there.
    // The flag is ignored: a pass counts whichever way it ended.
    if (auto* gb = find_object_of_type<Game_Behaviour>())
        gb->on_result.push_back([](bool) { add_pass(last_song_report()); });
}

// --- [result page] --------------------------------------------------------------

std::string section_text(const Replay::Practice& o) {
    // Rate 75, start bar 4, 2 bars and loop read "75 %   FROM BAR 5   2 BARS   LOOP". Zero bars
    // means the rest of the song, as in practice_content.
    std::string s = std::to_string(o.rate_percent) + " %   FROM BAR " + std::to_string(o.start_bar + 1) + "   ";
    s += o.bars == 0 ? std::string("TO THE END") : std::to_string(o.bars) + (o.bars == 1 ? " BAR" : " BARS");
    if (o.loop) s += "   LOOP";
    return s;
}

void build_result(const Catalog& catalog) {
    ensure_persistent_objects(catalog);
    const Practice_Session& ps = practice_session();
    // result_figures is given no report, so the total has to be put here before that call. It
    // replaces the report of the last pass, which add_pass has already counted.
    last_song_report() = ps.total;   // what the figures show: every pass
    Object* canvas = make_canvas("Canvas");
    make_panel(canvas, "Backdrop", "bg_menu", {kW / 2, kH / 2, kW, kH});
    make_label(canvas, "Title_Text", "PRACTICE", {kW / 2, 1680, 900, 140}, 100, kGold);
    SongContent song;
    std::string why;
    // The figures come from the session, so the page still works with "?" as title when the song
    // can no longer be read.
    make_label(canvas, "Practice_Song_Title", song_content(ps.song, song, why) ? song.title : std::string("?"),
               {kW / 2, 1500, 960, 80}, 60, {1, 1, 1, 1});
    make_label(canvas, "Practice_Section_Text", section_text(ps.options), {kW / 2, 1390, 980, 60}, 38, kSoft,
               Font::Body);
    make_label(canvas, "Practice_Passes_Text",
               ps.passes == 1 ? std::string("1 PASS") : std::to_string(ps.passes) + " PASSES",
               {kW / 2, 1290, 600, 70}, 50, kGold);
    result_figures(canvas, 1120);
    Text* status = make_label(canvas, "Practice_Status_Text", "", {kW / 2, 250, 960, 80}, 34, kSoft, Font::Body);
    Ref<Text> sref(status);
    Button* retry = make_button(canvas, "Practice_Retry_Button", "button_green", "RETRY", {kW / 2, 840, 620, 170}, 72);
    retry->on_click.push_back([sref] { start_run(sref); });
    Button* watch = make_button(canvas, "Practice_Watch_Button", "button_pink", "WATCH", {kW / 2, 640, 620, 160}, 66);
    // Loading and starting the replay share one reason string, so whichever step fails is logged
    // and shown in the status line.
    watch->on_click.push_back([sref] {
        Replay r;
        std::string why;
        if (load_replay(kPracticeReplay, r, why) && watch_replay(r, why)) return;
        log_error(why);
        if (sref) sref->set_text(why);
    });
    // Only a pass played to its end leaves a replay.
    watch->object().set_active(replay_request().last_saved == kPracticeReplay);
    Button* back = make_button(canvas, "Practice_Result_Back_Button", "button_blue", "BACK", {kW / 2, 450, 460, 150}, 60);
    back->keys.push_back(Key::Back);
    back->on_click.push_back([] { load_scene(extra_scene_index(ExtraScene::PracticeSetup)); });
}

// The build function runs later, when the catalog passed in may be gone, so it shares ownership of
// a copy instead of keeping a reference.
SceneDef def(std::string name, const Catalog& catalog, void (*build)(const Catalog&)) {
    auto shared = std::make_shared<const Catalog>(catalog);
    SceneDef d;
    d.name = std::move(name);
    d.assets = sounds().effects();
    d.build = [shared, build] { build(*shared); };
    return d;
}

}  // namespace

// --- [entries] ------------------------------------------------------------------

SceneDef practice_setup_scene_def(const Catalog& c) { return def("Practice_Setup", c, build_setup); }
SceneDef practice_result_scene_def(const Catalog& c) { return def("Practice_Result", c, build_result); }
// Assets are left empty because the music depends on the options chosen; prepare_run sets them
// before each load from START or RETRY. The catalog argument is unused, as build_run calls
// catalog() itself.
SceneDef practice_scene_def(const Catalog&) {
    SceneDef d;
    d.name = "Practice";
    d.build = [] { build_run(); };
    return d;
}

void add_practice_button(Object* parent, std::string_view name, int song_index, UiRect rect) {
    Button* b = make_button(parent, name, "button_orange", "PRACTICE", rect, 30);
    b->on_click.push_back([song_index] {
        // The session has to know the song before the load, since the options page reads it while
        // being built.
        practice_session().start(song_index);
        load_scene(extra_scene_index(ExtraScene::PracticeSetup));
    });
}

}  // namespace lb
