// The stb_vorbis decoder is compiled here, in our own build, so that the
// sanitizers and fuzzers cover it. Every other file includes the header
// with STB_VORBIS_HEADER_ONLY defined.
//
// The decoder leaks the temporary blocks of its set-up when a stream's
// set-up header breaks off or is invalid. Its allocations therefore go
// through a small tracker: each block carries a link into the list of the
// open call in progress, and audio_OpenVorbis frees whatever such a call
// left behind when it fails. The tracker also counts the bytes the decoder
// holds, per thread, for audio_VorbisPeakBytes.
#include <alloca.h>
#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/hx_allocpeak.h"
#include "host/hx_sound.h"

namespace {

// The block header; 16 bytes, so the caller's part keeps malloc's alignment.
struct Tracked {
    Tracked *prev;
    Tracked *next;
};
static_assert(sizeof(Tracked) == 16, "tracked header keeps 16-byte alignment");

// The blocks made during the present open call, or null outside one.
thread_local Tracked *g_open = nullptr;

// What the decoder holds, since the last open.
thread_local HxAllocationPeak g_count;

void Unlink(Tracked *t) {
    t->prev->next = t->next;
    t->next->prev = t->prev;
    t->prev = t->next = t;
}

// Blocks come zeroed: when an allocation in the comment header fails, the
// decoder frees every entry of the comment list, also the ones not yet set.
void *TrackedMalloc(size_t n) {
    g_count.Request(n);
    if (n > SIZE_MAX - sizeof(Tracked)) return nullptr;
    Tracked *t = static_cast<Tracked *>(calloc(1, sizeof(Tracked) + n));
    if (!t) return nullptr;
    g_count.Gained(malloc_usable_size(t));
    if (Tracked *head = g_open) {
        t->prev = head;
        t->next = head->next;
        head->next->prev = t;
        head->next = t;
    } else {
        t->prev = t->next = t;
    }
    return t + 1;
}

void TrackedFree(void *p) {
    if (!p) return;
    Tracked *t = static_cast<Tracked *>(p) - 1;
    Unlink(t);
    g_count.Released(malloc_usable_size(t));
    free(t);
}

void *TrackedRealloc(void *p, size_t n) {
    if (!p) return TrackedMalloc(n);
    g_count.Request(n);
    if (n > SIZE_MAX - sizeof(Tracked)) return nullptr;
    Tracked *t = static_cast<Tracked *>(p) - 1;
    const size_t old = malloc_usable_size(t);
    // Detach first: the block may move.
    const bool linked = t->next != t;
    Tracked *prev = t->prev;
    Unlink(t);
    Tracked *moved = static_cast<Tracked *>(realloc(t, sizeof(Tracked) + n));
    Tracked *keep = moved ? moved : t;
    if (moved) {
        g_count.Released(old);
        g_count.Gained(malloc_usable_size(moved));
    }
    if (linked) {
        keep->prev = prev;
        keep->next = prev->next;
        prev->next->prev = keep;
        prev->next = keep;
    } else {
        keep->prev = keep->next = keep;
    }
    return moved ? moved + 1 : nullptr;
}

// The comment header's claims, read the way the decoder reads them from
// memory: the first page holds the 30-byte identification header alone,
// the comment packet begins the second page and runs on through its
// segments and through continued pages; a byte past the end of the data
// reads as 0, one past the end of the packet as -1. The decoder allocates
// the vendor string, the comment list and each comment at the length it
// reads, before it reads their bytes one by one, so a length beyond the
// whole file asks for up to gigabytes that no byte of the file backs.
class CommentClaims {
public:
    CommentClaims(const unsigned char *bytes, size_t size) : bytes_(bytes), size_(size) {}

