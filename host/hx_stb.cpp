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

#include "host/hx_allocpeak.h"
#include "host/hx_image.h"

namespace {

thread_local HxAllocationPeak g_count;

// Every byte the decoder is given starts as 0: for a file cut short some
// of its readers hand out pixels they never wrote, which would otherwise
// carry whatever the heap held into the image.
void *CountedMalloc(size_t n) {
    g_count.Request(n);
    void *p = std::malloc(n);
    if (p) {
        const size_t usable = malloc_usable_size(p);
        std::memset(p, 0, usable);
        g_count.Gained(usable);
    }
    return p;
}

void *CountedRealloc(void *p, size_t n) {
    const size_t old = p ? malloc_usable_size(p) : 0;
    g_count.Request(n);
    void *q = std::realloc(p, n);
    if (q) {
        g_count.Released(old);
        const size_t usable = malloc_usable_size(q);
        if (usable > old) std::memset(static_cast<char *>(q) + old, 0, usable - old);
        g_count.Gained(usable);
    }
    return q;
}

void CountedFree(void *p) {
    if (!p) return;
    g_count.Released(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void host_ResetImageDecoderPeak() { g_count.Reset(); }
size_t host_ImageDecoderPeakBytes() { return g_count.peak; }

#define STBI_MALLOC(n) CountedMalloc(n)
#define STBI_REALLOC(p, n) CountedRealloc(p, n)
#define STBI_FREE(p) CountedFree(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
