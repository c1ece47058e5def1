// Song scene layout (portrait canvas, y up):
//
//   world   stage background, opponent (left) and player (right), camera
//   UI      player lanes over the whole width, target line at y 300;
//           HUD bar on top with the opponent's small lanes, score, miss,
//           combo, the tug-of-war slider and the pause button;
//           effects, countdown and the pause page above everything.
//
// Index:
//   [helpers]             canvas constants, small builders, the count-in step
//   [pools]               how many arrows a song needs; the pooled arrows
//   [characters]          the singers' poses
//   [lanes]               receptors and effects on the target line
//   [countdown]           the count-in animation
//   [small components]    input guard while paused, label pulse
//   [the scene]           the named builders and build_song_scene
//   [build-list entries]  the scenes of free-play songs and story levels
#include "scenes/song_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/arrow_behaviour.h"
#include "chart/arrow_mouving_controller.h"
#include "chart/clip_controller.h"
#include "chart/enemy_arrow.h"
#include "chart/hold_bar_behaviour.h"
#include "chart/lanes.h"
#include "chart/music_story.h"
#include "chart/note_flight.h"
#include "chart/read_character_story.h"
#include "match/arr_animator.h"
#include "match/arrows_effects_controller.h"
#include "match/camera_controller.h"
#include "match/character_behaviour.h"
#include "match/game_behaviour.h"
#include "match/game_ui_controller.h"
#include "match/intro_controller.h"
#include "match/player_behaviour.h"
#include "match/quick_restart.h"
#include "match/replay_tape.h"
#include "match/resume_page_controller.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/particles.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "scenes/catalog.h"
#include "scenes/persistent_objects.h"
#include "scenes/settings_page.h"
#include "scenes/song_library.h"
#include "scenes/song_observer.h"
#include "scenes/widgets.h"
#include "state/game_counter.h"
#include "state/player_settings.h"

