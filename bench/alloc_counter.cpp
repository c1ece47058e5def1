/*
 * Replaces the global allocation operators with versions that add one to a process-wide counter
 * and then take memory from malloc or aligned_alloc. The throwing forms share two helpers that can
 * also print the caller's stack; the nothrow form counts but prints none. The deletes here all end
 * in free, which accepts memory from either source.
 */
#include "alloc_counter.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> g_allocations{0};
std::atomic<bool> g_stacks{false};
// Per thread, so one thread's printing does not silence stacks from another.
thread_local bool t_in_stack = false;

void maybe_print_stack() {
    if (!g_stacks.load(std::memory_order_relaxed) || t_in_stack) return;
    t_in_stack = true;   // backtrace itself may allocate once
    void* frames[24];
    const int n = backtrace(frames, 24);
    static const char kHead[] = "--- allocation\n";
    (void)!write(2, kHead, sizeof kHead - 1);
    // Writes straight to the descriptor; backtrace_symbols would malloc its result.
    backtrace_symbols_fd(frames, n, 2);
    t_in_stack = false;
}

void* counted(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    maybe_print_stack();
    // malloc(0) may return null, which would read as out of memory, so an empty request asks for
    // one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* counted_aligned(std::size_t n, std::align_val_t a) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t al = static_cast<std::size_t>(a);
    // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64
    // = 128.
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
}  // namespace

uint64_t lb::bench::allocation_count() { return g_allocations.load(std::memory_order_relaxed); }
void lb::bench::print_allocation_stacks(bool on) { g_stacks.store(on, std::memory_order_relaxed); }

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
