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
// cached; a label not drawn for a while is freed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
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

    // For tests and the frame statistics.
    int pictures_loaded() const { return pictures_loaded_; }
    int pictures_failed() const { return pictures_failed_; }
    long text_renders() const { return text_renders_; }
    size_t cached_labels() const { return labels_.size(); }

private:
    // One texture of a picture: `w` x `h` pixels with `tint` multiplied in.
    struct Variant {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        uint32_t tint = 0xFFFFFFFF;       // RGBA
        bool opaque = false;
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
        bool tried = false, failed = false, base_failed = false;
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
    struct FontEntry {
        Font font;
        int px;
        int outline;
        TTF_Font* ttf;
    };

    Picture* picture(const DrawCmd& d, const Letterbox& box);
    bool ensure_base(const DrawCmd& d, Picture& p);
    void refit(const DrawCmd& d, Picture& p, int w, int h, uint32_t tint);
    SDL_Surface* decode(const DrawCmd& d);
    SDL_Surface* decode_source(std::string_view name, std::string& why) const;
    void predecode(const DrawList& list, float scale);
    void drop_predecoded();
    struct Predecoded {
        int32_t id = -1;
        std::string_view name;
        SDL_Surface* surface = nullptr;
        std::string why;
        bool done = false;
    };
    std::vector<Predecoded> predecoded_;   // this frame's new pictures, decoded side by side
    bool parallel_decode_ = true;
    bool make_variant(SDL_Surface* source, int w, int h, uint32_t tint, const Slice& slice, float scale,
                      bool find_parts, Variant& out);
    void free_picture(Picture& p);
    bool draw_copy(const DrawCmd& d, const Letterbox& box, Picture& p);
    const Label* label(const DrawCmd& d, float scale);
    TTF_Font* font(Font kind, int px, int outline);
    void sweep_labels();

    // Shapes are built from pieces given as local offsets from the command's
    // centre (canvas units, y up) with their texture coordinates (0..1, v
    // down). Unrotated pieces are plain copies, which every renderer does
    // exactly; rotated ones become triangles.
    void begin_shape(const DrawCmd& d, const Letterbox& box, SDL_Texture* texture, int tex_w, int tex_h);
    void piece(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1);
    int vertex(float u, float v, float tu, float tv);
    void flush();

    void draw_sprite(const DrawCmd& d, const Letterbox& box);
    void draw_rect(const DrawCmd& d, const Letterbox& box);
    void draw_text(const DrawCmd& d, const Letterbox& box);

    SDL_Renderer* sdl_;
    ContentReader read_;
    std::vector<Picture> pictures_;                 // by sprite id
    Uint32 opaque_format_ = SDL_PIXELFORMAT_ARGB8888;
    std::unordered_map<uint64_t, Label> labels_;    // by text_key
    std::vector<FontEntry> fonts_;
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
    int shape_tex_w_ = 0, shape_tex_h_ = 0;

    long frame_ = 0;
    int pictures_loaded_ = 0, pictures_failed_ = 0;
    long text_renders_ = 0;
    bool ttf_ok_ = false;
};

}  // namespace lb::sdl

namespace lb {

// Renders one draw list into a width x height PNG with a software renderer
// (no display needed). False with `error` set when the picture could not be
// made or written.
bool render_png(const DrawList& list, int width, int height, const std::filesystem::path& out, std::string& error);

}  // namespace lb
