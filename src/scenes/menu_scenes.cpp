// Menu scene builders. Index:
//   [look]       colours, animation clips, shared decorations
//   [loading]    scene 0
//   [start]      scene 1 (with the rate prompt)
//   [free play]  scene 2
//   [story]      scene 3
//   [results]    scenes 4 and 5
#include "scenes/menu_scenes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "chart/lanes.h"
#include "engine/build_list.h"
#include "frontend/button_click_effect.h"
#include "frontend/cd_rotating.h"
#include "frontend/click_effect_callback.h"
#include "frontend/freeplay_listings.h"
#include "frontend/freeplay_scene_controller.h"
#include "frontend/loadingscene_controller.h"
#include "frontend/losescreen_controller.h"
#include "frontend/rateus.h"
#include "frontend/script_animation.h"
#include "frontend/startscene_controller.h"
#include "frontend/storymode_controller.h"
#include "frontend/wonscene_controller.h"
#include "state/music_controller.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/store.h"
#include "platform/time.h"
#include "platform/particles.h"
#include "scenes/calibration_scene.h"
#include "scenes/menu_pager.h"
#include "scenes/song_library.h"
#include "scenes/persistent_objects.h"
#include "scenes/practice_scenes.h"
#include "scenes/replay_scenes.h"
#include "scenes/result_figures.h"
#include "scenes/settings_page.h"
#include "scenes/widgets.h"
#include "state/player_settings.h"

