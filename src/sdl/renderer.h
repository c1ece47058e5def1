// Draws the engine's draw list with an SDL_Renderer: sprites (tint,
// rotation, nine-slice, vertical tiling), plain rectangles and text labels.
// Works the same on a window's renderer and on a software renderer over an
// offscreen surface (screenshots, tests).
//
//   Renderer r(sdl_renderer);
//   r.draw_frame(list, fit_canvas(w, h));   // clear + the list
//   r.draw(overlay_list, box);              // more on top, same frame
//
// Pictures load lazily from <content>/art/<name>.png; a picture that cannot
// be loaded is reported once and then drawn as nothing. Pictures are made
// for the 1080 x 1920 canvas, so each is kept scaled to the window's scale
// (remade from the file after a resize), and the size and tint it is first
// drawn at is kept ready as well: a steady layout draws as plain copies,
// which every renderer does fastest. Opaque copies skip blending; see-through
// ones draw only their parts that are not clear.
// Labels are rendered once per (label, version, pixel size, colour) and
// cached; a label not drawn for a while is freed. Live labels (counters,
// whose text changes while they are shown) are drawn glyph by glyph from a
// cache of white glyphs per font and size, tinted as they are copied, and
// scaled for a pop instead of rendered at each size: a steady frame makes
// nothing new.
#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "sdl/letterbox.h"
#include "engine/draw_list.h"
#include "platform/content.h"

typedef struct _TTF_Font TTF_Font;

namespace lb::sdl {

// The font files looked for in the content, best first, for each kind of label.
const std::vector<std::string>& font_candidates(Font font);

class Renderer {
public:
    // Pictures (art/<name>.png) and fonts (fonts/...) come through `read`;
    // empty: the platform's read_content.
    // target_format: the pixel format drawn into (the window's), which
    // opaque pictures are kept in; unknown = ARGB8888.
    explicit Renderer(SDL_Renderer* renderer, ContentReader read = {},
                      Uint32 target_format = SDL_PIXELFORMAT_UNKNOWN);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Black bars, the list's clear colour over the canvas, then the list.
    void draw_frame(const DrawList& list, const Letterbox& box);
    // The list's commands only, over whatever is drawn already.
    void draw(const DrawList& list, const Letterbox& box);

    // New pictures of a frame are decoded side by side (on by default; the
    // benchmark compares).
    void set_parallel_decode(bool on) { parallel_decode_ = on; }
    // Scaled copies (an animation, a bar that shrinks) sample the nearest
    // pixel. For SDL's software renderer drawing a window: it makes and frees
    // two surfaces for every linearly scaled copy, which a steady frame must
    // not; copies at their exact size, most of a frame, look the same.
    void set_nearest_scaling(bool on) { scale_mode_ = on ? SDL_ScaleModeNearest : SDL_ScaleModeLinear; }
    // SDL's software renderer drawing into `target` (a window's surface, or
    // the surface it was made over): scaled copies are filtered bilinearly
    // by our own blit straight into it, as a GPU filters, with nothing made
    // per copy. Set again each frame (a window's surface changes with its
    // size); null: SDL draws them (nearest, with set_nearest_scaling).
    void set_smooth_target(SDL_Surface* target) { smooth_target_ = target; }
    // Pictures that arrive later (the browser fetches them when first drawn):
    // one not here yet is drawn as nothing and tried again the next frame.
    void set_content_ready(std::function<bool(std::string_view)> ready) { ready_ = std::move(ready); }
    // Starts decoding these pictures (art names) at the window scale `scale`
    // on threads of their own, for a screen that is about to show: its first
    // frame then takes them as they are done instead of decoding them there.
    // What is never drawn is let go a few seconds later.
    void prefetch(const std::vector<std::string>& names, float scale);

