// Settings page layout (portrait canvas): a card over a dimmed screen with
// three sections behind tabs (SOUND, PLAY, VIEW), one row per setting,
// steppers as - / + buttons either side of the value. Every control is at
// least kTouch units on its smaller side: 48 CSS px on a 360 px wide phone.
#include "scenes/settings_page.h"

#include <string>

#include "frontend/key_bindings_controller.h"
#include "frontend/settings_controller.h"
#include "match/game_behaviour.h"
#include "match/judgement_display.h"
#include "platform/application.h"
#include "platform/input.h"
#include "match/resume_count_in.h"
#include "match/resume_page_controller.h"
#include "match/timing_display.h"
#include "state/player_settings.h"

namespace lb {

namespace {

// Canvas units with y growing upward, so later rows have smaller y.
constexpr float kW = 1080, kH = 1920;
constexpr float kTouch = 144;                 // 1080 units across 360 CSS px: 48 px
// A control's height plus a gap of 31, so touch targets in neighbouring rows do not meet.
constexpr float kRowStep = kTouch + 31;
constexpr float kFirstRow = 1385;
constexpr Color kGold{1.0f, 0.84f, 0.25f, 1};
// On the white panel: dark ink for words, deep amber for values (both well over 4.5:1 on white).
constexpr Color kInk{0.18f, 0.10f, 0.32f, 1};
constexpr Color kAmber{0.55f, 0.27f, 0.0f, 1};
constexpr Color kDim{0.02f, 0.01f, 0.06f, 0.82f};

using Step = void (Settings_Controller::*)(int32_t);
using Toggle = void (Settings_Controller::*)();

// The centre of a row, counted from 0 at the top: row 2 is at 1385 - 2 * 175 = 1035.
float row_y(int row) { return kFirstRow - kRowStep * float(row); }

// One builder serves every setting that moves in steps: the method to call and the signed amount
// are stored in the click handler. The reference is tested at the click, so a controller that is
// gone is simply not called.
Button* step_button(Object* page, std::string_view name, std::string_view caption, UiRect at,
                    Ref<Settings_Controller> c, Step step, int32_t amount) {
    Button* b = make_button(page, name, "button_blue", caption, at, 56);
    b->on_click.push_back([c, step, amount] { if (c) (c.get()->*step)(amount); });
    return b;
}

Text* row_label(Object* page, std::string_view name, std::string_view text, float y) {
    Text* t = make_label(page, name, text, {320, y, 480, 120}, 48, kInk);
    t->align = TextAlign::Left;
    return t;
}

// A label, then - value + on the right half. The value label is
// "<what>_Volume_Text" for the volumes, "<what>_Text" otherwise.
Text* stepper_row(Object* page, std::string_view what, std::string_view label, float y, Ref<Settings_Controller> c,
                  Step step, std::string_view value_name = {}) {
    const std::string w(what);
    row_label(page, w + "_Label", label, y);
    step_button(page, w + "_Down_Button", "-", {620, y, kTouch, kTouch}, c, step, -1);
    step_button(page, w + "_Up_Button", "+", {930, y, kTouch, kTouch}, c, step, 1);
    // The value fills the gap between the buttons exactly: minus ends at 620 + 72 = 692 and plus
    // begins at 930 - 72 = 858, which leaves 166. The "100" is only a starting text; the caller
    // gives the label to the controller.
    return make_label(page, value_name.empty() ? w + "_Volume_Text" : std::string(value_name), "100",
                      {775, y, 166, 90}, 56, kAmber);
}

// Returns the button's caption and picture together, so the controller can change both when the
// setting flips. The "OFF" and the grey picture are only what it starts with.
Settings_Controller::Switch toggle_row(Object* page, std::string_view what, std::string_view label, float y,
                                       Ref<Settings_Controller> c, Toggle toggle) {
    const std::string w(what);
    row_label(page, w + "_Label", label, y);
    Button* b = make_button(page, w + "_Button", "button_grey", "OFF", {850, y, 300, kTouch}, 52);
    b->on_click.push_back([c, toggle] { if (c) (c.get()->*toggle)(); });
    return {button_caption(b), b->object().get<Image>()};
}

// An empty parent of no size: its rows keep the page's coordinates, and switching this one object
// shows or hides them all.
Object* section(Object* page, std::string_view name) {
    Object* o = create_object(name, Layer::Ui, page);
    o->transform.size = {0, 0};
    return o;
}

void make_tabs(Object* page, Settings_Controller* c) {
    Ref<Settings_Controller> ref(c);
    const struct { const char* name; const char* caption; } tabs[] = {
        {"Settings_Sound_Tab", "SOUND"}, {"Settings_Play_Tab", "PLAY"}, {"Settings_View_Tab", "VIEW"}};
    // The index is the section number given to Show_Section, so the tabs must stand in the order
    // of the sections. The table above needs at least kSections entries. Centres fall at 215, 540
    // and 865, leaving 25 units between tabs 300 wide.
    for (int i = 0; i < Settings_Controller::kSections; ++i) {
        Button* b = make_button(page, tabs[i].name, "button_blue", tabs[i].caption,
                                {215 + 325.0f * float(i), 1575, 300, kTouch}, 54);
        b->on_click.push_back([ref, i] { if (ref) ref->Show_Section(i); });
        c->tabs[size_t(i)] = b;
    }
}

// Rows of lanes and pause, columns of two keys and two pad buttons.
Key_Bindings_Controller* build_bindings_page(Object* canvas, Object* settings_page) {
    // Placed under the canvas and not under the settings page, so it can be shown while that page
    // is hidden.
    Object* page = create_object("Key_Bindings_Page", Layer::Ui, canvas);
    page->transform.size = {0, 0};
    Image* dim = make_panel(page, "Key_Bindings_Dim", "", {kW / 2, kH / 2, kW, kH}, kDim);
    // Stops taps on the dimmed area from reaching the controls underneath.
    dim->blocks_input = true;
    make_panel(page, "Key_Bindings_Card", "panel", {kW / 2, 1000, 1040, 1640});
    make_label(page, "Key_Bindings_Title", "KEY BINDINGS", {kW / 2, 1720, 900, 120}, 84, kGold);
    // The controller has an object of its own beside the page, so it is not switched off along
    // with the page.
    auto* c = create_object("Key_Bindings_Controller", Layer::Ui, canvas)->add<Key_Bindings_Controller>();
    Ref<Key_Bindings_Controller> ref(c);
    c->page = page;
    // The page to come back to from the bindings.
    c->return_to = settings_page;
    const char* const heads[] = {"KEY", "KEY 2", "PAD", "PAD 2"};
    // Column centres are 170 apart and the cells 160 wide, which leaves 10 units between them. The
    // headings use the same values.
    const float xs[] = {395, 565, 735, 905};
    for (int col = 0; col < 4; ++col) make_label(page, std::string("Key_Bindings_Head_") + std::to_string(col + 1), heads[col], {xs[col], 1580, 160, 60}, 40, kInk);
    // The position in this list is the action number given to Choose and used for `cells`. A new
    // or moved row needs the same change in the labels below and in the controller.
    const char* const rows[] = {"Lane1", "Lane2", "Lane3", "Lane4", "Pause", "Restart"};
    const char* const labels[] = {"LANE 1", "LANE 2", "LANE 3", "LANE 4", "PAUSE", "RESTART"};
    const char* const columns[] = {"Key1", "Key2", "Pad1", "Pad2"};
    for (int a = 0; a < 6; ++a) {
        // Rows are 150 apart, closer than on the settings page, so that six fit: from 1440 down to
        // 690. Buttons of 144 leave 6 units between rows.
        const float y = 1440 - 150.0f * float(a);
        Text* l = make_label(page, std::string("Key_Bindings_") + rows[a] + "_Label", labels[a], {185, y, 250, 80}, 46, kInk);
        l->align = TextAlign::Left;
        for (int col = 0; col < 4; ++col) {
            // Names combine row and column, such as Bind_Lane1_Key2. The two keyboard columns are
            // blue and the two pad columns orange.
            Button* b = make_button(page, std::string("Bind_") + rows[a] + "_" + columns[col],
                                    col < 2 ? "button_blue" : "button_orange", "-", {xs[col], y, 160, kTouch}, 38);
            b->on_click.push_back([ref, a, col] { if (ref) ref->Choose(a, col); });
            // The "-" is a starting text; the controller reaches each caption through this table
            // to write the bound key or button.
            c->cells[size_t(a)][size_t(col)] = button_caption(b);
        }
    }
    c->status_text = make_label(page, "Key_Bindings_Status_Text", "", {kW / 2, 580, 960, 70}, 40, kInk, Font::Body);
    Button* defaults = make_button(page, "Bindings_Defaults_Button", "button_pink", "DEFAULTS", {kW / 2, 440, 520, kTouch}, 56);
    defaults->on_click.push_back([ref] { if (ref) ref->Defaults(); });
    Button* back = make_button(page, "Bindings_Back_Button", "button_green", "BACK", {kW / 2, 290, 480, kTouch}, 64);
    back->keys.push_back(Key::Back);   // Escape / the pad's east button
    back->on_click.push_back([ref] { if (ref) ref->Close(); });
    c->back_button = back;
    // Hidden only after everything on it is built. The KEY BINDINGS button opens it through the
    // controller.
    page->set_active(false);
    return c;
}

// Volumes, the audio offset and its calibration, the song's own offset.
void make_sound_section(Object* s, Settings_Controller* c, int calibration_scene, bool in_song) {
    Ref<Settings_Controller> ref(c);
    c->music_text = stepper_row(s, "Music", "MUSIC", row_y(0), ref, &Settings_Controller::Music_Step);
    c->effects_text = stepper_row(s, "Effects", "EFFECTS", row_y(1), ref, &Settings_Controller::Effects_Step);
    // From here the section leaves the row grid, because the offset takes a value line, a line of
    // buttons and a note. The heights are 1045, 885 and 770, and the last row is at 650.
    const float offset_y = row_y(2) + 10;
    row_label(s, "Audio_Offset_Label", "AUDIO OFFSET", offset_y);
    c->offset_text = make_label(s, "Audio_Offset_Text", "0 ms", {820, offset_y, 300, 90}, 56, kAmber);
    const float buttons_y = offset_y - 160;
    // Each entry's last number is the signed change in milliseconds passed to Offset_Step. The
    // coarse steps are on the outside, the fine ones next to the middle.
    const struct { const char* name; const char* caption; float x; int32_t ms; } steps[] = {
        {"Offset_Minus_10_Button", "-10", 150, -10}, {"Offset_Minus_1_Button", "-1", 330, -1},
        {"Offset_Plus_1_Button", "+1", 750, 1},      {"Offset_Plus_10_Button", "+10", 930, 10}};
    for (const auto& st : steps)
        step_button(s, st.name, st.caption, {st.x, buttons_y, 160, kTouch}, ref, &Settings_Controller::Offset_Step, st.ms);
    c->offset_note = make_label(s, "Audio_Offset_Note", "", {kW / 2, buttons_y - 115, 920, 56}, 34, kInk, Font::Body);
    const float last_y = buttons_y - 235;
    // The last row has one of two uses: during a song it edits that song's own offset, otherwise
    // it offers calibration. Without a song and with a negative scene index it stays empty.
    if (in_song) {
        row_label(s, "Song_Offset_Label", "THIS SONG", last_y);
        step_button(s, "Song_Offset_Minus_Button", "-1", {620, last_y, kTouch, kTouch}, ref,
                    &Settings_Controller::Song_Offset_Step, -1);
        step_button(s, "Song_Offset_Plus_Button", "+1", {930, last_y, kTouch, kTouch}, ref,
                    &Settings_Controller::Song_Offset_Step, 1);
        c->song_offset_text = make_label(s, "Song_Offset_Text", "0 ms", {775, last_y, 166, 90}, 44, kAmber);
        make_label(s, "Song_Offset_Note", "Added to the offset from the song's next start. Calibrate from the start screen.",
                   {kW / 2, last_y - 110, 920, 56}, 30, kInk, Font::Body);
    } else if (calibration_scene >= 0) {
        Button* cal = make_button(s, "Calibrate_Button", "button_pink", "CALIBRATE", {kW / 2, last_y, 520, kTouch}, 56);
        cal->on_click.push_back([ref] { if (ref) ref->Calibrate(); });
    }
}

// How the song plays.
void make_play_section(Object* s, Settings_Controller* c, Object* canvas, Object* page) {
    Ref<Settings_Controller> ref(c);
    // The name is given in full because the default would make it Scroll_Speed_Volume_Text.
    c->scroll_text = stepper_row(s, "Scroll_Speed", "SCROLL SPEED", row_y(0), ref, &Settings_Controller::Scroll_Step,
                                 "Scroll_Speed_Text");
    c->direction = toggle_row(s, "Scroll_Direction", "ARROWS FALL", row_y(1), ref, &Settings_Controller::Toggle_Direction);
    c->count_in = toggle_row(s, "Count_In", "COUNT IN\nAFTER RESUME", row_y(2), ref, &Settings_Controller::Toggle_Count_In);
    c->vibration = toggle_row(s, "Vibration", "VIBRATION", row_y(3), ref, &Settings_Controller::Toggle_Vibration);
    Button* keys = make_button(s, "Key_Bindings_Button", "button_pink", "KEY BINDINGS", {kW / 2, row_y(4), 560, kTouch}, 54);
    // The bindings page is built along with this section but hangs from the canvas. It gets `page`
    // so that it can return there.
    Ref<Key_Bindings_Controller> bindings(build_bindings_page(canvas, page));
    keys->on_click.push_back([bindings] { if (bindings) bindings->Open(); });
}

// How the song looks.
void make_view_section(Object* s, Settings_Controller* c) {
    // Four toggles fill rows 0 to 3, and the note takes the place of row 4.
    Ref<Settings_Controller> ref(c);
    c->judgement = toggle_row(s, "Show_Judgement", "JUDGEMENTS", row_y(0), ref, &Settings_Controller::Toggle_Show_Judgement);
    c->timing = toggle_row(s, "Show_Timing", "SHOW TIMING", row_y(1), ref, &Settings_Controller::Toggle_Show_Timing);
    c->palette = toggle_row(s, "Lane_Palette", "LANE COLOURS", row_y(2), ref, &Settings_Controller::Toggle_Lane_Palette);
    c->reduce_motion = toggle_row(s, "Reduce_Motion", "REDUCE MOTION", row_y(3), ref, &Settings_Controller::Toggle_Reduce_Motion);
    make_label(s, "View_Note", "SAFE: lane colours told apart by colour-blind eyes,\nlight to dark. Used from the next song on.",
               {kW / 2, row_y(4), 920, 120}, 32, kInk, Font::Body);
}

}  // namespace

// Builds the whole page, hidden, and returns its controller; a button still has to be connected
// with opens_settings. An empty song_key means no song is running, which swaps the song's offset
// row for the calibration button when a scene index is given.
Settings_Controller* build_settings_page(Object* canvas, int calibration_scene, std::string_view song_key) {
    Object* page = create_object("Settings_Page", Layer::Ui, canvas);
    page->transform.size = {0, 0};
    Image* dim = make_panel(page, "Settings_Dim", "", {kW / 2, kH / 2, kW, kH}, kDim);
    dim->blocks_input = true;
    make_panel(page, "Settings_Card", "panel", {kW / 2, 1000, 1000, 1640});
    make_label(page, "Settings_Title", "SETTINGS", {kW / 2, 1725, 800, 110}, 86, kGold);

    // Like the bindings controller, it sits beside the page and not on it, so hiding the page
    // leaves it able to open the page again.
    auto* c = create_object("Settings_Controller", Layer::Ui, canvas)->add<Settings_Controller>();
    Ref<Settings_Controller> ref(c);
    c->page = page;
    c->calibration_scene = calibration_scene;
    // Kept as a string of its own, since the view passed in may not outlive this call.
    c->song_key = std::string(song_key);

    make_tabs(page, c);
    const char* const names[] = {"Settings_Sound", "Settings_Play", "Settings_View"};
    // The sections must exist before the three calls below, which fill them by index: 0 sound, 1
    // play, 2 view.
    for (int i = 0; i < Settings_Controller::kSections; ++i) c->sections[size_t(i)] = section(page, names[i]);
    make_sound_section(c->sections[0].get(), c, calibration_scene, !song_key.empty());
    make_play_section(c->sections[1].get(), c, canvas, page);
    make_view_section(c->sections[2].get(), c);

    Button* back = make_button(page, "Settings_Back_Button", "button_green", "BACK", {kW / 2, 300, 480, kTouch}, 64);
    back->keys.push_back(Key::Back);   // Escape / the pad's east button
    back->on_click.push_back([ref] { if (ref) ref->Close(); });
    // Comes after the tabs, sections and rows are all in place, so the page first opens on SOUND
    // with nothing missing from the controller.
    c->Show_Section(Settings_Controller::Sound);
    page->set_active(false);
    return c;
}

Button* settings_icon_button(Object* parent, UiRect rect) {
    Button* b = make_button(parent, "Settings_Button", "button_round", "", rect);
    // The icon is scaled with the button: 150 units wide gives an icon of 90.
    make_panel(&b->object(), "Settings_Button_Icon", "icon_settings", {0, 0, rect.w * 0.6f, rect.h * 0.6f});
    return b;
}

// Kept apart from building the page, so any button can open it, whether the round icon or the
// pause page's wide one.
void opens_settings(Button* button, Settings_Controller* settings) {
    Ref<Settings_Controller> ref(settings);
    button->on_click.push_back([ref] { if (ref) ref->Open(); });
}

namespace {

// A node in the lanes' units at height y that draws upright even when the
// lanes are drawn upside down (receptors at the top).
Object* upright_node(const SongOptions& p, std::string_view name, float y) {
    Object* root = create_object(name, Layer::Ui, p.lanes);
    root->transform.position = {kW / 2, y, 0};
    root->transform.size = {0, 0};
    // A second flip cancels that of the lanes, -1 * -1 = 1, so words read the right way up. The
    // node's position is still mirrored with the lanes and stays beside the receptors.
    if (p.lanes_mirrored) root->transform.scale = {1, -1};
    return root;
}

Timing_Display* timing_display(const SongOptions& p) {
    // 140 units from the receptors, on the side away from the arrows. In mirrored lanes the same
    // offset appears above them.
    Object* root = upright_node(p, "Timing_Display", p.target_y - 140);
    auto* d = root->add<Timing_Display>();
    d->referee = p.referee;
    d->root = root;
    // The width comes from the component's own half width, so the drawn bar and its scale cannot
    // drift apart.
    make_panel(root, "Timing_Bar", "", {0, 0, 2 * d->bar_half_width, 12}, {1, 1, 1, 0.28f});
    make_panel(root, "Timing_Bar_Centre", "", {0, 0, 5, 48}, {1, 1, 1, 0.9f});
    // A fixed set of marks made once, one for each place in the component's array.
    for (int i = 0; i < Timing_Display::kTicks; ++i)
        d->ticks[size_t(i)] = make_panel(root, "Timing_Tick_" + std::to_string(i), "", {0, 0, 9, 40});
    d->marker = make_label(root, "Timing_Marker", "", {0, -62, 520, 64}, 46, kGold);
    // Built even when the setting is off, so that turning it on from the pause page has something
    // to show.
    root->set_active(Player_Settings::show_timing());
    return d;
}

// The judgement word over the receptors, on the side the arrows come from.
Judgement_Display* judgement_display(const SongOptions& p) {
    Object* root = upright_node(p, "Judgement_Display", p.target_y + 250);
    auto* d = root->add<Judgement_Display>();
    d->referee = p.referee;
    d->word = make_label(root, "Judgement_Text", "", {0, 0, 700, 110}, 84, kGold);
    d->word->outline_size = 4;
    // Read once, when the song is built. The on_changed handler below updates only whether the
    // words are shown, not this.
    d->still = Player_Settings::reduce_motion();
    root->set_active(Player_Settings::show_judgement());
    return d;
}

Resume_Count_In* count_in(const SongOptions& p) {
    auto* c = create_object("Resume_Count_In", Layer::Ui, p.canvas)->add<Resume_Count_In>();
    c->pause_page = p.controller;
    c->page = p.page;
    c->step = p.count_step;
    // In the order they are counted: three, two, one.
    c->counts = {sprite("count_3"), sprite("count_2"), sprite("count_1")};
    // Hangs from the canvas, not from the pause page, so it can be seen when that page is closed.
    // It stays hidden until a count begins.
    Image* n = make_panel(p.canvas, "Count_In_Number", "count_3", {kW / 2, 1010, 420, 420});
    n->object().set_active(false);
    c->number = n;
    // The count-in decides when the song goes on.
    Ref<Resume_Count_In> ref(c);
    // Removes the handlers already on the resume button; if they stayed, they would run as well as
    // the count-in. Handlers added to the button before this call are therefore lost.
    p.resume->on_click.clear();
    p.resume->on_click.push_back([ref] { if (ref) ref->Resume(); });
    return c;
}

}  // namespace

// Adds the settings, both displays and the count-in to a song that is being built, and returns the
// object of the count-in number. The pause page, its controller and its resume button must already
// exist, since all three are used here.
Object* add_song_settings(const SongOptions& p) {
    // The clock takes the saved offset as the song is built: a change made
    // on the pause page plays from the next song on.
    Player_Settings::apply_audio_offset(p.song_key);
    Button* open = make_button(p.page, "Settings_Button", "button_blue", "SETTINGS", {0, -470, 620, 150});
    // The -1 means no calibration scene, so the pause page cannot lead out of the song that way.
    // The key brings in the row for this song's offset.
    Settings_Controller* settings = build_settings_page(p.canvas, -1, p.song_key);
    opens_settings(open, settings);
    settings->covered.push_back(p.resume);
    Ref<Resume_Page_Controller> rp(p.controller);
    Ref<Game_Behaviour> gb(p.referee);
    Ref<Timing_Display> display(timing_display(p));
    Ref<Judgement_Display> words(judgement_display(p));
    // Lets the two display switches act at once in the running song. References are tested because
    // the displays may be gone when a setting changes.
    settings->on_changed = [display, words] {
        if (display) display->set_shown(Player_Settings::show_timing());
        if (words) words->object().set_active(Player_Settings::show_judgement());
    };
    Resume_Count_In* counter = count_in(p);
    // The pause page keeps its own vibration flag and caption, so a change made in the settings is
    // copied to the referee and to both of these. Otherwise the page would go on showing the old
    // state.
    settings->on_vibration = [rp, gb](bool on) {
        if (gb) gb->change_vibrator_state(on);
        if (Resume_Page_Controller* r = rp.get()) {
            r->data_called = true;   // the page's own state is now this one
            r->is_On = on;
            if (r->vibrator_text) r->vibrator_text->set_text(on ? "Vibrator: On" : "Vibrator: Off");
        }
    };
    return &counter->number->object();
}

}  // namespace lb

