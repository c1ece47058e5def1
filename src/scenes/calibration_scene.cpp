// Calibration layout: the beat disc in the upper half, the tap pad below,
// the result between them, the buttons at the bottom, above kBannerBand:
// the start screen's banner may still be up when the calibration opens.
#include "scenes/calibration_scene.h"

#include <memory>
#include <string>

#include "frontend/calibration_controller.h"
#include "platform/application.h"
#include "platform/audio.h"
#include "scenes/persistent_objects.h"
#include "scenes/widgets.h"

namespace lb {

namespace {

constexpr float kW = 1080, kH = 1920;
constexpr Color kGold{1.0f, 0.84f, 0.25f, 1};
constexpr Color kSoft{0.85f, 0.82f, 0.95f, 1};
constexpr float kBannerBand = 170;   // the tallest banner drawn at the bottom
constexpr float kTouch = 144;        // 48 CSS px on a 360 px wide phone

void build_calibration(const Catalog& catalog) {
    ensure_persistent_objects(catalog);
    Object* canvas = make_canvas("Canvas");
    make_panel(canvas, "Background", "bg_menu", {kW / 2, kH / 2, kW, kH});
    make_panel(canvas, "Vignette", "vignette", {kW / 2, kH / 2, kW, kH}, {1, 1, 1, 0.9f});
    make_label(canvas, "Title_Text", "CALIBRATE", {kW / 2, kH - 190, 900, 140}, 100, kGold);
    // On a panel of its own: the rays behind are too busy to read it on.
    make_panel(canvas, "Calibration_Help_Panel", "panel_dark", {kW / 2, kH - 340, 1000, 170});
    make_label(canvas, "Calibration_Help",
               plays_by_touch() ? "Tap the pad on each click.\nThe first taps are warm-up."
                                : "Tap any lane key (or the pad) on each click.\nThe first taps are warm-up.",
               {kW / 2, kH - 340, 960, 140}, 48, {1, 1, 1, 1}, Font::Body);

    Object* music = create_object("Calibration_Click", Layer::Ui, canvas);
    auto* click = music->add<AudioSource>();
    click->set_clip(audio_clip(sounds().calibration));

    auto* c = create_object("Calibration_Controller", Layer::Ui, canvas)->add<Calibration_Controller>();
    Ref<Calibration_Controller> ref(c);
    c->click = click;

    Image* disc = make_panel(canvas, "Calibration_Beat", "button_round", {kW / 2, 1250, 360, 360});
    c->pulse = &disc->object();
    c->beat_text = make_label(&disc->object(), "Calibration_Beat_Text", "1", {0, 6, 300, 200}, 150, kGold);
    c->last_text = make_label(canvas, "Calibration_Last_Text", "", {kW / 2, 1040, 800, 70}, 48, kSoft);
    // On a panel, as the help is: white on the rays reads poorly.
    make_panel(canvas, "Calibration_Status_Panel", "panel_dark", {kW / 2, 965, 900, 84});
    c->status_text = make_label(canvas, "Calibration_Status_Text", "", {kW / 2, 965, 960, 70}, 46, {1, 1, 1, 1});
    c->result_text = make_label(canvas, "Calibration_Result_Text", "", {kW / 2, 870, 980, 130}, 50, kGold);

    // Played, not chosen: a press is a tap the moment it lands.
    Button* pad = make_button(canvas, "Calibration_Tap_Pad", "panel_dark", "TAP", {kW / 2, 650, 960, 300}, 80);
    pad->keys = {Key::Lane1, Key::Lane2, Key::Lane3, Key::Lane4};
    pad->focusable = false;
    pad->on_press.push_back([ref] { if (ref) ref->Tap(); });

    Button* use = make_button(canvas, "Calibration_Use_Button", "button_green", "USE THIS", {300, 410, 480, 150}, 60);
    use->interactable = false;
    use->on_click.push_back([ref] { if (ref) ref->Use_This(); });
    c->use_button = use;
    Button* again = make_button(canvas, "Calibration_Again_Button", "button_orange", "AGAIN", {780, 410, 380, 150}, 60);
    again->on_click.push_back([ref] { if (ref) ref->Again(); });
    Button* back = make_button(canvas, "Calibration_Back_Button", "button_blue", "BACK", {kW / 2, kBannerBand + 20 + kTouch / 2, 420, kTouch}, 56);
    back->keys.push_back(Key::Back);   // Escape / the pad's east button
    back->on_click.push_back([ref] { if (ref) ref->Back(); });
}

}  // namespace

int calibration_scene_index(const Catalog& catalog) {
    // Level 0 has no scene of its own, hence the minus one; without the empty check a catalog with
    // no levels would give -1 and an index one too low.
    const int levels = catalog.levels.empty() ? 0 : int(catalog.levels.size()) - 1;
    // Must match the order in game_build_list: 10 songs and 4 levels put this scene 13 places
    // after the first song.
    return kFreePlayLevelsOffset + int(catalog.songs.size()) + levels;
}

SceneDef calibration_scene_def(const Catalog& catalog) {
    // The build function may run after the caller's catalog is gone, so it keeps its own copy,
    // shared between copies of the SceneDef.
    auto shared = std::make_shared<const Catalog>(catalog);
    SceneDef def;
    def.name = "Calibration";
    def.build = [shared] { build_calibration(*shared); };
    // A sound that could not be read from sounds.json has an empty name, which must not be listed
    // as an asset.
    if (!sounds().calibration.empty()) def.assets.push_back(sounds().calibration);
    if (!sounds().click.empty()) def.assets.push_back(sounds().click);
    return def;
}

}  // namespace lb
