// Index: [fonts] [pictures] [labels] [geometry] [commands] [png]
#include "sdl/renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <SDL_image.h>
#include <SDL_ttf.h>

#include "engine/build_list.h"
#include "sdl/picture.h"
#include "platform/log.h"

namespace lb::sdl {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kMaxTiles = 256;           // a hold bar is a few tiles; this only stops a runaway loop
constexpr long kLabelKeepFrames = 300;   // labels unseen this long are freed
constexpr long kSweepEvery = 120;

uint8_t to_byte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

uint32_t pack_rgb(Color c) { return uint32_t(to_byte(c.r)) << 16 | uint32_t(to_byte(c.g)) << 8 | to_byte(c.b); }
uint32_t pack_rgba(Color c) { return pack_rgb(c) << 8 | to_byte(c.a); }

}  // namespace

// ===========================================================================
// [fonts]
// ===========================================================================

const std::vector<std::string>& font_candidates(Font font) {
    // Copied into the content from Debian's fonts-league-spartan (headings)
    // and fonts-dejavu-core (the rest, and the fallback for headings).
    static const std::vector<std::string> display = {"fonts/LeagueSpartan-Bold.otf", "fonts/DejaVuSans-Bold.ttf"};
    static const std::vector<std::string> body = {"fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf"};
    return font == Font::Display ? display : body;
}

TTF_Font* Renderer::font(Font kind, int px, int outline) {
    for (const FontEntry& f : fonts_)
        if (f.font == kind && f.px == px && f.outline == outline) return f.ttf;
    const int k = kind == Font::Display ? 1 : 0;
    std::string tried;
    if (font_bytes_[k].empty()) {
        for (const std::string& path : font_candidates(kind)) {
            ContentBytes c = read_(path, ContentKind::Font);
            if (c && !c.bytes.empty()) {
                font_bytes_[k] = std::move(c.bytes);
                font_file_[k] = path;
                break;
            }
            tried += (tried.empty() ? "" : "; ") + (c ? path + ": empty" : c.error);
        }
    }
    TTF_Font* ttf = nullptr;
    if (!font_bytes_[k].empty()) {
        // The bytes stay in font_bytes_ for as long as the font is open.
        SDL_RWops* rw = SDL_RWFromConstMem(font_bytes_[k].data(), int(font_bytes_[k].size()));
        ttf = rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
        if (!ttf) tried = font_file_[k] + ": " + TTF_GetError();
    }
    if (!ttf) {
        if (!font_missing_reported_[k]) {
            font_missing_reported_[k] = true;
            log_error(std::string("no usable font for ") + (kind == Font::Display ? "headings" : "body text") +
                      " in the content (" + tried + "); labels are not drawn");
        }
        return nullptr;
    }
    TTF_SetFontHinting(ttf, TTF_HINTING_LIGHT);
    if (outline > 0) TTF_SetFontOutline(ttf, outline);
    fonts_.push_back({kind, px, outline, ttf});
    return ttf;
}

Renderer::Renderer(SDL_Renderer* renderer, ContentReader read, Uint32 target_format)
    : sdl_(renderer), read_(read ? std::move(read) : ContentReader(lb::read_content)) {
    // Opaque pictures in the target's own format copy without conversion,
    // where the renderer takes textures of that format.
    SDL_RendererInfo info{};
    if (target_format != SDL_PIXELFORMAT_UNKNOWN && SDL_BITSPERPIXEL(target_format) == 32 &&
        SDL_GetRendererInfo(renderer, &info) == 0) {
        const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        for (Uint32 i = 0; i < info.num_texture_formats; ++i)
            if (software || info.texture_formats[i] == target_format) {
                opaque_format_ = target_format;
                break;
            }
    }
    ttf_ok_ = TTF_Init() == 0;
    if (!ttf_ok_) log_error(std::string("text rendering is off: ") + TTF_GetError());
    vertices_.reserve(64);
    indices_.reserve(96);
    text_buffer_.reserve(256);
    labels_.reserve(128);
    pictures_.reserve(128);
}

Renderer::~Renderer() {
    for (auto& p : pictures_) free_picture(p);
    for (auto& [key, l] : labels_)
        if (l.texture) SDL_DestroyTexture(l.texture);
    for (auto& f : fonts_) TTF_CloseFont(f.ttf);
    if (ttf_ok_) TTF_Quit();
}

// ===========================================================================
// [pictures]
// ===========================================================================