namespace lb {

namespace {
// The lanes' keys of one slot, "D F J K"; empty when a lane has none there.
std::string lane_keys(const KeyBindings& b, int slot) {
    // Built in lane order with single spaces. One lane without a key in this slot empties the
    // whole result, since a list of three keys would not tell which lane lacks one.
    std::string s;
    for (int a = 0; a < 4; ++a) {
        const int32_t code = b.slot(InputDevice::Keyboard, PlayAction(a), slot);
        if (code == KeyBindings::kNone) return {};
        if (!s.empty()) s += ' ';
        s += key_name(InputDevice::Keyboard, code);
    }
    return s;
}
}  // namespace

std::string how_to_play_hint() {
    const RuntimePlatform p = running_platform();
    // Touch play is settled first, so no key names are looked up for it.
    if (plays_by_touch())
        return "Answer the rival on your four lanes:\ntap the lanes as each arrow\nmeets the line, and hold\nthe long ones.";
    const KeyBindings& b = key_bindings();
    std::string keys = lane_keys(b, 0);
    const std::string second = lane_keys(b, 1);
    // The second slot stands in when the first is incomplete, and is otherwise added to it. "D F J
    // K" with the four arrow keys becomes "D F J K or the arrows". The comparison relies on the
    // exact names that key_name gives.
    if (keys.empty()) keys = second;
    else if (second == "Left Down Up Right") keys += " or the arrows";
    else if (!second.empty()) keys += " or " + second;
    // A browser may be on a phone: both ways.
    const std::string how = p == RuntimePlatform::WebGL ? "tap the lanes or press\n" + keys : "press " + keys;
    // The line breaks are part of the text and keep each line short enough for the hint, so `how`
    // brings its own break in the longer browser wording.
    return "Answer the rival on your four lanes:\n" + how + "\nas each arrow meets the line,\nand hold the long ones.";
}

}  // namespace lb
