// The bytes a decoder's allocator holds and the most it held or asked for
// at once, for tests that bound what an input may make a decoder allocate.
// Each decoder keeps one per thread and resets it before each decode.
#pragma once

#include <cstddef>
#include <cstdint>

struct HxAllocationPeak {
    size_t held = 0;
    size_t peak = 0;

    void Reset() { held = peak = 0; }
    // A request counts whether or not it is granted: a realloc may hold the
    // old block and the new one at once.
    void Request(size_t n) {
        const size_t want = n > SIZE_MAX - held ? SIZE_MAX : held + n;
        if (want > peak) peak = want;
    }
    void Gained(size_t n) { held += n; }
    // A block made before the last reset may be freed after it; the count
    // stays at 0 then.
    void Released(size_t n) { held = n < held ? held - n : 0; }
};
