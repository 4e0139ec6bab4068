// Sound files decoded to interleaved samples: PCM WAV with our own reader,
// Ogg Vorbis through stb_vorbis.
//
// Both readers decode a file's bytes in memory (audio_DecodeWav,
// audio_DecodeOgg), so every length a file states is measured against the
// bytes it really has. audio_LoadWav and audio_LoadOgg read the rest of an
// open file from its present position (a pipe too; at most host_WavFileCap
// or host_OggFileCap bytes, hx_files.h) and decode that; they leave the
// file open. On success they return a block from malloc (the
// caller frees it) and write: length = sample frames (one sample per
// channel), channels, format = bytes per sample, hertz = frames per
// second. WAV data is passed on as stored (8-bit unsigned or 16-bit signed
// little-endian); Ogg data is 16-bit signed. On failure they return null
// and write nothing.
//
// The block never holds more than INT32_MAX bytes (so its size fits
// OpenAL's buffer size), and length x channels x format never exceeds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The next 4 bytes as a little-endian number; all bits set when fewer than
// 4 bytes remain.
uint32_t audio_ReadLE32(FILE *f);

// "RIFF" ... "WAVE", an "fmt " chunk first (at least 16 bytes, format tag 1,
// at least one channel and 8 bits per sample), then chunks up to the first
// "data" chunk. Null for anything else, for a data chunk larger than the
// rest of the file or than INT32_MAX, and when memory runs out.
void *audio_DecodeWav(const unsigned char *bytes, size_t size, int *length, int *channels, int *format, int *hertz);
void *audio_LoadWav(FILE *f, int *length, int *channels, int *format, int *hertz);

// The whole Ogg Vorbis stream as 16-bit samples, each decoded sample
// rounded and clamped to full scale. Null when it does not open
// (audio_OpenVorbis), has no channels, decodes to more than INT32_MAX bytes
// of samples or memory runs out. A stream that breaks off gives the frames
// before the break.
void *audio_DecodeOgg(const unsigned char *bytes, int size, int *length, int *channels, int *format, int *hertz);
void *audio_LoadOgg(FILE *f, int *length, int *channels, int *format, int *hertz);

// stb_vorbis_open_memory on the bytes (which must outlive the decoder),
// without the blocks that the decoder would lose when the open fails. Null,
// before the decoder runs, for a stream that the walk over its headers
// refuses (host/README.md gives the rules): whatever the input, the decoder
// holds no more than the allowance and decodes within its tables.
struct stb_vorbis;
stb_vorbis *audio_OpenVorbis(const unsigned char *bytes, int size, int *error);
// The most bytes stb_vorbis held or asked for at once since the last
// audio_OpenVorbis on this thread.
size_t audio_VorbisPeakBytes();
// What audio_OpenVorbis's walk over the headers makes of a stream: whether
// it refuses it, the bytes it counts the decoder will hold (for a stream it
// lets through, never below the decoder's peak, and never above the
// allowance) and the allowance, as far as the walk went.
struct audio_VorbisClaims {
    bool refused = false;
    uint64_t bytes = 0;
    uint64_t allowance = 0;
};
audio_VorbisClaims audio_VorbisHeaderClaims(const unsigned char *bytes, size_t size);
