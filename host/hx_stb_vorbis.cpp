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
//
// The decoder allocates the tables a stream's headers declare before it
// reads them, and a few bytes of a set-up header declare gigabytes; and a
// few set-up shapes that no encoder writes make it read or write outside
// its tables. So audio_OpenVorbis first walks the headers as the decoder
// will read them (HeaderClaims, below the decoder) and refuses a stream
// that would make it allocate more than the headers can justify, or that
// it would decode outside its tables.
#include <alloca.h>
#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <climits>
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

}  // namespace

#define malloc(n) TrackedMalloc(n)
#define free(p) TrackedFree(p)
#define realloc(p, n) TrackedRealloc(p, n)
#include <stb/stb_vorbis.h>
#undef malloc
#undef free
#undef realloc

namespace {

// The allowance (host/README.md): what any stream may make the decoder
// hold, what each byte of the set-up header read adds to it, and how many
// of those bytes count. Without that ceiling a stream would buy memory
// with codebooks that nothing uses; real set-up headers take a few KB.
constexpr uint64_t kBaseAllowanceBytes = uint64_t{16} << 20;
constexpr uint64_t kAllowancePerSetupByte = 256;
constexpr uint64_t kMostCountedSetupBytes = uint64_t{64} << 10;
// The decoder's allocator takes its sizes in an int, rounded up to 8.
constexpr uint64_t kLargestBlock = INT_MAX - 7;
// The most entries of a codebook that the decoder searches one by one.
constexpr uint32_t kLinearSearchEntries = 8;
// The submaps of a mapping that the decoder has room for.
constexpr int kMostSubmaps = sizeof(Mapping::submap_floor);

// What stb_vorbis will allocate for a stream's headers, and whether it can
// decode the stream within its tables, read from the bytes before the
// decoder runs: the walk reads what the decoder reads, bit for bit and the
// way it reads it (the pages, their segments, the packets across them; a
// byte past the end of the data reads as 0, past the end of a packet as
// -1, and once a packet ends every further field of it reads as 0), and
// adds up the blocks the decoder asks for until it would refuse the stream
// or finish its headers. Every block counts as held until the end and with
// the most the tracker and malloc add to it, so the sum is never below the
// decoder's peak.
//
// The decoder allocates each table at its declared size before it reads
// the table's bytes or finds it invalid: the comment header's vendor
// string, comment list and comments; per codebook its codeword lengths
// and codewords (one byte and four per entry), the sorted tables (eight
// per entry of a codeword longer than the fast table takes) and its
// lookup table, in which lookup type 1 becomes entries x dimensions
// floats; per residue a pointer and a block of its codebook's dimensions
// for each entry of its classifying codebook. The ordered form declares
// up to 16,777,215 entries in a few bits, the dimensions go to 65,535.
class HeaderClaims {
public:
    HeaderClaims(const unsigned char *bytes, size_t size) : bytes_(bytes), size_(size) {}

    // True when the stream is refused (host/README.md lists why). A stream
    // the decoder refuses at its identification header claims nothing.
    bool Refused() {
        if (Identification() && Comments() && StartSetup() && Codebooks() && Floors() && Residues() && Mappings() &&
            Modes())
            Buffers();
        return refused_;
    }
    uint64_t Total() const { return total_; }
    uint64_t Allowance() const {
        return kBaseAllowanceBytes + commentBytes_ +
               kAllowancePerSetupByte * std::min(setupBytes_, kMostCountedSetupBytes);
    }

private:
    struct Book {
        uint32_t entries = 0, dims = 0;
        // Sparse, and not one entry with a codeword: the decoder leaves the
        // sorted tables null, and decoding a scalar with it indexes them.
        bool withoutCodewords = false;
    };
    // What the codeword lengths make of a codebook.
    struct Lengths {
        bool sparse = false;
        uint64_t present = 0;  // the entries with a codeword
        uint64_t longer = 0;   // those of codewords longer than the fast table takes
        uint32_t longest = 0;  // the longest codeword's length
        // The entries of the sorted tables.
        uint64_t Sorted() const { return sparse ? present : longer; }
    };
    // What decoding a residue in a packet would do wrong.
    struct ResidueFaults {
        // It classifies by a codebook without codewords.
        bool classifiesWithoutCodewords = false;
        // Of type 2 with a book whose vectors do not tile its partitions:
        // the decoder cuts the last vector short at the end of two or more
        // channels' interleaved buffer by a wrong count and reads on past
        // the vector, and past the book's table for its last entry.
        bool ragged = false;
    };