    // True when a length in the comment header exceeds the file: the
    // vendor's or a comment's, or a count of comments that the file could
    // not hold 4 bytes each of. A file the decoder refuses anyway on its
    // first two headers claims nothing here.
    bool TooLarge() {
        if (size_ < 58 || std::memcmp(bytes_, "OggS", 4) != 0 || bytes_[26] != 1 || bytes_[27] != 30) return false;
        segments_[0] = 30;  // the decoder keeps the first page's table
        at_ = 58;
        if (!StartPage() || !NextSegment() || Get8Packet() != 3) return false;
        static const char kVorbis[6] = {'v', 'o', 'r', 'b', 'i', 's'};
        for (char c : kVorbis)
            if (Get8Packet() != static_cast<unsigned char>(c)) return false;
        const uint32_t vendor = Get32Packet();
        if (vendor > size_) return true;
        for (uint32_t i = 0; i < vendor; ++i) Get8Packet();
        const uint32_t count = Get32Packet();
        if (static_cast<int32_t>(count) <= 0) return false;  // no list is made
        if (count > size_ / 4) return true;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t length = Get32Packet();
            if (length > size_) return true;
            for (uint32_t j = 0; j < length; ++j) Get8Packet();
        }
        return false;
    }

private:
    int Get8() { return at_ < size_ ? bytes_[at_++] : 0; }

    bool StartPage() {
        if (Get8() != 'O' || Get8() != 'g' || Get8() != 'g' || Get8() != 'S' || Get8() != 0) return false;
        flag_ = Get8();
        for (int i = 0; i < 20; ++i) Get8();  // granule, serial, sequence, CRC
        segmentCount_ = Get8();
        if (static_cast<size_t>(segmentCount_) > size_ - std::min(at_, size_)) return false;
        std::memcpy(segments_, bytes_ + at_, static_cast<size_t>(segmentCount_));
        at_ += static_cast<size_t>(segmentCount_);
        nextSeg_ = 0;
        return true;
    }

    int NextSegment() {
        if (lastSeg_) return 0;
        if (nextSeg_ == -1) {
            if (!StartPage()) {
                lastSeg_ = true;
                return 0;
            }
            if (!(flag_ & 1)) return 0;  // not a continued page: one -1, then its segments
        }
        const int length = segments_[nextSeg_++];
        if (length < 255) lastSeg_ = true;
        if (nextSeg_ >= segmentCount_) nextSeg_ = -1;
        bytesInSeg_ = length;
        return length;
    }

    int Get8Packet() {
        if (!bytesInSeg_ && (lastSeg_ || !NextSegment())) return -1;
        --bytesInSeg_;
        return Get8();
    }

    uint32_t Get32Packet() {
        uint32_t x = static_cast<uint32_t>(Get8Packet());
        x += static_cast<uint32_t>(Get8Packet()) << 8;
        x += static_cast<uint32_t>(Get8Packet()) << 16;
        x += static_cast<uint32_t>(Get8Packet()) << 24;
        return x;
    }

    const unsigned char *bytes_;
    size_t size_;
    size_t at_ = 0;
    unsigned char segments_[255] = {};
    int segmentCount_ = 1;
    int nextSeg_ = 0;
    int flag_ = 0;
    int bytesInSeg_ = 0;
    bool lastSeg_ = false;
};

}  // namespace

#define malloc(n) TrackedMalloc(n)
#define free(p) TrackedFree(p)
#define realloc(p, n) TrackedRealloc(p, n)
#include <stb/stb_vorbis.h>
#undef malloc
#undef free
#undef realloc

size_t audio_VorbisPeakBytes() { return g_count.peak; }

stb_vorbis *audio_OpenVorbis(const unsigned char *bytes, int size, int *error) {
    g_count.Reset();
    if (bytes && size > 0 && CommentClaims(bytes, static_cast<size_t>(size)).TooLarge()) {
        if (error) *error = VORBIS_invalid_setup;
        return nullptr;
    }
    Tracked head;
    head.prev = head.next = &head;
    g_open = &head;
    stb_vorbis *vorbis = stb_vorbis_open_memory(bytes, size, error, nullptr);
    g_open = nullptr;
    // What is left in the list either belongs to the decoder (kept, but no
    // longer linked to this frame) or was lost by a failed open (freed).
    while (head.next != &head) {
        Tracked *t = head.next;
        Unlink(t);
        if (!vorbis) free(t);
    }
    return vorbis;
}
