/*
 * Builds UI objects from one another: make_button adds a Button to the image from make_panel and
 * hangs a make_label caption beneath it, and both of those start from make_rect. A button and its
 * caption are linked by name alone, so make_button and button_caption must form that name the same
 * way.
 */
#include "scenes/widgets.h"

#include <algorithm>
#include <string>

namespace lb {

namespace {
constexpr float kCanvasW = 1080, kCanvasH = 1920;

Object* make_rect(Object* parent, std::string_view name, UiRect rect) {
    Object* o = create_object(name, Layer::Ui, parent);
    o->transform.position = {rect.x, rect.y, 0};
    o->transform.size = {rect.w, rect.h};
    return o;
}
}  // namespace

Slice slice_for(std::string_view s) {
    // button_round is kept out of the prefix rule and, like an empty or unlisted name, gets the
    // default Slice.
    if (s.starts_with("button_") && s != "button_round") return {64, 64, 64, 64};
    if (s == "panel" || s == "panel_dark") return {48, 48, 48, 48};
    return {};
}

Object* make_canvas(std::string_view name) {
    Object* o = create_object(name, Layer::Ui);
    o->transform.position = {0, 0, 0};
    o->transform.pivot = {0, 0};
    o->transform.size = {kCanvasW, kCanvasH};
    return o;
}

Image* make_panel(Object* parent, std::string_view name, std::string_view sprite_name, UiRect rect, Color color) {
    Object* o = make_rect(parent, name, rect);
    auto* img = o->add<Image>();
    if (!sprite_name.empty()) img->sprite = sprite(sprite_name);
    img->slice = slice_for(sprite_name);
    img->color = color;
    return img;
}

Text* make_label(Object* parent, std::string_view name, std::string_view text, UiRect rect, float font_size,
                 Color color, Font font) {
    Object* o = make_rect(parent, name, rect);
    auto* t = o->add<Text>();
    t->set_text(text);
    t->font_size = font_size;
    t->color = color;
    t->font = font;
    // Dark outline so white captions read on any background.
    t->outline = {0.08f, 0.03f, 0.15f, 0.85f};
    // At least a CSS pixel on a 360 px wide phone: small words keep their edge on light buttons.
    t->outline_size = font_size >= 48 ? 4 : 3;
    return t;
}

Button* make_button(Object* parent, std::string_view name, std::string_view sprite_name, std::string_view text,
                    UiRect rect, float font_size) {
    Image* img = make_panel(parent, name, sprite_name, rect);
    auto* b = img->object().add<Button>();
    b->target = img;
    if (!text.empty()) {
        std::string caption(name);
        caption += "_Text";
        // Placed relative to the button's pivot, 4 units up; a 400 x 120 button gets a 376 x 104
        // caption.
        make_label(&img->object(), caption, text, {0, 4, rect.w - 24, rect.h - 16}, font_size);
    }
    return b;
}

float caption_size_to_fit(std::string_view text, float width, float size) {
    // Keeps the division below from having a zero divisor.
    if (text.empty()) return size;
    // Ten bytes in 420 units give 420 / 7 = 60, so 64 drops to 60 while 48 stays. A multi-byte
    // UTF-8 character counts once per byte.
    return std::min(size, width / (0.7f * float(text.size())));
}

Text* button_caption(Button* button) {
    if (!button) return nullptr;
    std::string caption(button->object().name());
    caption += "_Text";
    // Searches direct children only; a button made with empty text has no caption child and falls
    // through to nullptr.
    for (Object* c : button->object().children())
        if (c->name() == caption) return c->get<Text>();
    return nullptr;
}

}  // namespace lb