namespace lb {

// Makes one page active and brings the arrows and label in line with it. The index is clamped, so
// step() may run past either end: with 3 pages, -1 shows page 0 and 3 shows page 2. The arrows and
// label are optional, and a null one is skipped.
void MenuPager::show(int32_t index) {
    const auto count = int32_t(pages.size());
    if (count == 0) return;
    page = std::clamp(index, 0, count - 1);
    // Sets the state of each page instead of switching just the old and new ones, because the
    // builders leave all pages active until the first show().
    for (int32_t i = 0; i < count; ++i)
        if (Object* p = pages[size_t(i)].get()) p->set_active(i == page);
    if (Button* b = prev.get()) {
        // With a single page there is nothing to turn to, so the arrow is hidden; with more it
        // stays visible and is merely disabled at its end of the list.
        b->object().set_active(count > 1);
        b->interactable = page > 0;
    }
    if (Button* b = next.get()) {
        b->object().set_active(count > 1);
        b->interactable = page < count - 1;
    }
    if (Text* t = label.get()) {
        t->object().set_active(count > 1);
        // The page is counted from 0 inside and from 1 on screen: page 0 of 3 reads "1 / 3".
        t->set_text(std::to_string(page + 1) + " / " + std::to_string(count));
    }
}

namespace {

// --- [look] -----------------------------------------------------------------

constexpr float kW = 1080, kH = 1920;
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kGold{1.0f, 0.84f, 0.25f, 1};
constexpr Color kSoft{0.85f, 0.82f, 0.95f, 1};
constexpr Color kDim{0.02f, 0.01f, 0.06f, 0.8f};
// The menus borrow the lanes' pink, cyan, green and red.
constexpr const Color (&kLane)[lanes::kCount] = lanes::kColor;

// A looping clip on one property of the object itself.
AnimationClip loop_clip(TrackProperty property, float period, float a, float b) {
    AnimationClip c;
    c.duration = period;
    c.loop = true;
    Track t;
    t.property = property;
    // The clip ends on the value it starts with, so the loop has no jump. For a period of 2.4 from
    // 0 to 10, the keys are 0 at 0 s, 10 at 1.2 s and 0 at 2.4 s.
    t.keys = {{0, a}, {period * 0.5f, b}, {period, a}};
    c.tracks.push_back(std::move(t));
    return c;
}

// The state name and default_state must be the same string, since the default is looked up by
// name.
void animate(Object* o, AnimationClip clip) {
    auto* an = o->add<Animator>();
    an->add_state("Idle", std::move(clip));
    an->default_state = "Idle";
}

// The motion runs from the placed position to amplitude and back, so the position given to the
// object is one end of the swing, not its middle.
void bob(Object* o, float amplitude, float period) { animate(o, loop_clip(TrackProperty::OffsetY, period, 0, amplitude)); }
void breathe(Object* o, float low, float high, float period) {
    animate(o, loop_clip(TrackProperty::Scale, period, low, high));
}

// A button image that pulses between its size and a little larger.
Script_Animation* pulse(Button* b, float grow = 1.06f, float speed = 60) {
    // The button's size is read here once, so it must be final before this call. A 680 x 180
    // button with the default growth swings up to 720.8 x 190.8. The component is returned for
    // callers that need to hand it to a controller.
    auto* s = b->object().add<Script_Animation>();
    const Vec2 size = b->object().transform.size;
    s->low_size = size;
    s->max_Size = {size.x * grow, size.y * grow};
    s->speed = speed;
    s->animated_object = b->target;
    s->text = button_caption(b);
    s->btn = b;
    return s;
}

Cd_Rotating* spin(Image* disc, float degrees_per_second) {
    auto* r = disc->object().add<Cd_Rotating>();
    r->speed = degrees_per_second;
    r->rect = &disc->object();
    return r;
}

// Lays the full-screen picture first and the vignette after it. The returned image is the
// vignette, so a caller that wants to change the picture has to make its own panel, as the story
// screen does.
Image* backdrop(Object* canvas, std::string_view sprite_name) {
    make_panel(canvas, "Background", sprite_name, {kW / 2, kH / 2, kW, kH});
    return make_panel(canvas, "Vignette", "vignette", {kW / 2, kH / 2, kW, kH}, {1, 1, 1, 0.9f});
}

// Centred across the screen at height y. The slow bob lifts it up to 10 units from there, so leave
// that much room above.
Text* title(Object* canvas, std::string_view name, std::string_view text, float y, Color color = kWhite) {
    Text* t = make_label(canvas, name, text, {kW / 2, y, 900, 150}, 104, color);
    t->outline_size = 6;
    bob(&t->object(), 10, 2.4f);
    return t;
}

// Top-right balance: a dark pill with a coin and the number.
Text* coin_counter(Object* canvas) {
    // The coin and the number are placed relative to the pill's centre: the coin spans -152 to -68
    // and the label -65 to 135, so they do not overlap. The "0" is a placeholder; the returned
    // label is handed to the screen's controller.
    Image* pill = make_panel(canvas, "Coins_Panel", "panel_dark", {kW - 190, kH - 90, 320, 110});
    Image* coin = make_panel(&pill->object(), "Coins_Icon", "coin", {-110, 0, 84, 84});
    breathe(&coin->object(), 1.0f, 1.12f, 1.6f);
    return make_label(&pill->object(), "Coins_Text", "0", {35, 0, 200, 90}, 60, kGold);
}

Button* icon_button(Object* parent, std::string_view name, std::string_view icon, UiRect rect) {
    Button* b = make_button(parent, name, "button_round", "", rect);
    make_panel(&b->object(), std::string(name) + "_Icon", icon, {0, 0, rect.w * 0.55f, rect.h * 0.55f});
    return b;
}

// "Watch a video" badge on the corner of a rewarded button.
Image* video_badge(Button* b, std::string_view name, float x, float y, float size = 72) {
    // x and y are measured from the button's centre, so they must follow the button's size: 290,
    // 62 is near the top right corner of a 640 x 170 button. The play sign sits 3 units right of
    // the badge's centre.
    Image* badge = make_panel(&b->object(), name, "button_round", {x, y, size, size});
    make_panel(&badge->object(), std::string(name) + "_Play", "icon_play", {3, 0, size * 0.5f, size * 0.5f});
    breathe(&badge->object(), 1.0f, 1.12f, 0.9f);
    return badge;
}

// A coloured button that is switched off for good turns grey and drops its
// video badge, so it does not read as a dimmed offer. Lives outside the
// button's group, which is still hidden when the button is switched off.
class Greyed_When_Off : public Component {
public:
    // Both are set by the builder after the component is added; on_update does nothing while the
    // button is missing and skips a missing badge.
    Ref<Button> button;
    Ref<Object> badge;
    // Watches for the first frame on which the button is not interactable. A button that starts
    // out disabled would turn grey at once, so this suits only buttons that start live.
    void on_update() override {
        Button* b = button.get();
        if (!b || b->interactable || done_) return;
        // Latched before the change, so the work is done once; enabling the button again later
        // does not bring the colour or the badge back.
        done_ = true;
        if (Image* face = b->target.get()) face->sprite = sprite("button_grey");
        if (Object* o = badge.get()) o->set_active(false);
    }

private:
    bool done_ = false;
};

// The action record of a button, started by its click.
Click_Effect_CallBack* bind_action(Button* b, Button_Click_Effect* effect, int32_t target, bool through_loading) {
    // The target is a scene index as listed in menu_scene_defs (1 start, 2 free play, 3 story), or
    // kFreePlayLevelsOffset plus a song index. The record is returned so that controllers can keep
    // it.
    auto* cb = b->object().add<Click_Effect_CallBack>();
    cb->click_effect_controller = effect;
    cb->Parameter_Index = target;
    cb->loading_CallBack = through_loading;
    cb->btn_img = b->target;
    cb->btn_txt = button_caption(b);
    cb->is_txt = false;
    // The handler holds a Ref and tests it before the call, so a click does not go through a plain
    // pointer to a component that is gone. The other click handlers in these builders do the same.
    Ref<Click_Effect_CallBack> ref(cb);
    // Appended at the end of the list. A builder whose controller must act before the scene load
    // inserts its own handler at the front of on_click after calling bind_action.
    b->on_click.push_back([ref] { if (ref) ref->Load_Scene(); });
    return cb;
}

Button_Click_Effect* click_effect(Object* canvas) { return create_object("Button_Effects", Layer::Ui, canvas)->add<Button_Click_Effect>(); }

// A container that shows or hides its children in one go. It has no size or position of its own,
// so its children use the same coordinates as they would directly under the parent: screen
// positions under a canvas, offsets from the centre inside a row.
Object* group(Object* parent, std::string_view name, bool active = true) {
    Object* o = create_object(name, Layer::Ui, parent);
    o->transform.size = {0, 0};
    o->set_active(active);
    return o;
}

ParticleSystem* sparkle(Object* parent, std::string_view name, UiRect at, Color color, bool loop = true) {
    Object* o = create_object(name, Layer::Ui, parent);
    o->transform.position = {at.x, at.y, 0};
    o->transform.size = {at.w, at.h};
    auto* p = o->add<ParticleSystem>();
    p->sprite = sprite("particle_star");
    p->start_color = color;
    p->rate = 10;
    p->burst = 8;
    p->lifetime = 1.6f;
    p->speed_min = 60;
    p->speed_max = 180;
    p->angle_min = 40;
    p->angle_max = 140;
    p->gravity = -60;
    p->size_start = 46;
    p->size_end = 4;
    p->spin = 120;
    p->looping = loop;
    if (!Player_Settings::reduce_motion()) p->play();   // reduce motion: no particles
    return p;
}

// The rate prompt: a hidden full-screen panel plus its controller on an
// object of its own (the review routine must keep running once the panel hides).
void rate_prompt(Object* canvas) {
    Object* panel = group(canvas, "Rate_Panel", false);
    Image* dim = make_panel(panel, "Rate_Dim", "", {kW / 2, kH / 2, kW, kH}, kDim);
    dim->blocks_input = true;
    // The card art carries its ribbon, heart and a row of stars; the live
    // stars sit exactly over the drawn ones, the buttons on the card below
    // them. Positions follow the art, measured down from its top edge.
    constexpr float top = 1380;
    make_panel(panel, "Rate_Card", "rate_panel", {kW / 2, top - 535, 900, 1070});
    make_label(panel, "Rate_Title", "ENJOYING LANEBEAT?", {kW / 2, top - 85, 520, 80}, 50, kWhite);
    make_label(panel, "Rate_Message", "Tap the stars to rate the game", {kW / 2, top - 410, 820, 60}, 40,
               {0.35f, 0.25f, 0.5f, 1}, Font::Body);

    auto* rate = create_object("Rate_Us", Layer::Ui, canvas)->add<RateUs>();
    rate->Canvas = panel;
    rate->On_Star = kGold;
    rate->Off_Star = {0.32f, 0.3f, 0.42f, 1};
    Ref<RateUs> ref(rate);
    for (int i = 0; i < 5; ++i) {
        Button* star = make_button(panel, "Star_" + std::to_string(i + 1), "star", "",
                                   {kW / 2 + (i - 2) * 150.0f, top - 530, 148, 148});
        star->target->color = rate->Off_Star;
        rate->Stars.push_back(star->target);
        star->on_click.push_back([ref, i] { if (ref) ref->Star_Click(i + 1); });
    }
    Button* go = make_button(panel, "Rate_Button", "button_green", "RATE", {kW / 2, top - 770, 560, 160});
    go->interactable = false;   // live after the first star
    go->on_click.push_back([ref] { if (ref) ref->Rate_Us(); });
    rate->Rate_Us_btn = go;
    Button* later = make_button(panel, "Later_Button", "button_grey", "MAYBE LATER", {kW / 2, top - 950, 520, 150}, 52);
    later->keys.push_back(Key::Back);   // Escape / the pad's east button
    later->on_click.push_back([ref] { if (ref) ref->MayBe_Later(); });
}

// --- [loading] --------------------------------------------------------------

void build_loading(const Catalog& catalog) {
    // Each scene builder makes this call before anything else, directly or through its
    // make_..._screen helper, so it does not matter which scene is opened first.
    ensure_persistent_objects(catalog);
    Object* canvas = make_canvas("Canvas");
    backdrop(canvas, "bg_loading");
    Image* logo = make_panel(canvas, "Logo", "logo", {kW / 2, 1380, 860, 430});
    breathe(&logo->object(), 1.0f, 1.04f, 1.8f);
    Image* disc = make_panel(canvas, "Loading_Disc", "disc_freeplay", {kW / 2, 830, 440, 440});
    spin(disc, 220);
    make_label(canvas, "Loading_Text", "LOADING", {kW / 2, 500, 700, 100}, 72, kSoft);
    Text* progress = make_label(canvas, "Progress_Text", "0%", {kW / 2, 390, 400, 110}, 88, kGold);
    auto* c = create_object("Loading_Controller", Layer::Ui, canvas)->add<LoadingScene_Controller>();
    c->progress_text = progress;
    // The start scene, by its index in menu_scene_defs.
    c->Next_Page = 1;
}

// --- [start] ----------------------------------------------------------------

void build_start(const Catalog& catalog) {
    ensure_persistent_objects(catalog);
    Object* canvas = make_canvas("Canvas");
    backdrop(canvas, "bg_menu");
    sparkle(canvas, "Start_Sparkles", {kW / 2, 200, 1000, 10}, kLane[1]);
    Image* logo = make_panel(canvas, "Logo", "logo", {kW / 2, 1530, 880, 440});
    breathe(&logo->object(), 1.0f, 1.05f, 2.0f);
    Image* disc = make_panel(canvas, "Start_Disc", "disc_level1", {kW / 2, 1010, 520, 520});
    spin(disc, 60);
    Text* coins = coin_counter(canvas);

    Button_Click_Effect* effect = click_effect(canvas);
    auto* ctl = create_object("Start_Controller", Layer::Ui, canvas)->add<StartScene_Controller>();
    ctl->coins_Text = coins;
    ctl->btn_effects = effect;
    Ref<StartScene_Controller> ref(ctl);

    Button* story = make_button(canvas, "Story_Mode_Button", "button_pink", "STORY MODE", {kW / 2, 600, 680, 180}, 76);
    bind_action(story, effect, 3, false);
    pulse(story);
    Button* freeplay = make_button(canvas, "Free_Play_Button", "button_blue", "FREE PLAY", {kW / 2, 380, 680, 180}, 76);
    bind_action(freeplay, effect, 2, false);
    pulse(freeplay);
    // The banner belongs to this screen only.
    for (Button* b : {story, freeplay}) b->on_click.push_back([ref] { if (ref) ref->hide_banner_ad(); });

    Button* gear = settings_icon_button(canvas, {110, kH - 95, 150, 150});
    opens_settings(gear, build_settings_page(canvas, calibration_scene_index(catalog)));
    rate_prompt(canvas);
}

// --- [free play] ------------------------------------------------------------
//
// The list shows one page of rows at a time and builds only that page's
// rows; turning the page, sorting, filtering or songs arriving from the
// songs folder's scan builds the page again. Every control is at least
// kTouch units on its smaller side (48 CSS px on a 360 px wide phone).

constexpr int kRowsPerPage = 6;
constexpr float kRowH = 166, kRowW = 980, kTouch = 144;
constexpr float kListTop = 1180;   // the first row's centre
constexpr UiRect kPracticeRect = {200, 0, 170, kTouch};   // between a row's texts and its PLAY

Image* song_row(Object* parent, std::string_view name, float y, int accent) {
    Image* row = make_panel(parent, name, "panel_dark", {kW / 2, y, kRowW, kRowH - 6});
    make_panel(&row->object(), std::string(name) + "_Stripe", "", {-kRowW / 2 + 14, 0, 16, kRowH - 40}, kLane[accent % 4]);
    return row;
}

// Words into lines of at most `width` characters; a word longer than a line
// is cut where it must be, never dropped.
std::string wrap_words(std::string_view text, size_t width) {
    std::string out, line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(at, end - at);
        at = end + 1;
        while (word.size() > width) {
            if (!line.empty()) out += line + "\n", line.clear();
            out += std::string(word.substr(0, width)) + "\n";
            word.remove_prefix(width);
        }
        if (!line.empty() && line.size() + 1 + word.size() > width) out += line + "\n", line.clear();
        if (!line.empty()) line += ' ';
        line += word;
    }
    return out + line;
}

// A selection screen as its builders share it: the canvas, the click
// effect every button plays, and the screen's controller.
template <class Controller>
struct MenuScreen {
    // Plain pointers, meant for use while the scene is being built. Click handlers must not
    // capture them; they take a Ref to the component instead.
    Object* canvas = nullptr;
    Button_Click_Effect* effect = nullptr;
    Controller* controller = nullptr;
};
using FreePlayScreen = MenuScreen<FreePlay_Scene_Controller>;
using StoryScreen = MenuScreen<StoryMode_Controller>;

// The click effect and the way home (Escape or the pad's east button too).
Button_Click_Effect* click_effect_and_home(Object* canvas) {
    Button_Click_Effect* effect = click_effect(canvas);
    Button* back = icon_button(canvas, "Back_Button", "icon_home", {110, kH - 95, 150, 150});
    back->keys.push_back(Key::Back);
    bind_action(back, effect, 1, false);
    return effect;
}

// The screen's top: backdrop, title, coins, the way home, the controller.

FreePlayScreen make_freeplay_screen(const Catalog& catalog) {
    // Has to run before the other free-play builders, which take the canvas, the effect and the
    // controller from the result.
    ensure_persistent_objects(catalog);
    FreePlayScreen f;
    Object* canvas = f.canvas = make_canvas("Canvas");
    backdrop(canvas, "bg_menu");
    title(canvas, "Title_Text", "FREE PLAY", kH - 230, kWhite);
    Text* coins = coin_counter(canvas);

    f.effect = click_effect_and_home(canvas);

    f.controller = create_object("FreePlay_Controller", Layer::Ui, canvas)->add<FreePlay_Scene_Controller>();
    f.controller->coins_Text = coins;
    f.controller->main_btns_effects = f.effect;
    return f;
}

// The tutorial song: always owned, always on top.
void make_tutorial_row(const FreePlayScreen& f, const Catalog& catalog) {
    FreePlay_Scene_Controller* ctl = f.controller;
    Ref<FreePlay_Scene_Controller> ref(ctl);
    const std::string name = catalog.songs.empty() ? "Tutorial" : catalog.songs[0].title;
    Image* row = song_row(f.canvas, "Tutorial_Row", kH - 400, 0);
    make_label(&row->object(), "Tutorial_Title", name, {-200, 30, 520, 64}, 52, kWhite);
    ctl->Tutoriel_Text = make_label(&row->object(), "Tutorial_Score", "Score: 0", {-200, -40, 520, 56}, 40, kSoft,
                                    Font::Body);
    Button* play = make_button(&row->object(), "Play_Tutorial", "button_green", "PLAY", {385, 0, 190, kTouch}, 56);
    ctl->tuto_buy_btn = bind_action(play, f.effect, kFreePlayLevelsOffset, true);
    play->on_click.insert(play->on_click.begin(), [ref] { if (ref) ref->Process_Play_Btn(0); });
    pulse(play, 1.05f, 40);
    add_practice_button(&row->object(), "Practice_Tutorial", 0, kPracticeRect);
}

// One entry of the list: a given song (free-play index `mod`) or song `k`
// of the songs folder.
struct ListEntry {
    int mod = 0;
    bool imported = false;
    size_t k = 0;
};

enum class SortBy : uint8_t { Listed, Title, Artist, Length, Bpm, Difficulty, Count };
const char* const kSortNames[] = {"LISTED", "TITLE", "ARTIST", "LENGTH", "BPM", "LEVEL"};

std::string lower_text(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "2:41  ·  128 BPM" and, for the songs folder's, who made it first.
std::string info_line(const std::string& artist, double length, float bpm) {
    std::string s = artist.empty() ? "" : artist + "  -  ";
    char b[24];
    std::snprintf(b, sizeof b, "%.0f BPM", double(bpm));
    return s + length_text(length) + "  -  " + b;
}

class FreePlay_List;
void build_list_page(FreePlay_List& list);

// The free play list: what is shown in which order, the page, the sort and
// the filter; rebuilds the page's rows when any of them changes.
class FreePlay_List : public Component {
public:
    std::shared_ptr<const Catalog> catalog;
    FreePlayScreen screen;
    Ref<Object> layer;                // under the search keys: the pages go here
    Ref<Object> page_root;            // this page's rows
    Ref<Button> prev, next;
    Ref<Text> page_label, sort_label, filter_label, status;
    Ref<Text> changes;                // what the conversion changed in the previewed song's picked chart
    std::vector<ListEntry> shown;
    int page = 0;
    SortBy sort = SortBy::Listed;
    std::string filter;
    uint64_t library_seen = 0;        // the library's generation the rows show
    bool scanning_seen = false;
    double refresh_at = 0;

    bool live = false;                // started: rows built from now on need the controller's states

    void on_start() override {
        live = true;
    }

    void on_update() override {
        song_library().poll();
        const uint64_t have = song_library().generation();
        const bool scanning = song_library().scanning();
        // Songs found so far join the list, a few times a second at most.
        if ((have != library_seen || scanning != scanning_seen) && Time::real_time() >= refresh_at) {
            library_seen = have;
            scanning_seen = scanning;
            refresh_at = Time::real_time() + 0.5;
            rebuild(false);
        }
    }

    void rebuild(bool to_first_page) {
        const Catalog& c = *catalog;
        const SongLibrary& lib = song_library();
        shown.clear();
        const std::string want = lower_text(filter);
        auto matches = [&](const std::string& a, const std::string& b, const std::string& d) {
            return want.empty() || lower_text(a).find(want) != std::string::npos ||
                   lower_text(b).find(want) != std::string::npos || lower_text(d).find(want) != std::string::npos;
        };
        for (size_t j = 1; j < c.songs.size(); ++j)
            if (matches(c.songs[j].title, "", c.songs[j].id)) shown.push_back({int(j), false, 0});
        for (size_t k = 0; k < lib.songs().size(); ++k) {
            const ImportedSong& s = lib.songs()[k];
            if (matches(s.title, s.artist, s.folder)) shown.push_back({int(c.songs.size() + k), true, k});
        }
        if (sort != SortBy::Listed) {
            struct Key { std::string text; double number = 0; };
            auto key = [&](const ListEntry& e) {
                const SongDef* g = e.imported ? nullptr : &c.songs[size_t(e.mod)];
                const ImportedSong* s = e.imported ? &lib.songs()[e.k] : nullptr;
                switch (sort) {
                    case SortBy::Title: return Key{lower_text(g ? g->title : s->title)};
                    case SortBy::Artist: return Key{lower_text(g ? "" : s->artist + "\x01" + s->title)};
                    case SortBy::Length: return Key{"", g ? g->length : s->length};
                    case SortBy::Bpm: return Key{"", g ? g->bpm : s->bpm};
                    default: {
                        // The easiest difficulty it has, then the file's rating.
                        if (g) return Key{"", 0};
                        if (s->charts.empty()) return Key{"", 1e9};
                        const std::string& slot = s->charts.front().slot;
                        const int rank = slot == "EASY" ? 0 : slot == "NORMAL" ? 1 : 2;
                        return Key{"", rank * 1000.0 + s->charts.front().meter};
                    }
                }
            };
            std::vector<std::pair<Key, ListEntry>> keyed;
            keyed.reserve(shown.size());
            for (const ListEntry& e : shown) keyed.push_back({key(e), e});
            std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
                if (a.first.number != b.first.number) return a.first.number < b.first.number;
                return a.first.text < b.first.text;
            });
            for (size_t i = 0; i < keyed.size(); ++i) shown[i] = keyed[i].second;
        }
        if (to_first_page) page = 0;
        show(page);
    }

