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
#include "platform/ui.h"

namespace lb::sdl {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kMaxTiles = 256;           // a hold bar is a few tiles; this only stops a runaway loop
constexpr long kLabelKeepFrames = 300;   // labels unseen this long are freed
constexpr long kSweepEvery = 120;
constexpr size_t kLiveLabels = 64;       // live labels remembered; the longest unseen gives way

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
    software_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    if (target_format != SDL_PIXELFORMAT_UNKNOWN && SDL_BITSPERPIXEL(target_format) == 32 &&
        SDL_GetRendererInfo(renderer, &info) == 0) {
        const bool software = software_;
        for (Uint32 i = 0; i < info.num_texture_formats; ++i)
            if (software || info.texture_formats[i] == target_format) {
                opaque_format_ = target_format;
                break;
            }
    }
    ttf_ok_ = TTF_Init() == 0;
    if (!ttf_ok_) log_error(std::string("text rendering is off: ") + TTF_GetError());
    vertices_.reserve(64);
    taps_.reserve(3 * 4096);
    indices_.reserve(96);
    text_buffer_.reserve(256);
    labels_.reserve(128);
    faces_.reserve(16);
    live_.reserve(kLiveLabels);
    pictures_.reserve(128);
    kept_sources_.reserve(128);
}

Renderer::~Renderer() {
    drop_old_prefetches(true);
    for (auto& p : pictures_) free_picture(p);
    for (auto& [key, l] : labels_)
        if (l.texture) SDL_DestroyTexture(l.texture);
    for (auto& f : faces_) {
        for (Glyph& g : f->ascii) free_glyph(g);
        for (auto& [cp, g] : f->others) free_glyph(g);
    }
    for (auto& f : fonts_) TTF_CloseFont(f.ttf);
    if (ttf_ok_) TTF_Quit();
}

// ===========================================================================
// [pictures]
// ===========================================================================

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

// The pixels a first draw may copy at: its exact size, unless it is tiled.
SDL_Point first_need(const DrawCmd& d, const Letterbox& box) {
    if (d.tile_vertically) return {0, 0};
    const SDL_Rect at = copy_rect(d, box);
    return {std::clamp(at.w, 0, 4096), std::clamp(at.h, 0, 4096)};
}

// Pictures are made for the canvas, so the window's scale is the size they
// are decoded at; more only where a copy is drawn larger, never more than
// the file has.
float decode_scale(float scale, int w, int h, int need_w, int need_h) {
    const float need = std::max({scale, float(need_w) / float(w), float(need_h) / float(h)});
    return std::min(1.0f, need);
}

int scaled_side(int side, float scale) { return std::max(1, int(std::lround(float(side) * scale))); }

}  // namespace

// A picture's file decoded at the size its first draw needs, or null with
// `why`; touches nothing of the renderer, so several can run at once.
Renderer::Decoded Renderer::decode_source(std::string_view name, float scale, int need_w, int need_h,
                                          std::string& why, bool whole_if_small) const {
    constexpr long kSmall = 1L << 20;   // pixels: a button or a logo, not a backdrop
    std::string path = "art/";
    path += name;
    path += ".png";
    Decoded out;
    try {
        const ContentBytes c = read_(path, ContentKind::Picture);
        if (!c) {
            // The reader's line starts with the path; say it once.
            why = c.error.compare(0, path.size() + 2, path + ": ") == 0 ? c.error.substr(path.size() + 2) : c.error;
            return out;
        }
        if (!picture_size(c.bytes, out.w, out.h, why)) return out;
        out.opaque = picture_opaque(c.bytes);
        const bool whole = whole_if_small && long(out.w) * out.h <= kSmall;
        const float k = whole ? 1.0f : decode_scale(scale, out.w, out.h, need_w, need_h);
        out.surface = decode_picture(c.bytes, scaled_side(out.w, k), scaled_side(out.h, k), why);
        return out;
    } catch (const std::bad_alloc&) {
        // On a decoding thread nothing may escape: the picture is drawn as
        // nothing. Short enough to need no memory of its own.
        why = "out of memory";
        out.surface = nullptr;
        return out;
    }
}

Renderer::Decoded Renderer::decode(const DrawCmd& d, float scale, int need_w, int need_h) {
    std::string why;
    Decoded s;
    bool predecoded = take_prefetched(d.sprite.id, scale, need_w, need_h, s, why);
    // Decoded already with the rest of its frame's new pictures?
    for (Predecoded& p : predecoded_)
        if (!predecoded && p.id == d.sprite.id && p.done && p.need_w >= need_w && p.need_h >= need_h) {
            s = std::exchange(p.decoded, Decoded{});
            why = std::move(p.why);
            p.id = -1;
            predecoded = true;
            break;
        }
    if (!predecoded) s = decode_source(d.sprite.name(), scale, need_w, need_h, why);
    if (!s.surface)
        log_error("picture art/" + std::string(d.sprite.name()) + ".png cannot be loaded: " + why + " (drawn as nothing)");
    return s;
}

// The next screen's pictures are decoded while the one before it shows
// (at launch: the loading screen's beside the saves and the catalog, the
// start screen's beside the loading screen).
void Renderer::prefetch(const std::vector<std::string>& names, float scale) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    (void)names;
    (void)scale;   // no threads in this build