    // For tests and the frame statistics.
    int pictures_loaded() const { return pictures_loaded_; }
    int pictures_prefetched() const { return pictures_prefetched_; }   // of them, taken from a prefetch
    int pictures_failed() const { return pictures_failed_; }
    long text_renders() const { return text_renders_; }
    size_t cached_labels() const { return labels_.size(); }
    long glyph_renders() const { return glyph_renders_; }

private:
    // One texture of a picture: `w` x `h` pixels with `tint` multiplied in.
    struct Variant {
        SDL_Texture* texture = nullptr;
        // The same pixels for scaled copies and shapes, on the software
        // renderer: one texture drawn both at its size and scaled has its
        // blit mapped again at each switch, which allocates. Null: `texture`.
        SDL_Texture* scaled = nullptr;
        int w = 0, h = 0;
        uint32_t tint = 0xFFFFFFFF;       // RGBA
        bool opaque = false;
        bool blended = false;              // drawn see-through once: stays blended (see use_base)
        Slice slice;                       // nine-slice borders it was made with
        std::vector<SDL_Rect> parts;       // where it is not clear; empty = all of it
    };
    struct Picture {
        int w = 0, h = 0;                  // source pixels
        Variant base;                      // the source at the window's scale, untinted
        Variant fit;                       // as first drawn: exact size and tint
        float scale = 0;                   // the window scale `base` was made for
        // A steady new size or tint (the first draw was mid-animation) gets
        // its own exact texture after a while, a few times at most.
        int want_w = 0, want_h = 0;
        uint32_t want_tint = 0;
        int want_frames = 0, refits = 0;
        bool symmetric = false;            // looks the same at any rotation
        bool opaque = false;               // the file has no see-through pixel
        long made_frame = 0;               // when its first texture was made
        bool tried = false, failed = false, base_failed = false;
        // The decoded pixels, kept a little while after the first draw made
        // only its exact copy: an animated picture soon needs `base` too.
        SDL_Surface* source = nullptr;
        long source_frame = 0;
    };
    // A file decoded at a size its first draw needs (see decode_scale).
    struct Decoded {
        SDL_Surface* surface = nullptr;    // null: `why` in the caller
        int w = 0, h = 0;                  // the file's own size
        bool opaque = false;               // by the file's header: no pixel is see-through
    };
    // One character, white, as a one-character label would be rendered:
    // the outline ring and the body apart, so every ring goes under every body.
    struct Glyph {
        SDL_Texture* body = nullptr;
        SDL_Texture* ring = nullptr;
        SDL_Texture* body_scaled = nullptr;   // for a pop (see Variant::scaled)
        SDL_Texture* ring_scaled = nullptr;
        int body_w = 0, body_h = 0, ring_w = 0, ring_h = 0;
        int offset = 0;    // where the picture starts from the pen (a negative bearing)
        int advance = 0;
        bool tried = false;
    };
    struct Face {
        Font font = Font::Display;
        int px = 0, outline = 0;
        TTF_Font* inner = nullptr;
        TTF_Font* outer = nullptr;
        int height = 0;
        std::array<Glyph, 96> ascii{};                      // ' ' to DEL
        std::vector<std::pair<uint32_t, Glyph>> others;     // the rest, as met
    };
    struct Label {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;           // pixels
        int pad = 0;                // outline margin around the glyphs, pixels
        uint32_t version = 0;
        int px = 0, outline_px = 0, wrap_px = 0;
        uint32_t rgb = 0, outline_rgba = 0;
        Font font = Font::Display;
        TextAlign align = TextAlign::Center;
        long last_used = 0;
    };
    // A live label: the glyphs it is drawn from, chosen at the size it was
    // first shown at. Kept in a list reserved once, so a new one (each song
    // makes its own) takes no memory in the middle of a song.
    struct LiveLabel {
        uint64_t key = 0;
        Face* face = nullptr;
        float face_scale = 0;          // the window scale the face was chosen at
        long last_used = 0;
    };
    struct FontEntry {
        Font font;
        int px;
        int outline;
        TTF_Font* ttf;
    };