    int pages() const { return std::max(1, int((shown.size() + kRowsPerPage - 1) / kRowsPerPage)); }

    void show(int p) {
        page = std::clamp(p, 0, pages() - 1);
        if (Object* old = page_root.get()) {
            old->set_active(false);   // gone from lookups at once, destroyed at the frame's end
            destroy(old);
        }
        build_list_page(*this);
        if (Button* b = prev.get()) b->interactable = page > 0;
        if (Button* b = next.get()) b->interactable = page < pages() - 1;
        for (Button* b : {prev.get(), next.get()})
            if (b) b->object().set_active(pages() > 1);
        if (Text* t = page_label.get()) t->set_text(std::to_string(page + 1) + " / " + std::to_string(pages()));
        if (Text* t = status.get()) {
            std::string line = std::to_string(shown.size()) + (shown.size() == 1 ? " song" : " songs");
            if (!filter.empty()) line += " matching";
            if (song_library().scanning()) line += "  -  looking for more in your songs folder";
            t->set_text(line);
        }
    }
    void step(int delta) { show(page + delta); }

    // The songs folder's song `k` was previewed or its difficulty changed:
    // what its import changed, under the list. A given song clears it.
    void show_changes(std::optional<size_t> k) {
        Text* t = changes.get();
        if (!t) return;
        const SongLibrary& lib = song_library();
        if (!k || *k >= lib.songs().size() || lib.songs()[*k].charts.empty()) {
            t->set_text("");
            return;
        }
        const ImportedSong& song = lib.songs()[*k];
        const LibraryChart& c = song.charts[std::min(lib.picked(*k), song.charts.size() - 1)];
        t->set_text(song.title + ", " + c.slot + ": " + (c.changes.empty() ? "every note as written" : c.changes));
    }

