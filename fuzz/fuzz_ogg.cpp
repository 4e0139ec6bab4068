// Decodes arbitrary bytes as an Ogg Vorbis file's, through the very entry
// the host's sound loader calls on a file's bytes, and checks the result's
// shape: 16-bit samples, at least one channel, a block that holds every
// frame, and nothing written on failure. Nothing is filtered: every length
// in the bytes reaches the decoder as it would from a file. The seeds are
// encoded by oggenc when scripts/fuzz runs.
//
// After each decode it checks the header walk that guards the decoder
// (audio_VorbisHeaderClaims) against what the decoder did, and the
// mutator (ogg_mutator.h) changes the set-up header's fields rather than
// its bytes, so that the inputs get past the walk into the decoder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/ogg_mutator.h"
#include "host/hx_sound.h"

// A request too large to serve gives null, as malloc does outside the
// sanitizer, instead of stopping the run.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

// The mutator reads and writes the header by one layout; were the two to
// part, its changes would land on other fields than it means, unseen. So
// each stream it makes must come back unchanged from a second rewrite.
size_t Rewritten(const uint8_t *data, size_t size, size_t maxSize, unsigned int seed) {
    if (size == 0) return 0;
    const std::vector<uint8_t> again = oggmutator::Rewrite(data, size, maxSize);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) {
        std::fprintf(stderr, "fuzz_ogg: the mutator's stream (seed %u) changes when rewritten\n", seed);
        std::abort();
    }
    return size;
}

}  // namespace

// Three changes in four are to the set-up header's fields; the fourth is
// libFuzzer's own on the bytes, which goes on exploring the pages, the
// other headers, the audio packets and what the walk makes of broken
// streams, as do inputs the mutator cannot read.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed) {
    if (seed % 4 != 0) {
        const size_t n = oggmutator::MutateSetup(data, size, maxSize, seed / 4);
        if (n != 0) return Rewritten(data, n, maxSize, seed);
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

// Two streams crossed: a section of one's set-up header (or one element of
// it) in the other's. libFuzzer calls this as often as the mutator and
// calls the mutator instead when it gives nothing, which it does three
// times in four and for a pair of which either cannot be read: so at most
// a fifth of the changes are crossings.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t *data1, size_t size1, const uint8_t *data2, size_t size2,
                                            uint8_t *out, size_t maxOutSize, unsigned int seed) {
    if (seed % 4 != 0) return 0;
    return Rewritten(out, oggmutator::CrossSetups(data1, size1, data2, size2, out, maxOutSize, seed / 4), maxOutSize,
                     seed);
}

namespace {

// The walk's verdict against the decoder: a stream it lets through must
// not make the decoder hold more than the walk counted, nor the count pass
// its allowance; a stream it refuses must never reach the decoder.
void CheckWalk(const uint8_t *data, size_t size) {
    const audio_VorbisClaims claims = audio_VorbisHeaderClaims(data, size);
    const size_t peak = audio_VorbisPeakBytes();
    const bool held = claims.refused ? peak == 0 : peak <= claims.bytes && claims.bytes <= claims.allowance;
    if (held) return;
    std::fprintf(stderr, "fuzz_ogg: the walk %s the stream, counted %llu bytes of %llu allowed; the decoder held %zu\n",
                 claims.refused ? "refused" : "let through", static_cast<unsigned long long>(claims.bytes),
                 static_cast<unsigned long long>(claims.allowance), peak);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > static_cast<size_t>(INT32_MAX)) return 0;
    int length = -1, channels = -1, format = -1, hertz = -1;
    void *samples = audio_DecodeOgg(data, static_cast<int>(size), &length, &channels, &format, &hertz);
    CheckWalk(data, size);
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