// Decodes the picture's file into a 32-bit surface with alpha.
// A picture's file decoded, or null with `why`; touches nothing of the
// renderer, so several can run at once.
SDL_Surface* Renderer::decode_source(std::string_view name, std::string& why) const {
    std::string path = "art/";
    path += name;
    path += ".png";
    try {
        const ContentBytes c = read_(path, ContentKind::Picture);
        SDL_Surface* s = c ? decode_picture(c.bytes, why) : nullptr;
        // The reader's line starts with the path; say it once.
        if (!s && !c)
            why = c.error.compare(0, path.size() + 2, path + ": ") == 0 ? c.error.substr(path.size() + 2) : c.error;
        return s;
    } catch (const std::bad_alloc&) {
        // On a decoding thread nothing may escape: the picture is drawn as
        // nothing. Short enough to need no memory of its own.
        why = "out of memory";
        return nullptr;
    }
}

SDL_Surface* Renderer::decode(const DrawCmd& d) {
    std::string why;
    SDL_Surface* s = nullptr;
    // Decoded already with the rest of its frame's new pictures?
    for (Predecoded& p : predecoded_)
        if (p.id == d.sprite.id && p.done) {
            s = std::exchange(p.surface, nullptr);
            why = std::move(p.why);
            p.id = -1;
            break;
        }
    if (!s && why.empty()) s = decode_source(d.sprite.name(), why);
    if (!s) log_error("picture art/" + std::string(d.sprite.name()) + ".png cannot be loaded: " + why + " (drawn as nothing)");
    return s;
}

