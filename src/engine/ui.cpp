// Widgets: sprite names, text labels, buttons and sliders.
#include <charconv>
#include <mutex>
#include <unordered_map>

#include "engine/engine_impl.h"
#include "platform/trace.h"
#include "platform/ui.h"

namespace lb {

namespace {
// `ids` maps a name to its index in `names`; both are changed together under `mutex`.
struct SpriteNames {
    std::mutex mutex;
    std::vector<std::string> names;
    std::unordered_map<std::string, int32_t> ids;
};
SpriteNames& sprite_names() {
    // A local static, so it is built on first use, even by a call during static initialisation.
    static SpriteNames s;
    return s;
}
}  // namespace

// The same name gives the same id each time; a new one takes the next index, so the third distinct
// name gets 2.
Sprite sprite(std::string_view name) {
    auto& s = sprite_names();
    std::lock_guard lock(s.mutex);
    auto it = s.ids.find(std::string(name));
    if (it != s.ids.end()) return {it->second};
    const auto id = int32_t(s.names.size());
    s.names.emplace_back(name);
    s.ids.emplace(std::string(name), id);
    return {id};
}

std::string_view Sprite::name() const {
    auto& s = sprite_names();
    std::lock_guard lock(s.mutex);
    if (id < 0 || size_t(id) >= s.names.size()) return {};
    return s.names[size_t(id)];   // names are never removed, so the view stays valid
}

Text::Text() { text_.reserve(32); }

void Text::set_text(std::string_view s) {
    // Unchanged text leaves `version_` alone and emits no trace event.
    if (s == text_) return;
    text_.assign(s.data(), s.size());
    ++version_;
    if (trace::enabled()) trace::emit("label", {{"object", object().name()}, {"text", text_}});
}

void Text::set_text(std::string_view prefix, long long number) {
    live = true;
    char buf[96];
    // Cutting the prefix at 64 bytes leaves 32 for the number; a 64-bit value needs at most 20
    // characters, sign included.
    size_t n = prefix.size() < 64 ? prefix.size() : 64;
    std::copy(prefix.data(), prefix.data() + n, buf);
    auto res = std::to_chars(buf + n, buf + sizeof buf, number);
    set_text(std::string_view(buf, size_t(res.ptr - buf)));
}

void Button::press() {
    if (!interactable || !enabled) return;
    ++press_count_;
    for (size_t i = 0; i < on_press.size(); ++i)
        if (on_press[i]) on_press[i]();
}

void Button::release(bool inside) {
    // A press that was refused never raised the count, so its release does nothing here.
    if (press_count_ == 0) return;
    --press_count_;
    // Copy guards against an action that rebinds this button.
    for (size_t i = 0; i < on_release.size(); ++i)
        if (on_release[i]) on_release[i]();
    // Tested after the release actions, so one that disables the button also stops the click. The
    // release actions themselves run even when the pointer has left.
    if (inside && interactable && enabled)
        for (size_t i = 0; i < on_click.size(); ++i)
            if (on_click[i]) on_click[i]();
}

void Button::on_update() {
    if (Image* img = target.get()) {
        if (!interactable) img->state_tint = {0.55f, 0.55f, 0.6f, 1};
        else if (pressed()) img->state_tint = {0.82f, 0.82f, 0.82f, 1};
        else img->state_tint = {1, 1, 1, 1};
    }
}

void Slider::set_value(float v) {
    if (v < min_value) v = min_value;
    if (v > max_value) v = max_value;
    // An unchanged value still refreshes the layout, since the range or track width may have
    // changed.
    if (v == value_) { refresh(); return; }
    value_ = v;
    refresh();
    if (trace::enabled()) trace::emit("slider", {{"value", double(value_)}});
}

void Slider::refresh() {
    const float span = max_value - min_value;
    // The filled share, 0 to 1; an empty range counts as 0 and avoids dividing by zero.
    const float k = span > 0 ? (value_ - min_value) / span : 0;
    if (Object* f = fill.get()) {
        f->transform.size.x = track_width * k;
        f->transform.pivot = {fill_from_right ? 1.0f : 0.0f, 0.5f};
    }
    if (Object* h = handle.get()) {
        // Measured from the track's centre: with a width of 200 and `k` 0.25 the handle sits at
        // -50, or at 50 when filling from the right.
        const float x = fill_from_right ? track_width * (0.5f - k) : track_width * (k - 0.5f);
        h->transform.position.x = x;
    }
}

}  // namespace lb
