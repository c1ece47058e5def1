// Input dispatch and the draw list: both walk the object tree in draw order
// (parents before children, siblings in creation order; world layer first,
// the UI canvas on top).
#include <algorithm>
#include <cmath>

#include "engine/engine_impl.h"
#include "engine/key_map.h"
#include "platform/camera.h"
#include "platform/particles.h"
#include "platform/ui.h"

namespace lb {

namespace {

// A centre-based, unrotated box. Edges count as inside, so a point on the shared edge of two
// touching buttons is in both, and button_at then gives it to the one drawn later.
struct Rect {
    Vec2 center, size;
    bool contains(Vec2 p) const {
        return p.x >= center.x - size.x * 0.5f && p.x <= center.x + size.x * 0.5f &&
               p.y >= center.y - size.y * 0.5f && p.y <= center.y + size.y * 0.5f;
    }
};

// `p` is the object's world position.
Rect rect_at(const Object& o, Vec3 p, Vec2 offset, float zoom) {
    const Vec2 s = o.world_scale();
    const Vec2 size{o.transform.size.x * s.x * zoom, o.transform.size.y * s.y * zoom};
    const Vec2 pivot = o.transform.pivot;
    const Vec2 c{(p.x + offset.x) * zoom + (0.5f - pivot.x) * size.x, (p.y + offset.y) * zoom + (0.5f - pivot.y) * size.y};
    return {c, {std::abs(size.x), std::abs(size.y)}};
}

Rect rect_of(const Object& o, Vec2 offset, float zoom) { return rect_at(o, o.world_position(), offset, zoom); }

// Object::world_position of `o` from its parent's, which the draw walk
// already has: the same sum, without climbing the tree again for each object.
Vec3 world_position_below(const Object& o, Vec3 parent_world) {
    const Object* parent = o.parent();
    if (!parent) return o.transform.position;
    const Vec2 s = parent->world_scale();
    const Vec3 t = o.transform.position;
    return {parent_world.x + t.x * s.x, parent_world.y + t.y * s.y, parent_world.z + t.z};
}

// Where the world layer's origin lands on the canvas.
struct View {
    Vec2 offset;   // added to world positions before the zoom
    float zoom = 1;
    // Stays in effect when no camera is found.
    Color clear{0.05f, 0.04f, 0.09f, 1};
};

// Takes the first enabled camera in creation order on an active world object; later ones are
// ignored. Without a camera, world units equal canvas units and the origin stays at the canvas
// origin.
View world_view(const std::vector<Object*>& objects) {
    View v;
    for (Object* o : objects) {
        if (o->layer() != Layer::World || o->pending_destroy() || !o->active_in_hierarchy()) continue;
        if (auto* cam = o->get<Camera>(); cam && cam->enabled) {
            const Vec3 p = o->world_position();
            // A view half as high as the canvas gives zoom 2. Zero or negative heights fall back
            // to 1, which also keeps the divisions below finite.
            v.zoom = cam->view_height > 0 ? canvas_height / cam->view_height : 1;
            // The offset is applied before the zoom, so half the canvas is divided by the zoom
            // here. A point at the camera's position p then becomes (p - p + width / 2 / zoom) *
            // zoom, the middle of the canvas.
            v.offset = {-p.x + canvas_width * 0.5f / v.zoom, -p.y + canvas_height * 0.5f / v.zoom};
            v.clear = cam->clear_color;
            return v;
        }
    }
    return v;
}

}  // namespace

// Topmost button (or blocking image) under the point, UI canvas only.
Button* Engine::button_at(Vec2 point) const {
    Button* hit = nullptr;
    // Later in draw order = on top, so the last match wins.
    std::vector<const Object*>& stack = hit_stack_;
    stack.clear();
    for (Object* root : order_) {
        if (root->parent() || root->layer() != Layer::Ui) continue;
        stack.push_back(root);
        while (!stack.empty()) {
            const Object* o = stack.back();
            stack.pop_back();
            if (!o->active_self() || o->pending_destroy()) continue;
            if ((o->kinds() & (kinds::button | kinds::image)) && rect_of(*o, {}, 1).contains(point)) {
                auto* b = o->get<Button>();
                auto* img = o->get<Image>();
                if (b && b->enabled) hit = b;
                else if (img && img->enabled && img->blocks_input) hit = nullptr;
            }
            const auto& ch = o->children();
            for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
        }
    }
    return hit;
}

// ===========================================================================
// [input]
// ===========================================================================

void Engine::dispatch_input() {
    // Handlers may post events (an ad opening): those wait for the next frame.
    dispatching_.clear();
    dispatching_.swap(events_);
    for (const InputEvent& e : dispatching_) {
        switch (e.type) {
            case InputEvent::Type::KeyDown: key_down(e); break;
            case InputEvent::Type::KeyUp: key_up(e); break;
            case InputEvent::Type::PointerDown: pointer_down(e); break;
            case InputEvent::Type::PointerUp: pointer_up(e); break;
            case InputEvent::Type::PointerMove: break;
            case InputEvent::Type::AppPause: app_paused(true); break;
            case InputEvent::Type::AppResume: app_paused(false); break;
            case InputEvent::Type::FocusLost: focus_changed(false); break;
            case InputEvent::Type::FocusGained: focus_changed(true); break;
            case InputEvent::Type::KeyCaptured: key_captured(e); break;
            case InputEvent::Type::Quit: request_quit(); break;
        }
    }
    dispatching_.clear();
}

// Every live button listening to the key is pressed, and remembered for its release.
void Engine::key_down(const InputEvent& e) {
    if (keys_held_[size_t(e.key)]) return;   // no repeats
    keys_held_[size_t(e.key)] = true;
    focus_key_down(e.key);
    const size_t n = buttons_.size();
    for (size_t i = 0; i < n; ++i) {
        Button* b = buttons_[i];
        if (!b || !b->interactable || !live(*b)) continue;
        if (std::find(b->keys.begin(), b->keys.end(), e.key) == b->keys.end()) continue;
        key_presses_.emplace_back(e.key, b);
        b->press();
    }
}

void Engine::key_up(const InputEvent& e) {
    keys_held_[size_t(e.key)] = false;
    focus_key_up(e.key);
    // Kept across frames: a lane released on every note must not allocate.
    key_releases_.clear();
    for (auto& kp : key_presses_)
        if (kp.first == e.key) {
            if (kp.second) key_releases_.push_back(kp.second);
            kp.second = nullptr;
            kp.first = Key::None;
        }
    std::erase_if(key_presses_, [](const auto& kp) { return kp.first == Key::None; });
    for (Button* b : key_releases_)
        if (resolve(b->object().handle())) b->release(true);
}

void Engine::pointer_down(const InputEvent& e) {
    focus_visible_ = false;   // pointing hides the keyboard's focus
    Button* b = button_at(e.position);
    if (b && b->interactable) {
        pointer_presses_.emplace_back(e.pointer, b->object().handle());
        b->press();
    }
}

// The button this pointer pressed is released: clicked if the pointer is still on it.
void Engine::pointer_up(const InputEvent& e) {
    for (size_t i = 0; i < pointer_presses_.size(); ++i) {
        if (pointer_presses_[i].first != e.pointer) continue;
        const Handle h = pointer_presses_[i].second;
        pointer_presses_.erase(pointer_presses_.begin() + long(i));
        if (Object* o = resolve(h))
            if (auto* b = o->get<Button>()) b->release(rect_of(*o, {}, 1).contains(e.position) && o->active_in_hierarchy());
        return;
    }
}

void Engine::app_paused(bool paused) {
    backend_.set_audio_paused(paused);
    const size_t n = app_pausers_.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = app_pausers_[i]; c && live(*c)) c->on_app_pause(paused);
}