// A frame that shows several pictures for the first time (a new screen)
// decodes them side by side before drawing, instead of one after another.
void Renderer::predecode(const DrawList& list, float scale) {
    predecoded_.clear();
    if (!parallel_decode_) return;
    for (const DrawCmd& d : list.cmds) {
        if (d.kind != DrawCmd::Kind::Sprite || !d.sprite.valid() || d.color.a <= 0.001f) continue;
        const auto id = size_t(d.sprite.id);
        if (id < pictures_.size() && (pictures_[id].failed || (pictures_[id].tried && pictures_[id].scale == scale)))
            continue;
        bool listed = false;
        for (const Predecoded& p : predecoded_) listed = listed || p.id == d.sprite.id;
        if (!listed) predecoded_.push_back({d.sprite.id, d.sprite.name(), nullptr, {}, false});
    }
    if (predecoded_.size() < 2) {
        predecoded_.clear();
        return;
    }
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    predecoded_.clear();   // no threads in this build: each decodes as it is drawn
#else
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = std::min<size_t>(predecoded_.size(), std::min(cores, 8u));
    std::atomic<size_t> next{0};
    auto work = [this, &next] {
        for (size_t i = next++; i < predecoded_.size(); i = next++) {
            Predecoded& p = predecoded_[i];
            p.surface = decode_source(p.name, p.why);
            p.done = true;
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    try {
        // SDL keeps an error buffer per thread that fails a decode; only its
        // own threads free theirs on exit.
        for (size_t i = 1; i < workers; ++i) threads.emplace_back([&work] {
            work();
            SDL_TLSCleanup();
        });
    } catch (const std::system_error&) {
        // No more threads to be had: this one decodes the rest.
    }
    work();
    for (std::thread& t : threads) t.join();
#endif
}

void Renderer::drop_predecoded() {
    for (Predecoded& p : predecoded_)
        if (p.surface) SDL_FreeSurface(p.surface);
    predecoded_.clear();
}

namespace {

// Whether a small picture looks the same at every rotation (rings, dots,
// soft glows): its pixels compared along circles around the centre.
bool radially_symmetric(const SDL_Surface* s) {
    if (s->w != s->h || s->w > 128 || s->w < 4) return false;
    const auto* px = static_cast<const uint32_t*>(s->pixels);
    const int pitch = s->pitch / 4;
    const float c = float(s->w - 1) * 0.5f;
    // Bilinear, so antialiased edges compare fairly at every angle.
    auto channel = [&](float x, float y, int shift) {
        x = std::clamp(x, 0.0f, float(s->w - 1));
        y = std::clamp(y, 0.0f, float(s->h - 1));
        const int x0 = int(x), y0 = int(y), x1 = std::min(x0 + 1, s->w - 1), y1 = std::min(y0 + 1, s->h - 1);
        const float fx = x - float(x0), fy = y - float(y0);
        // Colours weighted by alpha: a clear pixel's colour is never seen.
        auto v = [&](int xx, int yy) {
            const uint32_t p = px[yy * pitch + xx];
            const float a = float(p >> 24);
            return shift == 24 ? a : float((p >> shift) & 0xFF) * a / 255.0f;
        };
        return (v(x0, y0) * (1 - fx) + v(x1, y0) * fx) * (1 - fy) + (v(x0, y1) * (1 - fx) + v(x1, y1) * fx) * fy;
    };
    for (float r = 1; r < c; r += 1.0f)
        for (int shift = 0; shift < 32; shift += 8) {
            float lo = 255, hi = 0;
            for (int step = 0; step < 36; ++step) {
                const float a = float(step) * kPi / 18.0f;
                const float v = channel(c + r * std::cos(a), c + r * std::sin(a), shift);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            if (hi - lo > 40) return false;
        }
    return true;
}

// Rectangles covering the surface's pixels that are not fully clear, in
// bands of rows; long clear gaps inside a band are left out.
void clear_free_parts(const SDL_Surface* s, std::vector<SDL_Rect>& out) {
    constexpr int kBand = 16, kMinGap = 48;
    out.clear();
    const auto* px = static_cast<const uint32_t*>(s->pixels);
    const int pitch = s->pitch / 4;
    long covered = 0;
    std::vector<uint8_t> used(size_t(s->w));
    for (int y0 = 0; y0 < s->h; y0 += kBand) {
        const int y1 = std::min(s->h, y0 + kBand);
        std::fill(used.begin(), used.end(), 0);
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < s->w; ++x)
                if (px[y * pitch + x] >> 24) used[size_t(x)] = 1;
        int x = 0;
        while (x < s->w) {
            while (x < s->w && !used[size_t(x)]) ++x;
            if (x >= s->w) break;
            int end = x, gap = 0, last = x;
            while (end < s->w && gap < kMinGap) {
                if (used[size_t(end)]) { last = end; gap = 0; } else { ++gap; }
                ++end;
            }
            out.push_back({x, y0, last + 1 - x, y1 - y0});
            covered += long(last + 1 - x) * (y1 - y0);
            x = last + 1;
        }
    }
    // Mostly covered anyway: one copy is cheaper than many.
    if (covered * 10 > long(s->w) * s->h * 8) out.clear();
}

// The source stretched to w x h as a nine-slice: borders keep their size in
// canvas units (shrunk together when they do not fit), the middle stretches.
bool stretch_sliced(SDL_Surface* source, SDL_Surface* out, const Slice& s, float scale) {
    const float w = float(out->w), h = float(out->h);
    float k = 1;
    if ((s.left + s.right) * scale > w) k = std::min(k, w / ((s.left + s.right) * scale));
    if ((s.bottom + s.top) * scale > h) k = std::min(k, h / ((s.bottom + s.top) * scale));
    const int xs[4] = {0, int(std::lround(s.left * k * scale)), int(std::lround(w - s.right * k * scale)), out->w};
    const int ys[4] = {0, int(std::lround(s.top * k * scale)), int(std::lround(h - s.bottom * k * scale)), out->h};
    const int us[4] = {0, int(s.left), source->w - int(s.right), source->w};
    const int vs[4] = {0, int(s.top), source->h - int(s.bottom), source->h};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            SDL_Rect src{us[c], vs[r], us[c + 1] - us[c], vs[r + 1] - vs[r]};
            SDL_Rect dst{xs[c], ys[r], xs[c + 1] - xs[c], ys[r + 1] - ys[r]};
            if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) continue;
            if (SDL_SoftStretchLinear(source, &src, out, &dst) != 0) return false;
        }
    return true;
}

}  // namespace

