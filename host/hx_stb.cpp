// The stb image decoder is compiled here, in our own build, so that the
// sanitizers and fuzzers cover it. Only 8-bit decoding from memory is
// needed.
//
// Its allocations start zeroed and go through a counter of the bytes it
// holds, per thread: host_DecodeImage resets it, and
// host_ImageDecoderPeakBytes tells the most the decoder held or asked for
// at once since then.
#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "host/hx_image.h"

namespace {

thread_local size_t g_held = 0;
thread_local size_t g_peak = 0;

// A block made before the last reset may be freed after it; the count stays
// at 0 then.
void Release(size_t n) { g_held = n < g_held ? g_held - n : 0; }

// A request counts whether or not it is granted: a realloc may hold the
// old block and the new one at once.
void NoteRequest(size_t n) {
    const size_t want = n > SIZE_MAX - g_held ? SIZE_MAX : g_held + n;
    if (want > g_peak) g_peak = want;
}

// Every byte the decoder is given starts as 0: for a file cut short some
// of its readers hand out pixels they never wrote, which would otherwise
// carry whatever the heap held into the image.
void *CountedMalloc(size_t n) {
    NoteRequest(n);
    void *p = std::malloc(n);
    if (p) {
        const size_t usable = malloc_usable_size(p);
        std::memset(p, 0, usable);
        g_held += usable;
    }
    return p;
}

void *CountedRealloc(void *p, size_t n) {
    const size_t old = p ? malloc_usable_size(p) : 0;
    NoteRequest(n);
    void *q = std::realloc(p, n);
    if (q) {
        Release(old);
        const size_t usable = malloc_usable_size(q);
        if (usable > old) std::memset(static_cast<char *>(q) + old, 0, usable - old);
        g_held += usable;
    }
    return q;
}

void CountedFree(void *p) {
    if (!p) return;
    Release(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void host_ResetImageDecoderPeak() { g_held = g_peak = 0; }
size_t host_ImageDecoderPeakBytes() { return g_peak; }

#define STBI_MALLOC(n) CountedMalloc(n)
#define STBI_REALLOC(p, n) CountedRealloc(p, n)
#define STBI_FREE(p) CountedFree(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