    void cycle_sort() {
        sort = SortBy((int(sort) + 1) % int(SortBy::Count));
        if (Text* t = sort_label.get()) t->set_text(std::string("SORT: ") + kSortNames[int(sort)]);
        rebuild(true);
    }

    void set_filter(std::string text) {
        filter = std::move(text);
        if (Text* t = filter_label.get()) t->set_text(filter.empty() ? "SEARCH" : filter + "_");
        rebuild(true);
    }
};

// Plays the focused or tapped song's preview (its file's sample, or the
// middle of the song) while the menu music fades down; the music comes
// back when the preview ends or the screen closes.
class Song_Preview : public Component {
public:
    Ref<AudioSource> source;
    std::string playing;      // the music of the song previewing
    float until = 0;          // real time the preview stops
    float fade = 1;           // the menu music's level

    void play(const std::string& music, double start, double length) {
        AudioSource* src = source.get();
        if (!src || music.empty()) return;
        if (music != playing) {
            drop();
            playing = music;
            src->set_clip(audio_clip(music));
            src->set_time(float(std::max(0.0, start)));
            src->set_volume(1);
            src->play();
        }
        until = float(Time::real_time() + (length > 0 ? std::min(length, 30.0) : 15.0));
    }

    void on_update() override {
        AudioSource* src = source.get();
        const bool on = src && !playing.empty() && Time::real_time() < until;
        if (src && !playing.empty() && !on) drop();
        // The menu music under the preview: down to a fifth, back up after.
        const float target = on ? 0.2f : 1.0f;
        const float step = float(Time::unscaled_delta()) / 0.4f;
        fade = fade < target ? std::min(target, fade + step) : std::max(target, fade - step);
        set_menu_music(fade);
    }
    ~Song_Preview() override {
        if (AudioSource* s = menu_music.get()) s->set_volume(1);
    }

private:
    Ref<AudioSource> menu_music;
    // A song's whole music is held while it previews: let it go after.
    void drop() {
        if (playing.empty()) return;
        if (AudioSource* src = source.get()) src->set_clip(AudioClip());
        release_clip(playing);
        playing.clear();
    }
    void set_menu_music(float level) {
        if (!menu_music)
            if (Music_Controller* m = find_object_of_type<Music_Controller>()) menu_music = m->musicSource;
        if (AudioSource* s = menu_music.get(); s && s->volume() != level) s->set_volume(level);
    }
};

// On a row: what its song previews.
class Row_Preview : public Component {
public:
    Ref<Song_Preview> preview;
    Ref<FreePlay_List> list;
    std::optional<size_t> imported;   // the songs folder's song it shows
    std::string music;
    double start = 0, length = 0;
    void start_preview() {
        if (Song_Preview* p = preview.get()) p->play(music, start, length);
        if (FreePlay_List* l = list.get()) l->show_changes(imported);
    }
};

// Previews the song whose row holds the button the keyboard focus is on.
class Focus_Preview : public Component {
public:
    Ref<FreePlay_List> list;
    Ref<Song_Preview> preview;
    Ref<Button> last;
    void on_update() override {
        Button* b = focused_button();
        if (!b || b == last.get()) return;
        last = b;
        for (Object* o = &b->object(); o; o = o->parent())
            if (auto* hook = o->get<Row_Preview>()) {
                hook->start_preview();
                return;
            }
    }
};


