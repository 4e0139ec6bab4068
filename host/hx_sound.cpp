// Sound-file decoding: the WAV reader, the Ogg reader on stb_vorbis and the
// host's LoadAudioData, which picks one by the file name's ending.
#include "host/hx_sound.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/hx_files.h"
#include "host/hx_game.h"

namespace {

// A file's bytes read in order. A read of more bytes than remain fails and
// leaves nothing to read, as a short read of a file does.
struct Reader {
    const unsigned char *bytes;
    size_t size;
    size_t at = 0;

    size_t Left() const { return size - at; }
    const unsigned char *Take(size_t n) {
        if (n > Left()) {
            at = size;
            return nullptr;
        }
        const unsigned char *p = bytes + at;
        at += n;
        return p;
    }
    // Reads a 4-byte tag and compares it exactly. A short read is a mismatch.
    bool Tag(const char *want) {
        const unsigned char *p = Take(4);
        return p && std::memcmp(p, want, 4) == 0;
    }
    bool Le16(uint16_t *value) {
        const unsigned char *p = Take(2);
        if (!p) return false;
        *value = static_cast<uint16_t>(p[0] | (p[1] << 8));
        return true;
    }
    // All bits set on a short read.
    uint32_t Le32() {
        const unsigned char *p = Take(4);
        if (!p) return 0xFFFFFFFFu;
        return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    }
    // Skipping past the end leaves nothing to read; the next read fails.
    void Skip(uint64_t n) { at = n < Left() ? at + static_cast<size_t>(n) : size; }
};

// Reads the rest of an open file, `cap` bytes at most, and decodes its
// bytes with `decode`.
template <class Decode>
void *DecodeRest(FILE *f, int64_t cap, Decode decode) {
    int size = 0;
    unsigned char *bytes = host_ReadFileBytes(f, &size, cap);
    if (!bytes) return nullptr;
    void *data = decode(bytes, size);
    std::free(bytes);
    return data;
}

// A decoded sample as 16 bits: scaled by 32768 and rounded to the nearest,
// a tie to the even one, as stb_vorbis's own conversion rounds, and clamped
// to full scale. The decoder's conversion adds a constant to the float and
// reads its bits as an int, which overflows for a sample far below full
// scale (some crafted streams decode to such); clamping in float cannot.
short SampleOf(float x) {
    if (std::isnan(x)) return std::signbit(x) ? -32768 : 32767;
    const float scaled = std::nearbyint(x * 32768.0f);
    return scaled >= 32767.0f ? 32767 : scaled <= -32768.0f ? -32768 : static_cast<short>(scaled);
}

bool EndsWith(const String &s, const String &ending) {
    const int n = s.Length(), m = ending.Length();
    if (n < m) return false;
    return std::memcmp(s.Data() + (n - m), ending.Data(), static_cast<size_t>(m) * sizeof(char16_t)) == 0;
}

}  // namespace

uint32_t audio_ReadLE32(FILE *f) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

void *audio_DecodeWav(const unsigned char *bytes, size_t size, int *length, int *channels, int *format, int *hertz) {
    Reader r{bytes, size};
    if (!r.Tag("RIFF")) return nullptr;
    r.Le32();  // the RIFF size is not needed
    if (!r.Tag("WAVE") || !r.Tag("fmt ")) return nullptr;

    // The fmt chunk: its 16 fixed bytes, then whatever a longer chunk adds.
    const uint32_t fmtSize = r.Le32();
    if (fmtSize < 16) return nullptr;
    uint16_t tag = 0;
    if (!r.Le16(&tag) || tag != 1) return nullptr;
    uint16_t value = 0;
    const int channelCount = r.Le16(&value) ? value : -1;
    const uint32_t rate = r.Le32();
    r.Le32();  // byte rate
    r.Le16(&value);  // block align
    const int bytesPerSample = r.Le16(&value) ? value / 8 : 0;
    // Without channels or with fewer than 8 bits there is no frame size.
    if (channelCount <= 0 || bytesPerSample <= 0) return nullptr;
    r.Skip(fmtSize - 16u);

    // Chunks follow each other directly, without pad bytes, up to "data",
    // which must be whole.
    const unsigned char *data = nullptr;
    uint32_t dataSize = 0;
    for (;;) {
        const unsigned char *chunk = r.Take(4);
        if (!chunk) return nullptr;
        const uint32_t chunkSize = r.Le32();
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (chunkSize > static_cast<uint32_t>(INT32_MAX)) return nullptr;
            data = r.Take(chunkSize);
            if (!data) return nullptr;
            dataSize = chunkSize;
            break;
        }
        r.Skip(chunkSize);
    }
    void *block = std::malloc(dataSize > 0 ? dataSize : 1);
    if (!block) return nullptr;
    if (dataSize > 0) std::memcpy(block, data, dataSize);

    const int64_t frame = static_cast<int64_t>(channelCount) * bytesPerSample;
    *length = static_cast<int>(dataSize / frame);
    *channels = channelCount;
    *format = bytesPerSample;
    *hertz = static_cast<int>(rate);
    return block;
}