namespace lb {

namespace {

// --- [helpers] --------------------------------------------------------------

constexpr float kCanvasH = flight::kCanvasHeight;
constexpr float kTargetY = flight::kTargetLine;
constexpr float kLaneX[4] = {180, 420, 660, 900};
constexpr float kArrowSize = 190;

// The rival's lanes: the same local geometry, squeezed into the HUD's left.
// Across, a fixed scale; along the path, whatever shows kRivalViewSeconds
// of travel between the rival's target line and the screen's edge, each
// arrow whole, so the call can be read before it is answered: the last
// second over 612 units, 306 px on a 540 x 960 window (a little more than
// a second is shown, so a frame's lateness never pushes it out). Arrows
// keep a square look.
constexpr float kRivalScaleX = 0.4f;
constexpr float kRivalTargetScreenY = 1210;
constexpr float kRivalArrowScreen = 72;
constexpr float kRivalViewSeconds = 1.1f;
constexpr float kRivalBand = kCanvasH - kRivalTargetScreenY - kRivalArrowScreen / 2;
// The HUD's lower edge (downscroll): just under the rival's receptors.
constexpr float kHudBottom = kRivalTargetScreenY - kRivalArrowScreen * 0.55f - 8;

// Heights as drawn with the receptors at the bottom; with them at the top
// every height is mirrored, so the HUD sits at the bottom and arrows rise.
struct Layout {
    bool down = true;
    float y(float down_y) const { return down ? down_y : kCanvasH - down_y; }
    // A lane root whose local path (y up towards the start line) lands its
    // target line at `target_screen_y`: mirrored, its pictures stay upright
    // (sizes are drawn whole) and only positions flip.
    void place_lane_root(Object* root, float origin_y, Vec2 scale) const {
        root->transform.position.y = y(origin_y);
        root->transform.scale = {scale.x, down ? scale.y : -scale.y};
    }
};

// One count of the intro on the song's own beat; fast songs count every
// other beat so the calls stay apart.
float countdown_step(float bpm) {
    if (bpm <= 0) return 0.5f;
    const float beat = 60.0f / bpm;
    return bpm > 140 ? 2 * beat : beat;
}

std::string str(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}

Object* make_node(Object* parent, std::string_view name, Vec3 pos, Vec2 size = {0, 0}) {
    Object* o = create_object(name, parent ? parent->layer() : Layer::Ui, parent);
    o->transform.position = pos;
    o->transform.size = size;
    return o;
}

Image* add_image(Object* o, std::string_view sprite_name, Color c = {1, 1, 1, 1}) {
    auto* img = o->add<Image>();
    if (!sprite_name.empty()) img->sprite = sprite(sprite_name);
    img->slice = slice_for(sprite_name);
    img->color = c;
    return img;
}

AnimationClip flipbook(std::initializer_list<std::string_view> frames, float step, bool loop) {
    AnimationClip c;
    float t = 0;
    for (auto f : frames) {
        c.frames.push_back({t, sprite(f)});
        t += step;
    }
    c.duration = t;
    c.loop = loop;
    return c;
}

// Arrows in flight at once: each note occupies its pool from its spawn to
// the end of its path (a held hold note no longer than its bar).
struct PoolNeeds {
    int taps = 0, holds = 0;
};

// A note's speed here, at the easiest difficulty and never below 1, so a
// broken chart cannot stall the sizing; times the scroll speed.
float sizing_speed(float level_speed, const Music_Story::Note& n, float scroll = 1) {
    return std::max(1.0f, flight::arrow_speed(level_speed, n.Speed, 0)) * scroll;
}

// The most closed spans [from, to] that hold any one of the times `at`:
// sorted starts and ends, so a chart of a million notes is sized at once.
// A span that ends before it starts holds no time.
int most_at_once(std::vector<float>& from, std::vector<float>& to, const std::vector<float>& at) {
    std::sort(from.begin(), from.end());
    std::sort(to.begin(), to.end());
    long most = 0;
    for (const float t : at) {
        const auto started = std::upper_bound(from.begin(), from.end(), t) - from.begin();
        const auto ended = std::lower_bound(to.begin(), to.end(), t) - to.begin();
        most = std::max<long>(most, long(started - ended));
    }
    return int(std::min<long>(most, 1 << 30));
}

PoolNeeds pool_needs(const std::vector<const Music_Story*>& charts, float level_speed, float distance,
                     float scroll) {
    const float below = kTargetY - flight::scrolled_exit_line(kTargetY, scroll);
    PoolNeeds need;
    for (const Music_Story* chart : charts) {
        if (!chart) continue;
        std::vector<float> starts, tap_from, tap_to, hold_from, hold_to;
        starts.reserve(chart->notes.size());
        for (const auto& n : chart->notes) {
            const float speed = sizing_speed(level_speed, n, scroll);
            const float v = speed * flight::kUnitsPerSpeed;
            const float extra = n.Hold_Long > 0 ? float(n.Hold_Long) * flight::kHoldStepLength * scroll : 0;
            const float from = flight::spawn_time(n.Delay, speed, distance);
            const float to = n.Delay + (below + extra) / v + 0.25f;
            starts.push_back(from);
            if (from > to) continue;
            (n.Hold_Long != 0 ? hold_from : tap_from).push_back(from);
            (n.Hold_Long != 0 ? hold_to : tap_to).push_back(to);
        }
        need.taps = std::max(need.taps, most_at_once(tap_from, tap_to, starts));
        need.holds = std::max(need.holds, most_at_once(hold_from, hold_to, starts));
    }
    return need;
}

int opponent_need(const std::vector<const Music_Story*>& charts, float level_speed, float distance, float scroll) {
    int need = 0;
    for (const Music_Story* chart : charts) {
        if (!chart) continue;
        std::vector<float> starts, from, to;
        starts.reserve(chart->notes.size());
        for (const auto& n : chart->notes) {
            const float f = flight::spawn_time(n.Delay, sizing_speed(level_speed, n, scroll), distance);
            starts.push_back(f);
            if (f > n.Delay + 0.1f) continue;
            from.push_back(f);
            to.push_back(n.Delay + 0.1f);
        }
        need = std::max(need, most_at_once(from, to, starts));
    }
    return need;
}


using SongPlan = SongContent;

// --- [pools] ----------------------------------------------------------------

Arrow_Behaviour* make_player_arrow(Object* lanes, int index, bool hold, int palette) {
    const Color first = lanes::color(palette, 0);   // the look of lane 1, which Arrow_Index says it has
    Object* o = make_node(lanes, str(hold ? "Hold_Arrow_" : "Arrow_", std::to_string(index)),
                          {kLaneX[0], -1000, 0}, {kArrowSize, kArrowSize});
    auto* a = o->add<Arrow_Behaviour>();
    a->rect_transform = o;
    a->hold_arrow_state = hold;
    a->Object_Index = index;
    a->Arrow_Index = 1;   // matches the look given below
    if (hold) {
        // The tail trails above the head and shortens towards it while held.
        Object* bar = make_node(o, "Bar", {0, 0, 0}, {64, 500});
        bar->transform.pivot = {0.5f, 0};
        Image* bar_img = add_image(bar, "hold_bar", first);
        bar_img->tile_vertically = true;
        Object* cap = make_node(o, "Bar_Cap", {0, 0, 0}, {96, 96});
        Image* cap_img = add_image(cap, "hold_bar_end", first);
        auto* hb = bar->add<Hold_Bar_Behaviour>();
        hb->bar_rect = bar;
        hb->Hold_bar = bar_img;
        hb->Hold_Arrow = a;
        hb->ssc_img = cap_img;
        a->hold_Bar = hb;
    }
    Object* head = make_node(o, "Head", {0, 0, 0}, {kArrowSize, kArrowSize});
    a->Arrow_Img = add_image(head, lanes::kArrowSprite[0], first);
    o->set_active(false);
    return a;
}

Enemy_Arrow* make_opponent_arrow(Object* lanes, int index, Vec2 size, int palette) {
    Object* o = make_node(lanes, str("Enemy_Arrow_", std::to_string(index)), {kLaneX[0], -1000, 0}, size);
    auto* a = o->add<Enemy_Arrow>();
    a->rect_transform = o;
    a->Object_Index = index;
    a->Arrow_Index = 1;
    // The rival's arrows carry their lane's colour in the picture itself.
    a->Arrow_Img = add_image(o, lanes::receptor_sprite(1, "press", palette));
    o->set_active(false);
    return a;
}

// --- [characters] -----------------------------------------------------------

// Poses from the sprite frames; every pose but the idle loop ends with
// Animation_Ended, which is what brings the character back to idle.
Animator* add_character_animator(Object* o, std::string_view who) {
    auto* anim = o->add<Animator>();
    const std::string p(who);
    AnimationClip idle = flipbook({p + "_idle_0", p + "_idle_1", p + "_idle_2", p + "_idle_1"}, 0.16f, true);
    idle.tracks.push_back({"", TrackProperty::ScaleY, {{0, 1}, {0.32f, 1.025f}, {0.64f, 1}}});
    anim->add_state("Idle", std::move(idle));
    const struct { const char* state; const char* pose; float kick; } poses[] = {
        {"Left", "left", -18}, {"Down", "down", 0}, {"Up", "up", 0}, {"Right", "right", 18}, {"Miss", "miss", 0}};
    for (const auto& ps : poses) {
        AnimationClip c = flipbook({p + "_" + ps.pose + "_0", p + "_" + ps.pose + "_1"}, 0.14f, false);
        c.duration = 0.42f;
        c.tracks.push_back({"", TrackProperty::Scale, {{0, 1.08f}, {0.12f, 1}}});
        if (ps.kick != 0) c.tracks.push_back({"", TrackProperty::OffsetX, {{0, ps.kick}, {0.2f, 0}}});
        if (std::string_view(ps.state) == "Down") c.tracks.push_back({"", TrackProperty::OffsetY, {{0, -22}, {0.2f, 0}}});
        if (std::string_view(ps.state) == "Up") c.tracks.push_back({"", TrackProperty::OffsetY, {{0, 22}, {0.2f, 0}}});
        if (std::string_view(ps.state) == "Miss") c.tracks.push_back({"", TrackProperty::Tint, {{0, 0.55f}, {0.42f, 1}}});
        c.events.push_back({c.duration, "Animation_Ended"});
        anim->add_state(ps.state, std::move(c));
    }
    anim->default_state = "Idle";
    return anim;
}

// --- [lanes] ----------------------------------------------------------------

Animator* add_receptor_animator(Object* o, int lane, int palette) {
    auto* anim = o->add<Animator>();
    anim->add_state("Idle", flipbook({lanes::receptor_sprite(lane, "idle", palette)}, 1, false));
    // "Press" loops while a hold keeps it down: each pass asks Press_Ended,
    // which lets go once no hold is left.
    AnimationClip press = flipbook({lanes::receptor_sprite(lane, "press", palette)}, 0.16f, true);
    press.tracks.push_back({"", TrackProperty::Scale, {{0, 1.18f}, {0.09f, 1.0f}}});
    press.events.push_back({0.16f, "Press_Ended"});
    anim->add_state("Press", std::move(press));
    AnimationClip click = flipbook({lanes::receptor_sprite(lane, "click", palette)}, 0.14f, false);
    click.tracks.push_back({"", TrackProperty::Scale, {{0, 0.88f}, {0.14f, 1.0f}}});
    click.next = "Idle";
    anim->add_state("Click", std::move(click));
    anim->default_state = "Idle";
    return anim;
}

ParticleSystem* make_effect(Object* parent, std::string_view name, std::string_view sprite_name) {
    Object* o = make_node(parent, name, {kLaneX[0], kTargetY, 0}, {10, 10});
    auto* ps = o->add<ParticleSystem>();
    ps->sprite = sprite(sprite_name);
    return ps;
}

// --- [countdown] ------------------------------------------------------------

void add_countdown_animator(Object* o, float beat) {
    auto* anim = o->add<Animator>();
    AnimationClip c;
    c.frames = {{0, sprite("count_3")}, {beat, sprite("count_2")}, {2 * beat, sprite("count_1")},
                {3 * beat, sprite("count_go")}};
    std::vector<Keyframe> pop;
    for (int i = 0; i < 4; ++i) {
        const float t = float(i) * beat;
        pop.push_back({t, 1.35f});
        pop.push_back({t + beat * 0.35f, 1.0f});
        pop.push_back({t + beat * 0.999f, 0.92f});
    }
    c.tracks.push_back({"", TrackProperty::Scale, pop});
    c.tracks.push_back({"", TrackProperty::Alpha, {{0, 1}, {3 * beat + 0.25f, 1}, {3 * beat + 0.6f, 0}}});
    c.events = {{beat, "Play_Two_Sound"}, {2 * beat, "Play_Three_Sound"}, {3 * beat, "Play_Go_Sound"},
                {3 * beat + 0.6f, "Hide_object"}};
    c.duration = 3 * beat + 0.7f;
    anim->add_state("Count", std::move(c));
    anim->default_state = "Count";
}

// --- [small components] -----------------------------------------------------

// Touches are stopped by the page's backdrop; keys are not, so the lane
// and pause keys are switched off while the page shows, and while the
// count-in after it runs.
class Pause_Input_Guard : public Component {
public:
    Ref<Object> page;
    Ref<Object> count_in;
    std::array<Ref<Button>, 4> lanes;
    Ref<Button> pause;
    void on_update() override {
        const bool open = (page && page->active_self()) || (count_in && count_in->active_self());
        for (auto& b : lanes)
            if (b) b->interactable = !open;
        if (pause) pause->interactable = !open;
    }
};

// A small pop whenever a label's text changes (score and combo).
class Label_Pulse : public Component {
public:
    Ref<Text> text;
    Ref<Animator> anim;
    void on_start() override { seen_ = text ? text->version() : 0; }
    void on_update() override {
        if (!text || !anim || text->version() == seen_) return;
        seen_ = text->version();
        anim->play("Pop");
    }

private:
    uint32_t seen_ = 0;
};

void add_pulse(Text* t, float peak) {
    Object& o = t->object();
    auto* anim = o.add<Animator>();
    AnimationClip pop;
    pop.duration = 0.16f;
    pop.tracks.push_back({"", TrackProperty::Scale, {{0, peak}, {0.16f, 1}}});
    anim->add_state("Pop", std::move(pop));
    auto* pulse = o.add<Label_Pulse>();
    pulse->text = t;
    pulse->anim = anim;
}

// --- [the scene] ------------------------------------------------------------
//
// Each builder makes one part, in the order the scene has always been made
// (creation order is the order of per-frame steps and of drawing), and
// returns what the later parts are wired to.

struct PoolSizes {
    int taps = 0, holds = 0, opponent = 0;
};

PoolSizes pool_sizes(const SongPlan& plan, float scroll) {
    std::vector<const Music_Story*> player_charts, opponent_charts;
    for (const SongTrack& t : plan.tracks) {
        player_charts.push_back(t.player.get());
        opponent_charts.push_back(t.opponent.get());
    }
    const PoolNeeds need = pool_needs(player_charts, plan.level_speed, flight::kDistance, scroll);
    return {std::clamp(need.taps + 4, 8, 320), std::clamp(need.holds + 2, 3, 96),
            std::clamp(opponent_need(opponent_charts, plan.level_speed, flight::kDistance, scroll) + 4, 8, 320)};
}

struct World {
    Character_Behaviour* opponent = nullptr;
    Player_Behaviour* player = nullptr;
    Camera_Controller* camera = nullptr;
};

// Stage, the two singers and the camera that pans between them.
World make_world(const SongPlan& plan) {
    World w;
    Object* world = create_object("World", Layer::World);
    make_node(world, "Stage", {0, 0, 0}, {1600, 1920})->add<Image>()->sprite = sprite(plan.stage);
    Object* opp_obj = make_node(world, "Opponent", {-265, -80, 0}, {560, 560});
    add_image(opp_obj, "opponent_idle_0");
    w.opponent = opp_obj->add<Character_Behaviour>();
    w.opponent->animator = add_character_animator(opp_obj, "opponent");
    Object* ply_obj = make_node(world, "Player", {265, -80, 0}, {560, 560});
    add_image(ply_obj, "player_idle_0");
    w.player = ply_obj->add<Player_Behaviour>();
    w.player->animator = add_character_animator(ply_obj, "player");
    Object* cam_obj = make_node(world, "Main_Camera", {0, 0, -10});
    auto* cam = cam_obj->add<Camera>();
    cam->view_height = kCanvasH;
    w.camera = cam_obj->add<Camera_Controller>();
    w.camera->main_camera = cam;
    w.camera->player = w.player;
    w.camera->enemie = w.opponent;
    w.camera->speed = 900;
    return w;
}

// The UI canvas with its vignette, and the how-to-play hint under the lanes.
Object* make_canvas_with_hint(const SongPlan& plan, const Game_Counter* counter, const PlayView& view,
                              const Layout& L) {
    Object* canvas = make_canvas("Canvas");
    make_panel(canvas, "Vignette", "vignette", {540, 960, 1080, 1920}, {1, 1, 1, 0.85f});
    // A continued song starts at once, with arrows already falling: no hint then.
    const SongTrack& first = plan.tracks.front();
    const bool continuing = counter && counter->get_Backup_State();
    if (!plan.hint || first.player->notes.empty() || continuing) return canvas;
    // Between the countdown and the target line; gone before the first
    // player arrow has come in.
    const Music_Story::Note& n0 = first.player->notes.front();
    const float count_s = 3 * countdown_step(plan.bpm);
    const float first_spawn =
        count_s + flight::spawn_time(n0.Delay, sizing_speed(plan.level_speed, n0, view.scroll()), flight::kDistance);
    const float until = std::max(2.0f, first_spawn - 1.0f);
    Image* back = make_panel(canvas, "Hint_Panel", "panel_dark", {540, L.y(560), 980, 270}, {1, 1, 1, 0.9f});
    make_label(&back->object(), "Hint_Text", plan.hint(), {0, 0, 920, 240}, 44, {1, 1, 1, 1}, Font::Body);
    auto* anim = back->object().add<Animator>();
    AnimationClip fade;
    fade.duration = until + 0.6f;
    fade.tracks.push_back({"", TrackProperty::Alpha, {{0, 0.9f}, {until, 0.9f}, {until + 0.6f, 0}}});
    fade.tracks.push_back({"Hint_Text", TrackProperty::Alpha, {{0, 1}, {until, 1}, {until + 0.6f, 0}}});
    anim->add_state("Fade", std::move(fade));
    anim->default_state = "Fade";
    return canvas;
}

struct Music {
    AudioSource* song = nullptr;
    Clip_Controller* clock = nullptr;   // the song's position is the chart clock
};

Music make_music(Object* canvas, const SongTrack& first) {
    Object* music_obj = make_node(canvas, "Song_Music", {0, 0, 0});
    Music m;
    m.song = music_obj->add<AudioSource>();
    m.song->set_clip(audio_clip(first.music));
    m.clock = music_obj->add<Clip_Controller>();
    m.clock->source = m.song;
    return m;
}

struct PlayerLanes {
    Object* root = nullptr;
    Arrow_Mouving_Controller* scheduler = nullptr;
    std::array<Arr_Animator*, 4> receptors{};
    std::array<Image*, 4> areas{};      // touch highlights
    std::array<Button*, 4> buttons{};   // touch areas and lane keys
};

// Lane backgrounds, touch areas, the target line with its receptors, and
// the player's scheduler with its two arrow pools.
PlayerLanes make_player_lanes(Object* canvas, const SongPlan& plan, Clip_Controller* clock, const PoolSizes& pools,
                              const PlayView& view, const Layout& L) {
    PlayerLanes p;
    Object* root = p.root = make_node(canvas, "Player_Lanes", {0, 0, 0}, {1080, 1920});
    root->transform.pivot = {0, 0};
    L.place_lane_root(root, 0, {1, 1});
    for (int i = 0; i < 4; ++i)
        make_panel(root, str("Lane_Bg_", lanes::kName[i]), "lane_bg", {kLaneX[i], 960, 226, 1920}, {1, 1, 1, 0.55f});
    for (int i = 0; i < 4; ++i) {
        // Touch areas split the width in quarters; the lane input stretches them.
        Object* a = make_node(root, str("Touch_", lanes::kName[i]), {135.0f + 270.0f * float(i), 0, 0}, {270, 1920});
        a->transform.pivot = {0.5f, 0};
        p.areas[size_t(i)] = add_image(a, "lane_highlight", {1, 1, 1, 0});
        Button* b = p.buttons[size_t(i)] = a->add<Button>();
        b->keys = {Key(int(Key::Lane1) + i)};
        b->focusable = false;   // played, not chosen
    }
    make_panel(root, "Target_Line", "target_line", {540, kTargetY, 1040, 60}, {1, 1, 1, 0.8f});
    for (int i = 0; i < 4; ++i) {
        Object* r = make_node(root, str("Receptor_", lanes::kName[i]), {kLaneX[i], kTargetY, 0}, {210, 210});
        Image* img = add_image(r, lanes::receptor_sprite(i + 1, "idle", view.palette));
        Arr_Animator* receptor = p.receptors[size_t(i)] = r->add<Arr_Animator>();
        receptor->img = img;
        receptor->animator = add_receptor_animator(r, i + 1, view.palette);
    }
    Object* arrows = make_node(root, "Arrows", {0, 0, 0});
    auto* sched = p.scheduler = make_node(canvas, "Arrows_Controller", {0, 0, 0})->add<Arrow_Mouving_Controller>();
    sched->main_canvas = canvas;
    sched->Left_Arrow = sprite(lanes::kArrowSprite[0]);
    sched->Down_Arrow = sprite(lanes::kArrowSprite[1]);
    sched->Up_Arrow = sprite(lanes::kArrowSprite[2]);
    sched->Right_Arrow = sprite(lanes::kArrowSprite[3]);
    for (int i = 0; i < pools.holds; ++i) sched->Hold_Arrows_Objects.push_back(make_player_arrow(arrows, i, true, view.palette));
    for (int i = 0; i < pools.taps; ++i) sched->Main_Arrows.push_back(make_player_arrow(arrows, i, false, view.palette));
    sched->Equivilant_Y = kTargetY;
    sched->Left_X = kLaneX[0];
    sched->Down_X = kLaneX[1];
    sched->Up_X = kLaneX[2];
    sched->Right_X = kLaneX[3];
    sched->scroll = view.scroll();
    sched->palette = view.palette;
    sched->is_A_StoryMode = plan.story;
    sched->the_story = plan.tracks.front().player;
    sched->clip = clock;
    for (size_t k = 1; k < plan.tracks.size() && plan.story; ++k) {
        sched->rest_Of_Story.push_back(plan.tracks[k].player);
        sched->StorysClips.push_back(audio_clip(plan.tracks[k].music));
    }
    return p;
}

// Press, hit and miss particles on the target line, in canvas coordinates.
Arrows_Effects_Controller* make_effects(Object* canvas, const PlayView& view) {
    Object* fx = make_node(canvas, "Effects", {0, 0, 0});
    auto* effects = fx->add<Arrows_Effects_Controller>();
    effects->palette = view.palette;
    effects->quiet = view.reduce_motion;
    ParticleSystem* press = make_effect(fx, "Press_Effect", "particle_ring");
    press->burst = 2; press->rate = 14; press->lifetime = 0.3f; press->speed_min = 0; press->speed_max = 10;
    press->size_start = 170; press->size_end = 300; press->gravity = 0; press->capacity = 16;
    effects->click_effect = press;
    const char* hit_sprites[3] = {"particle_spark", "particle_star", "particle_spark"};
    for (int k = 0; k < 3; ++k) {
        ParticleSystem* h = make_effect(fx, str("Hit_Effect_", std::to_string(k)), hit_sprites[k]);
        h->burst = 16; h->lifetime = 0.5f; h->speed_min = 320; h->speed_max = 760; h->size_start = 62;
        h->size_end = 6; h->gravity = -900; h->spin = k == 1 ? 240.0f : 0.0f; h->capacity = 48;
        effects->diff_equivilant_effects.push_back(h);
    }
    for (int k = 0; k < 2; ++k) {
        ParticleSystem* m = make_effect(fx, str("Miss_Effect_", std::to_string(k)), "particle_miss");
        m->start_color = {0.62f, 0.55f, 0.72f, 1};
        m->burst = 9; m->lifetime = 0.55f; m->speed_min = 90; m->speed_max = 280; m->angle_min = 200;
        m->angle_max = 340; m->size_start = 70; m->size_end = 30; m->gravity = -700; m->capacity = 24;
        effects->Miss_Effects.push_back(m);
    }
    return effects;
}

// The bar that the HUD parts sit on: across the top, or the bottom when
// the receptors are at the top. Deep enough for the rival's lanes to show
// a second of their travel in full (kRivalBand).
Object* make_hud_bar(Object* canvas, const Layout& L) {
    Object* hud = make_node(canvas, "HUD", {0, 0, 0});
    const float bottom = kHudBottom - 8;
    // A touch on the bar is no lane press (the lanes' touch areas run under it).
    make_panel(hud, "HUD_Bar", "panel_dark", {540, L.y((bottom + kCanvasH + 30) / 2), 1120, kCanvasH + 30 - bottom},
               {1, 1, 1, 0.96f})->blocks_input = true;
    return hud;
}

// The rival's small lanes on the HUD's left and its scheduler. Along the
// path, whatever shows kRivalViewSeconds of the fastest track's travel.
Read_Character_Story* make_opponent_lanes(Object* hud, Object* canvas, const SongPlan& plan, Clip_Controller* clock,
                                          int pool, const Game_Counter* counter, const PlayView& view,
                                          const Layout& L) {
    float rival_speed = 1;
    const int32_t rival_bonus = flight::difficulty_bonus(plan.story && counter ? counter->get_Hard_Level() : 0);
    for (const SongTrack& t : plan.tracks)
        if (t.opponent && !t.opponent->notes.empty())
            rival_speed = std::max(rival_speed, flight::kUnitsPerSpeed * flight::arrow_speed(plan.level_speed,
                                                    t.opponent->notes.front().Speed, rival_bonus));
    rival_speed *= view.scroll();
    const float rival_scale_y = kRivalBand / (kRivalViewSeconds * rival_speed);
    const Vec2 rival_arrow = {kRivalArrowScreen / kRivalScaleX, kRivalArrowScreen / rival_scale_y};
    Object* root = make_node(hud, "Opponent_Lanes", {30, 0, 0}, {1080, 1920});
    root->transform.pivot = {0, 0};
    L.place_lane_root(root, kRivalTargetScreenY - rival_scale_y * kTargetY, {kRivalScaleX, rival_scale_y});
    for (int i = 0; i < 4; ++i) {
        Object* r = make_node(root, str("Opponent_Receptor_", lanes::kName[i]), {kLaneX[i], kTargetY, 0},
                              rival_arrow * 1.05f);
        add_image(r, lanes::receptor_sprite(i + 1, "idle", view.palette), {1, 1, 1, 0.9f});
    }
    auto* enemy = make_node(canvas, "Enemy_Arrows_Controller", {0, 0, 0})->add<Read_Character_Story>();
    enemy->Enemy_story = plan.tracks.front().opponent;
    enemy->Left_Arrow = sprite(lanes::receptor_sprite(1, "press", view.palette));
    enemy->Down_Arrow = sprite(lanes::receptor_sprite(2, "press", view.palette));
    enemy->Up_Arrow = sprite(lanes::receptor_sprite(3, "press", view.palette));
    enemy->Right_Arrow = sprite(lanes::receptor_sprite(4, "press", view.palette));
    enemy->scroll = view.scroll();
    for (int i = 0; i < pool; ++i) enemy->Enemy_Arrows.push_back(make_opponent_arrow(root, i, rival_arrow, view.palette));
    enemy->clip = clock;
    for (size_t k = 1; k < plan.tracks.size() && plan.story; ++k) enemy->rest_Of_Story.push_back(plan.tracks[k].opponent);
    // The HUD bar hides the player's arrows as they come in.
    make_panel(hud, "HUD_Edge", "", {540, L.y(kHudBottom - 8), 1080, 6}, {1, 1, 1, 0.25f});
    return enemy;
}

struct Labels {
    Text* score = nullptr;
    Text* miss = nullptr;
    Text* combo = nullptr;
};

// The song's title and the three labels the referee writes, on the HUD's
// right, beside the rival's lanes.
Labels make_labels(Object* hud, const SongPlan& plan, const Layout& L, bool still) {
    make_label(hud, "Song_Title", plan.title, {700, L.y(1880), 420, 56}, 38, {1, 1, 1, 0.85f}, Font::Body);
    Labels l;
    l.score = make_label(hud, "Score_Text", "", {740, L.y(1790), 560, 80}, 60, {1, 0.93f, 0.45f, 1});
    l.miss = make_label(hud, "Miss_Text", "", {620, L.y(1700), 300, 60}, 42, {1, 0.55f, 0.6f, 1});
    l.combo = make_label(hud, "Combo_Text", "", {880, L.y(1700), 320, 60}, 42, {0.55f, 1, 0.75f, 1});
    if (!still) {
        add_pulse(l.score, 1.12f);
        add_pulse(l.combo, 1.3f);
    }
    return l;
}

// The tug-of-war slider with its two ends named. Its value falls with hits
// and the handle sits at the value, so YOU is the end hits pull it to.
Slider* make_slider(Object* hud, const Layout& L) {
    constexpr float kWidth = 500, kX = 770;
    Object* slider_obj = make_node(hud, "Game_Slider", {kX, L.y(1560), 0}, {kWidth, 44});
    add_image(slider_obj, "slider_bg", {0.35f, 1, 0.5f, 1});   // the player's share
    auto* slider = slider_obj->add<Slider>();
    Object* fill = make_node(slider_obj, "Fill", {-kWidth / 2, 0, 0}, {kWidth / 2, 36});
    add_image(fill, "slider_fill", {1, 0.38f, 0.45f, 1});      // the opponent's share grows with misses
    Object* knob = make_node(slider_obj, "Handle", {0, 0, 0}, {84, 84});
    add_image(knob, "slider_handle");
    slider->fill = fill;
    slider->handle = knob;
    slider->track_width = kWidth;
    slider->set_value(0.5f);
    make_label(hud, "You_Tag", "YOU", {kX - kWidth / 2 + 60, L.y(1480), 150, 56}, 46, {0.6f, 1, 0.7f, 1}, Font::Body);
    make_label(hud, "Rival_Tag", "RIVAL", {kX + kWidth / 2 - 70, L.y(1480), 170, 56}, 46, {1, 0.6f, 0.65f, 1},
               Font::Body);
    return slider;
}

Button* make_pause_button(Object* hud, const Layout& L) {
    Button* pause = make_button(hud, "Pause_Button", "button_round", "", {995, L.y(1835), 150, 150});
    make_panel(&pause->object(), "Pause_Icon", "icon_pause", {0, 0, 56, 56});
    pause->keys = {Key::Pause, Key::Escape};
    pause->focusable = false;   // arrows play lanes during a song
    return pause;
}

// The referee, wired to everything it rules over; the player scheduler
// reports to it and hands on to the opponent's.
// A song's best accuracy is kept per song; a story level's per level and
// difficulty index ("Level_2.d1"; level 0 is played in the tutorial's scene).
std::string accuracy_key(const SongPlan& plan, const Game_Counter* counter) {
    if (!counter || counter->is_FreePlay_Mode) return plan.key;
    return "Level_" + std::to_string(counter->get_Mod_Index()) + ".d" + std::to_string(counter->get_Hard_Level());
}

Game_Behaviour* make_referee(Object* canvas, const SongPlan& plan, const World& world, const Music& music,
                             const PlayerLanes& player, Read_Character_Story* opponent, const Labels& labels,
                             Slider* slider, Arrows_Effects_Controller* effects, const Game_Counter* counter) {
    auto* gb = make_node(canvas, "Game_Behaviour", {0, 0, 0})->add<Game_Behaviour>();
    gb->Speed_Level = plan.level_speed;
    gb->cam_Controller = world.camera;
    gb->Arrows_Controller = player.scheduler;
    gb->level_SoundClip = music.song;
    gb->Enemy_Arrows_Controller = opponent;
    gb->main_Player = world.player;
    gb->Score_Text = labels.score;
    gb->Miss_Text = labels.miss;
    gb->Combo_Text = labels.combo;
    gb->game_slider = slider;
    gb->effects = effects;
    gb->opponent_character = world.opponent;
    gb->accuracy_key = accuracy_key(plan, counter);
    player.scheduler->main = gb;
    player.scheduler->opponent = opponent;
    return gb;
}

Intro_Controller* make_countdown(Object* canvas, Game_Behaviour* referee, float bpm) {
    Object* count = make_node(canvas, "Countdown", {540, 1010, 0}, {520, 520});
    add_image(count, "count_3");
    auto* intro = count->add<Intro_Controller>();
    intro->main = referee;
    add_countdown_animator(count, countdown_step(bpm));
    intro->animator = count->get<Animator>();
    return intro;
}

struct PausePage {
    Object* page = nullptr;
    Resume_Page_Controller* controller = nullptr;
    Button* menu = nullptr;
    Object* counting_in = nullptr;   // the count-in after a resume: the lanes stay off while it runs
};

// The pause page, hidden until a pause, its controller beside it, and the
// settings and count-in that come with it.
PausePage make_pause_page(Object* canvas, Object* lanes, AudioSource* song, Game_Behaviour* referee,
                          const SongPlan& plan, const Layout& L) {
    PausePage p;
    Object* page = p.page = make_node(canvas, "Resume_Page", {540, 960, 0}, {1080, 1920});
    Image* dim = add_image(page, "", {0.03f, 0.01f, 0.08f, 0.72f});
    dim->blocks_input = true;
    make_panel(page, "Pause_Panel", "panel", {0, -10, 820, 1200});
    make_label(page, "Pause_Title", "PAUSED", {0, 480, 700, 120}, 96, {1, 0.93f, 0.45f, 1});
    Button* resume_btn = make_button(page, "Resume_Button", "button_green", "RESUME", {0, 250, 620, 150});
    Button* restart_btn = make_button(page, "Restart_Button", "button_blue", "RESTART", {0, 70, 620, 150});
    Button* menu_btn = p.menu = make_button(page, "Menu_Button", "button_pink", "MAIN MENU", {0, -110, 620, 150});
    Button* vib_btn = make_button(page, "Vibrator_Button", "button_orange", "Vibrator: On", {0, -290, 620, 150}, 56);
    resume_btn->keys = {Key::Escape};
    // Beside the page, not on it: the page starts hidden and the controller
    // must start with the scene.
    auto* resume_page = p.controller =
        make_node(canvas, "Resume_Page_Controller", {0, 0, 0})->add<Resume_Page_Controller>();
    resume_page->game_music = song;
    resume_page->Resume_Page = page;
    resume_page->Restart_Btn = restart_btn;
    resume_page->main = referee;
    resume_page->vibrator_text = button_caption(vib_btn);
    Ref<Resume_Page_Controller> rp(resume_page);
    resume_btn->on_click.push_back([rp] { if (rp) rp->Resume_Click(); });
    restart_btn->on_click.push_back([rp] { if (rp) rp->Restart_click(); });
    menu_btn->on_click.push_back([rp] { if (rp) rp->Main_Menu_Click(); });
    vib_btn->on_click.push_back([rp] { if (rp) rp->Toggle_Vibrator(); });
    page->set_active(false);
    canvas->add<Quick_Restart>()->pause_page = resume_page;
    SongOptions options;
    options.canvas = canvas;
    options.lanes = lanes;
    options.target_y = kTargetY;
    options.page = page;
    options.resume = resume_btn;
    options.controller = resume_page;
    options.referee = referee;
    options.count_step = countdown_step(plan.bpm);
    options.song_key = plan.key;
    options.lanes_mirrored = !L.down;
    p.counting_in = add_song_settings(options);
    return p;
}

// Lane input: touch areas and keys to the lane handlers, the pause button,
// and the guard that keeps keys off the lanes while the page or the
// count-in after it shows.
Game_Ui_Controller* wire_input(Object* canvas, const PlayerLanes& player, Button* pause, const PausePage& page,
                               Game_Behaviour* referee, AudioSource* song) {
    auto* ui = canvas->add<Game_Ui_Controller>();
    ui->Pause_Page = page.controller;
    ui->game_music = song;
    ui->main = referee;
    ui->Left_arr = player.receptors[0];
    ui->Left_Side_Button = player.areas[0];
    ui->Down_arr = player.receptors[1];
    ui->Down_Side_Button = player.areas[1];
    ui->Up_arr = player.receptors[2];
    ui->Up_Side_Button = player.areas[2];
    ui->Right_arr = player.receptors[3];
    ui->Right_Side_Button = player.areas[3];
    for (auto* r : player.receptors) r->controller = ui;
    Ref<Game_Ui_Controller> uir(ui);
    using Handler = void (Game_Ui_Controller::*)();
    const Handler press_h[4] = {&Game_Ui_Controller::Left_btn_Click, &Game_Ui_Controller::Down_btn_Click,
                                &Game_Ui_Controller::Up_btn_Click, &Game_Ui_Controller::Right_btn_Click};
    const Handler release_h[4] = {&Game_Ui_Controller::Left_btn_Click_Exit, &Game_Ui_Controller::Down_btn_Click_Exit,
                                  &Game_Ui_Controller::Up_btn_Click_Exit, &Game_Ui_Controller::Right_btn_Click_Exit};
    for (size_t i = 0; i < 4; ++i) {
        const Handler p = press_h[i], r = release_h[i];
        player.buttons[i]->on_press.push_back([uir, p] { if (uir) (uir.get()->*p)(); });
        player.buttons[i]->on_release.push_back([uir, r] { if (uir) (uir.get()->*r)(); });
    }
    pause->on_click.push_back([uir] { if (uir) uir->Pause_Game(); });

    auto* guard = canvas->add<Pause_Input_Guard>();
    guard->page = page.page;
    guard->count_in = page.counting_in;
    for (size_t i = 0; i < 4; ++i) guard->lanes[i] = player.buttons[i];
    guard->pause = pause;
    return ui;
}

// The trace of what happens in the song (only when tracing).
void add_observer(Object* canvas, const PlayerLanes& player, Read_Character_Story* opponent, Game_Behaviour* referee) {
    auto* obs = make_node(canvas, "Song_Observer", {0, 0, 0})->add<Song_Observer>();
    obs->player = player.scheduler;
    obs->opponent = opponent;
    obs->referee = referee;
    for (int i = 0; i < 4; ++i) obs->watch_lane(player.buttons[size_t(i)], i + 1);
}

// Story level 0 plays in the tutorial's scene, at the difficulty chosen.
int32_t difficulty_of(const Game_Counter* counter) { return counter ? counter->get_Hard_Level() : 0; }

// A replay's presses to the lanes, which no longer listen to the player;
// its settings to the clock; a mark that says so.
void watch(Object* canvas, Replay_Player* tape, const Replay& r, const PlayerLanes& player, Game_Behaviour* referee,
           AudioSource* song) {
    tape->song = song;
    tape->scheduler = player.scheduler;
    tape->referee = referee;
    tape->events = r.events;
    for (size_t i = 0; i < 4; ++i) {
        tape->lanes[i] = player.buttons[i];
        player.buttons[i]->enabled = false;   // the player's own keys and touches
    }
    if (const auto off = r.setting("audio_offset_ms")) set_audio_offset(double(*off) / 1000.0);
    make_label(canvas, "Replay_Mark", "REPLAY", {150, 1240, 260, 70}, 52, {1, 0.84f, 0.25f, 1});
}

void record(Object* canvas, const SongPlan& plan, const SongRun& run, const PlayView& view, const PlayerLanes& player,
            Game_Behaviour* referee, AudioSource* song, const Game_Counter* counter) {
    auto* rec = make_node(canvas, "Replay_Recorder", {0, 0, 0})->add<Replay_Recorder>();
    rec->song = song;
    rec->scheduler = player.scheduler;
    rec->referee = referee;
    rec->replay.song_key = plan.key;
    rec->replay.title = plan.title;
    rec->replay.difficulty = difficulty_of(counter);
    rec->replay.chart = chart_fingerprint(plan);
    rec->replay.practice = run.practice;
    // The speed sets the hit window in units: played back at another, a
    // press near its edge could be judged otherwise.
    rec->replay.settings.emplace_back("scroll_percent", view.scroll_percent);
    Ref<Replay_Recorder> ref(rec);
    // Before the judgement: the press that ends the song is in its replay.
    for (int i = 0; i < 4; ++i) {
        const int lane = i + 1;
        auto& press = player.buttons[size_t(i)]->on_press;
        auto& release = player.buttons[size_t(i)]->on_release;
        press.insert(press.begin(), [ref, lane] { if (ref) ref->lane(lane, true); });
        release.insert(release.begin(), [ref, lane] { if (ref) ref->lane(lane, false); });
    }
    referee->on_result.push_back([ref](bool won) { if (ref) ref->finished(won); });
}

// What a practice run or a replay changes in the scene built for play.
void apply_run(Object* canvas, const SongPlan& plan, const SongRun& run, const PlayView& view, const PlayerLanes& player,
               Game_Behaviour* referee, const PausePage& page, AudioSource* song, const Game_Counter* counter,
               Replay_Player* tape) {
    referee->result_scene = run.result_scene;
    referee->start_at = run.start_at;
    if (run.no_fail) referee->dont_process_lost = true;
    // A section the rival does not sing in ends with the player's phrase.
    if (plan.tracks.front().opponent->notes.empty()) referee->enemy_ArrowStory_ended = true;
    page.controller->restart_scene = run.restart_scene;
    page.controller->pause_ads = run.ads;
    if (run.menu_action) {
        if (Text* t = button_caption(page.menu)) t->set_text(run.menu_caption);
        page.menu->on_click.clear();
        page.menu->on_click.push_back(run.menu_action);
    }
    if (tape && run.watch) watch(canvas, tape, *run.watch, player, referee, song);
    // A continued song is not recorded: its replay would need the run before it.
    const bool continuing = counter && counter->get_Backup_State();
    if (!run.practice) replay_request().last_saved.clear();
    if (run.record && !run.watch && !continuing && !plan.key.empty())
        record(canvas, plan, run, view, player, referee, song, counter);
}

void build_unavailable(const std::string& what);

// The first track whose music cannot be played, and why: its position is
// the chart clock, so silence in its place would hold the song at its
// start for ever. Empty when every track plays.
std::string unplayable_music(const SongContent& plan) {
    for (const SongTrack& t : plan.tracks)
        if (const AudioClip c = audio_clip(t.music); !c.error().empty())
            return c.name() + " cannot be played (" + c.error() + ")";
    return {};
}

}  // namespace

PlayView PlayView::saved() {
    PlayView v;
    v.scroll_percent = Player_Settings::scroll_speed();
    v.downscroll = Player_Settings::downscroll();
    v.palette = Player_Settings::lane_palette();
    v.reduce_motion = Player_Settings::reduce_motion();
    return v;
}

void build_song_scene(const SongContent& plan, const PlayView& view, const SongRun& run) {
    if (plan.tracks.empty() || !plan.tracks.front().player || !plan.tracks.front().opponent) {
        log_error("song scene " + plan.name + ": nothing to play");
        return;
    }
    if (const std::string why = unplayable_music(plan); !why.empty()) {
        build_unavailable(why);
        return;
    }
    const PoolSizes pools = pool_sizes(plan, view.scroll());
    const Game_Counter* counter = find_object_of_type<Game_Counter>();
    const Layout L{view.downscroll};
    // First of the scene, so its step comes before every other of the song's.
    Replay_Player* tape = run.watch ? create_object("Replay_Player")->add<Replay_Player>() : nullptr;

    const World world = make_world(plan);
    world.camera->still = view.reduce_motion;
    Object* canvas = make_canvas_with_hint(plan, counter, view, L);
    const Music music = make_music(canvas, plan.tracks.front());
    const PlayerLanes player = make_player_lanes(canvas, plan, music.clock, pools, view, L);
    Arrows_Effects_Controller* effects = make_effects(canvas, view);
    Object* hud = make_hud_bar(canvas, L);
    Read_Character_Story* opponent =
        make_opponent_lanes(hud, canvas, plan, music.clock, pools.opponent, counter, view, L);
    const Labels labels = make_labels(hud, plan, L, view.reduce_motion);
    Slider* slider = make_slider(hud, L);
    Button* pause = make_pause_button(hud, L);
    Game_Behaviour* referee =
        make_referee(canvas, plan, world, music, player, opponent, labels, slider, effects, counter);
    make_countdown(canvas, referee, plan.bpm);
    const PausePage page = make_pause_page(canvas, player.root, music.song, referee, plan, L);
    wire_input(canvas, player, pause, page, referee, music.song);
    if (trace::enabled()) add_observer(canvas, player, opponent, referee);
    apply_run(canvas, plan, run, view, player, referee, page, music.song, counter, tape);
}

// --- [build-list entries] ---------------------------------------------------

namespace {

// A scene that cannot be played says so and offers the way back.
void build_unavailable(const std::string& what) {
    Object* canvas = make_canvas("Canvas");
    make_panel(canvas, "Backdrop", "bg_loading", {540, 960, 1080, 1920});
    make_panel(canvas, "Panel", "panel", {540, 960, 860, 600});
    make_label(canvas, "Message", "SONG NOT AVAILABLE", {540, 1080, 780, 100}, 60);
    make_label(canvas, "Detail", what, {540, 960, 780, 80}, 34, {1, 1, 1, 0.8f}, Font::Body);
    Button* back = make_button(canvas, "Back_Button", "button_green", "BACK", {540, 800, 420, 150});
    back->keys = {Key::Escape, Key::Confirm};
    back->on_click.push_back([] { load_scene(1); });
}

SceneDef make_def(SongPlan plan) {
    SceneDef def;
    def.name = plan.name;
    for (const SongTrack& t : plan.tracks) def.assets.push_back(t.music);
    def.owned = def.assets;   // the tracks' music; the sounds are the menus' too
    for (const std::string& s : sounds().effects()) def.assets.push_back(s);
    auto shared = std::make_shared<SongPlan>(std::move(plan));
    def.build = [shared] {
        // A run may start right here (a single-song run); the result still needs somewhere to go.
        ensure_persistent_objects(catalog());
        build_song_scene(*shared);
    };
    return def;
}

SceneDef unavailable_def(std::string name, std::string what) {
    log_error(what);
    SceneDef def;
    def.name = std::move(name);
    def.build = [what] { build_unavailable(what); };
    return def;
}

// A song with a lead-in plays its music after that much silence (a clip of its own).
SongTrack track_of(const SongDef& s) { return {s.player, s.opponent, lead_in_clip(s.music, s.lead_in)}; }

// A songs folder's song at difficulty `pick` (its chart read now).
bool library_content(const ImportedSong& song, size_t pick, SongContent& plan, std::string& why) {
    SongDef loaded;
    if (!load_library_chart(song_library().dir(), song, song.charts[pick], loaded, why)) return false;
    plan = SongPlan{};
    plan.name = str("Song_", std::string(kImportedPrefix) + song.folder);
    plan.title = song.title;
    // One offset for the song whatever its difficulty: under the key it had first.
    plan.key = song.charts[first_pick(song)].save_key;
    plan.level_speed = loaded.level_speed > 0 ? loaded.level_speed : 80;
    plan.bpm = loaded.bpm;
    plan.tracks.push_back(track_of(loaded));
    return true;
}

}  // namespace

bool song_content(int song_index, SongContent& plan, std::string& why) {
    const Catalog& cat = catalog();
    // The songs folder's songs follow the given ones in free play's numbering.
    if (song_index >= int(cat.songs.size()) &&
        size_t(song_index) - cat.songs.size() < song_library().songs().size())
        return imported_content(size_t(song_index) - cat.songs.size(), plan, why);
    if (song_index < 0 || song_index >= int(cat.songs.size())) {
        why = "song scene " + std::to_string(song_index) + ": no such free-play song in " +
              content_path("levels.json").string();
        return false;
    }
    const SongDef& s = cat.songs[size_t(song_index)];
    if (!s.available()) {
        why = "song scene " + std::to_string(song_index) + ": songs/" + s.id + " cannot be played (see the errors above)";
        return false;
    }
    plan = SongPlan{};
    plan.name = str("Song_", s.id);
    plan.title = s.title;
    plan.key = s.id;
    // The tutorial song is also story level 0: it plays on that level's stage.
    plan.stage = (song_index == 0 && !cat.levels.empty() && !cat.levels[0].background.empty())
                     ? cat.levels[0].background
                     : std::string("stage_freeplay");
    plan.level_speed = s.level_speed > 0 ? s.level_speed : 80;
    plan.bpm = s.bpm;
    if (song_index == 0)
        plan.hint = how_to_play_hint;
    plan.tracks.push_back(track_of(s));
    return true;
}

bool imported_content(size_t k, SongContent& plan, std::string& why) {
    const SongLibrary& library = song_library();
    if (k >= library.songs().size()) {
        why = "song " + std::to_string(k) + " of the songs folder: no such song in " + library.dir().string();
        return false;
    }
    const ImportedSong& song = library.songs()[k];
    if (!song.playable()) {
        why = song.problem;
        return false;
    }
    return library_content(song, std::min(library.picked(k), song.charts.size() - 1), plan, why);
}

SceneDef imported_song_scene_def(size_t k) {
    const ImportedSong& s = song_library().songs().at(k);
    SceneDef def;
    def.name = str("Song_", std::string(kImportedPrefix) + s.folder);
    if (!s.playable()) {
        def.build = [what = s.problem] { build_unavailable(what); };
        return def;
    }
    // The picked difficulty's music (its lead-in is part of the clip).
    const size_t pick = std::min(song_library().picked(k), s.charts.size() - 1);
    def.assets.push_back(lead_in_clip(s.music, s.charts[pick].lead_in));
    def.owned = def.assets;
    for (const std::string& e : sounds().effects()) def.assets.push_back(e);
    def.build = [song = s, pick] {
        SongPlan plan;
        std::string error;
        if (!library_content(song, pick, plan, error)) {
            log_error(error);
            build_unavailable(error);
            return;
        }
        ensure_persistent_objects(catalog());
        build_song_scene(plan);
    };
    return def;
}

bool level_content(int level, SongContent& plan, std::string& why) {
    const Catalog& cat = catalog();
    if (level < 1 || level >= int(cat.levels.size())) {
        why = "level scene " + std::to_string(level) + ": no such story level in " + content_path("levels.json").string();
        return false;
    }
    const LevelDef& lv = cat.levels[size_t(level)];
    if (!lv.available) {
        why = "level scene " + std::to_string(level) + ": level \"" + lv.name +
              "\" has a song that cannot be played (see the errors above)";
        return false;
    }
    plan = SongPlan{};
    plan.name = str("Level_", std::to_string(level));
    plan.key = plan.name;   // "Level_<n>"
    plan.title = lv.name;
    plan.stage = lv.background.empty() ? std::string("stage_level1") : lv.background;
    plan.story = true;
    for (int idx : lv.songs) {
        if (idx < 0 || idx >= int(cat.songs.size())) continue;
        const SongDef& s = cat.songs[size_t(idx)];
        if (!s.available()) continue;
        if (plan.tracks.empty()) {
            plan.level_speed = s.level_speed > 0 ? s.level_speed : 80;
            plan.bpm = s.bpm;
        }
        plan.tracks.push_back(track_of(s));
    }
    if (plan.tracks.empty()) {
        why = "level scene " + std::to_string(level) + ": level \"" + lv.name + "\" has no playable song";
        return false;
    }
    return true;
}

namespace {

// The songs folder's song that saves under `key`, reading the folder whole
// first where its scan has not found it yet.
std::optional<size_t> library_song_of_key(std::string_view key) {
    SongLibrary& library = song_library();
    for (bool whole : {false, true}) {
        if (whole) library.finish();
        for (size_t k = 0; k < library.songs().size(); ++k) {
            const ImportedSong& s = library.songs()[k];
            if (s.playable() && s.charts[first_pick(s)].save_key == key) return k;
        }
        if (!key.starts_with("imported:")) break;
    }
    return std::nullopt;
}

// Why no song saves under the songs folder's `key` ("imported:<folder>:<hash
// of the chart file>"): its folder is gone, or its chart file changed.
std::string imported_key_missing(std::string_view key) {
    const std::string_view rest = key.substr(std::string_view("imported:").size());
    const std::string_view name = rest.substr(0, rest.rfind(':'));
    for (const ImportedSong& s : song_library().songs())
        if (std::string_view(s.folder).substr(0, kImportedKeyNameBytes) == name)
            return "the chart file of " + s.folder + " in the songs folder has changed since (its charts are not the ones it was played on)";
    return "the folder " + std::string(name) + " is not in the songs folder";
}

}  // namespace

bool content_of_key(std::string_view key, SongContent& out, std::string& why) {
    const Catalog& cat = catalog();
    if (key.starts_with("Level_")) {
        int level = -1;
        const std::string n(key.substr(6));
        if (!n.empty() && n.size() < 6 && n.find_first_not_of("0123456789") == std::string::npos) level = std::stoi(n);
        if (level >= 1) return level_content(level, out, why);
    } else {
        for (size_t i = 0; i < cat.songs.size(); ++i) {
            const SongDef& s = cat.songs[i];
            if (s.imported ? s.save_key == key : s.id == key)
                return song_content(int(i), out, why);
        }
        if (const std::optional<size_t> k = library_song_of_key(key)) return imported_content(*k, out, why);
        if (key.starts_with("imported:")) {
            why = imported_key_missing(key);
            return false;
        }
    }
    why = "the song " + std::string(key) + " is not here";
    return false;
}

bool contents_of_key(std::string_view key, std::vector<SongContent>& out, std::string& why) {
    out.clear();
    const std::optional<size_t> k = key.starts_with("imported:") ? library_song_of_key(key) : std::nullopt;
    if (!k) {
        out.emplace_back();
        if (content_of_key(key, out.back(), why)) return true;
        out.clear();
        return false;
    }
    const SongLibrary& library = song_library();
    const ImportedSong& song = library.songs()[*k];
    std::vector<size_t> order = {std::min(library.picked(*k), song.charts.size() - 1)};
    for (size_t i = 0; i < song.charts.size(); ++i)
        if (i != order.front()) order.push_back(i);
    for (size_t i : order) {
        SongContent plan;
        std::string error;
        if (library_content(song, i, plan, error)) out.push_back(std::move(plan));
        else if (why.empty()) why = error;
    }
    if (out.empty()) return false;
    why.clear();
    return true;
}

std::string chart_fingerprint(const SongContent& plan) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    mix(&plan.level_speed, sizeof plan.level_speed);
    for (const SongTrack& t : plan.tracks)
        for (const Music_Story* c : {t.player.get(), t.opponent.get()}) {
            const uint32_t n = c ? uint32_t(c->notes.size()) : 0;
            mix(&n, sizeof n);
            if (!c) continue;
            for (const Music_Story::Note& note : c->notes) {
                mix(&note.Arrow_Index, sizeof note.Arrow_Index);
                mix(&note.Delay, sizeof note.Delay);
                mix(&note.Speed, sizeof note.Speed);
                mix(&note.Hold_Long, sizeof note.Hold_Long);
            }
        }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

SceneDef song_scene_def(int song_index) {
    SongPlan plan;
    std::string why;
    if (!song_content(song_index, plan, why)) return unavailable_def(str("Song_", std::to_string(song_index)), why);
    return make_def(std::move(plan));
}

SceneDef level_scene_def(int level) {
    SongPlan plan;
    std::string why;
    if (!level_content(level, plan, why)) return unavailable_def(str("Level_", std::to_string(level)), why);
    return make_def(std::move(plan));
}

}  // namespace lb
