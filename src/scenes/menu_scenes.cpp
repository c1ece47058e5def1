// Menu scene builders. Index:
//   [look]       colours, animation clips, shared decorations
//   [loading]    scene 0
//   [start]      scene 1 (with the rate prompt)
//   [free play]  scene 2
//   [story]      scene 3
//   [results]    scenes 4 and 5
#include "scenes/menu_scenes.h"

#include <algorithm>
#include <limits>
#include <memory>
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
#include "platform/animation.h"
#include "platform/particles.h"
#include "scenes/calibration_scene.h"
#include "scenes/menu_pager.h"
#include "scenes/persistent_objects.h"
#include "scenes/practice_scenes.h"
#include "scenes/replay_scenes.h"
#include "scenes/result_figures.h"
#include "scenes/settings_page.h"
#include "scenes/widgets.h"
#include "state/player_settings.h"

namespace lb {

void MenuPager::show(int32_t index) {
    const auto count = int32_t(pages.size());
    if (count == 0) return;
    page = std::clamp(index, 0, count - 1);
    for (int32_t i = 0; i < count; ++i)
        if (Object* p = pages[size_t(i)].get()) p->set_active(i == page);
    if (Button* b = prev.get()) {
        b->object().set_active(count > 1);
        b->interactable = page > 0;
    }
    if (Button* b = next.get()) {
        b->object().set_active(count > 1);
        b->interactable = page < count - 1;
    }
    if (Text* t = label.get()) {
        t->object().set_active(count > 1);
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
    t.keys = {{0, a}, {period * 0.5f, b}, {period, a}};
    c.tracks.push_back(std::move(t));
    return c;
}

void animate(Object* o, AnimationClip clip) {
    auto* an = o->add<Animator>();
    an->add_state("Idle", std::move(clip));
    an->default_state = "Idle";
}

void bob(Object* o, float amplitude, float period) { animate(o, loop_clip(TrackProperty::OffsetY, period, 0, amplitude)); }
void breathe(Object* o, float low, float high, float period) {
    animate(o, loop_clip(TrackProperty::Scale, period, low, high));
}

// A button image that pulses between its size and a little larger.
Script_Animation* pulse(Button* b, float grow = 1.06f, float speed = 60) {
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

Image* backdrop(Object* canvas, std::string_view sprite_name) {
    make_panel(canvas, "Background", sprite_name, {kW / 2, kH / 2, kW, kH});
    return make_panel(canvas, "Vignette", "vignette", {kW / 2, kH / 2, kW, kH}, {1, 1, 1, 0.9f});
}

Text* title(Object* canvas, std::string_view name, std::string_view text, float y, Color color = kWhite) {
    Text* t = make_label(canvas, name, text, {kW / 2, y, 900, 150}, 104, color);
    t->outline_size = 6;
    bob(&t->object(), 10, 2.4f);
    return t;
}

// Top-right balance: a dark pill with a coin and the number.
Text* coin_counter(Object* canvas) {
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
    Ref<Button> button;
    Ref<Object> badge;
    void on_update() override {
        Button* b = button.get();
        if (!b || b->interactable || done_) return;
        done_ = true;
        if (Image* face = b->target.get()) face->sprite = sprite("button_grey");
        if (Object* o = badge.get()) o->set_active(false);
    }

private:
    bool done_ = false;
};

// The action record of a button, started by its click.
Click_Effect_CallBack* bind_action(Button* b, Button_Click_Effect* effect, int32_t target, bool through_loading) {
    auto* cb = b->object().add<Click_Effect_CallBack>();
    cb->click_effect_controller = effect;
    cb->Parameter_Index = target;
    cb->loading_CallBack = through_loading;
    cb->btn_img = b->target;
    cb->btn_txt = button_caption(b);
    cb->is_txt = false;
    Ref<Click_Effect_CallBack> ref(cb);
    b->on_click.push_back([ref] { if (ref) ref->Load_Scene(); });
    return cb;
}

Button_Click_Effect* click_effect(Object* canvas) { return create_object("Button_Effects", Layer::Ui, canvas)->add<Button_Click_Effect>(); }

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

constexpr int kRowsPerPage = 6;
constexpr float kRowH = 185, kRowW = 980;

Image* song_row(Object* parent, std::string_view name, float y, int accent) {
    Image* row = make_panel(parent, name, "panel_dark", {kW / 2, y, kRowW, kRowH - 20});
    make_panel(&row->object(), std::string(name) + "_Stripe", "", {-kRowW / 2 + 14, 0, 16, kRowH - 56}, kLane[accent % 4]);
    return row;
}

// An imported song's row: marked as such with its artist; when it cannot be
// read, the reason instead of its score and no way to start it.
void imported_row(Object* row, const std::string& n, const SongDef& song, Button* play, Text* score) {
    make_label(row, "Song_Imported_" + n, song.artist.empty() ? "IMPORTED" : "IMPORTED  -  " + song.artist,
               {-150, -2, 560, 40}, 30, kGold, Font::Body);
    if (song.available()) return;
    play->object().set_active(false);
    score->object().set_active(false);
    // The file name and what is wrong; the folder is the row's title already.
    std::string why = song.problem;
    if (const size_t slash = why.find('/', kImportedPrefix.size()); why.starts_with(kImportedPrefix) && slash != std::string::npos)
        why = why.substr(slash + 1);
    if (why.size() > 52) why = why.substr(0, 49) + "...";
    make_label(score->object().parent(), "Song_Problem_" + n, "CANNOT PLAY: " + why, {60, -50, 900, 40}, 26,
               kSoft, Font::Body);
}

// A selection screen as its builders share it: the canvas, the click
// effect every button plays, and the screen's controller.
template <class Controller>
struct MenuScreen {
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
    Image* row = song_row(f.canvas, "Tutorial_Row", kH - 420, 0);
    make_label(&row->object(), "Tutorial_Title", name, {-150, 38, 560, 70}, 56, kWhite);
    ctl->Tutoriel_Text = make_label(&row->object(), "Tutorial_Score", "Score: 0", {-150, -42, 560, 60}, 44, kSoft,
                                    Font::Body);
    Button* play = make_button(&row->object(), "Play_Tutorial", "button_green", "PLAY", {330, 0, 250, 130}, 60);
    ctl->tuto_buy_btn = bind_action(play, f.effect, kFreePlayLevelsOffset, true);
    play->on_click.insert(play->on_click.begin(), [ref] { if (ref) ref->Process_Play_Btn(0); });
    pulse(play, 1.05f, 40);
    add_practice_button(&row->object(), "Practice_Tutorial", 0, {120, 0, 150, 150});
}

// One bought-or-locked song `j` on its page: open with its score and PLAY,
// or locked with its price, BUY and a one-time TRY after a video.
FreePlay_Listings* make_song_listing(const FreePlayScreen& f, Object* page, int slot, int j, const SongDef& song) {
    const std::string n = std::to_string(j);
    Image* row = song_row(page, "Song_Row_" + n, kH - 620 - slot * kRowH, j);
    Object* r = &row->object();
    // An imported row has a third line: where it comes from and who made it.
    const float line = song.imported ? 48 : 38, score_line = song.imported ? -50 : -42;
    make_label(r, "Song_Title_" + n, song.title, {-150, line, 560, 64}, song.imported ? 50 : 56, kWhite);

    auto* listing = r->add<FreePlay_Listings>();
    listing->Mod_Price = song.price;
    Ref<FreePlay_Listings> lref(listing);

    Object* open = group(r, "Song_Open_" + n, false);
    listing->score_text = make_label(open, "Song_Score_" + n, "Score: 0", {-150, score_line, 560, 56},
                                     song.imported ? 38 : 44, kSoft, Font::Body);
    Button* play = make_button(open, "Play_Song_" + n, "button_green", "PLAY", {330, 0, 250, 130}, 60);
    listing->buy_btn = bind_action(play, f.effect, kFreePlayLevelsOffset + j, true);
    play->on_click.insert(play->on_click.begin(), [lref] { if (lref) lref->Play_Click(); });
    if (song.available()) add_practice_button(open, "Practice_Song_" + n, j, {120, 0, 150, 150});

    Object* locked = group(r, "Song_Locked_" + n, true);
    make_panel(locked, "Song_Lock_" + n, "lock", {-kRowW / 2 + 70, 0, 70, 70});
    make_panel(locked, "Song_Price_Coin_" + n, "coin", {-370, -42, 52, 52});
    listing->buy_text = make_label(locked, "Song_Price_" + n, std::to_string(song.price), {-250, -42, 180, 60}, 46, kGold);
    Button* buy = make_button(locked, "Buy_Song_" + n, "button_orange", "BUY", {190, 0, 220, 120}, 52);
    buy->interactable = false;   // live only while the balance covers the price
    buy->on_click.push_back([lref] { if (lref) lref->buy_btn_click(); });
    listing->Buy_Mod_Btn = buy;
    Button* try_once = make_button(locked, "Try_Song_" + n, "button_pink", "TRY", {385, 0, 150, 120}, 46);
    video_badge(try_once, "Try_Song_Video_" + n, 62, 46, 56);
    try_once->on_click.push_back([lref] { if (lref) lref->Try_One_Time_Click(); });

    listing->Opened_Container = open;
    listing->Lock_Container = locked;
    if (song.imported) imported_row(r, n, song, play, listing->score_text.get());
    if (!song.available()) {
        // Its files are broken (the log says which): nothing to buy or try.
        // An owned one still opens, onto the screen that says so.
        listing->Mod_Price = std::numeric_limits<int32_t>::max();
        buy->object().set_active(false);
        try_once->object().set_active(false);
        make_label(locked, "Song_Unavailable_" + n, "UNAVAILABLE", {250, 0, 400, 80}, 46, kSoft);
    }
    return listing;
}

// Songs 1.. in pages of kRowsPerPage.
MenuPager* make_song_pages(const FreePlayScreen& f, const Catalog& catalog) {
    auto* pager = create_object("Song_Pager", Layer::Ui, f.canvas)->add<MenuPager>();
    Object* page = nullptr;
    for (int j = 1; j < int(catalog.songs.size()); ++j) {
        const int slot = (j - 1) % kRowsPerPage;
        if (slot == 0) {
            page = group(f.canvas, "Song_Page_" + std::to_string((j - 1) / kRowsPerPage + 1));
            pager->pages.push_back(page);
        }
        f.controller->FreePlay_Mods.push_back(make_song_listing(f, page, slot, j, catalog.songs[size_t(j)]));
    }
    return pager;
}

// The page arrows and the "page / pages" label under the rows.
void make_page_turner(Object* canvas, MenuPager* pager) {
    Button* prev = icon_button(canvas, "Prev_Page_Button", "icon_left", {250, 190, 150, 150});
    Button* next = icon_button(canvas, "Next_Page_Button", "icon_right", {kW - 250, 190, 150, 150});
    Ref<MenuPager> pref(pager);
    prev->on_click.push_back([pref] { if (pref) pref->step(-1); });
    next->on_click.push_back([pref] { if (pref) pref->step(1); });
    pager->prev = prev;
    pager->next = next;
    pager->label = make_label(canvas, "Page_Text", "1 / 1", {kW / 2, 190, 300, 80}, 52, kSoft);
}

void build_freeplay(const Catalog& catalog) {
    const FreePlayScreen screen = make_freeplay_screen(catalog);
    make_tutorial_row(screen, catalog);
    MenuPager* pager = make_song_pages(screen, catalog);
    make_page_turner(screen.canvas, pager);
    add_replays_button(screen.canvas, {kW / 2, kH - 90, 300, 150});
    rate_prompt(screen.canvas);
}

// --- [story] ----------------------------------------------------------------

// The stage of the first level behind a shade, the title, the way home and
// the controller with every level's tracks, disc and stage.
StoryScreen make_story_screen(const Catalog& catalog) {
    ensure_persistent_objects(catalog);
    StoryScreen st;
    Object* canvas = st.canvas = make_canvas("Canvas");
    const std::string first_bg = catalog.levels.empty() ? "bg_menu" : catalog.levels[0].background;
    Image* bg = make_panel(canvas, "Background", first_bg, {kW / 2, kH / 2, 1600, kH});
    make_panel(canvas, "Shade", "", {kW / 2, kH / 2, kW, kH}, {0.03f, 0.02f, 0.08f, 0.45f});
    make_panel(canvas, "Vignette", "vignette", {kW / 2, kH / 2, kW, kH}, {1, 1, 1, 0.9f});
    title(canvas, "Title_Text", "STORY MODE", kH - 230);

    st.effect = click_effect_and_home(canvas);

    auto* ctl = st.controller = create_object("Story_Controller", Layer::Ui, canvas)->add<StoryMode_Controller>();
    ctl->Background_img = bg;
    ctl->main_btns_effects = st.effect;
    ctl->story_level = catalog.difficulties.empty() ? std::vector<std::string>{"NORMAL"} : catalog.difficulties;
    for (size_t k = 0; k < catalog.levels.size(); ++k) {
        const LevelDef& level = catalog.levels[k];
        Story_Mode_Level s;
        for (int song : level.songs)
            if (song >= 0 && size_t(song) < catalog.songs.size()) {
                const SongDef& def = catalog.songs[size_t(song)];
                s.tracks.push_back(def.available() ? def.title : def.title + " (unavailable)");
            }
        s.track_img = sprite(level.disc);
        s.Background_img = sprite(level.background);
        s.is_Opened = k == 0;
        ctl->StoryMode_Levels.push_back(std::move(s));
    }
    return st;
}

// The level's spinning disc, its track list and the arrows between levels.
void make_level_picker(const StoryScreen& st) {
    Object* canvas = st.canvas;
    StoryMode_Controller* ctl = st.controller;
    Ref<StoryMode_Controller> ref(ctl);
    const Story_Mode_Level* first = ctl->StoryMode_Levels.empty() ? nullptr : &ctl->StoryMode_Levels[0];
    Image* glow = make_panel(canvas, "Disc_Glow", "disc_glow", {kW / 2, 1180, 700, 700}, {kLane[0].r, kLane[0].g, kLane[0].b, 0.5f});
    breathe(&glow->object(), 0.95f, 1.08f, 1.4f);
    Image* disc = make_panel(canvas, "Level_Disc", first ? std::string(first->track_img.name()) : "disc_level0",
                             {kW / 2, 1180, 560, 560});
    spin(disc, 45);
    ctl->cd_img = disc;

    std::string tracks;
    if (first && first->tracks.size() == 1) tracks = first->tracks[0];
    else if (first) for (const auto& t : first->tracks) tracks += t + "\n";
    ctl->Track_txt = make_label(canvas, "Track_Text", tracks, {kW / 2, 770, 900, 220}, 50, kWhite, Font::Body);

    Button* left = icon_button(canvas, "Level_Left_Button", "icon_left", {110, 1180, 150, 150});
    Button* right = icon_button(canvas, "Level_Right_Button", "icon_right", {kW - 110, 1180, 150, 150});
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
    Object* open = group(st.canvas, "Level_Open", true);
    ctl->score_txt = make_label(open, "Level_Score_Text", "Score: 0", {kW / 2, 450, 700, 80}, 54, kSoft);
    Button* start = make_button(open, "Start_Level_Button", "button_green", "PLAY", {kW / 2, 290, 560, 170}, 76);
    ctl->Start_Button = bind_action(start, st.effect, kFreePlayLevelsOffset, true);
    start->on_click.insert(start->on_click.begin(), [ref] { if (ref) ref->Start_btn_Click(); });
    pulse(start);
    ctl->opened_container = open;

    Object* locked = group(st.canvas, "Level_Locked", false);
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
    const StoryScreen screen = make_story_screen(catalog);
    make_level_picker(screen);
    make_difficulty_picker(screen);
    make_level_states(screen);
    rate_prompt(screen.canvas);
}

// --- [results] --------------------------------------------------------------

Text* coin_reward(Object* canvas, float y) {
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
    title(canvas, "Title_Text", "YOU LOSE", 1620, kLane[3]);
    Text* score = make_label(canvas, "Score_Text", "Score: 0", {kW / 2, 1360, 900, 100}, 72);
    Text* miss = make_label(canvas, "Miss_Text", "Miss: 0", {kW / 2, 1250, 900, 90}, 60, kLane[3]);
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

std::vector<std::string> menu_assets() {
    std::vector<std::string> all;
    if (!sounds().menu_music.empty()) all.push_back(sounds().menu_music);
    const std::vector<std::string> effects = sounds().effects();
    all.insert(all.end(), effects.begin(), effects.end());
    return all;
}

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
    return d;
}
SceneDef start_scene_def(const Catalog& c) { return def("Start", c, build_start); }
SceneDef freeplay_scene_def(const Catalog& c) { return def("FreePlay", c, build_freeplay); }
SceneDef story_scene_def(const Catalog& c) { return def("StoryMode", c, build_story); }
SceneDef win_scene_def(const Catalog& c) { return def("Win", c, build_win); }
SceneDef lose_scene_def(const Catalog& c) { return def("Lose", c, build_lose); }

std::vector<SceneDef> menu_scene_defs(const Catalog& c) {
    return {loading_scene_def(c), start_scene_def(c), freeplay_scene_def(c),
            story_scene_def(c),   win_scene_def(c),   lose_scene_def(c)};
}

}  // namespace lb
