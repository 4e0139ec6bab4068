// Decodes arbitrary bytes as an Ogg Vorbis file's, through the very entry
// the host's sound loader calls on a file's bytes, and checks the result's
// shape: 16-bit samples, at least one channel, a block that holds every
// frame, and nothing written on failure. Nothing is filtered: every length
// in the bytes reaches the decoder as it would from a file. The seeds are
// encoded by oggenc when scripts/fuzz runs.
#include <cstdint>
#include <cstdlib>

#include "host/hx_sound.h"

// A request too large to serve gives null, as malloc does outside the
// sanitizer, instead of stopping the run.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > static_cast<size_t>(INT32_MAX)) return 0;
    int length = -1, channels = -1, format = -1, hertz = -1;
    void *samples = audio_DecodeOgg(data, static_cast<int>(size), &length, &channels, &format, &hertz);
    if (!samples) {
        if (length != -1 || channels != -1 || format != -1 || hertz != -1) std::abort();
        return 0;
    }
    if (length < 0 || channels < 1 || format != 2) std::abort();
    const uint64_t bytes = static_cast<uint64_t>(length) * static_cast<uint64_t>(channels) * 2u;
    if (bytes > INT32_MAX) std::abort();
    // Read every sample, so that a block shorter than the count shows.
    const unsigned char *p = static_cast<const unsigned char *>(samples);
    unsigned sum = 0;
    for (uint64_t i = 0; i < bytes; ++i) sum += p[i];
    volatile unsigned sink = sum;
    (void)sink;
    std::free(samples);
    return 0;
}
