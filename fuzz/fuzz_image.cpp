// Decodes arbitrary bytes as an image file's, through the very entry the
// host's image loader calls on a file's bytes, and expands the pixels to
// RGBA; checks the expansion pixel by pixel.
#include <cstdint>
#include <cstdlib>

#include "host/hx_image.h"

namespace {

// Only for speed: a header of a few bytes can claim millions of pixels, and
// under the sanitizers a decode costs about a quarter of a microsecond per
// pixel, so such inputs take up to seconds each and reach no code that a
// moderate size does not. Inputs whose header claims more than kMaxPixels
// pixels (256 x 256; the generated images in the corpus have at most 9216)
// are skipped. Nothing else is: every length in the bytes reaches the
// decoder as it would from a file.
constexpr int64_t kMaxPixels = int64_t{1} << 16;

bool ManyPixels(const uint8_t *data, size_t size) {
    int w = 0, h = 0, c = 0;
    return host_ImageInfo(data, static_cast<int>(size), &w, &h, &c) && static_cast<int64_t>(w) * h > kMaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > static_cast<size_t>(INT32_MAX)) return 0;
    if (ManyPixels(data, size)) return 0;
    int w = 0, h = 0, c = 0;
    unsigned char *pixels = host_DecodeImage(data, static_cast<int>(size), &w, &h, &c);
    if (!pixels) return 0;
    if (w <= 0 || h <= 0 || c < 1 || c > 4) std::abort();
    unsigned char *rgba = host_ExpandToRgba(pixels, w, h, c);
    if (!rgba) std::abort();
    const int64_t count = static_cast<int64_t>(w) * h;
    for (int64_t i = 0; i < count; ++i) {
        const unsigned char *p = pixels + i * c;
        const unsigned char *o = rgba + i * 4;
        const unsigned char grey = p[0];
        const bool ok = c == 1   ? (o[0] == grey && o[1] == grey && o[2] == grey && o[3] == 255)
                        : c == 2 ? (o[0] == grey && o[1] == grey && o[2] == grey && o[3] == p[1])
                        : c == 3 ? (o[0] == p[0] && o[1] == p[1] && o[2] == p[2] && o[3] == 255)
                                 : (o[0] == p[0] && o[1] == p[1] && o[2] == p[2] && o[3] == p[3]);
        if (!ok) std::abort();
    }
    std::free(rgba);
    std::free(pixels);
    return 0;
}
