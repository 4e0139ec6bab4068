// Image files as RGBA bytes for the renderer's textures.
#pragma once

#include <cstddef>

#include "host/hx_databuffer.h"
#include "runtime/rt_array.h"
#include "runtime/rt_string.h"

// Decodes an image file's bytes to 8-bit pixels in the file's own channel
// count (1 to 4), rows from the top, in a block from malloc. Null when they
// do not decode, when width x height x channels exceeds INT32_MAX, and,
// before the decoder runs, for a PNG one of whose chunks (up to IEND)
// claims more bytes than follow it or whose header claims more pixels than
// its image data can inflate to, a JPEG one of whose Huffman tables counts
// more than 256 codes, a PNM whose header holds a number beyond an int or
// more pixels than follow it, and in any format a header that claims more
// than 16 MiB + 16384 pixel bytes per byte of the file.
unsigned char *host_DecodeImage(const unsigned char *bytes, int length, int *width, int *height, int *channels);
// The width, height and channel count the bytes' header states, without
// decoding; false where host_DecodeImage refuses the bytes before decoding
// or the header does not tell.
bool host_ImageInfo(const unsigned char *bytes, int length, int *width, int *height, int *channels);

// The most bytes the image decoder held or asked for at once during the last
// host_DecodeImage on this thread (its result included).
size_t host_ImageDecoderPeakBytes();
// Starts that count afresh; host_DecodeImage calls it.
void host_ResetImageDecoderPeak();

// Expands pixels of 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 channels to
// RGBA, in a block from malloc of width x height x 4 bytes. Null for another
// channel count, a size above INT32_MAX or when memory runs out.
unsigned char *host_ExpandToRgba(const unsigned char *pixels, int width, int height, int channels);

// Fills the empty buffer with the image at `path` (used unchanged) as RGBA
// and writes the width and height into `size` as far as it reaches. Null,
// with the buffer and the size array untouched, when the file is missing
// or undecodable or the buffer already holds a block.
c_DataBuffer *gl_LoadImageDataInto(c_DataBuffer *buffer, String path, Array<int> size);
// The same into a new buffer.
c_DataBuffer *gl_LoadImageData(String path, Array<int> size);