// A texture of the source scaled (linearly, as the renderer itself would) to
// w x h, as a nine-slice when `slice` has borders, with the tint multiplied
// in the way colour and alpha modulation do.
bool Renderer::make_variant(SDL_Surface* source, int w, int h, uint32_t tint, const Slice& slice, float scale,
                            bool find_parts, Variant& out) {
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!scaled) return false;
    bool stretched;
    if (slice.any()) {
        stretched = stretch_sliced(source, scaled, slice, scale);
    } else if (w == source->w && h == source->h) {
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        stretched = SDL_BlitSurface(source, nullptr, scaled, nullptr) == 0;
    } else {
        stretched = SDL_SoftStretchLinear(source, nullptr, scaled, nullptr) == 0;
    }
    if (!stretched) {
        SDL_FreeSurface(scaled);
        return false;
    }
    const uint32_t tr = tint >> 24, tg = (tint >> 16) & 0xFF, tb = (tint >> 8) & 0xFF, ta = tint & 0xFF;
    auto* px = static_cast<uint32_t*>(scaled->pixels);
    const int pitch = scaled->pitch / 4;
    bool opaque = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t& v = px[y * pitch + x];
            uint32_t a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            if (tint != 0xFFFFFFFF) {
                a = a * ta / 255;
                r = r * tr / 255;
                g = g * tg / 255;
                b = b * tb / 255;
                v = a << 24 | r << 16 | g << 8 | b;
            }
            if (a != 255) opaque = false;
        }
    out.parts.clear();
    if (!opaque && find_parts) clear_free_parts(scaled, out.parts);
    SDL_Surface* final_surface = scaled;
    if (opaque && opaque_format_ != SDL_PIXELFORMAT_ARGB8888) {
        if (SDL_Surface* c = SDL_ConvertSurfaceFormat(scaled, opaque_format_, 0)) {
            SDL_FreeSurface(scaled);
            final_surface = c;
        }
    }
    out.texture = SDL_CreateTextureFromSurface(sdl_, final_surface);
    SDL_FreeSurface(final_surface);
    if (!out.texture) return false;
    SDL_SetTextureBlendMode(out.texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    out.w = w;
    out.h = h;
    out.tint = tint;
    out.opaque = opaque;
    out.slice = slice;
    return true;
}

void Renderer::free_picture(Picture& p) {
    for (Variant* v : {&p.base, &p.fit}) {
        if (v->texture) SDL_DestroyTexture(v->texture);
        *v = Variant{};
    }
    p.scale = 0;
    p.tried = false;
    p.want_frames = p.refits = 0;
    p.base_failed = false;
}

void Renderer::refit(const DrawCmd& d, Picture& p, int w, int h, uint32_t tint) {
    constexpr int kSteadyFrames = 30, kMaxRefits = 4;
    if (p.refits >= kMaxRefits || w > 4096 || h > 4096) return;
    // The window-scale texture already copies 1:1 at that size.
    if (p.base.texture && w == p.base.w && h == p.base.h && tint == 0xFFFFFFFF && !d.slice.any()) return;
    if (w != p.want_w || h != p.want_h || tint != p.want_tint) {
        p.want_w = w;
        p.want_h = h;
        p.want_tint = tint;
        p.want_frames = 0;
        return;
    }
    if (++p.want_frames < kSteadyFrames) return;
    p.want_frames = 0;
    ++p.refits;
    SDL_Surface* source = decode(d);
    if (!source) return;
    Variant fit;
    if (make_variant(source, w, h, tint, d.slice, p.scale, true, fit)) {
        if (p.fit.texture) SDL_DestroyTexture(p.fit.texture);
        p.fit = std::move(fit);
    }
    SDL_FreeSurface(source);
}