void Engine::focus_changed(bool has_focus) {
    const size_t n = focus_listeners_.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = focus_listeners_[i]; c && live(*c)) c->on_focus(has_focus);
}

void Engine::key_captured(const InputEvent& e) {
    if (!capture_key) return;   // cancelled meanwhile
    auto on_key = std::move(capture_key);
    auto on_cancel = std::move(capture_cancel);
    capture_key = nullptr;
    capture_cancel = nullptr;
    if (cancels_capture(e.device, e.code)) {
        if (on_cancel) on_cancel();
    } else {
        on_key(e.device, e.code);
    }
}

// ===========================================================================
// [draw list]
// ===========================================================================

void Engine::emit_draw(Object& root, Vec2 offset, float zoom) {
    auto& stack = draw_stack_;   // each object with its parent's world position
    stack.clear();
    stack.emplace_back(&root, Vec3{});
    while (!stack.empty()) {
        const auto [o, parent_world] = stack.back();
        stack.pop_back();
        if (!o->active_self() || o->pending_destroy()) continue;
        const Vec3 world = world_position_below(*o, parent_world);
        // Most objects only group others: no place to work out for them.
        if (o->kinds() & (kinds::image | kinds::text | kinds::particles)) {
            const Rect r = rect_at(*o, world, offset, zoom);
            for (const auto& cp : o->components()) {
                Component* c = cp.get();
                if (!c->enabled) continue;
                const uint16_t kind = c->kinds();
                if (kind & kinds::image) {
                    const auto* img = static_cast<const Image*>(c);
                    const Color col = img->color * img->state_tint;
                    if (col.a <= 0.001f) continue;
                    DrawCmd d;
                    d.kind = img->sprite.valid() ? DrawCmd::Kind::Sprite : DrawCmd::Kind::Rect;
                    d.center = r.center;
                    d.size = r.size;
                    d.rotation = o->transform.rotation;
                    d.color = col;
                    d.sprite = img->sprite;
                    d.slice = img->slice;
                    d.tile_vertically = img->tile_vertically;
                    draw_.cmds.push_back(d);
                } else if (kind & kinds::text) {
                    const auto* t = static_cast<const Text*>(c);
                    if (t->text().empty() || t->color.a <= 0.001f) continue;
                    DrawCmd d;
                    d.kind = DrawCmd::Kind::Text;
                    d.center = r.center;
                    d.size = r.size;
                    d.rotation = o->transform.rotation;
                    d.color = t->color;
                    d.text = t->text();
                    d.text_key = (uint64_t(o->handle().index) << 32) | o->handle().generation;
                    d.text_version = t->version();
                    d.text_live = t->live;
                    d.font_size = t->font_size * o->world_scale().y * zoom;
                    d.align = t->align;
                    d.font = t->font;
                    d.outline = t->outline;
                    d.outline_size = t->outline_size;
                    draw_.cmds.push_back(d);
                } else if (kind & kinds::particles) {
                    const auto* ps = static_cast<const ParticleSystem*>(c);
                    const Vec3 base = world;
                    for (const auto& p : ps->particles()) {
                        if (!p.alive) continue;
                        const float k = p.life > 0 ? p.age / p.life : 1;
                        const float size = (ps->size_start + (ps->size_end - ps->size_start) * k) * zoom;
                        DrawCmd d;
                        d.kind = ps->sprite.valid() ? DrawCmd::Kind::Sprite : DrawCmd::Kind::Rect;
                        d.sprite = ps->sprite;
                        d.center = {(base.x + p.pos.x + offset.x) * zoom, (base.y + p.pos.y + offset.y) * zoom};
                        d.size = {size, size};
                        d.rotation = p.rotation;
                        d.color = p.color;
                        d.color.a *= 1 - k;
                        draw_.cmds.push_back(d);
                    }
                }
            }
        }
        const auto& ch = o->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.emplace_back(*it, world);
    }
}

