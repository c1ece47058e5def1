// UI widgets on the canvas: images, text labels, buttons and sliders.
// All of them are components; the rectangle is the object's transform.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/math.h"

namespace lb {

// A picture, by name (a file under the content's art folder, without ".png").
// Cheap to copy and compare.
struct Sprite {
    int32_t id = -1;
    bool valid() const { return id >= 0; }
    bool operator==(const Sprite&) const = default;
    std::string_view name() const;
};
Sprite sprite(std::string_view name);   // registers the name on first use

// Nine-slice borders in source pixels (0 = stretch the whole picture).
struct Slice {
    float left = 0, bottom = 0, right = 0, top = 0;
    bool any() const { return left > 0 || bottom > 0 || right > 0 || top > 0; }
};

class Image : public Component {
public:
    Sprite sprite;
    Color color{1, 1, 1, 1};
    Slice slice;
    bool tile_vertically = false;   // repeat instead of stretching along y (hold bars)
    // Multiplied with `color` when drawn; buttons use it for their press and
    // disabled looks so that the game's own colour stays untouched.
    Color state_tint{1, 1, 1, 1};
    // Swallows pointer presses over its rectangle so that buttons below it
    // (lane touch areas under the pause page) do not see them.
    bool blocks_input = false;
};

enum class TextAlign : uint8_t { Left, Center, Right };
enum class Font : uint8_t { Body, Display };

class Text : public Component {
public:
    Text();
    const std::string& text() const { return text_; }
    void set_text(std::string_view s);                       // no-op when unchanged
    void set_text(std::string_view prefix, long long number); // prefix + decimal, without allocating
    uint32_t version() const { return version_; }            // bumps on every change

    Color color{1, 1, 1, 1};
    float font_size = 56;
    TextAlign align = TextAlign::Center;
    Font font = Font::Display;
    Color outline{0, 0, 0, 0.8f};
    float outline_size = 0;      // pixels at canvas scale, 0 = none
    // Its text changes while it is shown (set_text with a number sets it):
    // drawn glyph by glyph from a cache instead of rendered anew each change.
    bool live = false;

private:
    std::string text_;
    uint32_t version_ = 0;
};

using Action = std::function<void()>;

class Button : public Component {
public:
    bool interactable = true;
    Ref<Image> target;                 // tinted for pressed / disabled
    std::vector<Action> on_press;      // pointer or key went down on the button
    std::vector<Action> on_release;    // that pointer or key went up
    std::vector<Action> on_click;      // released over the button
    std::vector<Key> keys;             // keys that press this button while it is active
    // Reached with the arrow keys / d-pad and pressed with Confirm when it
    // has click actions; off for buttons that are played, not chosen (lanes,
    // a song's pause button).
    bool focusable = true;

    bool pressed() const { return press_count_ > 0; }

    // Input dispatch (engine, tests, the headless runner).
    void press();
    void release(bool inside);
    void click() { press(); release(true); }

    void on_update() override;

private:
    int press_count_ = 0;
};

// The button the keyboard or pad focus is on, or null.
Button* focused_button();

class Slider : public Component {
public:
    float min_value = 0, max_value = 1;
    float value() const { return value_; }
    void set_value(float v);          // clamped to [min_value, max_value]

    // Optional visuals: the fill's width follows the value; the handle sits
    // at the fill's end.
    Ref<Object> fill;
    Ref<Object> handle;
    float track_width = 0;
    bool fill_from_right = false;

private:
    void refresh();
    float value_ = 0;
};

}  // namespace lb