    Picture* picture(const DrawCmd& d, const Letterbox& box);
    bool ensure_base(const DrawCmd& d, Picture& p);
    void refit(const DrawCmd& d, Picture& p, int w, int h, uint32_t tint);
    Decoded decode(const DrawCmd& d, float scale, int need_w, int need_h);
    // whole_if_small: a small picture at its own size, whatever it is drawn at.
    Decoded decode_source(std::string_view name, float scale, int need_w, int need_h, std::string& why,
                          bool whole_if_small = false) const;
    void predecode(const DrawList& list, const Letterbox& box);
    void drop_predecoded();
    void drop_old_sources();
    struct Predecoded {
        int32_t id = -1;
        std::string_view name;
        int need_w = 0, need_h = 0;
        Decoded decoded;
        std::string why;
        bool done = false;
    };
    // A picture decoded ahead by prefetch(); `done` is set by its thread.
    struct Prefetched {
        int32_t id = -1;     // sprite id
        std::string name;
        float scale = 0;
        Decoded decoded;
        std::string why;
        bool done = false;   // under prefetch_mutex_
        long asked_frame = 0;
    };
    bool take_prefetched(int32_t id, float scale, int need_w, int need_h, Decoded& out, std::string& why);
    bool prefetching(int32_t id, float scale) const;
    void drop_old_prefetches(bool all);
    std::vector<std::unique_ptr<Prefetched>> prefetched_;
    std::vector<std::thread> prefetch_threads_;
    mutable std::mutex prefetch_mutex_;
    std::condition_variable prefetch_done_;
    int pictures_prefetched_ = 0;
    std::vector<int32_t> kept_sources_;    // pictures holding `source`
    std::vector<Predecoded> predecoded_;   // this frame's new pictures, decoded side by side
    bool parallel_decode_ = true;
    SDL_ScaleMode scale_mode_ = SDL_ScaleModeLinear;
    SDL_Surface* smooth_target_ = nullptr;
    std::vector<int> taps_;   // a smooth copy's columns: source x and weight, reused
    bool smooth_copy(SDL_Texture* texture, const SDL_Rect& src, const SDL_Rect& dst, const SDL_Rect& shown);
    SDL_Texture* make_twin(SDL_Surface* pixels) const;
    bool software_ = false;   // SDL's software renderer
    SDL_Texture* made(SDL_Texture* t) const;   // the scale mode set
    bool make_variant(SDL_Surface* source, const Picture& p, int w, int h, uint32_t tint, const Slice& slice,
                      float scale, bool find_parts, Variant& out, bool twin = false);
    bool make_base(SDL_Surface* source, Picture& p);
    void free_picture(Picture& p);
    bool draw_copy(const DrawCmd& d, const Letterbox& box, Picture& p);
    SDL_Texture* use_base(Picture& p, bool see_through);
    const Label* label(const DrawCmd& d, float scale);
    TTF_Font* font(Font kind, int px, int outline);
    void sweep_labels();
    Face* face(Font kind, int px, int outline);
    const Glyph* glyph(Face& f, uint32_t cp);
    void free_glyph(Glyph& g);
    bool draw_live_text(const DrawCmd& d, const Letterbox& box);

    // Shapes are built from pieces given as local offsets from the command's
    // centre (canvas units, y up) with their texture coordinates (0..1, v
    // down). Unrotated pieces are plain copies, which every renderer does
    // exactly; rotated ones become triangles.
    void begin_shape(const DrawCmd& d, const Letterbox& box, SDL_Texture* texture, int tex_w, int tex_h,
                     SDL_Texture* scaled = nullptr);
    void piece(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1);
    void copy(SDL_Texture* one, SDL_Texture* scaled, const SDL_Rect& src, const SDL_Rect& dst);
    int vertex(float u, float v, float tu, float tv);
    void flush();

    void draw_sprite(const DrawCmd& d, const Letterbox& box);
    void draw_rect(const DrawCmd& d, const Letterbox& box);
    void draw_text(const DrawCmd& d, const Letterbox& box);

    SDL_Renderer* sdl_;
    ContentReader read_;
    std::function<bool(std::string_view)> ready_;
    std::vector<Picture> pictures_;                 // by sprite id
    Uint32 opaque_format_ = SDL_PIXELFORMAT_ARGB8888;
    std::unordered_map<uint64_t, Label> labels_;    // by text_key
    std::vector<FontEntry> fonts_;
    std::vector<std::unique_ptr<Face>> faces_;
    std::vector<LiveLabel> live_;
    LiveLabel& live_label(uint64_t key);
    bool font_missing_reported_[2] = {false, false};
    // A font's file, read once and kept for as long as fonts opened from it.
    std::vector<uint8_t> font_bytes_[2];
    std::string font_file_[2];
    std::string text_buffer_;

    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    SDL_Color shape_color_{255, 255, 255, 255};
    Vec2 shape_center_;              // window pixels
    float shape_cos_ = 1, shape_sin_ = 0, shape_scale_ = 1;
    bool shape_rotated_ = false;
    SDL_Texture* shape_texture_ = nullptr;
    SDL_Texture* shape_scaled_ = nullptr;
    SDL_Rect clip_{0, 0, 0, 0};      // where this list draws: the canvas, inside the output
    int shape_tex_w_ = 0, shape_tex_h_ = 0;

    long frame_ = 0;
    int pictures_loaded_ = 0, pictures_failed_ = 0;
    long text_renders_ = 0;
    long glyph_renders_ = 0;
    bool ttf_ok_ = false;
};

}  // namespace lb::sdl

namespace lb {

// Renders one draw list into a width x height PNG with a software renderer
// (no display needed). False with `error` set when the picture could not be
// made or written.
bool render_png(const DrawList& list, int width, int height, const std::filesystem::path& out, std::string& error);

}  // namespace lb