// Rebuilds the list from nothing. The order of the three passes is the stacking order: world,
// canvas, focus ring.
void Engine::build_draw_list() {
    draw_.reset();
    // Reserving ahead spares a small list its step-by-step growth.
    if (draw_.cmds.capacity() < 512) draw_.cmds.reserve(512);
    const View v = world_view(order_);
    draw_.clear = v.clear;
    for (Object* o : order_)
        if (!o->parent() && o->layer() == Layer::World) emit_draw(*o, v.offset, v.zoom);
    // No offset and zoom 1: the same box button_at uses, so what is drawn and what can be hit
    // agree.
    for (Object* o : order_)
        if (!o->parent() && o->layer() == Layer::Ui) emit_draw(*o, {}, 1);
    draw_focus();
}

// ---------------------------------------------------------------------------
// Keyboard and pad focus. Menus are played with the arrow keys / d-pad and
// Confirm: the focus moves to the nearest button in the pressed direction,
// Confirm presses it, and a pointer press hides the focus again. A button is
// reachable when it could be clicked right now: active, interactable, with
// click actions, and not covered by something that takes the pointer there.

bool Engine::focusable_now(const Button& b) const {
    if (!b.interactable || !b.focusable || b.on_click.empty() || !live(b)) return false;
    return button_at(rect_of(b.object(), {}, 1).center) == &b;
}

// Checks the remembered button anew on each call and returns null when it is gone, disabled or
// covered. focused_ itself is left unchanged.
Button* Engine::focused_button() const {
    Object* o = resolve(focused_);
    Button* b = o ? o->get<Button>() : nullptr;
    return b && focusable_now(*b) ? b : nullptr;
}

// The first button in reading order: top row first, then left to right.
Button* Engine::default_focus() const {
    Button* best = nullptr;
    Vec2 best_c{};
    for (Button* b : buttons_) {
        if (!b || !focusable_now(*b)) continue;
        const Vec2 p = rect_of(b->object(), {}, 1).center;
        if (!best || p.y > best_c.y + 1 || (std::abs(p.y - best_c.y) <= 1 && p.x < best_c.x)) {
            best = b;
            best_c = p;
        }
    }
    return best;
}