// The picture ready for this window scale, or null when it cannot be drawn.
// Made from the file the first time, and again when the scale changed.
namespace {

// Where an upright sprite lands, in whole window pixels: the same edges the
// piecewise path snaps to, so a kept texture of this size copies 1:1.
SDL_Rect copy_rect(const DrawCmd& d, const Letterbox& box) {
    const Vec2 c = canvas_to_window(box, d.center);
    const float hw = d.size.x * 0.5f * box.scale, hh = d.size.y * 0.5f * box.scale;
    const float left = std::round(c.x - hw), right = std::round(c.x + hw);
    const float top = std::round(c.y - hh), bottom = std::round(c.y + hh);
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

bool is_upright(const DrawCmd& d) { return std::fabs(std::remainder(d.rotation, 360.0f)) <= 0.001f; }

}  // namespace

// The picture ready for this window scale, or null when it cannot be drawn.
// Made from the file the first time, and again when the scale changed. Only
// the texture this first draw needs is made: its exact copy when it is drawn
// upright at another size or tint, else the window-scale one; the other is
// made from the file when a later draw needs it.
Renderer::Picture* Renderer::picture(const DrawCmd& d, const Letterbox& box) {
    const float scale = box.scale;
    if (!d.sprite.valid() || scale <= 0) return nullptr;
    const auto id = size_t(d.sprite.id);
    if (id >= pictures_.size()) pictures_.resize(id + 1);
    Picture& p = pictures_[id];
    if (p.failed) return nullptr;
    if (p.tried && p.scale == scale) return &p;
    if (p.tried) free_picture(p);
    p.tried = true;
    SDL_Surface* source = decode(d);
    if (!source) {
        p.failed = true;
        ++pictures_failed_;
        return nullptr;
    }
    p.w = source->w;
    p.h = source->h;
    p.symmetric = radially_symmetric(source);
    p.scale = scale;
    const int bw = std::max(1, int(std::lround(float(p.w) * scale)));
    const int bh = std::max(1, int(std::lround(float(p.h) * scale)));
    const SDL_Rect at = copy_rect(d, box);
    const uint32_t tint = pack_rgba(d.color);
    const bool copy = !d.tile_vertically && (is_upright(d) || p.symmetric) && at.w > 0 && at.h > 0 &&
                      at.w <= 4096 && at.h <= 4096;
    bool ok;
    if (copy && (at.w != bw || at.h != bh || tint != 0xFFFFFFFF || d.slice.any()))
        ok = make_variant(source, at.w, at.h, tint, d.slice, scale, true, p.fit);
    else
        ok = make_variant(source, bw, bh, 0xFFFFFFFF, Slice{}, scale, false, p.base);
    SDL_FreeSurface(source);
    if (!ok) {
        log_error("picture " + std::string(d.sprite.name()) + " cannot be made a texture: " + SDL_GetError());
        p.failed = true;
        ++pictures_failed_;
        return nullptr;
    }
    ++pictures_loaded_;
    return &p;
}

// The window-scale texture, made from the file the first time a draw needs it.
bool Renderer::ensure_base(const DrawCmd& d, Picture& p) {
    if (p.base.texture) return true;
    if (p.base_failed) return false;
    SDL_Surface* source = decode(d);
    const int bw = std::max(1, int(std::lround(float(p.w) * p.scale)));
    const int bh = std::max(1, int(std::lround(float(p.h) * p.scale)));
    const bool ok = source && make_variant(source, bw, bh, 0xFFFFFFFF, Slice{}, p.scale, false, p.base);
    if (source) SDL_FreeSurface(source);
    if (!ok) p.base_failed = true;
    return ok;
}

// ===========================================================================
// [labels]
// ===========================================================================

const Renderer::Label* Renderer::label(const DrawCmd& d, float scale) {
    if (!ttf_ok_) return nullptr;
    const int px = std::clamp(int(std::lround(d.font_size * scale)), 1, 2000);
    const int outline_px = (d.outline_size > 0 && d.outline.a > 0.001f)
                               ? std::max(1, int(std::lround(d.outline_size * scale)))
                               : 0;
    const int wrap_px = d.size.x > 0 ? std::max(1, int(d.size.x * scale)) : 0;
    const uint32_t rgb = pack_rgb(d.color);
    const uint32_t outline_rgba = outline_px ? pack_rgba(d.outline) : 0;

    auto it = labels_.find(d.text_key);
    if (it != labels_.end()) {
        Label& l = it->second;
        if (l.version == d.text_version && l.px == px && l.outline_px == outline_px && l.wrap_px == wrap_px &&
            l.rgb == rgb && l.outline_rgba == outline_rgba && l.font == d.font && l.align == d.align) {
            l.last_used = frame_;
            return l.texture ? &l : nullptr;
        }
    }

    // A new label, or its text, size or colour changed: render it again.
    TTF_Font* inner = font(d.font, px, 0);
    if (!inner) return nullptr;
    TTF_Font* outer = outline_px ? font(d.font, px, outline_px) : nullptr;

    text_buffer_.assign(d.text.data(), d.text.size());
    const int ttf_align = d.align == TextAlign::Left ? TTF_WRAPPED_ALIGN_LEFT
                          : d.align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                        : TTF_WRAPPED_ALIGN_CENTER;
    TTF_SetFontWrappedAlign(inner, ttf_align);
    const SDL_Color fg{to_byte(d.color.r), to_byte(d.color.g), to_byte(d.color.b), 255};
    SDL_Surface* body = TTF_RenderUTF8_Blended_Wrapped(inner, text_buffer_.c_str(), fg, uint32_t(wrap_px));
    if (!body) {
        log_error(std::string("label cannot be rendered: ") + TTF_GetError());
        return nullptr;
    }
    SDL_Surface* result = body;
    bool composed = false;
    if (outer) {
        TTF_SetFontWrappedAlign(outer, ttf_align);
        const SDL_Color oc{to_byte(d.outline.r), to_byte(d.outline.g), to_byte(d.outline.b), to_byte(d.outline.a)};
        SDL_Surface* ring = TTF_RenderUTF8_Blended_Wrapped(outer, text_buffer_.c_str(), oc,
                                                           uint32_t(wrap_px ? wrap_px + 2 * outline_px : 0));
        if (ring) {
            SDL_Surface* both = SDL_CreateRGBSurfaceWithFormat(0, std::max(ring->w, body->w + 2 * outline_px),
                                                               std::max(ring->h, body->h + 2 * outline_px), 32,
                                                               SDL_PIXELFORMAT_RGBA32);
            if (both) {
                SDL_SetSurfaceBlendMode(ring, SDL_BLENDMODE_NONE);
                SDL_BlitSurface(ring, nullptr, both, nullptr);
                SDL_SetSurfaceBlendMode(body, SDL_BLENDMODE_BLEND);
                SDL_Rect at{outline_px, outline_px, body->w, body->h};
                SDL_BlitSurface(body, nullptr, both, &at);
                SDL_FreeSurface(body);
                result = both;
                composed = true;
            }
            SDL_FreeSurface(ring);
        }
    }
    SDL_Texture* tex = SDL_CreateTextureFromSurface(sdl_, result);
    const int w = result->w, h = result->h;
    SDL_FreeSurface(result);
    if (!tex) {
        log_error(std::string("label texture cannot be made: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    ++text_renders_;

    Label& l = labels_[d.text_key];
    if (l.texture) SDL_DestroyTexture(l.texture);
    l.texture = tex;
    l.w = w;
    l.h = h;
    l.pad = composed ? outline_px : 0;
    l.version = d.text_version;
    l.px = px;
    l.outline_px = outline_px;
    l.wrap_px = wrap_px;
    l.rgb = rgb;
    l.outline_rgba = outline_rgba;
    l.font = d.font;
    l.align = d.align;
    l.last_used = frame_;
    return &l;
}

void Renderer::sweep_labels() {
    for (auto it = labels_.begin(); it != labels_.end();) {
        if (frame_ - it->second.last_used > kLabelKeepFrames) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = labels_.erase(it);
        } else {
            ++it;
        }
    }
}

// ===========================================================================
// [geometry]
// ===========================================================================

void Renderer::begin_shape(const DrawCmd& d, const Letterbox& box, SDL_Texture* texture, int tex_w, int tex_h) {
    vertices_.clear();
    indices_.clear();
    shape_center_ = canvas_to_window(box, d.center);
    const float a = d.rotation * kPi / 180.0f;
    shape_rotated_ = std::fabs(std::remainder(d.rotation, 360.0f)) > 0.001f;
    shape_cos_ = std::cos(a);
    shape_sin_ = std::sin(a);
    shape_scale_ = box.scale;
    shape_color_ = {to_byte(d.color.r), to_byte(d.color.g), to_byte(d.color.b), to_byte(d.color.a)};
    shape_texture_ = texture;
    shape_tex_w_ = tex_w;
    shape_tex_h_ = tex_h;
    if (texture) {
        SDL_SetTextureColorMod(texture, shape_color_.r, shape_color_.g, shape_color_.b);
        SDL_SetTextureAlphaMod(texture, shape_color_.a);
    } else {
        SDL_SetRenderDrawColor(sdl_, shape_color_.r, shape_color_.g, shape_color_.b, shape_color_.a);
    }
}

int Renderer::vertex(float u, float v, float tu, float tv) {
    // Rotate counter-clockwise in the y-up canvas, then flip into window y.
    const float ru = u * shape_cos_ - v * shape_sin_;
    const float rv = u * shape_sin_ + v * shape_cos_;
    SDL_Vertex vx;
    vx.position = {shape_center_.x + ru * shape_scale_, shape_center_.y - rv * shape_scale_};
    vx.color = shape_color_;
    vx.tex_coord = {tu, tv};
    vertices_.push_back(vx);
    return int(vertices_.size()) - 1;
}

// (x0, y0) bottom-left and (x1, y1) top-right; (u0, v0) and (u1, v1) the
// texture coordinates at those corners.
void Renderer::piece(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return;
    if (!shape_rotated_) {
        // Edges snap to whole pixels so neighbouring pieces (nine-slice,
        // tiles) meet without a gap or a doubled line.
        const float left = std::round(shape_center_.x + x0 * shape_scale_);
        const float right = std::round(shape_center_.x + x1 * shape_scale_);
        const float top = std::round(shape_center_.y - y1 * shape_scale_);
        const float bottom = std::round(shape_center_.y - y0 * shape_scale_);
        if (right <= left || bottom <= top) return;
        const SDL_FRect dst{left, top, right - left, bottom - top};
        if (!shape_texture_) {
            SDL_RenderFillRectF(sdl_, &dst);
            return;
        }
        const int sx = int(std::lround(u0 * float(shape_tex_w_)));
        const int sy = int(std::lround(v1 * float(shape_tex_h_)));
        const SDL_Rect src{sx, sy, std::max(1, int(std::lround(u1 * float(shape_tex_w_))) - sx),
                           std::max(1, int(std::lround(v0 * float(shape_tex_h_))) - sy)};
        SDL_RenderCopyF(sdl_, shape_texture_, &src, &dst);
        return;
    }
    const int a = vertex(x0, y0, u0, v0), b = vertex(x1, y0, u1, v0), c = vertex(x1, y1, u1, v1),
              d = vertex(x0, y1, u0, v1);
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
    indices_.push_back(a);
    indices_.push_back(c);
    indices_.push_back(d);
}

void Renderer::flush() {
    if (indices_.empty()) return;
    if (shape_texture_) {
        // Geometry tints by vertex colour, not by the texture's modulation.
        SDL_SetTextureColorMod(shape_texture_, 255, 255, 255);
        SDL_SetTextureAlphaMod(shape_texture_, 255);
    }
    SDL_RenderGeometry(sdl_, shape_texture_, vertices_.data(), int(vertices_.size()), indices_.data(),
                       int(indices_.size()));
}

// ===========================================================================
// [commands]
// ===========================================================================

void Renderer::draw_rect(const DrawCmd& d, const Letterbox& box) {
    begin_shape(d, box, nullptr, 0, 0);
    const float hw = d.size.x * 0.5f, hh = d.size.y * 0.5f;
    piece(-hw, -hh, hw, hh, 0, 0, 0, 0);
    flush();
}

// A sprite drawn upright (or that looks the same at any angle) as a copy of
// a ready texture: one of the exact size when there is one, else the
// window-scale one stretched.
bool Renderer::draw_copy(const DrawCmd& d, const Letterbox& box, Picture& p) {
    const SDL_Rect at = copy_rect(d, box);
    if (at.w <= 0 || at.h <= 0) return true;
    const int w = at.w, h = at.h;
    const float left = float(at.x), top = float(at.y);
    const uint32_t tint = pack_rgba(d.color);
    const Slice& sl = d.slice;
    const bool same_slice = p.fit.slice.left == sl.left && p.fit.slice.right == sl.right &&
                            p.fit.slice.top == sl.top && p.fit.slice.bottom == sl.bottom;
    if (p.fit.texture && p.fit.w == w && p.fit.h == h && p.fit.tint == tint && same_slice) {
        if (p.fit.parts.empty()) {
            const SDL_Rect dst{int(left), int(top), w, h};
            SDL_RenderCopy(sdl_, p.fit.texture, nullptr, &dst);
        } else {
            for (const SDL_Rect& part : p.fit.parts) {
                const SDL_Rect dst{int(left) + part.x, int(top) + part.y, part.w, part.h};
                SDL_RenderCopy(sdl_, p.fit.texture, &part, &dst);
            }
        }
        return true;
    }
    refit(d, p, w, h, tint);
    if (sl.any()) return false;   // drawn piece by piece
    if (!ensure_base(d, p)) return true;
    SDL_Texture* t = p.base.texture;
    SDL_SetTextureColorMod(t, uint8_t(tint >> 24), uint8_t(tint >> 16), uint8_t(tint >> 8));
    SDL_SetTextureAlphaMod(t, uint8_t(tint));
    SDL_SetTextureBlendMode(t, p.base.opaque && (tint & 0xFF) == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    const SDL_Rect dst{int(left), int(top), w, h};
    SDL_RenderCopy(sdl_, t, nullptr, &dst);
    return true;
}

void Renderer::draw_sprite(const DrawCmd& d, const Letterbox& box) {
    Picture* p = picture(d, box);
    if (!p) return;
    if ((is_upright(d) || p->symmetric) && !d.tile_vertically && draw_copy(d, box, *p)) return;
    if (!ensure_base(d, *p)) return;

    SDL_Texture* t = p->base.texture;
    SDL_SetTextureBlendMode(t, p->base.opaque && d.color.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    begin_shape(d, box, t, p->base.w, p->base.h);
    const float w = d.size.x, h = d.size.y;
    const float hw = w * 0.5f, hh = h * 0.5f;

    if (d.tile_vertically && p->w > 0) {
        // Tiles keep the picture's aspect at the drawn width and start at the
        // bottom edge, so a bar that shortens from the top does not crawl.
        const float tile = float(p->h) * w / float(p->w);
        if (tile <= 0.01f) return;
        float y = -hh;
        for (int i = 0; i < kMaxTiles && y < hh - 0.001f; ++i) {
            const float top = std::min(y + tile, hh);
            const float frac = (top - y) / tile;
            piece(-hw, y, hw, top, 0, 1, 1, 1 - frac);
            y = top;
        }
        flush();
        return;
    }

    if (d.slice.any()) {
        // Borders keep their source size in canvas units, shrunk together
        // when the rectangle is smaller than the two borders.
        const Slice& s = d.slice;
        float k = 1;
        if (s.left + s.right > w && s.left + s.right > 0) k = std::min(k, w / (s.left + s.right));
        if (s.bottom + s.top > h && s.bottom + s.top > 0) k = std::min(k, h / (s.bottom + s.top));
        const float xs[4] = {-hw, -hw + s.left * k, hw - s.right * k, hw};
        const float ys[4] = {-hh, -hh + s.bottom * k, hh - s.top * k, hh};
        const float us[4] = {0, s.left / float(p->w), 1 - s.right / float(p->w), 1};
        const float vs[4] = {1, 1 - s.bottom / float(p->h), s.top / float(p->h), 0};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) piece(xs[c], ys[r], xs[c + 1], ys[r + 1], us[c], vs[r], us[c + 1], vs[r + 1]);
        flush();
        return;
    }

    piece(-hw, -hh, hw, hh, 0, 1, 1, 0);
    flush();
}

void Renderer::draw_text(const DrawCmd& d, const Letterbox& box) {
    if (d.text.empty() || box.scale <= 0) return;
    const Label* l = label(d, box.scale);
    if (!l) return;
    DrawCmd shape = d;
    shape.color = {1, 1, 1, d.color.a};   // the colour is in the texture
    begin_shape(shape, box, l->texture, l->w, l->h);
    const float w = float(l->w) / box.scale, h = float(l->h) / box.scale;
    const float pad = float(l->pad) / box.scale;
    float left;
    switch (d.align) {
        case TextAlign::Left: left = -d.size.x * 0.5f - pad; break;
        case TextAlign::Right: left = d.size.x * 0.5f + pad - w; break;
        default: left = -w * 0.5f; break;
    }
    const float bottom = -h * 0.5f;
    piece(left, bottom, left + w, bottom + h, 0, 1, 1, 0);
    flush();
}

void Renderer::draw(const DrawList& list, const Letterbox& box) {
    predecode(list, box.scale);
    const SDL_Rect clip{int(std::floor(box.left)), int(std::floor(box.top)), int(std::ceil(box.width)),
                        int(std::ceil(box.height))};
    SDL_RenderSetClipRect(sdl_, &clip);
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    for (const DrawCmd& d : list.cmds) {
        if (d.color.a <= 0.001f) continue;
        switch (d.kind) {
            case DrawCmd::Kind::Sprite: draw_sprite(d, box); break;
            case DrawCmd::Kind::Rect: draw_rect(d, box); break;
            case DrawCmd::Kind::Text: draw_text(d, box); break;
        }
    }
    SDL_RenderSetClipRect(sdl_, nullptr);
    drop_predecoded();   // any not drawn after all
}

void Renderer::draw_frame(const DrawList& list, const Letterbox& box) {
    ++frame_;
    if (frame_ % kSweepEvery == 0) sweep_labels();
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
    SDL_RenderClear(sdl_);
    const SDL_FRect canvas{box.left, box.top, box.width, box.height};
    SDL_SetRenderDrawColor(sdl_, to_byte(list.clear.r), to_byte(list.clear.g), to_byte(list.clear.b), 255);
    SDL_RenderFillRectF(sdl_, &canvas);
    draw(list, box);
}

}  // namespace lb::sdl

// ===========================================================================
// [png]
// ===========================================================================

namespace lb {

bool render_png(const DrawList& list, int width, int height, const std::filesystem::path& out, std::string& error) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        error = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return false;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        error = std::string("cannot make a picture: ") + SDL_GetError();
        return false;
    }
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    if (!sdl) {
        error = std::string("cannot make a software renderer: ") + SDL_GetError();
        SDL_FreeSurface(surface);
        return false;
    }
    {
        sdl::Renderer r(sdl, {}, SDL_PIXELFORMAT_RGBA32);
        r.draw_frame(list, sdl::fit_canvas(width, height));
        SDL_RenderFlush(sdl);
    }
    SDL_DestroyRenderer(sdl);
    bool ok = true;
    if (IMG_SavePNG(surface, out.c_str()) != 0) {
        error = "cannot write " + out.string() + ": " + IMG_GetError();
        ok = false;
    }
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace lb
