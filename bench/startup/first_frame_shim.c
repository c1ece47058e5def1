/* Preloaded into the desktop game: notes when the start screen's backdrop
 * picture file is opened, and at the next SDL_RenderPresent (that frame on its
 * way to the screen) prints the milliseconds since LB_LAUNCH_NS (a
 * CLOCK_MONOTONIC reading taken just before the launch) and ends the
 * process at once. Used by first_frame.py. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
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

/* Pictures are read as bytes through the content reader, so the marker is
 * the start screen's backdrop file being opened. */
static void note_file(const char* file) {
    const char* marker = getenv("LB_FIRST_FRAME_PICTURE");
    if (!marker) marker = "/art/bg_menu.png";
    const size_t n = strlen(file), m = strlen(marker);
    if (n >= m && strcmp(file + n - m, marker) == 0) start_screen_seen = 1;
}

typedef int (*open_fn)(const char*, int, ...);

static int forward_open(const char* name, open_fn* real, const char* file, int flags, va_list ap) {
    if (!*real) *real = (open_fn)dlsym(RTLD_NEXT, name);
    const int mode = (flags & O_CREAT) ? va_arg(ap, int) : 0;
    note_file(file);
    return (*real)(file, flags, mode);
}

int open(const char* file, int flags, ...) {
    static open_fn real = NULL;
    va_list ap;
    va_start(ap, flags);
    const int fd = forward_open("open", &real, file, flags, ap);
    va_end(ap);
    return fd;
}

int open64(const char* file, int flags, ...) {
    static open_fn real = NULL;
    va_list ap;
    va_start(ap, flags);
    const int fd = forward_open("open64", &real, file, flags, ap);
    va_end(ap);
    return fd;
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