#else
    if (!parallel_decode_ || scale <= 0) return;
    std::vector<Prefetched*> batch;
    for (const std::string& name : names) {
        const int32_t id = lb::sprite(name).id;
        if (id < 0 || prefetching(id, scale)) continue;
        // Made already at this scale (a logo on both screens), or known broken.
        if (size_t(id) < pictures_.size() &&
            (pictures_[size_t(id)].failed || (pictures_[size_t(id)].tried && pictures_[size_t(id)].scale == scale)))
            continue;
        if (ready_ && !ready_("art/" + name + ".png")) continue;
        auto p = std::make_unique<Prefetched>();
        p->id = id;
        p->name = name;
        p->scale = scale;
        p->asked_frame = frame_;
        batch.push_back(p.get());
        prefetched_.push_back(std::move(p));
    }
    if (batch.empty()) return;
    // A few threads: the screen showing now still draws meanwhile.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = std::min<size_t>(batch.size(), std::clamp(cores / 2, 1u, 4u));
    auto next = std::make_shared<std::atomic<size_t>>(0);
    auto shared_batch = std::make_shared<std::vector<Prefetched*>>(std::move(batch));
    for (size_t i = 0; i < workers; ++i) {
        try {
            prefetch_threads_.emplace_back([this, next, shared_batch] {
                for (size_t k = (*next)++; k < shared_batch->size(); k = (*next)++) {
                    Prefetched& p = *(*shared_batch)[k];
                    std::string why;
                    // Small ones whole: their first draw may want more than the window scale.
                    Decoded decoded = decode_source(p.name, p.scale, 0, 0, why, true);
                    std::lock_guard lock(prefetch_mutex_);
                    p.decoded = decoded;
                    p.why = std::move(why);
                    p.done = true;
                    prefetch_done_.notify_all();
                }
                SDL_TLSCleanup();
            });
        } catch (const std::system_error&) {
            break;   // no more threads: the ones started take the rest
        }
    }
    if (prefetch_threads_.empty()) {
        // Not one thread to be had: the first frame decodes them as usual.
        for (Prefetched* p : *shared_batch)
            std::erase_if(prefetched_, [p](const std::unique_ptr<Prefetched>& q) { return q.get() == p; });
    }
#endif
}

bool Renderer::prefetching(int32_t id, float scale) const {
    for (const auto& p : prefetched_)
        if (p->id == id && p->scale == scale) return true;
    return false;
}

// The prefetched pixels of a picture when they are large enough for its
// first draw, waited for if its thread is still at it.
bool Renderer::take_prefetched(int32_t id, float scale, int need_w, int need_h, Decoded& out, std::string& why) {
    for (auto it = prefetched_.begin(); it != prefetched_.end(); ++it) {
        Prefetched& p = **it;
        if (p.id != id || p.scale != scale) continue;
        {
            std::unique_lock lock(prefetch_mutex_);
            prefetch_done_.wait(lock, [&p] { return p.done; });
        }
        Decoded d = std::exchange(p.decoded, Decoded{});
        std::string reason = std::move(p.why);
        prefetched_.erase(it);
        if (d.surface && d.w > 0 && d.h > 0) {
            // The size the first draw would have decoded it at.
            const float k = decode_scale(scale, d.w, d.h, need_w, need_h);
            const int w = scaled_side(d.w, k), h = scaled_side(d.h, k);
            if (d.surface->w < w || d.surface->h < h) {
                SDL_FreeSurface(d.surface);   // drawn larger than the window scale: decoded again
                return false;
            }
            if (d.surface->w != w || d.surface->h != h) {
                // Decoded whole: scaled as the decoder would have, to the same pixels.
                SDL_Surface* scaled = scale_picture(d.surface, w, h);
                SDL_FreeSurface(d.surface);
                if (!scaled) return false;
                d.surface = scaled;
            }
        }
        out = d;
        why = std::move(reason);
        ++pictures_prefetched_;
        return true;
    }
    return false;
}

void Renderer::drop_old_prefetches(bool all) {
    constexpr long kKeepFrames = 600;   // ten seconds at 60 Hz
    if (prefetched_.empty() && prefetch_threads_.empty()) return;
    bool busy = false;
    {
        std::unique_lock lock(prefetch_mutex_);
        if (all) prefetch_done_.wait(lock, [this] {
            return std::all_of(prefetched_.begin(), prefetched_.end(), [](const auto& p) { return p->done; });
        });
        std::erase_if(prefetched_, [this, all, &busy](const std::unique_ptr<Prefetched>& p) {
            if (!p->done) {
                busy = true;
                return false;
            }
            if (!all && frame_ - p->asked_frame <= kKeepFrames) return false;
            if (p->decoded.surface) SDL_FreeSurface(p->decoded.surface);
            return true;
        });
    }
    if (busy) return;
    // Every batch is done (a taken picture was waited for): their threads have ended or are ending.
    for (std::thread& t : prefetch_threads_) t.join();
    prefetch_threads_.clear();
}