    // The identification header's fields: the first page's 27-byte header,
    // a segment table of one segment of 30 bytes, and the packet, which the
    // decoder reads directly from the page.
    static constexpr size_t kPageVersion = 4, kPageFlags = 5, kPageSegments = 26, kSegmentLength = 27;
    static constexpr size_t kPacket = 28;  // type 1, then "vorbis"
    static constexpr size_t kVorbisVersion = kPacket + 7, kChannels = kPacket + 11, kRate = kPacket + 12;
    static constexpr size_t kBlockSizes = kPacket + 28, kFraming = kPacket + 29, kPacketEnd = kPacket + 30;

    static uint32_t Le32(const unsigned char *p) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }

    bool Identification() {
        const unsigned char *b = bytes_;
        if (size_ < kPacketEnd || std::memcmp(b, "OggS", 4) != 0 || b[kPageVersion] != 0) return false;
        // The first page, not the last, no continued packet.
        if ((b[kPageFlags] & 7) != 2 || b[kPageSegments] != 1 || b[kSegmentLength] != 30) return false;
        if (b[kPacket] != 1 || std::memcmp(b + kPacket + 1, "vorbis", 6) != 0 || Le32(b + kVorbisVersion) != 0) return false;
        channels_ = b[kChannels];
        if (channels_ == 0 || channels_ > STB_VORBIS_MAX_CHANNELS || Le32(b + kRate) == 0) return false;
        const int log0 = b[kBlockSizes] & 15, log1 = b[kBlockSizes] >> 4;
        if (log0 < 6 || log0 > 13 || log1 < 6 || log1 > 13 || log0 > log1 || !(b[kFraming] & 1)) return false;
        blocksize_[0] = uint64_t{1} << log0;
        blocksize_[1] = uint64_t{1} << log1;
        segments_[0] = 30;  // the decoder keeps the first page's table
        at_ = kPacketEnd;
        return true;
    }