void *audio_LoadWav(FILE *f, int *length, int *channels, int *format, int *hertz) {
    return DecodeRest(f, host_WavFileCap, [&](const unsigned char *bytes, int size) {
        return audio_DecodeWav(bytes, static_cast<size_t>(size), length, channels, format, hertz);
    });
}

void *audio_DecodeOgg(const unsigned char *bytes, int size, int *length, int *channels, int *format, int *hertz) {
    int error = 0;
    stb_vorbis *vorbis = audio_OpenVorbis(bytes, size, &error);
    if (!vorbis) return nullptr;
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    const int c = info.channels;
    if (c <= 0) {
        stb_vorbis_close(vorbis);
        return nullptr;
    }

    // The block doubles whenever a frame would not fit. Counts are in size_t
    // and the total is held to INT32_MAX bytes.
    const size_t maxSamples = static_cast<size_t>(INT32_MAX) / sizeof(short);
    size_t capacity = static_cast<size_t>(c) * 4096;
    size_t used = 0;
    short *block = static_cast<short *>(std::malloc(capacity * sizeof(short)));
    bool ok = block != nullptr;
    while (ok) {
        float **output = nullptr;
        const int frames = stb_vorbis_get_frame_float(vorbis, nullptr, &output);
        if (frames <= 0) break;
        const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(c);
        if (samples > maxSamples - used) {
            ok = false;
            break;
        }
        while (used + samples > capacity) {
            short *larger = static_cast<short *>(std::realloc(block, capacity * 2 * sizeof(short)));
            if (!larger) {
                ok = false;
                break;
            }
            block = larger;
            capacity *= 2;
        }
        for (int i = 0; ok && i < frames; ++i)
            for (int j = 0; j < c; ++j) block[used++] = SampleOf(output[j][i]);
    }
    stb_vorbis_close(vorbis);
    if (!ok) {
        std::free(block);
        return nullptr;
    }
    *length = static_cast<int>(used / static_cast<size_t>(c));
    *channels = c;
    *format = 2;
    *hertz = static_cast<int>(info.sample_rate);
    return block;
}

void *audio_LoadOgg(FILE *f, int *length, int *channels, int *format, int *hertz) {
    return DecodeRest(f, host_OggFileCap, [&](const unsigned char *bytes, int size) {
        return audio_DecodeOgg(bytes, size, length, channels, format, hertz);
    });
}

void *HxGlfwGame::LoadAudioData(String path, int *length, int *channels, int *format, int *hertz) {
    FILE *f = OpenFile(path, String(u"rb"));
    if (!f) return nullptr;
    const String lower = path.ToLower();
    int l = 0, c = 0, fm = 0, hz = 0;
    void *data = nullptr;
    if (EndsWith(lower, String(u".wav")))
        data = audio_LoadWav(f, &l, &c, &fm, &hz);
    else if (EndsWith(lower, String(u".ogg")))
        data = audio_LoadOgg(f, &l, &c, &fm, &hz);
    std::fclose(f);
    if (!data) return nullptr;
    // Counted in 64 bits; the counter itself saturates.
    const int64_t bytes = static_cast<int64_t>(l) * c * fm;
    gc_AddExternalBytes(static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX)));
    *length = l;
    *channels = c;
    *format = fm;
    *hertz = hz;
    return data;
}