// A song's row. Given songs keep their purchase rules: open with the score
// and PLAY, or locked with the price, BUY and a one-time TRY after a video.
// Songs from the songs folder are free: the difficulty to play (each one's
// best score on the row), PLAY, or why it cannot be played. Tapping the row
// previews the song. The slot left of the row's first button (x 55, one
// kTouch square) is kept free for another action of the row.
void make_song_row(FreePlay_List& list, Object* page, int slot, const ListEntry& e) {
    const FreePlayScreen& f = list.screen;
    const Catalog& catalog = *list.catalog;
    const std::string n = std::to_string(e.mod);
    Image* row = song_row(page, "Song_Row_" + n, kListTop - slot * kRowH, e.mod);
    Object* r = &row->object();
    auto* hook = r->add<Row_Preview>();
    hook->preview = find_object_of_type<Song_Preview>();
    hook->list = Ref<FreePlay_List>(&list);
    // The row itself is a button: a tap previews (the pointer only; the
    // keyboard previews what it focuses).
    auto* tap = r->add<Button>();
    tap->focusable = false;
    Ref<Row_Preview> href(hook);
    tap->on_click.push_back([href] { if (href) href->start_preview(); });

    if (e.imported) {
        const ImportedSong& song = song_library().songs()[e.k];
        hook->imported = e.k;
        hook->music = song.music;
        hook->start = song.preview_start >= 0 ? song.preview_start : song.length / 2;
        hook->length = song.preview_length;
        make_label(r, "Song_Title_" + n, song.title, {-245, 42, 410, 56}, 44, kWhite);
        if (!song.playable()) {
            // The whole reason, wrapped; the folder is the row's title already.
            std::string why = song.problem;
            if (why.starts_with(kImportedPrefix)) why = why.substr(kImportedPrefix.size());
            make_label(r, "Song_Problem_" + n, wrap_words("CANNOT PLAY: " + why, 64), {0, -28, 920, 96}, 24, kSoft,
                       Font::Body);
            return;
        }
        make_label(r, "Song_Info_" + n, info_line(song.artist, song.length, song.bpm), {-245, -2, 410, 34}, 26, kGold,
                   Font::Body);
        // The score is the picked difficulty's best; the button steps
        // through the others, each showing its own.
        const size_t picked = song_library().picked(e.k);
        Text* score = make_label(r, "Song_Score_" + n, "", {-245, -44, 410, 30}, 26, kWhite, Font::Body);
        score->set_text("Score: ", store().get(song.charts[picked].save_key, 0));
        const std::string& slot = song.charts[picked].slot;
        Button* level = make_button(r, "Difficulty_Song_" + n, "button_blue", slot, {30, 0, 150, kTouch},
                                    caption_size_to_fit(slot, 126, 34));
        const size_t k = e.k;
        Ref<FreePlay_List> lref(&list);
        level->on_click.push_back([k, lref] {
            SongLibrary& lib = song_library();
            if (k >= lib.songs().size() || lib.songs()[k].charts.empty()) return;
            lib.pick(k, (lib.picked(k) + 1) % lib.songs()[k].charts.size());   // the scene and key follow
            if (!lref) return;
            lref->show(lref->page);
            lref->show_changes(k);
        });
        level->interactable = song.charts.size() > 1;
        Button* play = make_button(r, "Play_Song_" + n, "button_green", "PLAY", {395, 0, 190, kTouch}, 56);
        bind_action(play, f.effect, first_imported_scene() + int(k), true);
        Ref<FreePlay_Scene_Controller> cref(f.controller);
        const int mod = e.mod;
        play->on_click.insert(play->on_click.begin(), [cref, mod] { if (cref) cref->Process_Play_Btn(mod); });
        add_practice_button(r, "Practice_Song_" + n, mod, kPracticeRect);
        return;
    }

    const int j = e.mod;
    const SongDef& song = catalog.songs[size_t(j)];
    hook->music = song.music;
    hook->start = song.length / 2;
    make_label(r, "Song_Title_" + n, song.title, {-200, 36, 520, 60}, 52, kWhite);
    make_label(r, "Song_Info_" + n, info_line("", song.length, song.bpm), {-200, -8, 520, 34}, 26, kGold, Font::Body);

    auto* listing = r->add<FreePlay_Listings>();
    listing->Mod_Price = song.price;
    Ref<FreePlay_Listings> lref(listing);

    Object* open = group(r, "Song_Open_" + n, false);
    listing->score_text = make_label(open, "Song_Score_" + n, "Score: 0", {-200, -50, 520, 44}, 36, kSoft, Font::Body);
    Button* play = make_button(open, "Play_Song_" + n, "button_green", "PLAY", {395, 0, 190, kTouch}, 56);
    listing->buy_btn = bind_action(play, f.effect, kFreePlayLevelsOffset + j, true);
    play->on_click.insert(play->on_click.begin(), [lref] { if (lref) lref->Play_Click(); });
    if (song.available()) add_practice_button(open, "Practice_Song_" + n, j, kPracticeRect);

    Object* locked = group(r, "Song_Locked_" + n, true);
    make_panel(locked, "Song_Lock_" + n, "lock", {-kRowW / 2 + 70, 10, 60, 60});
    make_panel(locked, "Song_Price_Coin_" + n, "coin", {-330, -50, 44, 44});
    listing->buy_text = make_label(locked, "Song_Price_" + n, std::to_string(song.price), {-230, -50, 160, 50}, 40, kGold);
    Button* buy = make_button(locked, "Buy_Song_" + n, "button_orange", "BUY", {215, 0, 160, kTouch}, 50);
    buy->interactable = false;   // live only while the balance covers the price
    buy->on_click.push_back([lref] { if (lref) lref->buy_btn_click(); });
    listing->Buy_Mod_Btn = buy;
    Button* try_once = make_button(locked, "Try_Song_" + n, "button_pink", "TRY", {395, 0, 190, kTouch}, 46);
    video_badge(try_once, "Try_Song_Video_" + n, 80, 50, 56);
    try_once->on_click.push_back([lref] { if (lref) lref->Try_One_Time_Click(); });

    listing->Opened_Container = open;
    listing->Lock_Container = locked;
    if (!song.available()) {
        // Its files are broken (the log says which): nothing to buy or try.
        // An owned one still opens, onto the screen that says so.
        listing->Mod_Price = std::numeric_limits<int32_t>::max();
        buy->object().set_active(false);
        try_once->object().set_active(false);
        make_label(locked, "Song_Unavailable_" + n, "UNAVAILABLE", {300, 0, 360, 80}, 44, kSoft);
    }
    // The controller keeps the given songs' listings by position.
    FreePlay_Scene_Controller* ctl = f.controller;
    if (size_t(j) <= ctl->FreePlay_Mods.size()) ctl->FreePlay_Mods[size_t(j) - 1] = listing;
}

void build_list_page(FreePlay_List& list) {
    Object* root = create_object("Song_Page", Layer::Ui, list.layer ? list.layer.get() : list.screen.canvas);
    root->transform.size = {0, 0};
    list.page_root = root;
    bool given = false;
    const size_t from = size_t(list.page) * kRowsPerPage;
    for (size_t i = from; i < list.shown.size() && i < from + kRowsPerPage; ++i) {
        make_song_row(list, root, int(i - from), list.shown[i]);
        given = given || !list.shown[i].imported;
    }
    if (given && list.live) {
        // Rows built after the screen started: their lock, score and price as the controller sets them.
        list.screen.controller->Get_Mods_Data();
        list.screen.controller->set_up_buttons_indexs();
    }
}

// Typing a search: letters and digits from the keyboard on a desktop, or the
// on-screen keys that the search field opens.
class Search_Keys : public Component {
public:
    Ref<FreePlay_List> list;
    Ref<Object> panel;
    bool typing = false;