void Engine::move_focus(Key direction) {
    Button* from = focused_button();
    if (!from || !focus_visible_) {
        from = default_focus();
        if (from) focused_ = from->object().handle();
        focus_visible_ = from != nullptr;
        return;
    }
    const Vec2 at = rect_of(from->object(), {}, 1).center;
    const Vec2 dir = direction == Key::NavUp     ? Vec2{0, 1}
                     : direction == Key::NavDown ? Vec2{0, -1}
                     : direction == Key::NavLeft ? Vec2{-1, 0}
                                                 : Vec2{1, 0};
    // The nearest button within 45 degrees of the direction, sideways
    // distance counting double: Right from a stepper's minus reaches its
    // plus, not a button further down. Only when none lies in that cone, the
    // nearest row (or column) ahead, then the nearest in it: Down from a
    // corner button reaches the first row beside it.
    Button* best = nullptr;
    float best_score = 0;
    bool best_in_cone = false;
    for (Button* b : buttons_) {
        if (!b || b == from || !focusable_now(*b)) continue;
        const Vec2 p = rect_of(b->object(), {}, 1).center;
        const float along = (p.x - at.x) * dir.x + (p.y - at.y) * dir.y;
        const float across = std::abs((p.x - at.x) * dir.y - (p.y - at.y) * dir.x);
        if (along <= 1) continue;   // not ahead
        const bool in_cone = across <= along;
        const float score = in_cone ? along + 2 * across : along * 4 + across;
        if (!best || (in_cone && !best_in_cone) || (in_cone == best_in_cone && score < best_score)) {
            best = b;
            best_score = score;
            best_in_cone = in_cone;
        }
    }
    if (best) focused_ = best->object().handle();
}

void Engine::focus_key_down(Key key) {
    switch (key) {
        case Key::NavUp: case Key::NavDown: case Key::NavLeft: case Key::NavRight:
            move_focus(key);
            break;
        case Key::Confirm: {
            Button* b = focus_visible_ ? focused_button() : nullptr;
            // Nothing chosen yet: show where the focus is before pressing anything.
            if (!b) {
                // Any direction would do, as move_focus ignores it while the focus is hidden. If
                // the focus is shown but its button is gone, Confirm does nothing, and draw_focus
                // picks a new button.
                if (!focus_visible_) move_focus(Key::NavDown);
                break;
            }
            // A button that listens to Confirm itself is pressed by its key.
            if (std::find(b->keys.begin(), b->keys.end(), Key::Confirm) != b->keys.end()) break;
            // Remembered apart from focused_, so the key-up releases this button even if the focus
            // has moved on while Confirm was held.
            focus_pressed_ = b;
            b->press();
            break;
        }
        default: break;
    }
}

void Engine::focus_key_up(Key key) {
    if (key != Key::Confirm || !focus_pressed_) return;
    Button* b = focus_pressed_;
    // Cleared before release() so that handlers already find no press pending.
    focus_pressed_ = nullptr;
    if (resolve(b->object().handle())) b->release(true);
}

// The shown focus once a frame, drawn or not: when the focused button went
// (a new screen, a closed prompt), a keyboard player keeps a focus, on that
// screen's first button. Null when no focus shows.
Button* Engine::keep_focus() {
    if (!focus_visible_) return nullptr;
    Button* b = focused_button();
    if (!b && (b = default_focus())) focused_ = b->object().handle();
    return b;
}

void Engine::draw_focus() {
    Button* b = keep_focus();
    if (!b) return;
    const Rect r = rect_of(b->object(), {}, 1);
    // A ring of four bars just outside the button, pulsing gently; 14 units
    // are 7 px on a 540 x 960 window and still 4.7 px 360 px wide.
    constexpr float kThick = 14, kGap = 8;
    const float pulse = 0.75f + 0.25f * std::sin(float(real_time) * 6.0f);
    const Color gold{1.0f, 0.84f, 0.25f, pulse};
    const float w = r.size.x + 2 * (kGap + kThick), h = r.size.y + 2 * (kGap + kThick);
    const Vec2 c = r.center;
    const struct { Vec2 center, size; } bars[] = {
        {{c.x, c.y + h * 0.5f - kThick * 0.5f}, {w, kThick}},
        {{c.x, c.y - h * 0.5f + kThick * 0.5f}, {w, kThick}},
        {{c.x - w * 0.5f + kThick * 0.5f, c.y}, {kThick, h - 2 * kThick}},
        {{c.x + w * 0.5f - kThick * 0.5f, c.y}, {kThick, h - 2 * kThick}},
    };
    for (const auto& bar : bars) {
        DrawCmd d;
        d.kind = DrawCmd::Kind::Rect;
        d.center = bar.center;
        d.size = bar.size;
        d.color = gold;
        draw_.cmds.push_back(d);
    }
}

}  // namespace lb