// A frame that shows several pictures for the first time (a new screen)
// decodes them side by side before drawing, instead of one after another.
void Renderer::predecode(const DrawList& list, const Letterbox& box) {
    const float scale = box.scale;
    predecoded_.clear();
    if (!parallel_decode_) return;
    for (const DrawCmd& d : list.cmds) {
        if (d.kind != DrawCmd::Kind::Sprite || !d.sprite.valid() || d.color.a <= 0.001f) continue;
        const auto id = size_t(d.sprite.id);
        if (id < pictures_.size() && (pictures_[id].failed || (pictures_[id].tried && pictures_[id].scale == scale)))
            continue;
        if (ready_ && !ready_("art/" + std::string(d.sprite.name()) + ".png")) continue;
        if (prefetching(d.sprite.id, scale)) continue;   // its own thread has it
        bool listed = false;
        for (const Predecoded& p : predecoded_) listed = listed || p.id == d.sprite.id;
        const SDL_Point need = first_need(d, box);
        if (!listed) predecoded_.push_back({d.sprite.id, d.sprite.name(), need.x, need.y, {}, {}, false});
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
    auto work = [this, &next, scale] {
        for (size_t i = next++; i < predecoded_.size(); i = next++) {
            Predecoded& p = predecoded_[i];
            p.decoded = decode_source(p.name, scale, p.need_w, p.need_h, p.why);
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
        if (p.decoded.surface) SDL_FreeSurface(p.decoded.surface);
    predecoded_.clear();
}

void Renderer::drop_old_sources() {
    constexpr long kKeepSourceFrames = 90;
    std::erase_if(kept_sources_, [this](int32_t id) {
        Picture& p = pictures_[size_t(id)];
        if (p.source && frame_ - p.source_frame <= kKeepSourceFrames && !p.base.texture) return false;
        if (p.source) SDL_FreeSurface(p.source);
        p.source = nullptr;
        return true;
    });
}

namespace {

// Whether a small picture looks the same at every rotation (rings, dots,
// soft glows): its pixels compared along circles around the centre.
bool radially_symmetric(const SDL_Surface* s, int file_w, int file_h) {
    if (file_w != file_h || file_w > 128 || s->w != s->h || s->w < 4) return false;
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
// `k`: the source's pixels per file pixel (it may be decoded smaller).
bool stretch_sliced(SDL_Surface* source, SDL_Surface* out, const Slice& s, float scale, float k_source) {
    const float w = float(out->w), h = float(out->h);
    float k = 1;
    if ((s.left + s.right) * scale > w) k = std::min(k, w / ((s.left + s.right) * scale));
    if ((s.bottom + s.top) * scale > h) k = std::min(k, h / ((s.bottom + s.top) * scale));
    const int xs[4] = {0, int(std::lround(s.left * k * scale)), int(std::lround(w - s.right * k * scale)), out->w};
    const int ys[4] = {0, int(std::lround(s.top * k * scale)), int(std::lround(h - s.bottom * k * scale)), out->h};
    const int sl = int(std::lround(s.left * k_source)), sr = int(std::lround(s.right * k_source));
    const int st = int(std::lround(s.top * k_source)), sb = int(std::lround(s.bottom * k_source));
    const int us[4] = {0, sl, source->w - sr, source->w};
    const int vs[4] = {0, st, source->h - sb, source->h};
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
bool Renderer::make_variant(SDL_Surface* source, const Picture& p, int w, int h, uint32_t tint, const Slice& slice,
                            float scale, bool find_parts, Variant& out, bool twin) {
    // The decoded pixels as they are (a backdrop at the window scale) need no
    // copy. Otherwise every pixel is written below, except where a
    // nine-slice's pieces do not meet (borders wider than the source): those start clear.
    const bool as_is = !slice.any() && w == source->w && h == source->h && tint == 0xFFFFFFFF;
    SDL_Surface* scaled = as_is        ? source
                          : slice.any() ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)
                                        : uncleared_surface(w, h);
    if (!scaled) return false;
    const auto done_with = [source](SDL_Surface* s) {
        if (s != source) SDL_FreeSurface(s);
    };
    bool stretched;
    if (as_is) {
        stretched = true;
    } else if (slice.any()) {
        stretched = stretch_sliced(source, scaled, slice, scale, float(source->w) / float(std::max(1, p.w)));
    } else if (w == source->w && h == source->h) {
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        stretched = SDL_BlitSurface(source, nullptr, scaled, nullptr) == 0;
    } else {
        stretched = SDL_SoftStretchLinear(source, nullptr, scaled, nullptr) == 0;
    }
    if (!stretched) {
        done_with(scaled);
        return false;
    }
    const uint32_t tr = tint >> 24, tg = (tint >> 16) & 0xFF, tb = (tint >> 8) & 0xFF, ta = tint & 0xFF;
    auto* px = static_cast<uint32_t*>(scaled->pixels);
    const int pitch = scaled->pitch / 4;
    bool opaque = true;   // an opaque file drawn untinted needs no look at its pixels
    const bool known_opaque = p.opaque && tint == 0xFFFFFFFF && !slice.any();
    for (int y = 0; y < h && !known_opaque; ++y)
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
    const bool direct = opaque && opaque_format_ == SDL_PIXELFORMAT_RGB888;
    if (!direct && opaque && opaque_format_ != SDL_PIXELFORMAT_ARGB8888) {
        if (SDL_Surface* c = SDL_ConvertSurfaceFormat(scaled, opaque_format_, 0)) {
            done_with(scaled);
            scaled = c;
        }
    }
    auto texture = [&]() -> SDL_Texture* {
        if (!direct) return made(SDL_CreateTextureFromSurface(sdl_, scaled));
        // The window's own format: the same bytes with the alpha ignored, so
        // the pixels go into the texture as they are. The software renderer
        // run-length encodes a static opaque texture again after every change
        // of its tint (allocating); a streaming one it copies as it is.
        SDL_Texture* t = SDL_CreateTexture(sdl_, opaque_format_,
                                           software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, w, h);
        if (t && SDL_UpdateTexture(t, nullptr, scaled->pixels, scaled->pitch) != 0) {
            SDL_DestroyTexture(t);
            t = nullptr;
        }
        return made(t);
    };
    out.texture = texture();
    out.scaled = out.texture && twin && software_ ? make_twin(scaled) : nullptr;
    done_with(scaled);
    if (!out.texture) return false;
    for (SDL_Texture* t : {out.texture, out.scaled})
        if (t) SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    out.w = w;
    out.h = h;
    out.tint = tint;
    out.opaque = opaque;
    out.slice = slice;
    return true;
}

// A texture's twin for scaled copies on the software renderer: streaming,
// so that the smooth blit reads its pixels where they are.
SDL_Texture* Renderer::make_twin(SDL_Surface* pixels) const {
    SDL_Texture* t = SDL_CreateTexture(sdl_, pixels->format->format, SDL_TEXTUREACCESS_STREAMING, pixels->w, pixels->h);
    if (t && SDL_UpdateTexture(t, nullptr, pixels->pixels, pixels->pitch) != 0) {
        SDL_DestroyTexture(t);
        t = nullptr;
    }
    return made(t);
}

SDL_Texture* Renderer::made(SDL_Texture* t) const {
    if (t) SDL_SetTextureScaleMode(t, scale_mode_);
    return t;
}

// The window-scale texture from decoded pixels.
bool Renderer::make_base(SDL_Surface* source, Picture& p) {
    return make_variant(source, p, scaled_side(p.w, p.scale), scaled_side(p.h, p.scale), 0xFFFFFFFF, Slice{}, p.scale,
                        false, p.base, true);
}

void Renderer::free_picture(Picture& p) {
    for (Variant* v : {&p.base, &p.fit}) {
        if (v->texture) SDL_DestroyTexture(v->texture);
        if (v->scaled) SDL_DestroyTexture(v->scaled);
        *v = Variant{};
    }
    if (p.source) SDL_FreeSurface(p.source);
    p.source = nullptr;
    p.scale = 0;
    p.tried = false;
    p.want_frames = p.refits = 0;
    p.base_failed = false;
}

void Renderer::refit(const DrawCmd& d, Picture& p, int w, int h, uint32_t tint) {
    // Only while a screen settles (a picture first drawn mid-animation):
    // later, a steady frame makes nothing and scaled copies do.
    constexpr int kSteadyFrames = 30, kMaxRefits = 4;
    constexpr long kSettleFrames = 240;
    if (p.refits >= kMaxRefits || frame_ - p.made_frame > kSettleFrames || w > 4096 || h > 4096) return;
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
    const bool kept = p.source && p.source->w >= std::min(w, p.w) && p.source->h >= std::min(h, p.h);
    SDL_Surface* source = kept ? p.source : decode(d, p.scale, w, h).surface;
    if (!source) return;
    Variant fit;
    if (make_variant(source, p, w, h, tint, d.slice, p.scale, true, fit)) {
        if (p.fit.texture) SDL_DestroyTexture(p.fit.texture);
        p.fit = std::move(fit);
    }
    if (!kept) SDL_FreeSurface(source);
}

// The picture ready for this window scale, or null when it cannot be drawn.
// Made from the file the first time, and again when the scale changed. Only
// the texture this first draw needs is made: its exact copy when it is drawn
// upright at another size or tint, else the window-scale one; the decoded
// pixels are kept a while for the other, which an animation soon wants.
Renderer::Picture* Renderer::picture(const DrawCmd& d, const Letterbox& box) {
    const float scale = box.scale;
    if (!d.sprite.valid() || scale <= 0) return nullptr;
    const auto id = size_t(d.sprite.id);
    if (id >= pictures_.size()) pictures_.resize(id + 1);
    Picture& p = pictures_[id];
    if (p.failed) return nullptr;
    if (p.tried && p.scale == scale) return &p;
    if (!p.tried && ready_ && !ready_("art/" + std::string(d.sprite.name()) + ".png")) return nullptr;
    if (p.tried) free_picture(p);
    p.tried = true;
    const SDL_Point need = first_need(d, box);
    const Decoded decoded = decode(d, scale, need.x, need.y);
    SDL_Surface* source = decoded.surface;
    if (!source) {
        p.failed = true;
        ++pictures_failed_;
        return nullptr;
    }
    p.w = decoded.w;
    p.h = decoded.h;
    p.opaque = decoded.opaque;
    p.symmetric = radially_symmetric(source, p.w, p.h);
    p.scale = scale;
    p.made_frame = frame_;
    const int bw = scaled_side(p.w, scale), bh = scaled_side(p.h, scale);
    const SDL_Rect at = copy_rect(d, box);
    const uint32_t tint = pack_rgba(d.color);
    const bool copy = !d.tile_vertically && (is_upright(d) || p.symmetric) && at.w > 0 && at.h > 0 &&
                      at.w <= 4096 && at.h <= 4096;
    bool ok;
    if (copy && (at.w != bw || at.h != bh || tint != 0xFFFFFFFF || d.slice.any())) {
        ok = make_variant(source, p, at.w, at.h, tint, d.slice, scale, true, p.fit);
        if (ok) {
            p.source = std::exchange(source, nullptr);
            p.source_frame = frame_;
            kept_sources_.push_back(int32_t(id));
        }
    } else {
        ok = make_base(source, p);
    }
    if (source) SDL_FreeSurface(source);
    if (!ok) {
        log_error("picture " + std::string(d.sprite.name()) + " cannot be made a texture: " + SDL_GetError());
        p.failed = true;
        ++pictures_failed_;
        return nullptr;
    }
    ++pictures_loaded_;
    return &p;
}

// The window-scale texture, made the first time a draw needs it: from the
// kept pixels, or the file when they are gone.
bool Renderer::ensure_base(const DrawCmd& d, Picture& p) {
    if (p.base.texture) return true;
    if (p.base_failed) return false;
    bool ok;
    if (p.source) {
        ok = make_base(p.source, p);
    } else {
        SDL_Surface* source = decode(d, p.scale, 0, 0).surface;
        ok = source && make_base(source, p);
        if (source) SDL_FreeSurface(source);
    }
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
    SDL_Texture* tex = made(SDL_CreateTextureFromSurface(sdl_, result));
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

// ===========================================================================
// [glyphs]
// ===========================================================================

namespace {

// The next character of UTF-8 text (a bad byte reads as U+FFFD).
uint32_t next_codepoint(std::string_view s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    const size_t extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
    if (extra == 0 || i + extra > s.size()) return 0xFFFD;
    uint32_t cp = c & (0x3Fu >> extra);
    for (size_t k = 0; k < extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (b & 0x3Fu);
    }
    i += extra;
    return cp;
}

// What a counter shows besides the letters of its label.
constexpr std::string_view kCounterCharacters = "0123456789+-.,:%x ";

}  // namespace

Renderer::LiveLabel& Renderer::live_label(uint64_t key) {
    for (LiveLabel& l : live_)
        if (l.key == key) return l;
    if (live_.size() < kLiveLabels) {
        live_.push_back({key, nullptr, 0, frame_});
        return live_.back();
    }
    LiveLabel* oldest = &live_.front();
    for (LiveLabel& l : live_)
        if (l.last_used < oldest->last_used) oldest = &l;
    *oldest = {key, nullptr, 0, frame_};
    return *oldest;
}

void Renderer::free_glyph(Glyph& g) {
    for (SDL_Texture* t : {g.body, g.ring, g.body_scaled, g.ring_scaled})
        if (t) SDL_DestroyTexture(t);
    g = Glyph{};
}

Renderer::Face* Renderer::face(Font kind, int px, int outline) {
    for (auto& f : faces_)
        if (f->font == kind && f->px == px && f->outline == outline) return f.get();
    TTF_Font* inner = font(kind, px, 0);
    if (!inner) return nullptr;
    auto f = std::make_unique<Face>();
    f->font = kind;
    f->px = px;
    f->outline = outline;
    f->inner = inner;
    f->outer = outline ? font(kind, px, outline) : nullptr;
    f->height = TTF_FontHeight(inner);
    faces_.push_back(std::move(f));
    Face* made = faces_.back().get();
    // Every digit and sign a counter may come to show, made now rather
    // than in the middle of a song.
    for (char c : kCounterCharacters) glyph(*made, uint32_t(static_cast<unsigned char>(c)));
    return made;
}

// The character's textures, made the first time it is met.
const Renderer::Glyph* Renderer::glyph(Face& f, uint32_t cp) {
    Glyph* g = nullptr;
    if (cp >= 32 && cp < 128) {
        g = &f.ascii[cp - 32];
    } else {
        for (auto& [c, other] : f.others)
            if (c == cp) g = &other;
        if (!g) g = &f.others.emplace_back(cp, Glyph{}).second;
    }
    if (g->tried) return g->body || g->advance ? g : nullptr;
    g->tried = true;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(f.inner, cp, &minx, &maxx, &miny, &maxy, &advance) != 0) return nullptr;
    g->advance = advance;
    g->offset = std::min(0, minx);
    ++glyph_renders_;
    const SDL_Color white{255, 255, 255, 255};
    auto texture = [this](SDL_Surface* s, int& w, int& h, SDL_Texture*& scaled) -> SDL_Texture* {
        if (!s) return nullptr;
        w = s->w;
        h = s->h;
        SDL_Texture* t = made(SDL_CreateTextureFromSurface(sdl_, s));
        scaled = t && software_ ? make_twin(s) : nullptr;
        SDL_FreeSurface(s);
        for (SDL_Texture* x : {t, scaled})
            if (x) SDL_SetTextureBlendMode(x, SDL_BLENDMODE_BLEND);
        return t;
    };
    if (cp == ' ') return g;   // nothing to draw, only an advance
    g->body = texture(TTF_RenderGlyph32_Blended(f.inner, cp, white), g->body_w, g->body_h, g->body_scaled);
    if (f.outer)
        g->ring = texture(TTF_RenderGlyph32_Blended(f.outer, cp, white), g->ring_w, g->ring_h, g->ring_scaled);
    return g;
}

// A live label from its face's glyphs; false when it must be rendered whole
// instead (several lines, turned, no font).
bool Renderer::draw_live_text(const DrawCmd& d, const Letterbox& box) {
    if (!ttf_ok_ || !is_upright(d)) return false;
    for (char c : d.text)
        if (c == '\n') return false;
    const float scale = box.scale;
    const int px = std::clamp(int(std::lround(d.font_size * scale)), 1, 2000);
    const int outline_px = (d.outline_size > 0 && d.outline.a > 0.001f)
                               ? std::max(1, int(std::lround(d.outline_size * scale)))
                               : 0;
    LiveLabel& l = live_label(d.text_key);
    l.last_used = frame_;
    if (!l.face || l.face_scale != scale || l.face->outline != outline_px || l.face->font != d.font) {
        // The size it is first shown at; a pop scales these glyphs.
        l.face = face(d.font, px, outline_px);
        l.face_scale = scale;
        if (l.face)
            for (size_t i = 0; i < d.text.size();) glyph(*l.face, next_codepoint(d.text, i));
    }
    if (!l.face) return true;   // no font: reported once, drawn as nothing
    Face& f = *l.face;
    const float k = float(px) / float(f.px);
    int pen = 0;
    for (size_t i = 0; i < d.text.size();)
        if (const Glyph* g = glyph(f, next_codepoint(d.text, i))) pen += g->advance;
    const float pad = float(f.outline) * k;
    const float w = float(pen) * k + 2 * pad, h = float(f.height) * k + 2 * pad;
    if (d.size.x > 0 && float(pen) * k > d.size.x * scale + 1) return false;   // it would wrap
    const Vec2 c = canvas_to_window(box, d.center);
    float left;
    switch (d.align) {
        case TextAlign::Left: left = c.x - d.size.x * 0.5f * scale - pad; break;
        case TextAlign::Right: left = c.x + d.size.x * 0.5f * scale + pad - w; break;
        default: left = c.x - w * 0.5f; break;
    }
    float top = c.y - h * 0.5f;
    if (k == 1) {
        left = std::round(left);
        top = std::round(top);
    }
    const Uint8 alpha = to_byte(d.color.a);
    for (int pass = f.outer ? 0 : 1; pass < 2; ++pass) {
        const bool ring = pass == 0;
        const Color tint = ring ? d.outline : d.color;
        const Uint8 a = ring ? Uint8(to_byte(d.outline.a) * alpha / 255) : alpha;
        const float inset = ring ? 0 : pad;
        int at = 0;
        for (size_t i = 0; i < d.text.size();) {
            const Glyph* g = glyph(f, next_codepoint(d.text, i));
            if (!g) continue;
            SDL_Texture* t = ring ? g->ring : g->body;
            if (k != 1) t = ring ? (g->ring_scaled ? g->ring_scaled : t) : (g->body_scaled ? g->body_scaled : t);
            if (t) {
                SDL_SetTextureColorMod(t, to_byte(tint.r), to_byte(tint.g), to_byte(tint.b));
                SDL_SetTextureAlphaMod(t, a);
                const SDL_FRect dst{left + float(at + g->offset) * k + inset, top + inset,
                                    float(ring ? g->ring_w : g->body_w) * k, float(ring ? g->ring_h : g->body_h) * k};
                SDL_RenderCopyF(sdl_, t, nullptr, &dst);
            }
            at += g->advance;
        }
    }
    return true;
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

void Renderer::begin_shape(const DrawCmd& d, const Letterbox& box, SDL_Texture* texture, int tex_w, int tex_h,
                           SDL_Texture* scaled) {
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
    shape_scaled_ = scaled ? scaled : texture;
    shape_tex_w_ = tex_w;
    shape_tex_h_ = tex_h;
    if (texture) {
        for (SDL_Texture* t : {shape_texture_, shape_scaled_}) {
            SDL_SetTextureColorMod(t, shape_color_.r, shape_color_.g, shape_color_.b);
            SDL_SetTextureAlphaMod(t, shape_color_.a);
        }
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
        copy(shape_texture_, shape_scaled_, src, {int(left), int(top), int(right - left), int(bottom - top)});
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

// A copy kept inside the drawing area, its source cut to match: SDL's
// software renderer stretches a copy that reaches outside through a surface
// made for it, every time.
// `one` is copied at its size, `scaled` (null: `one`) stretched.
void Renderer::copy(SDL_Texture* one, SDL_Texture* scaled, const SDL_Rect& src, const SDL_Rect& dst) {
    SDL_Rect shown;
    if (!SDL_IntersectRect(&dst, &clip_, &shown)) return;
    const bool same = src.w == dst.w && src.h == dst.h;
    if (!same && scaled && smooth_target_ && smooth_copy(scaled, src, dst, shown)) return;
    SDL_Texture* t = same || !scaled ? one : scaled;
    if (shown.w == dst.w && shown.h == dst.h) {
        SDL_RenderCopy(sdl_, t, &src, &dst);
        return;
    }
    if (same) {
        const SDL_Rect cut{src.x + shown.x - dst.x, src.y + shown.y - dst.y, shown.w, shown.h};
        SDL_RenderCopy(sdl_, t, &cut, &shown);
        return;
    }
    const double kx = double(src.w) / dst.w, ky = double(src.h) / dst.h;
    const int x0 = src.x + int(std::floor((shown.x - dst.x) * kx));
    const int x1 = src.x + int(std::ceil((shown.x + shown.w - dst.x) * kx));
    const int y0 = src.y + int(std::floor((shown.y - dst.y) * ky));
    const int y1 = src.y + int(std::ceil((shown.y + shown.h - dst.y) * ky));
    const SDL_Rect cut{x0, y0, std::max(1, std::min(x1, src.x + src.w) - x0), std::max(1, std::min(y1, src.y + src.h) - y0)};
    SDL_RenderCopy(sdl_, t, &cut, &shown);
}

// A scaled copy filtered bilinearly (texel centres aligned, as a GPU and
// SDL's linear stretch sample), with the texture's colour and alpha
// modulation and blending, written straight into the software renderer's
// target: SDL's own linear stretch makes two surfaces per copy.
bool Renderer::smooth_copy(SDL_Texture* texture, const SDL_Rect& src, const SDL_Rect& dst, const SDL_Rect& shown) {
    SDL_Surface* out = smooth_target_;
    Uint32 format = 0;
    int access = 0, tw = 0, th = 0;
    if (out->format->BytesPerPixel != 4 || shown.w > 4096 || src.w <= 0 || src.h <= 0 ||
        SDL_QueryTexture(texture, &format, &access, &tw, &th) != 0 || access != SDL_TEXTUREACCESS_STREAMING ||
        (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) || src.x < 0 || src.y < 0 ||
        src.x + src.w > tw || src.y + src.h > th || shown.x < 0 || shown.y < 0 || shown.x + shown.w > out->w ||
        shown.y + shown.h > out->h)
        return false;
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_GetTextureBlendMode(texture, &blend);
    if (blend != SDL_BLENDMODE_BLEND && blend != SDL_BLENDMODE_NONE) return false;
    Uint8 cr = 255, cg = 255, cb = 255, ca = 255;
    SDL_GetTextureColorMod(texture, &cr, &cg, &cb);
    SDL_GetTextureAlphaMod(texture, &ca);
    SDL_RenderFlush(sdl_);   // what SDL has queued lies under this copy
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return false;
    const bool alpha = format == SDL_PIXELFORMAT_ARGB8888;
    const bool blended = blend == SDL_BLENDMODE_BLEND;
    // Where each column samples, and its weight (0..256).
    const double kx = double(src.w) / dst.w, ky = double(src.h) / dst.h;
    taps_.resize(size_t(shown.w) * 3);
    for (int i = 0; i < shown.w; ++i) {
        const double at = std::clamp((shown.x + i - dst.x + 0.5) * kx - 0.5, 0.0, double(src.w - 1));
        const int x0 = int(at), w = x0 + 1 < src.w ? int((at - x0) * 256.0 + 0.5) : 0;
        taps_[size_t(i) * 3] = src.x + x0;
        taps_[size_t(i) * 3 + 1] = src.x + (w ? x0 + 1 : x0);
        taps_[size_t(i) * 3 + 2] = w;
    }
    const SDL_PixelFormat& f = *out->format;
    const uint32_t amask = f.Amask;
    // The usual case, untinted into an xRGB target: two channels at a time.
    const bool packed = cr == 255 && cg == 255 && cb == 255 && f.Rshift == 16 && f.Gshift == 8 && f.Bshift == 0 &&
                        (amask == 0 || f.Ashift == 24);
    for (int j = 0; j < shown.h && packed; ++j) {
        const double at = std::clamp((shown.y + j - dst.y + 0.5) * ky - 0.5, 0.0, double(src.h - 1));
        const int y0 = int(at), wy = y0 + 1 < src.h ? int((at - y0) * 256.0 + 0.5) : 0;
        const auto* top = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) + size_t(src.y + y0) * size_t(pitch));
        const auto* bottom = wy ? reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(top) + pitch) : top;
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + size_t(shown.y + j) * size_t(out->pitch)) + shown.x;
        const uint32_t vy = uint32_t(wy), uy = 256 - vy;
        for (int i = 0; i < shown.w; ++i) {
            const int* t = &taps_[size_t(i) * 3];
            const uint32_t p00 = top[t[0]], p01 = top[t[1]], p10 = bottom[t[0]], p11 = bottom[t[1]];
            if (alpha && ((p00 | p01 | p10 | p11) >> 24) == 0) continue;   // clear all round
            const uint32_t vx = uint32_t(t[2]), ux = 256 - vx;
            constexpr uint32_t kLanes = 0x00FF00FF;
            const uint32_t rb_top = ((p00 & kLanes) * ux + (p01 & kLanes) * vx) >> 8 & kLanes;
            const uint32_t ag_top = (((p00 >> 8) & kLanes) * ux + ((p01 >> 8) & kLanes) * vx) >> 8 & kLanes;
            const uint32_t rb_bottom = ((p10 & kLanes) * ux + (p11 & kLanes) * vx) >> 8 & kLanes;
            const uint32_t ag_bottom = (((p10 >> 8) & kLanes) * ux + ((p11 >> 8) & kLanes) * vx) >> 8 & kLanes;
            const uint32_t rb = (rb_top * uy + rb_bottom * vy) >> 8 & kLanes;
            const uint32_t ag = (ag_top * uy + ag_bottom * vy) >> 8 & kLanes;
            uint32_t a = alpha ? ag >> 16 : 255;
            if (ca != 255) a = (a * ca + 127) / 255;
            uint32_t& o = row[i];
            if (!blended || a == 255) {
                o = rb | (ag & 0xFF) << 8 | amask;
                continue;
            }
            if (a == 0) continue;
            const uint32_t keep = 256 - a, take = a + 1;
            const uint32_t out_rb = ((rb * take + (o & kLanes) * keep) >> 8) & kLanes;
            const uint32_t out_g = (((ag & 0xFF) * take + ((o >> 8) & 0xFF) * keep) >> 8) & 0xFF;
            o = out_rb | out_g << 8 | amask;
        }
    }
    for (int j = 0; j < shown.h && !packed; ++j) {
        const double at = std::clamp((shown.y + j - dst.y + 0.5) * ky - 0.5, 0.0, double(src.h - 1));
        const int y0 = int(at), wy = y0 + 1 < src.h ? int((at - y0) * 256.0 + 0.5) : 0;
        const auto* top = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) + size_t(src.y + y0) * size_t(pitch));
        const auto* bottom = wy ? reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(top) + pitch) : top;
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + size_t(shown.y + j) * size_t(out->pitch)) + shown.x;
        for (int i = 0; i < shown.w; ++i) {
            const int* t = &taps_[size_t(i) * 3];
            const uint32_t p00 = top[t[0]], p01 = top[t[1]], p10 = bottom[t[0]], p11 = bottom[t[1]];
            const uint32_t wx = uint32_t(t[2]);
            auto channel = [&](int shift) {
                const uint32_t a = (p00 >> shift) & 0xFF, b = (p01 >> shift) & 0xFF;
                const uint32_t c = (p10 >> shift) & 0xFF, d = (p11 >> shift) & 0xFF;
                const uint32_t upper = a * (256 - wx) + b * wx, lower = c * (256 - wx) + d * wx;
                return (upper * uint32_t(256 - wy) + lower * uint32_t(wy) + 32768) >> 16;
            };
            uint32_t a = alpha ? channel(24) : 255;
            a = (a * ca + 127) / 255;
            if (blended && a == 0) continue;
            const uint32_t r = (channel(16) * cr + 127) / 255, g = (channel(8) * cg + 127) / 255,
                           b = (channel(0) * cb + 127) / 255;
            uint32_t& o = row[i];
            if (!blended || a == 255) {
                o = r << f.Rshift | g << f.Gshift | b << f.Bshift | amask;
                continue;
            }
            const uint32_t keep = 255 - a;
            const uint32_t orr = (o >> f.Rshift) & 0xFF, og = (o >> f.Gshift) & 0xFF, ob = (o >> f.Bshift) & 0xFF;
            const uint32_t oa = amask ? (o >> f.Ashift) & 0xFF : 255;
            o = ((r * a + orr * keep + 127) / 255) << f.Rshift | ((g * a + og * keep + 127) / 255) << f.Gshift |
                ((b * a + ob * keep + 127) / 255) << f.Bshift | (amask ? (a + (oa * keep + 127) / 255) << f.Ashift : 0);
        }
    }
    SDL_UnlockTexture(texture);
    return true;
}

