/* Preloaded into the desktop game: notes when a label only the start screen
 * shows is rendered ("STORY MODE", or LB_FIRST_FRAME_TEXT), and at the next
 * SDL_RenderPresent (that frame on its way to the screen) prints the
 * milliseconds since LB_LAUNCH_NS (a CLOCK_MONOTONIC reading taken just
 * before the launch) and ends the process at once. Used by first_frame.py.
 * (The start screen's pictures may be read while the loading screen still
 * shows, so a file being opened no longer marks its frame.) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Renderer SDL_Renderer;

static int start_screen_seen = 0;

static long long monotonic_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

typedef struct {
    unsigned char r, g, b, a;
} Color;
typedef struct SDL_Surface SDL_Surface;
typedef struct TTF_Font TTF_Font;
typedef SDL_Surface* (*render_fn)(TTF_Font*, const char*, Color, unsigned int);

/* Labels are rendered when their screen first draws them. */
SDL_Surface* TTF_RenderUTF8_Blended_Wrapped(TTF_Font* font, const char* text, Color fg, unsigned int wrap) {
    static render_fn real = NULL;
    if (!real) real = (render_fn)dlsym(RTLD_NEXT, "TTF_RenderUTF8_Blended_Wrapped");
    const char* marker = getenv("LB_FIRST_FRAME_TEXT");
    if (!marker) marker = "STORY MODE";
    if (text && strcmp(text, marker) == 0) start_screen_seen = 1;
    return real(font, text, fg, wrap);
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real)(SDL_Renderer*) = NULL;
    if (!real) real = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    if (!start_screen_seen) return;
    const char* launch = getenv("LB_LAUNCH_NS");
    const double ms = launch ? (double)(monotonic_ns() - atoll(launch)) / 1e6 : -1;
    char line[64];
    const int len = snprintf(line, sizeof line, "first-frame-ms %.3f\n", ms);
    if (write(2, line, (size_t)len) < 0) _exit(3);
    _exit(0);
}