    // The comment header begins the second page and runs on through its
    // segments and through continued pages. Each of its blocks is allowed
    // as far as the packet holds the bytes that the decoder copies into it,
    // so a comment of any size opens and buys nothing else; a block that
    // the rest of the file could not fill is refused before its bytes are
    // read (the decoder reads a stated length byte by byte, also past the
    // packet's end).
    bool Comments() {
        if (!StartPage() || !NextSegment() || !PacketOfType(3)) return false;
        const uint32_t vendor = Get32Packet();
        if (vendor > size_) return Refuse();
        if (!CommentBlock(uint64_t{vendor} + 1, vendor)) return false;
        const uint32_t count = Get32Packet();
        if (static_cast<int32_t>(count) > 0) {  // else no list is made
            if (count > size_ / 4) return Refuse();
            if (!Hold(uint64_t{count} * sizeof(char *), 1, Allowance() + Unread())) return false;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t length = Get32Packet();
                if (length > size_) return Refuse();
                if (!CommentBlock(uint64_t{length} + 1, length)) return false;
            }
        }
        if (!(Get8Packet() & 1)) return false;  // the framing bit
        // The rest of the packet is skipped, segment by segment.
        at_ += static_cast<size_t>(bytesInSeg_);
        bytesInSeg_ = 0;
        for (int length = 1; length;) {
            length = NextSegment();
            at_ += static_cast<size_t>(length);
            bytesInSeg_ = 0;
        }
        return true;
    }

    // A block of `n` bytes that the decoder fills with the next `length`
    // bytes of the packet.
    bool CommentBlock(uint64_t n, uint32_t length) {
        if (!Hold(n, 1, Allowance() + Unread())) return false;
        for (uint32_t i = 0; i < length; ++i) Get8Packet();
        return total_ <= Allowance() || Refuse();
    }

    // The set-up packet begins where the comment packet ended, or on the
    // next page when that was the last segment of its page.
    bool StartSetup() {
        while (nextSeg_ == -1) {
            if (!StartPage() || (flag_ & 1)) return false;
        }
        lastSeg_ = false;
        bytesInSeg_ = 0;
        validBits_ = 0;
        inSetup_ = true;
        if (!PacketOfType(5)) return false;
        validBits_ = 0;
        return true;
    }

    // A header packet's start: its type, then "vorbis".
    bool PacketOfType(int type) {
        if (Get8Packet() != type) return false;
        for (char c : {'v', 'o', 'r', 'b', 'i', 's'})
            if (Get8Packet() != static_cast<unsigned char>(c)) return false;
        return true;
    }

    bool Codebooks() {
        bookCount_ = static_cast<int>(GetBits(8)) + 1;
        if (!Heap(uint64_t(bookCount_) * sizeof(Codebook))) return false;
        for (int i = 0; i < bookCount_; ++i)
            if (!ReadCodebook(&books_[i])) return false;
        return true;
    }

    bool ReadCodebook(Book *book) {
        if (GetBits(8) != 0x42 || GetBits(8) != 0x43 || GetBits(8) != 0x56) return false;
        const uint32_t dims0 = GetBits(8);
        const uint32_t dims = (GetBits(8) << 8) + dims0;
        const uint32_t entries0 = GetBits(8), entries1 = GetBits(8);
        const uint32_t entries = (GetBits(8) << 16) + (entries1 << 8) + entries0;
        const bool ordered = GetBits(1) != 0;
        Lengths lengths;
        lengths.sparse = ordered ? false : GetBits(1) != 0;
        if (dims == 0 && entries != 0) return false;
        if (!CodewordLengths(entries, ordered, &lengths)) return false;
        // A dense codebook of a few entries is searched one codeword after
        // the other, each compared under a mask made in int arithmetic,
        // which overflows for a codeword of 31 bits. (No whole prefix code
        // of 8 entries or fewer has a codeword longer than 7 bits.)
        if (!lengths.sparse && entries <= kLinearSearchEntries && lengths.longest >= 31) return Refuse();
        if (!SortedTables(entries, lengths) || !LookupTable(entries, dims, lengths)) return false;
        book->entries = entries;
        book->dims = dims;
        book->withoutCodewords = lengths.sparse && lengths.present == 0;
        return true;
    }

    // The codeword lengths: a byte per entry, in a temporary block for a
    // sparse codebook, else in its own. A sparse codebook with codewords
    // for a quarter of its entries or more becomes a dense one.
    bool CodewordLengths(uint32_t entries, bool ordered, Lengths *lengths) {
        // A block of 0 bytes is null, which the decoder refuses.
        if (!Heap(entries) || (!lengths->sparse && entries == 0)) return false;
        if (ordered) {
            uint32_t entry = 0;
            uint32_t length = GetBits(5) + 1;
            while (entry < entries) {
                const uint32_t run = GetBits(ilog(static_cast<int32>(entries - entry)));
                if (length >= 32 || run > entries - entry) return false;
                if (length > STB_VORBIS_FAST_HUFFMAN_LENGTH) lengths->longer += run;
                if (run > 0) lengths->longest = length;
                entry += run;
                ++length;
            }
            lengths->present = entries;
        } else {
            for (uint32_t j = 0; j < entries; ++j) {
                if (validBits_ < 0) {
                    // The packet has ended: every entry left reads as absent,
                    // or as present with a codeword of 1 bit.
                    if (!lengths->sparse) lengths->present += entries - j;
                    break;
                }
                if (lengths->sparse && !GetBits(1)) continue;
                const uint32_t length = GetBits(5) + 1;
                if (length == 32) return false;
                ++lengths->present;
                lengths->longest = std::max(lengths->longest, length);
                if (length > STB_VORBIS_FAST_HUFFMAN_LENGTH) ++lengths->longer;
            }
        }
        if (lengths->sparse && lengths->present >= (entries >> 2)) {
            if (entries == 0 || !Heap(entries)) return false;
            lengths->sparse = false;
        }
        return true;
    }

    // The codewords (four bytes per entry of a dense codebook; a sparse one
    // keeps a length and a codeword per codeword, and a temporary block of
    // the entries they stand for) and the two sorted tables, of one entry
    // more than they sort.
    bool SortedTables(uint32_t entries, const Lengths &lengths) {
        const uint64_t sorted = lengths.Sorted();
        if (!lengths.sparse) {
            if (!Heap(uint64_t{4} * entries)) return false;
        } else if (sorted > 0) {
            if (!Heap(sorted) || !Heap(4 * sorted) || !Heap(4 * sorted)) return false;
        }
        return sorted == 0 || (Heap(4 * (sorted + 1)) && Heap(4 * (sorted + 1)));
    }

    // The lookup table: its values, read into a temporary block of two
    // bytes each, and its floats.
    bool LookupTable(uint32_t entries, uint32_t dims, const Lengths &lengths) {
        const uint32_t lookup = GetBits(4);
        if (lookup > 2) return false;
        if (lookup == 0) return true;
        GetBits(32);  // minimum
        GetBits(32);  // delta
        const int valueBits = static_cast<int>(GetBits(4)) + 1;
        GetBits(1);  // sequence
        uint64_t values = 0;
        if (lookup == 1) {
            const int count = lookup1_values(static_cast<int>(entries), static_cast<int>(dims));
            if (count < 0) return false;
            values = static_cast<uint64_t>(count);
        } else {
            values = uint64_t{entries} * dims;
        }
        if (values == 0) return false;
        if (!Heap(2 * values)) return false;
        for (uint64_t j = 0; j < values && validBits_ >= 0; ++j) GetBits(valueBits);
        // Lookup type 1 is expanded to a float per entry and dimension.
        const uint64_t floats = lookup == 2      ? values
                                : lengths.sparse ? lengths.Sorted() * dims
                                                 : uint64_t{entries} * dims;
        return floats == 0 || Heap(4 * floats);
    }

    // The time-domain transforms and the floors, of type 1 (the decoder
    // refuses type 0): a fixed block each, and the longest list of points.
    bool Floors() {
        const int transforms = static_cast<int>(GetBits(6)) + 1;
        for (int i = 0; i < transforms; ++i)
            if (GetBits(16) != 0) return false;
        floorCount_ = static_cast<int>(GetBits(6)) + 1;
        if (!Heap(uint64_t(floorCount_) * sizeof(Floor))) return false;
        for (int i = 0; i < floorCount_; ++i) {
            if (GetBits(16) != 1) return false;
            const int partitions = static_cast<int>(GetBits(5));
            int classOf[32] = {};
            bool used[16] = {};  // the classes a partition takes
            int lastClass = -1;
            for (int j = 0; j < partitions; ++j) {
                classOf[j] = static_cast<int>(GetBits(4));
                used[classOf[j]] = true;
                lastClass = std::max(lastClass, classOf[j]);
            }
            // A used class decodes scalars with its master book and with
            // any of its subclass books.
            bool withoutCodewords = false;
            int dims[16] = {};
            for (int j = 0; j <= lastClass; ++j) {
                dims[j] = static_cast<int>(GetBits(3)) + 1;
                const int subclasses = static_cast<int>(GetBits(2));
                if (subclasses) {
                    const int master = static_cast<int>(GetBits(8));
                    if (master >= bookCount_) return false;
                    withoutCodewords |= used[j] && books_[master].withoutCodewords;
                }
                for (int k = 0; k < 1 << subclasses; ++k) {
                    const int book = static_cast<int>(GetBits(8)) - 1;
                    if (book >= bookCount_) return false;
                    withoutCodewords |= used[j] && book >= 0 && books_[book].withoutCodewords;
                }
            }
            floorWithoutCodewords_[i] = withoutCodewords;
            GetBits(2);  // multiplier
            const int rangeBits = static_cast<int>(GetBits(4));
            int points = 2;
            for (int j = 0; j < partitions; ++j)
                for (int k = 0; k < dims[classOf[j]]; ++k, ++points) GetBits(rangeBits);
            longestFloor_ = std::max(longestFloor_, points);
        }
        return true;
    }

    // Each residue: its books, and the classification table of its
    // classifying codebook.
    bool Residues() {
        residueCount_ = static_cast<int>(GetBits(6)) + 1;
        if (!Heap(uint64_t(residueCount_) * sizeof(Residue))) return false;
        for (int i = 0; i < residueCount_; ++i) {
            const uint32_t type = GetBits(16);
            if (type > 2) return false;
            const uint32_t begin = GetBits(24), end = GetBits(24);
            if (end < begin) return false;
            const uint32_t partition = GetBits(24) + 1;
            const int classifications = static_cast<int>(GetBits(6)) + 1;
            const uint32_t classbook = GetBits(8);
            if (classbook >= static_cast<uint32_t>(bookCount_)) return false;
            int cascade[64] = {};
            for (int j = 0; j < classifications; ++j) {
                const int low = static_cast<int>(GetBits(3));
                const int high = GetBits(1) ? static_cast<int>(GetBits(5)) : 0;
                cascade[j] = high * 8 + low;
            }
            if (!Heap(uint64_t(classifications) * 8 * sizeof(int16))) return false;
            bool ragged = false;
            for (int j = 0; j < classifications; ++j)
                for (int k = 0; k < 8; ++k) {
                    if (!(cascade[j] & (1 << k))) continue;
                    const uint32_t book = GetBits(8);
                    if (book >= static_cast<uint32_t>(bookCount_)) return false;
                    // A book has a dimension at least: the decoder refuses one of no
                    // entries, the only kind that may have none.
                    ragged |= partition % books_[book].dims != 0;
                }
            // A residue decodes partitions of its range within the half
            // block, or within both halves of a type 2 residue's; the
            // long block's reach the furthest.
            const uint64_t reach = blocksize_[1] / 2 * (type == 2 ? 2 : 1);
            const bool decodes = (std::min<uint64_t>(end, reach) - std::min<uint64_t>(begin, reach)) / partition > 0;
            residueFaults_[i].classifiesWithoutCodewords = decodes && books_[classbook].withoutCodewords;
            residueFaults_[i].ragged = decodes && type == 2 && ragged;
            const Book &book = books_[classbook];
            if (!Heap(uint64_t{book.entries} * sizeof(uint8 *)) || !Heap(book.dims, book.entries)) return false;
        }
        return true;
    }

    // Each mapping: the channels of its coupling steps, the submap of each
    // channel, and the floor and residue of each submap, which a packet
    // decodes for the submap's channels.
    bool Mappings() {
        mappingCount_ = static_cast<int>(GetBits(6)) + 1;
        if (!Heap(uint64_t(mappingCount_) * sizeof(Mapping))) return false;
        for (int i = 0; i < mappingCount_; ++i) {
            if (GetBits(16) != 0) return false;
            if (!Heap(channels_ * sizeof(MappingChannel))) return false;
            const int submaps = GetBits(1) ? static_cast<int>(GetBits(4)) + 1 : 1;
            if (GetBits(1)) {
                const uint64_t steps = GetBits(8) + 1;
                if (steps > channels_) return false;
                const int width = ilog(static_cast<int32>(channels_ - 1));
                for (uint64_t k = 0; k < steps; ++k) {
                    const uint32_t magnitude = GetBits(width), angle = GetBits(width);
                    if (magnitude >= channels_ || angle >= channels_ || magnitude == angle) return false;
                }
            }
            if (GetBits(2)) return false;  // reserved
            int channelsOf[16] = {};       // per submap
            for (uint64_t j = 0; j < channels_; ++j) {
                const int submap = submaps > 1 ? static_cast<int>(GetBits(4)) : 0;
                if (submap >= submaps) return false;
                ++channelsOf[submap];
            }
            // The decoder would write the last submap's numbers past its
            // arrays, the floor's over the first submap's residue.
            if (submaps > kMostSubmaps) return Refuse();
            for (int j = 0; j < submaps; ++j) {
                GetBits(8);  // unused
                const int floor = static_cast<int>(GetBits(8)), residue = static_cast<int>(GetBits(8));
                if (floor >= floorCount_ || residue >= residueCount_) return false;
                const ResidueFaults &faults = residueFaults_[residue];
                if (channelsOf[j] > 0 && (floorWithoutCodewords_[floor] || faults.classifiesWithoutCodewords))
                    return Refuse();
                if (channelsOf[j] > 1 && faults.ragged) return Refuse();
            }
        }
        return true;
    }

    // The modes, the last part of the set-up header that the decoder reads;
    // it skips the rest of the packet.
    bool Modes() {
        const int count = static_cast<int>(GetBits(6)) + 1;
        for (int i = 0; i < count; ++i) {
            GetBits(1);  // block flag
            const uint32_t window = GetBits(16), transform = GetBits(16), mapping = GetBits(8);
            if (window != 0 || transform != 0 || mapping >= static_cast<uint32_t>(mappingCount_)) return false;
        }
        return true;
    }

    // What is left is of sizes the headers fix within small limits: a
    // buffer per channel, the tables of the two block sizes and the decoder
    // itself.
    void Buffers() {
        const uint64_t n = blocksize_[1];
        if (!Heap(n * sizeof(float), channels_) || !Heap(n / 2 * sizeof(float), channels_) ||
            !Heap(uint64_t(longestFloor_) * sizeof(int16), channels_))
            return;
        for (const uint64_t size : blocksize_)
            if (!Heap(size / 2 * sizeof(float), 3) || !Heap(size / 4 * sizeof(float)) || !Heap(size / 8 * sizeof(uint16)))
                return;
        Heap(sizeof(stb_vorbis));
    }

    // `count` blocks of `n` bytes; false once the sum passes the allowance.
    bool Heap(uint64_t n, uint64_t count = 1) { return Hold(n, count, Allowance()); }

    // `count` blocks of `n` bytes; false once the sum passes `bound`.
    bool Hold(uint64_t n, uint64_t count, uint64_t bound) {
        if (n > kLargestBlock) return Refuse();
        // The decoder rounds to 8; the tracker's link, malloc's header and
        // rounding take at most 32 more, and a block large enough for
        // malloc to map whole pages (from 128 KB) ends at most a page
        // further, which n / 32 covers.
        const uint64_t held = ((n + 7) & ~uint64_t{7}) + 32 + n / 32;
        if (total_ > bound || count > (bound - total_) / held) return Refuse();
        total_ += count * held;
        return true;
    }

    bool Refuse() {
        refused_ = true;
        return false;
    }

    // The bytes after the present position.
    uint64_t Unread() const { return size_ - std::min(at_, size_); }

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

    // The next byte of the packet. The bytes of the data it reads are
    // counted, of the comment header or of the set-up header; a segment
    // may reach past the end of the data, whose zeros count for nothing.
    int Get8Packet() {
        if (!bytesInSeg_ && (lastSeg_ || !NextSegment())) return -1;
        --bytesInSeg_;
        if (at_ < size_) ++(inSetup_ ? setupBytes_ : commentBytes_);
        return Get8();
    }

    uint32_t Get32Packet() {
        uint32_t x = static_cast<uint32_t>(Get8Packet());
        x += static_cast<uint32_t>(Get8Packet()) << 8;
        x += static_cast<uint32_t>(Get8Packet()) << 16;
        x += static_cast<uint32_t>(Get8Packet()) << 24;
        return x;
    }

    // The next `n` bits of the packet, least significant first; 0 for
    // good once the packet has ended.
    uint32_t GetBits(int n) {
        if (validBits_ < 0) return 0;
        if (validBits_ < n) {
            if (n > 24) {
                const uint32_t low = GetBits(24);
                return low + (GetBits(n - 24) << 24);
            }
            if (validBits_ == 0) acc_ = 0;
            while (validBits_ < n) {
                const int byte = Get8Packet();
                if (byte < 0) {
                    validBits_ = -1;
                    return 0;
                }
                acc_ += static_cast<uint32_t>(byte) << validBits_;
                validBits_ += 8;
            }
        }
        const uint32_t bits = acc_ & ((uint32_t{1} << n) - 1);
        acc_ >>= n;
        validBits_ -= n;
        return bits;
    }

    const unsigned char *bytes_;
    size_t size_;
    uint64_t total_ = 0;
    bool refused_ = false;
    uint64_t commentBytes_ = 0, setupBytes_ = 0;
    bool inSetup_ = false;

    uint64_t channels_ = 0;
    uint64_t blocksize_[2] = {};
    int bookCount_ = 0;
    Book books_[256];
    int floorCount_ = 0;
    bool floorWithoutCodewords_[64] = {};
    int longestFloor_ = 0;
    int residueCount_ = 0;
    ResidueFaults residueFaults_[64];
    int mappingCount_ = 0;

    size_t at_ = 0;
    unsigned char segments_[255] = {};
    int segmentCount_ = 1;
    int nextSeg_ = 0;
    int flag_ = 0;
    int bytesInSeg_ = 0;
    bool lastSeg_ = false;
    uint32_t acc_ = 0;
    int validBits_ = 0;
};

}  // namespace

size_t audio_VorbisPeakBytes() { return g_count.peak; }

audio_VorbisClaims audio_VorbisHeaderClaims(const unsigned char *bytes, size_t size) {
    HeaderClaims claims(bytes, size);
    audio_VorbisClaims result;
    result.refused = claims.Refused();
    result.bytes = claims.Total();
    result.allowance = claims.Allowance();
    return result;
}

stb_vorbis *audio_OpenVorbis(const unsigned char *bytes, int size, int *error) {
    g_count.Reset();
    if (bytes && size > 0 && audio_VorbisHeaderClaims(bytes, static_cast<size_t>(size)).refused) {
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
