#include "host/hx_image.h"

#include <stb/stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/hx_game.h"

namespace {

uint32_t Be32(const unsigned char *p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Whether the bytes are a PNG (the reader takes them for one by the
// signature alone) that claims more than it holds:
// - a chunk, up to the IEND that ends the reader's walk, whose length,
//   type, data and CRC reach past the end. The reader would allocate such a
//   length before it finds the data missing, and skip such a chunk into
//   bytes that are not there. A header cut short claims nothing; the reader
//   fails on it by itself.
// - at IEND, more pixel bytes in the header than the image data could
//   give: deflate makes at most 1032 bytes of each byte, and the reader
//   allocates the whole image's bytes before it inflates them.
bool PngClaimsTooMuch(const unsigned char *bytes, size_t length) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (length < 8 || std::memcmp(bytes, kSignature, 8) != 0) return false;
    uint64_t pixelBytes = 0, imageData = 0;
    bool header = false;
    for (size_t at = 8; length - at >= 8;) {
        const uint32_t data = Be32(bytes + at);
        const unsigned char *type = bytes + at + 4;
        if (std::memcmp(type, "IEND", 4) == 0) return pixelBytes > (imageData + 1) * 1032;  // its length is not read
        if (data > length - at - 8 || length - at - 8 - data < 4) return true;
        if (std::memcmp(type, "IHDR", 4) == 0 && !header && data == 13) {
            header = true;
            const uint64_t width = Be32(bytes + at + 8), height = Be32(bytes + at + 12);
            const unsigned depth = bytes[at + 16], colour = bytes[at + 17];
            const unsigned channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
            // Larger sides the reader refuses by itself; these fit 64 bits.
            if (width <= (1u << 24) && height <= (1u << 24)) pixelBytes = width * height * channels * depth / 8;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            imageData += data;
        }
        at += 12 + size_t{data};
    }
    return false;
}

// The decoder reads a JPEG's bytes one at a time; past the end it reads 0.
class JpegReader {
public:
    static constexpr int kNoMarker = 0xFF;

    JpegReader(const unsigned char *bytes, size_t length) : bytes_(bytes), length_(length) {}

    bool AtEnd() const { return at_ >= length_; }
    int Get8() { return at_ < length_ ? bytes_[at_++] : 0; }
    int Get16() {
        const int high = Get8();
        return (high << 8) | Get8();
    }
    // As the reader's skip: a negative count goes to the end.
    void Skip(int n) {
        if (n == 0) return;
        at_ = n > 0 && static_cast<size_t>(n) < length_ - at_ ? at_ + static_cast<size_t>(n) : length_;
    }
    // A marker is 0xFF, any further 0xFF (fill) and its code; any other
    // byte is no marker.
    int Marker() {
        if (pending_ != kNoMarker) {
            const int m = pending_;
            pending_ = kNoMarker;
            return m;
        }
        int x = Get8();
        if (x != 0xFF) return kNoMarker;
        while (x == 0xFF) x = Get8();
        return x;
    }
    // Entropy-coded data runs to the first marker that is neither a
    // stuffed 0 nor a restart; false when the bytes end first.
    bool SkipEntropyCodedData() {
        while (!AtEnd()) {
            if (Get8() != 0xFF) continue;
            int c = Get8();
            while (c == 0xFF) c = Get8();
            if (c != 0 && !(c >= 0xD0 && c <= 0xD7)) {
                pending_ = c;
                return true;
            }
        }
        return false;
    }

private:
    const unsigned char *bytes_;
    size_t length_;
    size_t at_ = 0;
    int pending_ = kNoMarker;
};

// Whether the bytes are a JPEG (0xFF 0xD8: the reader tries that format
// first) one of whose Huffman tables, where the reader meets them, counts
// more than 256 codes. The reader writes the lengths and values of all the
// counted codes into arrays of 256, past their ends. Its walk is followed:
// each segment is stepped over by its length (the reader consumes exactly
// that much of every segment it accepts), entropy-coded data up to the next
// marker, and up to the first frame stray bytes between segments; where the
// reader would fail anyway the walk may go on, since refusing then changes
// nothing.
bool JpegTableOfTooManyCodes(const unsigned char *bytes, size_t length) {
    JpegReader r(bytes, length);
    if (r.Marker() != 0xD8) return false;
    for (int m = r.Marker(); m != 0xD9; m = r.Marker()) {
        if (m == JpegReader::kNoMarker) {
            if (r.AtEnd()) return false;
        } else if (m == 0xC4) {
            int left = r.Get16() - 2;
            while (left > 0) {
                const int q = r.Get8();
                if ((q >> 4) > 1 || (q & 15) > 3) return false;  // refused by the reader
                int codes = 0;
                for (int i = 0; i < 16; ++i) codes += r.Get8();
                if (codes > 256) return true;
                r.Skip(codes);
                left -= 17 + codes;
            }
        } else if (m == 0xDA) {
            r.Skip(r.Get16() - 2);
            if (!r.SkipEntropyCodedData()) return false;
        } else if (m == 0xDC) {
            r.Skip(4);
        } else {
            // SOF, DQT, DRI, APPn, COM; any other marker the reader refuses.
            r.Skip(r.Get16() - 2);
        }
    }
    return false;
}

// Whether the bytes are a binary PNM ("P5" or "P6") whose header holds a
// number beyond an int (the reader adds up the digits of the width, the
// height and the maximum value in an int, which would overflow), or that
// holds fewer pixel bytes after the header than the header claims (the
// reader allocates them all and hands the block out unfilled). Its walk is
// followed: white space and "#" comments before each number, whose end it
// takes for the end of the bytes; the pixels start after the one byte that
// ends the maximum value.
bool PnmClaimsTooMuch(const unsigned char *bytes, size_t length) {
    if (length < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) return false;
    size_t at = 2;
    const auto end = [&] { return at >= length; };
    const auto next = [&] { return at < length ? bytes[at++] : 0; };
    const auto space = [](int c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    int c = next();
    int64_t number[3] = {};
    for (int field = 0; field < 3; ++field) {
        for (;;) {
            while (!end() && space(c)) c = next();
            if (end() || c != '#') break;
            while (!end() && c != '\n' && c != '\r') c = next();
        }
        int64_t value = 0;
        while (!end() && c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > INT32_MAX) return true;
            c = next();
        }
        number[field] = value;
    }
    // Larger sides the reader refuses by itself; these fit 64 bits.
    if (number[0] > (1 << 24) || number[1] > (1 << 24)) return false;
    const int64_t sample = number[2] > 255 ? 2 : 1, channels = bytes[1] == '6' ? 3 : 1;
    return number[0] * number[1] * channels * sample > static_cast<int64_t>(length - at);
}

// Whether the header claims more pixel bytes than a file of this length
// can sensibly give, in any format: the decoders allocate the whole image
// before they read its data, so a header of a few bytes could ask for
// gigabytes. An image compresses to far less than a byte in
// kMaxPixelBytesPerFileByte only when it is one colour throughout;
// kBasePixelBytes leaves any small image alone.
constexpr int64_t kMaxPixelBytesPerFileByte = 16384;
constexpr int64_t kBasePixelBytes = int64_t{16} << 20;
bool HeaderClaimsTooMuch(const unsigned char *bytes, size_t length) {
    int w = 0, h = 0, c = 0;
    if (length > static_cast<size_t>(INT32_MAX) || !stbi_info_from_memory(bytes, static_cast<int>(length), &w, &h, &c))
        return false;
    return static_cast<int64_t>(w) * h * c > kBasePixelBytes + kMaxPixelBytesPerFileByte * static_cast<int64_t>(length);
}

// What the decoder must not meet.
bool RefusedBeforeDecoding(const unsigned char *bytes, size_t length) {
    return PngClaimsTooMuch(bytes, length) || JpegTableOfTooManyCodes(bytes, length) ||
           PnmClaimsTooMuch(bytes, length) || HeaderClaimsTooMuch(bytes, length);
}

}  // namespace

bool host_ImageInfo(const unsigned char *bytes, int length, int *width, int *height, int *channels) {
    if (!bytes || length <= 0 || RefusedBeforeDecoding(bytes, static_cast<size_t>(length))) return false;
    return stbi_info_from_memory(bytes, length, width, height, channels) != 0;
}

unsigned char *host_DecodeImage(const unsigned char *bytes, int length, int *width, int *height, int *channels) {
    host_ResetImageDecoderPeak();
    if (!bytes || length <= 0 || RefusedBeforeDecoding(bytes, static_cast<size_t>(length))) return nullptr;
    int w = 0, h = 0, d = 0;
    unsigned char *pixels = stbi_load_from_memory(bytes, length, &w, &h, &d, 0);
    if (!pixels) return nullptr;
    if (w <= 0 || h <= 0 || d < 1 || d > 4 || static_cast<int64_t>(w) * h * d > INT32_MAX) {
        stbi_image_free(pixels);
        return nullptr;
    }
    *width = w;
    *height = h;
    *channels = d;
    return pixels;
}

unsigned char *host_ExpandToRgba(const unsigned char *src, int width, int height, int channels) {
    if (channels < 1 || channels > 4 || width < 0 || height < 0) return nullptr;
    const int64_t count = static_cast<int64_t>(width) * height;
    if (count * 4 > INT32_MAX) return nullptr;
    unsigned char *out = static_cast<unsigned char *>(std::malloc(count > 0 ? static_cast<size_t>(count) * 4 : 1));
    if (!out) return nullptr;
    unsigned char *o = out;
    for (int64_t i = 0; i < count; ++i, o += 4) {
        const unsigned char *p = src + i * channels;
        switch (channels) {
        case 1: o[0] = o[1] = o[2] = p[0]; o[3] = 255; break;
        case 2: o[0] = o[1] = o[2] = p[0]; o[3] = p[1]; break;
        case 3: o[0] = p[0]; o[1] = p[1]; o[2] = p[2]; o[3] = 255; break;
        default: std::memcpy(o, p, 4); break;
        }
    }
    return out;
}

c_DataBuffer *gl_LoadImageDataInto(c_DataBuffer *buffer, String path, Array<int> size) {
    if (!host_GlfwGame || !buffer) return nullptr;
    int w = 0, h = 0, d = 0;
    unsigned char *pixels = host_GlfwGame->LoadImageData(path, &w, &h, &d);
    if (!pixels) return nullptr;
    unsigned char *rgba = buffer->data ? nullptr : host_ExpandToRgba(pixels, w, h, d);
    std::free(pixels);
    if (!rgba) return nullptr;
    buffer->data = rgba;
    buffer->length = w * h * 4;
    if (size.Length() >= 1) size[0] = w;
    if (size.Length() >= 2) size[1] = h;
    return buffer;
}

c_DataBuffer *gl_LoadImageData(String path, Array<int> size) {
    c_DataBuffer *buffer = gc_New<c_DataBuffer>()->m_new();
    return gl_LoadImageDataInto(buffer, path, size);
}
