// Small builders shared by the scene builders: canvas roots, panels, labels
// and buttons laid out on the 1080 x 1920 portrait canvas.
//
//   make_canvas(name)                          full-canvas root; children use canvas units from the bottom-left
//   make_panel(parent, name, sprite, rect)     an Image (empty sprite = solid colour rectangle)
//   make_label(parent, name, text, rect)       a Text
//   make_button(parent, name, sprite, text, rect)  Image + Button (+ caption child "<name>_Text")
//   button_caption(button)                     that caption, or nullptr
#pragma once

#include <string_view>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/ui.h"

namespace lb {

// Centre of the rectangle relative to the parent's pivot, and its size.
struct UiRect {
    float x = 0, y = 0, w = 100, h = 100;
};

// Nine-slice borders that suit the sprite (button_* 64 px, panel* 48 px).
Slice slice_for(std::string_view sprite_name);

// Root at the canvas origin with pivot bottom-left and the canvas size, so a
// child at (540, 960) sits in the middle of the screen.
Object* make_canvas(std::string_view name);

Image* make_panel(Object* parent, std::string_view name, std::string_view sprite, UiRect rect,
                  Color color = {1, 1, 1, 1});

Text* make_label(Object* parent, std::string_view name, std::string_view text, UiRect rect,
                 float font_size = 56, Color color = {1, 1, 1, 1}, Font font = Font::Display);

// The button's image is its press target; the caption (when `text` is not
// empty) is a child named "<name>_Text" filling the button.
Button* make_button(Object* parent, std::string_view name, std::string_view sprite, std::string_view text,
                    UiRect rect, float font_size = 64);

Text* button_caption(Button* button);

// A font size at which `text` stays on one line `width` units wide, at most
// `size`: scene building cannot measure the font, and a bold capital is
// about 0.7 of the size wide.
float caption_size_to_fit(std::string_view text, float width, float size);

}  // namespace lb