void Renderer::flush() {
    if (indices_.empty()) return;
    if (shape_scaled_) {
        // Geometry tints by vertex colour, not by the texture's modulation.
        SDL_SetTextureColorMod(shape_scaled_, 255, 255, 255);
        SDL_SetTextureAlphaMod(shape_scaled_, 255);
    }
    SDL_RenderGeometry(sdl_, shape_scaled_, vertices_.data(), int(vertices_.size()), indices_.data(),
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
            copy(p.fit.texture, nullptr, {0, 0, w, h}, {int(left), int(top), w, h});
        } else {
            for (const SDL_Rect& part : p.fit.parts)
                copy(p.fit.texture, nullptr, part, {int(left) + part.x, int(top) + part.y, part.w, part.h});
        }
        return true;
    }
    refit(d, p, w, h, tint);
    if (sl.any()) return false;   // drawn piece by piece
    if (!ensure_base(d, p)) return true;
    SDL_Texture* t = use_base(p, (tint & 0xFF) != 255);
    SDL_Texture* stretched = p.base.scaled ? p.base.scaled : t;
    for (SDL_Texture* x : {t, stretched}) {
        SDL_SetTextureColorMod(x, uint8_t(tint >> 24), uint8_t(tint >> 16), uint8_t(tint >> 8));
        SDL_SetTextureAlphaMod(x, uint8_t(tint));
    }
    copy(t, stretched, {0, 0, p.base.w, p.base.h}, {int(left), int(top), w, h});
    return true;
}

