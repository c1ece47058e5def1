// Input dispatch and the draw list: both walk the object tree in draw order
// (parents before children, siblings in creation order; world layer first,
// the UI canvas on top).
#include <algorithm>

#include "engine/engine_impl.h"
#include "platform/camera.h"
#include "platform/particles.h"
#include "platform/ui.h"

namespace lb {

namespace {

struct Rect {
    Vec2 center, size;
    bool contains(Vec2 p) const {
        return p.x >= center.x - size.x * 0.5f && p.x <= center.x + size.x * 0.5f &&
               p.y >= center.y - size.y * 0.5f && p.y <= center.y + size.y * 0.5f;
    }
};

Rect rect_of(const Object& o, Vec2 offset, float zoom) {
    const Vec3 p = o.world_position();
    const Vec2 s = o.world_scale();
    const Vec2 size{o.transform.size.x * s.x * zoom, o.transform.size.y * s.y * zoom};
    const Vec2 pivot = o.transform.pivot;
    const Vec2 c{(p.x + offset.x) * zoom + (0.5f - pivot.x) * size.x, (p.y + offset.y) * zoom + (0.5f - pivot.y) * size.y};
    return {c, {std::abs(size.x), std::abs(size.y)}};
}

// Where the world layer's origin lands on the canvas.
struct View {
    Vec2 offset;   // added to world positions before the zoom
    float zoom = 1;
    Color clear{0.05f, 0.04f, 0.09f, 1};
};

View world_view(const std::vector<Object*>& objects) {
    View v;
    for (Object* o : objects) {
        if (o->layer() != Layer::World || o->pending_destroy() || !o->active_in_hierarchy()) continue;
        if (auto* cam = o->get<Camera>(); cam && cam->enabled) {
            const Vec3 p = o->world_position();
            v.zoom = cam->view_height > 0 ? canvas_height / cam->view_height : 1;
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
    std::vector<const Object*> stack;
    for (Object* root : order_) {
        if (root->parent() || root->layer() != Layer::Ui) continue;
        stack.push_back(root);
        while (!stack.empty()) {
            const Object* o = stack.back();
            stack.pop_back();
            if (!o->active_self() || o->pending_destroy()) continue;
            const Rect r = rect_of(*o, {}, 1);
            if (r.contains(point)) {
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

void Engine::dispatch_input() {
    // Handlers may post events (an ad opening): those wait for the next frame.
    dispatching_.clear();
    dispatching_.swap(events_);
    for (const InputEvent& e : dispatching_) {
        switch (e.type) {
            case InputEvent::Type::KeyDown: {
                if (keys_held_[size_t(e.key)]) break;   // no repeats
                keys_held_[size_t(e.key)] = true;
                const size_t n = components_.size();
                for (size_t i = 0; i < n; ++i) {
                    auto* b = dynamic_cast<Button*>(components_[i]);
                    if (!b || !b->enabled || !b->interactable) continue;
                    if (b->object().pending_destroy() || !b->object().active_in_hierarchy()) continue;
                    if (std::find(b->keys.begin(), b->keys.end(), e.key) == b->keys.end()) continue;
                    key_presses_.emplace_back(e.key, b);
                    b->press();
                }
                break;
            }
            case InputEvent::Type::KeyUp: {
                keys_held_[size_t(e.key)] = false;
                // Kept across frames: a lane released on every note must not allocate.
                key_releases_.clear();
                for (auto& kp : key_presses_)
                    if (kp.first == e.key) { if (kp.second) key_releases_.push_back(kp.second); kp.second = nullptr; kp.first = Key::None; }
                key_presses_.erase(std::remove_if(key_presses_.begin(), key_presses_.end(),
                                                  [](const auto& kp) { return kp.first == Key::None; }),
                                   key_presses_.end());
                for (Button* b : key_releases_)
                    if (resolve(b->object().handle())) b->release(true);
                break;
            }
            case InputEvent::Type::PointerDown: {
                Button* b = button_at(e.position);
                if (b && b->interactable) {
                    pointer_presses_.emplace_back(e.pointer, b->object().handle());
                    b->press();
                }
                break;
            }
            case InputEvent::Type::PointerUp: {
                for (size_t i = 0; i < pointer_presses_.size(); ++i) {
                    if (pointer_presses_[i].first != e.pointer) continue;
                    const Handle h = pointer_presses_[i].second;
                    pointer_presses_.erase(pointer_presses_.begin() + long(i));
                    if (Object* o = resolve(h)) {
                        if (auto* b = o->get<Button>()) {
                            const bool inside = rect_of(*o, {}, 1).contains(e.position) && o->active_in_hierarchy();
                            b->release(inside);
                        }
                    }
                    break;
                }
                break;
            }
            case InputEvent::Type::PointerMove: break;
            case InputEvent::Type::AppPause:
            case InputEvent::Type::AppResume: {
                const bool paused = e.type == InputEvent::Type::AppPause;
                backend_.set_audio_paused(paused);
                const size_t n = components_.size();
                for (size_t i = 0; i < n; ++i) {
                    Component* c = components_[i];
                    if (!c || !c->enabled || c->object().pending_destroy() || !c->object().active_in_hierarchy()) continue;
                    c->on_app_pause(paused);
                }
                break;
            }
            case InputEvent::Type::FocusLost:
            case InputEvent::Type::FocusGained: {
                const bool has_focus = e.type == InputEvent::Type::FocusGained;
                const size_t n = components_.size();
                for (size_t i = 0; i < n; ++i) {
                    Component* c = components_[i];
                    if (!c || !c->enabled || c->object().pending_destroy() || !c->object().active_in_hierarchy()) continue;
                    c->on_focus(has_focus);
                }
                break;
            }
            case InputEvent::Type::Quit: request_quit(); break;
        }
    }
    dispatching_.clear();
}

void Engine::emit_draw(Object& root, Vec2 offset, float zoom) {
    std::vector<Object*>& stack = draw_stack_;
    stack.clear();
    stack.push_back(&root);
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (!o->active_self() || o->pending_destroy()) continue;
        const Rect r = rect_of(*o, offset, zoom);
        for (const auto& cp : o->components()) {
            Component* c = cp.get();
            if (!c->enabled) continue;
            if (auto* img = dynamic_cast<Image*>(c)) {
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
            } else if (auto* t = dynamic_cast<Text*>(c)) {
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
                d.font_size = t->font_size * o->world_scale().y * zoom;
                d.align = t->align;
                d.font = t->font;
                d.outline = t->outline;
                d.outline_size = t->outline_size;
                draw_.cmds.push_back(d);
            } else if (auto* ps = dynamic_cast<ParticleSystem*>(c)) {
                const Vec3 base = o->world_position();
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
        const auto& ch = o->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
}

void Engine::build_draw_list() {
    draw_.reset();
    if (draw_.cmds.capacity() < 512) draw_.cmds.reserve(512);
    const View v = world_view(order_);
    draw_.clear = v.clear;
    for (Object* o : order_)
        if (!o->parent() && o->layer() == Layer::World) emit_draw(*o, v.offset, v.zoom);
    for (Object* o : order_)
        if (!o->parent() && o->layer() == Layer::Ui) emit_draw(*o, {}, 1);
}

}  // namespace lb