    void open() {
        if (Object* p = panel.get()) p->set_active(true);
        typing = true;
        listen();
    }
    void close() {
        if (Object* p = panel.get()) p->set_active(false);
        typing = false;
        if (capturing_key()) cancel_key_capture();
    }
    void type(std::string_view what) {
        FreePlay_List* l = list.get();
        if (!l) return;
        std::string text = l->filter;
        if (what == "DEL") {
            if (!text.empty()) text.pop_back();
        } else if (what == "CLEAR") {
            text.clear();
        } else if (text.size() < 24) {
            text += what;
        }
        l->set_filter(text);
    }
    ~Search_Keys() override {
        if (typing && capturing_key()) cancel_key_capture();
    }

private:
    // The next key of the keyboard goes to the search, by its place on the keyboard.
    void listen() {
        Ref<Search_Keys> self(this);
        capture_next_key(
            [self](InputDevice device, int32_t code) {
                Search_Keys* s = self.get();
                if (!s || !s->typing) return;
                if (device == InputDevice::Keyboard) {
                    if (code >= 4 && code <= 29) s->type(std::string(1, char('a' + code - 4)));
                    else if (code >= 30 && code <= 38) s->type(std::string(1, char('1' + code - 30)));
                    else if (code == 39) s->type("0");
                    else if (code == 44) s->type(" ");
                    else if (code == 42) s->type("DEL");
                    else if (code == hid::Enter || code == hid::KeypadEnter) return s->close();
                }
                s->listen();
            },
            [self] {
                if (Search_Keys* s = self.get()) s->close();
            });
    }
};

// The sort button, the search field and its keys, the count of songs.
void make_list_tools(FreePlay_List& list) {
    Object* canvas = list.screen.canvas;
    Ref<FreePlay_List> ref(&list);
    Button* sort = make_button(canvas, "Sort_Button", "button_blue", "SORT: LISTED", {250, 1350, 420, kTouch}, 40);
    sort->on_click.push_back([ref] { if (ref) ref->cycle_sort(); });
    list.sort_label = button_caption(sort);
    Button* field = make_button(canvas, "Search_Field", "panel_dark", "SEARCH", {760, 1350, 540, kTouch}, 40);
    list.filter_label = button_caption(field);
    list.status = make_label(canvas, "Songs_Count_Text", "", {kW / 2, 36, 980, 34}, 28, kSoft, Font::Body);
    list.changes = make_label(canvas, "Song_Changes_Text", "", {kW / 2, 88, 980, 56}, 22, kGold, Font::Body);

    // The on-screen keys, over the lower half while open.
    auto* keys = create_object("Search_Keys", Layer::Ui, canvas)->add<Search_Keys>();
    keys->list = ref;
    Object* panel = group(canvas, "Search_Keys_Panel", false);
    keys->panel = panel;
    Image* back = make_panel(panel, "Search_Keys_Back", "panel_dark", {kW / 2, 545, kW, 1070}, {1, 1, 1, 0.97f});
    back->blocks_input = true;
    Ref<Search_Keys> kref(keys);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<std::string> caps;
    for (char c : letters) caps.emplace_back(1, c);
    for (const char* w : {"SPACE", "DEL", "CLEAR", "DONE"}) caps.emplace_back(w);
    constexpr int cols = 7;
    constexpr float cell = 150;
    for (size_t i = 0; i < caps.size(); ++i) {
        const float x = kW / 2 + (float(i % cols) - (cols - 1) / 2.0f) * cell;
        const float y = 1000 - float(i / cols) * (cell + 6);
        const std::string& cap = caps[i];
        std::string label = cap;
        for (char& c : label) c = char(std::toupper(static_cast<unsigned char>(c)));
        Button* b = make_button(panel, "Search_Key_" + label, cap.size() == 1 ? "button_grey" : "button_blue", label,
                                {x, y, cell - 6, kTouch}, cap.size() == 1 ? 56 : 30);
        b->on_click.push_back([kref, cap] {
            Search_Keys* k = kref.get();
            if (!k) return;
            if (cap == "DONE") return k->close();
            k->type(cap == "SPACE" ? " " : cap);
        });
    }
    field->on_click.push_back([kref] {
        if (Search_Keys* k = kref.get()) k->typing ? k->close() : k->open();
    });
}

// The page arrows and the "page / pages" label under the rows.
void make_page_turner(FreePlay_List& list) {
    Object* canvas = list.screen.canvas;
    Button* prev = icon_button(canvas, "Prev_Page_Button", "icon_left", {250, 190, 150, 150});
    Button* next = icon_button(canvas, "Next_Page_Button", "icon_right", {kW - 250, 190, 150, 150});
    Ref<FreePlay_List> ref(&list);
    prev->on_click.push_back([ref] { if (ref) ref->step(-1); });
    next->on_click.push_back([ref] { if (ref) ref->step(1); });
    list.prev = prev;
    list.next = next;
    // On a pill of its own: the bars behind it are light and dark by turns.
    make_panel(canvas, "Page_Panel", "panel_dark", {kW / 2, 190, 240, 86});
    list.page_label = make_label(canvas, "Page_Text", "1 / 1", {kW / 2, 190, 300, 80}, 52, kSoft);
}

void build_freeplay(const Catalog& catalog) {
    const FreePlayScreen screen = make_freeplay_screen(catalog);
    make_tutorial_row(screen, catalog);
    // One slot per given song, filled while its row is on screen.
    screen.controller->FreePlay_Mods.assign(catalog.songs.empty() ? 0 : catalog.songs.size() - 1, {});

    Object* audio = create_object("Song_Preview", Layer::Ui, screen.canvas);
    auto* preview = audio->add<Song_Preview>();
    preview->source = audio->add<AudioSource>();
    auto* list = create_object("Song_List", Layer::Ui, screen.canvas)->add<FreePlay_List>();
    list->catalog = std::make_shared<const Catalog>(catalog);
    list->screen = screen;
    auto* focus = create_object("Song_Focus_Preview", Layer::Ui, screen.canvas)->add<Focus_Preview>();
    focus->list = list;
    focus->preview = preview;
    add_replays_button(screen.canvas, {kW / 2, kH - 90, 300, 150});
    list->layer = group(screen.canvas, "Song_Pages");
    make_page_turner(*list);
    make_list_tools(*list);   // last: its keys cover the rest
    // Folders added since the last visit appear: look again (where the scan
    // runs at once, the first page drawn has them all).
    song_library().refresh();
    song_library().poll();
    list->library_seen = song_library().generation();
    list->rebuild(true);
    rate_prompt(screen.canvas);
}

// --- [story] ----------------------------------------------------------------

// The stage of the first level behind a shade, the title, the way home and
// the controller with every level's tracks, disc and stage.
StoryScreen make_story_screen(const Catalog& catalog) {
    // Fills the controller with the levels and difficulties that the other story builders read, so
    // it must run first.
    ensure_persistent_objects(catalog);
    StoryScreen st;
    Object* canvas = st.canvas = make_canvas("Canvas");
    const std::string first_bg = catalog.levels.empty() ? "bg_menu" : catalog.levels[0].background;
    // Wider than the 1080 of the screen, reaching 260 beyond it on both sides. The controller
    // keeps this image, and each level below brings its own background sprite for it.
    Image* bg = make_panel(canvas, "Background", first_bg, {kW / 2, kH / 2, 1600, kH});
    make_panel(canvas, "Shade", "", {kW / 2, kH / 2, kW, kH}, {0.03f, 0.02f, 0.08f, 0.45f});
    make_panel(canvas, "Vignette", "vignette", {kW / 2, kH / 2, kW, kH}, {1, 1, 1, 0.9f});
    title(canvas, "Title_Text", "STORY MODE", kH - 230);

    st.effect = click_effect_and_home(canvas);

    auto* ctl = st.controller = create_object("Story_Controller", Layer::Ui, canvas)->add<StoryMode_Controller>();
    ctl->Background_img = bg;
    ctl->main_btns_effects = st.effect;
    // The fallback guarantees at least one entry; make_difficulty_picker reads story_level[0]
    // without a check.
    ctl->story_level = catalog.difficulties.empty() ? std::vector<std::string>{"NORMAL"} : catalog.difficulties;
    for (size_t k = 0; k < catalog.levels.size(); ++k) {
        const LevelDef& level = catalog.levels[k];
        Story_Mode_Level s;
        // Indices outside the song list are left out of the track list. A song that is listed but
        // cannot be played stays in it, marked as unavailable.
        for (int song : level.songs)
            if (song >= 0 && size_t(song) < catalog.songs.size()) {
                const SongDef& def = catalog.songs[size_t(song)];
                s.tracks.push_back(def.available() ? def.title : def.title + " (unavailable)");
            }
        s.track_img = sprite(level.disc);
        s.Background_img = sprite(level.background);
        // The first level starts open and the others locked; this matches the open group being the
        // active one in make_level_states.
        s.is_Opened = k == 0;
        // One entry per catalog level in the same order, so positions agree with Catalog::levels.
        ctl->StoryMode_Levels.push_back(std::move(s));
    }
    return st;
}