// The window-scale texture, blended when the draw is see-through. An opaque
// one that has faded once stays blended (the same pixels at full alpha):
// each switch of blending makes the software renderer map its blit again,
// which allocates.
SDL_Texture* Renderer::use_base(Picture& p, bool see_through) {
    Variant& v = p.base;
    const bool blend = !v.opaque || see_through || v.blended;
    if (blend && !v.blended) {
        v.blended = true;
        SDL_SetTextureBlendMode(v.texture, SDL_BLENDMODE_BLEND);
        if (v.scaled) SDL_SetTextureBlendMode(v.scaled, SDL_BLENDMODE_BLEND);
    }
    return v.texture;
}

void Renderer::draw_sprite(const DrawCmd& d, const Letterbox& box) {
    Picture* p = picture(d, box);
    if (!p) return;
    if ((is_upright(d) || p->symmetric) && !d.tile_vertically && draw_copy(d, box, *p)) return;
    if (!ensure_base(d, *p)) return;

    SDL_Texture* t = use_base(*p, d.color.a < 1);
    begin_shape(d, box, t, p->base.w, p->base.h, p->base.scaled);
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
    if (d.text_live && draw_live_text(d, box)) return;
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
    predecode(list, box);
    const SDL_Rect clip{int(std::floor(box.left)), int(std::floor(box.top)), int(std::ceil(box.width)),
                        int(std::ceil(box.height))};
    SDL_RenderSetClipRect(sdl_, &clip);
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(sdl_, &out_w, &out_h);
    const SDL_Rect output{0, 0, out_w, out_h};
    if (!SDL_IntersectRect(&clip, &output, &clip_)) clip_ = {0, 0, 0, 0};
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
    if (!kept_sources_.empty()) drop_old_sources();
    if (!prefetched_.empty() || !prefetch_threads_.empty()) drop_old_prefetches(false);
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
