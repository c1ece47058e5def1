// Something drawn over the whole game by a desktop service (test ads, a
// notice) that can take the pointer while it is up, the way a phone's ad
// view sits above the game view.
#pragma once

#include "engine/backend.h"
#include "engine/draw_list.h"

#include <cmath>
#include <string_view>

namespace lb::sdl {

class Overlay {
public:
    virtual ~Overlay() = default;
    // Appends this frame's commands (canvas units) to `out`.
    virtual void draw(DrawList& out) = 0;
    // Offered every new pointer press; true = the overlay took it (its
    // release goes to the overlay too).
    virtual bool take_pointer(const InputEvent& down) = 0;
    virtual void pointer_up(const InputEvent& /*up*/) {}
    // Offered keys; true = taken (the game does not see the key).
    virtual bool take_key(Key /*key*/, bool /*down*/) { return false; }
};

// Small command builders for overlays (canvas units).
namespace draw {


// Label keys of our own; the engine's keys always have a non-zero slot in
// the upper half, so these cannot collide with a game label.
enum : uint64_t { kTitleKey = 0xAD01, kAdvertiserKey, kCountdownKey, kSkipKey, kBannerKey, kNoticeKey };

inline void sprite_cmd(DrawList& out, Sprite picture, Vec2 center, Vec2 size) {
    DrawCmd d;
    d.kind = DrawCmd::Kind::Sprite;
    d.sprite = picture;
    d.center = center;
    d.size = size;
    out.cmds.push_back(d);
}

inline void rect_cmd(DrawList& out, Vec2 center, Vec2 size, Color color) {
    DrawCmd d;
    d.kind = DrawCmd::Kind::Rect;
    d.center = center;
    d.size = size;
    d.color = color;
    out.cmds.push_back(d);
}

inline void text_cmd(DrawList& out, uint64_t key, uint32_t version, std::string_view text, Vec2 center, Vec2 size,
              float font_size, Font font, Color color = {1, 1, 1, 1}) {
    DrawCmd d;
    d.kind = DrawCmd::Kind::Text;
    d.text = text;
    d.text_key = key;
    d.text_version = version;
    d.center = center;
    d.size = size;
    d.font_size = font_size;
    d.font = font;
    d.color = color;
    d.outline = {0.08f, 0.04f, 0.16f, 1};
    d.outline_size = 4;
    out.cmds.push_back(d);
}

inline bool inside(Vec2 p, float cx, float cy, float w, float h) {
    return std::fabs(p.x - cx) <= w * 0.5f && std::fabs(p.y - cy) <= h * 0.5f;
}

}  // namespace draw

}  // namespace lb::sdl