// The level's spinning disc, its track list and the arrows between levels.
void make_level_picker(const StoryScreen& st) {
    Object* canvas = st.canvas;
    StoryMode_Controller* ctl = st.controller;
    Ref<StoryMode_Controller> ref(ctl);
    // Points into the controller's own vector, so nothing in this function may add or remove
    // levels while it is in use. It is null when the catalog has no levels.
    const Story_Mode_Level* first = ctl->StoryMode_Levels.empty() ? nullptr : &ctl->StoryMode_Levels[0];
    // The glow is 700 wide behind a disc of 560, which leaves a rim of 70 around it. Its alpha is
    // halved, so the lane colour cannot be passed as it is.
    Image* glow = make_panel(canvas, "Disc_Glow", "disc_glow", {kW / 2, 1180, 700, 700}, {kLane[0].r, kLane[0].g, kLane[0].b, 0.5f});
    breathe(&glow->object(), 0.95f, 1.08f, 1.4f);
    Image* disc = make_panel(canvas, "Level_Disc", first ? std::string(first->track_img.name()) : "disc_level0",
                             {kW / 2, 1180, 560, 560});
    spin(disc, 45);
    // The controller gets the disc's image so that it can show another level's disc in the same,
    // still spinning object.
    ctl->cd_img = disc;

    std::string tracks;
    // A single title is used without a line break; two or more are put on a line each.
    if (first && first->tracks.size() == 1) tracks = first->tracks[0];
    else if (first) for (const auto& t : first->tracks) tracks += t + "\n";
    ctl->Track_txt = make_label(canvas, "Track_Text", tracks, {kW / 2, 770, 900, 220}, 50, kWhite, Font::Body);

    Button* left = icon_button(canvas, "Level_Left_Button", "icon_left", {110, 1180, 150, 150});
    Button* right = icon_button(canvas, "Level_Right_Button", "icon_right", {kW - 110, 1180, 150, 150});
    // The screen opens on level 0, so there is nothing to the left, and the right arrow is live
    // from two levels up. Afterwards the arrows are the controller's to switch.
    left->interactable = false;
    right->interactable = ctl->StoryMode_Levels.size() >= 2;
    left->on_click.push_back([ref] { if (ref) ref->Left_Arr_Story_Mode(); });
    right->on_click.push_back([ref] { if (ref) ref->Right_Arr_Story_Mode(); });
    ctl->Left_Track_Arrow = left;
    ctl->Right_Track_Arrow = right;
}

void make_difficulty_picker(const StoryScreen& st) {
    StoryMode_Controller* ctl = st.controller;
    Ref<StoryMode_Controller> ref(ctl);
    make_panel(st.canvas, "Difficulty_Panel", "panel_dark", {kW / 2, 590, 560, 120});
    ctl->Story_level_txt = make_label(st.canvas, "Difficulty_Text", ctl->story_level[0], {kW / 2, 590, 400, 90}, 60, kGold);
    Button* dl = icon_button(st.canvas, "Difficulty_Left_Button", "icon_left", {200, 590, 150, 150});
    Button* dr = icon_button(st.canvas, "Difficulty_Right_Button", "icon_right", {kW - 200, 590, 150, 150});
    dl->on_click.push_back([ref] { if (ref) ref->Left_Level_click(); });
    dr->on_click.push_back([ref] { if (ref) ref->Right_Level_click(); });
}

// What an open level shows (its score and PLAY) and what a locked one does.
void make_level_states(const StoryScreen& st) {
    StoryMode_Controller* ctl = st.controller;
    Ref<StoryMode_Controller> ref(ctl);
    // Open and locked are two groups on the same part of the screen. The starting state, open
    // shown and locked hidden, fits level 0, and the controller receives both to swap them.
    Object* open = group(st.canvas, "Level_Open", true);
    ctl->score_txt = make_label(open, "Level_Score_Text", "Score: 0", {kW / 2, 450, 700, 80}, 54, kSoft);
    Button* start = make_button(open, "Start_Level_Button", "button_green", "PLAY", {kW / 2, 290, 560, 170}, 76);
    // Bound to song 0's scene to begin with. The record is kept as Start_Button, which gives the
    // controller access to the target for the level and song picked.
    ctl->Start_Button = bind_action(start, st.effect, kFreePlayLevelsOffset, true);
    // Must come before the scene load, which reads the record.
    start->on_click.insert(start->on_click.begin(), [ref] { if (ref) ref->Start_btn_Click(); });
    pulse(start);
    ctl->opened_container = open;

    Object* locked = group(st.canvas, "Level_Locked", false);
    // The same centre as the level disc, so the lock lies in the middle of it.
    Image* lock = make_panel(locked, "Level_Lock_Icon", "lock", {kW / 2, 1180, 200, 200});
    breathe(&lock->object(), 1.0f, 1.08f, 1.2f);
    make_label(locked, "Level_Locked_Text", "LOCKED", {kW / 2, 430, 700, 100}, 72, kLane[3]);
    // The hint is small body text over a busy stage: give it a backing.
    make_panel(locked, "Level_Locked_Hint_Back", "panel_dark", {kW / 2, 320, 1000, 100}, {1, 1, 1, 0.85f});
    make_label(locked, "Level_Locked_Hint", "Own every song of this level in free play", {kW / 2, 320, 960, 70}, 40,
               kSoft, Font::Body);
    ctl->lock_container = locked;
}

void build_story(const Catalog& catalog) {
    // The level and difficulty pickers read lists that this call fills in the controller, so it
    // cannot be moved below them.
    const StoryScreen screen = make_story_screen(catalog);
    make_level_picker(screen);
    make_difficulty_picker(screen);
    make_level_states(screen);
    rate_prompt(screen.canvas);
}

// --- [results] --------------------------------------------------------------

Text* coin_reward(Object* canvas, float y) {
    // The larger pill of the two result screens. The coin at -160 and the amount at 50 are offsets
    // from its centre. The returned label is given to the win or lose controller.
    Image* pill = make_panel(canvas, "Reward_Panel", "panel_dark", {kW / 2, y, 520, 150});
    Image* coin = make_panel(&pill->object(), "Reward_Coin", "coin", {-160, 0, 110, 110});
    breathe(&coin->object(), 1.0f, 1.15f, 1.2f);
    return make_label(&pill->object(), "Coins_Reward_Text", "0", {50, 0, 320, 120}, 84, kGold);
}

void build_win(const Catalog& catalog) {
    ensure_persistent_objects(catalog);
    Object* canvas = make_canvas("Canvas");
    backdrop(canvas, "bg_menu");
    sparkle(canvas, "Win_Confetti", {kW / 2, kH - 80, 1000, 10}, kGold);
    for (int i = 0; i < 3; ++i) {
        Image* star = make_panel(canvas, "Win_Star_" + std::to_string(i + 1), "star",
                                 {kW / 2 + (i - 1) * 230.0f, 1430 + (i == 1 ? 50.0f : 0.0f), 200, 200}, kGold);
        breathe(&star->object(), 0.92f, 1.08f, 1.0f + 0.2f * float(i));
    }
    title(canvas, "Title_Text", "YOU WIN!", 1680, kGold);
    Text* score = make_label(canvas, "Score_Text", "Score: 0", {kW / 2, 1200, 900, 110}, 76);
    Text* coins = coin_reward(canvas, 1050);
    result_figures(canvas, 905);

    Button_Click_Effect* effect = click_effect(canvas);
    auto* ctl = create_object("Win_Controller", Layer::Ui, canvas)->add<WonScene_Controller>();
    Ref<WonScene_Controller> ref(ctl);
    ctl->score_txt = score;
    ctl->coins_txt = coins;
    std::vector<bool> songs, levels;
    for (const SongDef& s : catalog.songs) songs.push_back(s.available());
    for (const LevelDef& l : catalog.levels) levels.push_back(l.available);
    ctl->playable = [songs, levels](bool freeplay, int32_t i) {
        const std::vector<bool>& ok = freeplay ? songs : levels;
        return i >= 0 && size_t(i) < ok.size() && ok[size_t(i)];
    };

    Object* later = group(canvas, "Win_Buttons", false);
    Button* claim = make_button(later, "Claim_Button", "button_orange", "CLAIM x5", {kW / 2, 730, 640, 170}, 70);
    video_badge(claim, "Claim_Video", 290, 62);
    claim->on_click.push_back([ref] { if (ref) ref->claim5x(); });
    pulse(claim);
    Button* next = make_button(later, "Next_Button", "button_green", "NEXT", {kW / 2, 540, 640, 170}, 70);
    ctl->next_song_btn = bind_action(next, effect, 2, false);
    next->on_click.insert(next->on_click.begin(), [ref] { if (ref) ref->Next_Song_Click(); });
    Button* home = make_button(later, "Win_Home_Button", "button_blue", "HOME", {kW / 2 - 220, 365, 400, 150}, 60);
    add_watch_button(later, kW / 2 + 220, 365);
    home->keys.push_back(Key::Back);   // Escape / the pad's east button
    bind_action(home, effect, 1, false);
    ctl->btn_appear_later = later;
}

void build_lose(const Catalog& catalog) {
    ensure_persistent_objects(catalog);
    Object* canvas = make_canvas("Canvas");
    backdrop(canvas, "bg_menu");
    make_panel(canvas, "Lose_Shade", "", {kW / 2, kH / 2, kW, kH}, {0.15f, 0.0f, 0.05f, 0.35f});
    // The last lane's pink, lightened to read on the rays.
    constexpr Color kLosePink{1.0f, 0.72f, 0.80f, 1};
    title(canvas, "Title_Text", "YOU LOSE", 1620, kLosePink);
    Text* score = make_label(canvas, "Score_Text", "Score: 0", {kW / 2, 1360, 900, 100}, 72);
    Text* miss = make_label(canvas, "Miss_Text", "Miss: 0", {kW / 2, 1250, 900, 90}, 60, kLosePink);
    Text* coins = coin_reward(canvas, 1090);
    result_figures(canvas, 940);

    Button_Click_Effect* effect = click_effect(canvas);
    auto* ctl = create_object("Lose_Controller", Layer::Ui, canvas)->add<LoseScreen_Controller>();
    Ref<LoseScreen_Controller> ref(ctl);
    ctl->score_txt = score;
    ctl->coins_txt = coins;
    ctl->miss_txt = miss;

    Object* later = group(canvas, "Lose_Buttons", false);
    Button* cont = make_button(later, "Continue_Button", "button_green", "CONTINUE", {kW / 2, 770, 680, 180}, 72);
    Image* cont_badge = video_badge(cont, "Continue_Video", 310, 66);
    cont->on_click.push_back([ref] { if (ref) ref->process_Continue_Game(); });
    ctl->continue_stuff = pulse(cont);
    auto* greyed = create_object("Continue_Greying", Layer::Ui, canvas)->add<Greyed_When_Off>();
    greyed->button = cont;
    greyed->badge = &cont_badge->object();
    Button* replay = make_button(later, "Replay_Button", "button_blue", "REPLAY", {kW / 2, 560, 560, 160}, 66);
    ctl->Replay_btn = bind_action(replay, effect, 2, true);
    Button* menu = make_button(later, "Lose_Menu_Button", "button_grey", "MENU", {kW / 2 - 220, 375, 400, 150}, 60);
    add_watch_button(later, kW / 2 + 220, 375);
    menu->keys.push_back(Key::Back);   // Escape / the pad's east button
    ctl->Menu_btn = bind_action(menu, effect, 2, false);
    ctl->btn_appear_later = later;
}

// The sounds a menu scene wants loaded ahead: the music, if there is one, then the short effects.
// An empty path is left out, as sounds.json may lack the role.
std::vector<std::string> menu_assets() {
    std::vector<std::string> all;
    if (!sounds().menu_music.empty()) all.push_back(sounds().menu_music);
    // effects() returns a new vector on each call, so it is stored once; begin() and end() have to
    // come from the same one.
    const std::vector<std::string> effects = sounds().effects();
    all.insert(all.end(), effects.begin(), effects.end());
    return all;
}

// The scene is built some time after this returns, so the definition holds its own copy of the
// catalog instead of a reference to the caller's. Copies of the lambda share that one catalog
// through the shared_ptr.
SceneDef def(std::string name, const Catalog& catalog, void (*build)(const Catalog&)) {
    auto shared = std::make_shared<const Catalog>(catalog);
    return SceneDef{std::move(name), menu_assets(), [shared, build] { build(*shared); }};
}

}  // namespace

// The first screen shows at once: it needs no sound, and on a device the
// menu's music and sounds decode on a worker while it is up.
SceneDef loading_scene_def(const Catalog& c) {
    SceneDef d = def("Loading", c, build_loading);
    d.assets.clear();
    d.pictures = loading_scene_pictures();
    return d;
}
std::vector<std::string> loading_scene_pictures() { return {"bg_loading", "disc_freeplay", "logo", "vignette"}; }
std::vector<std::string> start_scene_pictures() {
    return {"bg_menu",     "button_blue",   "button_pink", "button_round", "coin",
            "disc_level1", "icon_settings", "logo",        "panel_dark",   "vignette"};
}
SceneDef start_scene_def(const Catalog& c) {
    SceneDef d = def("Start", c, build_start);
    // What it plays, the music and the buttons' click: the launch waits for
    // no more. The songs' sounds come with the screens that lead to songs.
    d.assets.clear();
    for (const std::string* one : {&sounds().menu_music, &sounds().click})
        if (!one->empty()) d.assets.push_back(*one);
    d.pictures = start_scene_pictures();
    return d;
}
SceneDef freeplay_scene_def(const Catalog& c) { return def("FreePlay", c, build_freeplay); }
SceneDef story_scene_def(const Catalog& c) { return def("StoryMode", c, build_story); }
SceneDef win_scene_def(const Catalog& c) { return def("Win", c, build_win); }
SceneDef lose_scene_def(const Catalog& c) { return def("Lose", c, build_lose); }

// The position in this list is the scene index that the builders use: 0 loading, 1 start, 2 free
// play, 3 story, 4 win, 5 lose. Reordering it breaks the targets given to bind_action and the
// loading screen's Next_Page.
std::vector<SceneDef> menu_scene_defs(const Catalog& c) {
    return {loading_scene_def(c), start_scene_def(c), freeplay_scene_def(c),
            story_scene_def(c),   win_scene_def(c),   lose_scene_def(c)};
}

}  // namespace lb
