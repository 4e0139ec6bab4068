// fuzz_ogg's structure-aware mutator (ogg_mutator.h).
//
// The set-up header is read field by field the way the decoder reads it
// (least significant bit first, every count and index at its width), into
// lists of codebooks, floors, residues, mappings and modes. One reader and
// one writer of the same shape keep the layout: what the writer puts out
// for fields no mutation touched is, bit for bit, what was read. Where the
// layout cannot be followed any further (a floor or lookup type of no
// known layout, a mapping type other than 0, the packet's end), the rest
// of the packet is kept as raw bits and written back after the fields
// read before it.
//
// A changed field often changes how many fields follow it (entries,
// dimensions, partitions, classifications, submaps, coupling steps,
// channels); the writer then takes what the lists hold and makes up the
// rest from fixed fillers, so every output is a well-formed header in the
// layout, valid or not in its values.
#include "fuzz/ogg_mutator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace oggmutator {
namespace {

// All choices come from here, seeded by libFuzzer's seed (splitmix64).
class Random {
public:
    explicit Random(uint32_t seed) : state_((uint64_t{seed} << 17) ^ 0x2545F4914F6CDD1Dull) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, n); 0 when n is 0.
    uint32_t Below(uint64_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }

private:
    uint64_t state_;
};

uint32_t Mask(int bits) { return bits >= 32 ? UINT32_MAX : (uint32_t{1} << bits) - 1; }

// A value of a field of `bits` bits, mostly at an edge: 0 to 2, the
// largest and one less, a power of two or a neighbour of one, a small
// number; else any.
uint32_t Number(Random &r, int bits) {
    const uint32_t max = Mask(bits);
    switch (r.Below(6)) {
    case 0: return r.Below(3) & max;
    case 1: return max - r.Below(2);
    case 2: return ((uint32_t{1} << r.Below(static_cast<uint32_t>(bits))) + r.Below(3) - 1) & max;
    case 3: return r.Below(17) & max;
    default: return static_cast<uint32_t>(r.Next()) & max;
    }
}

// A codebook's entries: mostly few, sometimes thousands, now and then any
// or at an edge. The walk lets through books of a million entries, whose
// set-up takes the decoder a second under the sanitizers; past
// kManyEntries the decoder's tables of the entries are large enough for
// malloc to map them whole.
constexpr uint32_t kManyEntries = 1u << 16;
uint32_t Entries(Random &r) {
    switch (r.Below(20)) {
    case 0: return Number(r, 24);
    case 1: return r.Below(kManyEntries + 1);
    case 2: case 3: case 4: return r.Below(4097);
    default: return r.Below(70);
    }
}

// An index into a list of `count`, in a field of `bits` bits: mostly a
// valid one, else the last, one past it, two past it or the field's
// largest.
uint32_t Index(Random &r, uint32_t count, int bits) {
    const uint32_t max = Mask(bits);
    switch (r.Below(8)) {
    case 0: return std::min(count, max);
    case 1: return std::min(count + 1, max);
    case 2: return max;
    case 3: return count ? std::min(count - 1, max) : 0;
    default: return count ? std::min(r.Below(count), max) : 0;
    }
}

// The decoder's ilog: the bits needed to hold n, 0 for n <= 0.
int Ilog(int64_t n) {
    int bits = 0;
    while (n > 0) {
        ++bits;
        n >>= 1;
    }
    return bits;
}

// A float's conversion to int as the processor makes it in the decoder: a
// value out of an int's range (an infinite power, in many dimensions)
// gives INT_MIN.
int ToInt(double x) {
    return x >= -2147483648.0 && x < 2147483648.0 ? static_cast<int>(x) : INT32_MIN;
}

// The number of values of a lookup table of type 1, computed as the
// decoder does (in floats); negative where the decoder refuses it.
int64_t Lookup1Values(uint32_t entries, uint32_t dims) {
    if (dims == 0) return -1;
    const int e = static_cast<int>(entries), dim = static_cast<int>(dims);
    int r = ToInt(std::floor(std::exp(static_cast<float>(std::log(static_cast<float>(e))) / dim)));
    if (ToInt(std::floor(std::pow(static_cast<float>(r) + 1, dim))) <= e) ++r;
    if (std::pow(static_cast<float>(r) + 1, dim) <= e) return -1;
    if (ToInt(std::floor(std::pow(static_cast<float>(r), dim))) > e) return -1;
    return r;
}

// Bits kept as they were read: packed, least significant first.
struct RawBits {
    std::vector<uint8_t> bytes;
    size_t count = 0;
};

class BitReader {
public:
    BitReader(const uint8_t *p, size_t bytes) : p_(p), end_(bytes * 8) {}
    // The next n bits (up to 32), least significant first; false, reading
    // nothing, when fewer are left.
    bool Read(int n, uint32_t *v) {
        if (end_ - pos_ < static_cast<size_t>(n)) return false;
        uint64_t x = 0;
        for (int got = 0; got < n;) {
            const int used = static_cast<int>(pos_ & 7), k = std::min(8 - used, n - got);
            x |= static_cast<uint64_t>((p_[pos_ >> 3] >> used) & ((1u << k) - 1)) << got;
            got += k;
            pos_ += static_cast<size_t>(k);
        }
        *v = static_cast<uint32_t>(x);
        return true;
    }
    bool Flag(bool *b) {
        uint32_t v = 0;
        if (!Read(1, &v)) return false;
        *b = v != 0;
        return true;
    }
    size_t Pos() const { return pos_; }
    // The bits from `from` to the end.
    RawBits Rest(size_t from) const {
        RawBits rest;
        BitReader r(p_, 0);
        r.end_ = end_;
        r.pos_ = from;
        uint32_t v = 0;
        while (r.pos_ < end_) {
            const int n = static_cast<int>(std::min<size_t>(8, end_ - r.pos_));
            r.Read(n, &v);
            rest.bytes.push_back(static_cast<uint8_t>(v));
        }
        rest.count = end_ - from;
        return rest;
    }

private:
    const uint8_t *p_;
    size_t end_;
    size_t pos_ = 0;
};

// Writes no more than its cap: a header too long for the output ends
// there, as a packet that breaks off.
class BitWriter {
public:
    explicit BitWriter(size_t capBits) : cap_(capBits) {}
    void Write(uint64_t v, int n) {
        if (cap_ - pos_ < static_cast<size_t>(n)) {
            n = static_cast<int>(cap_ - pos_);
            full_ = true;
        }
        while (n > 0) {
            const int used = static_cast<int>(pos_ & 7), k = std::min(8 - used, n);
            if (used == 0) bytes_.push_back(0);
            bytes_.back() = static_cast<uint8_t>(bytes_.back() | ((v & ((1u << k) - 1)) << used));
            v >>= k;
            n -= k;
            pos_ += static_cast<size_t>(k);
        }
    }
    void Write(const RawBits &bits) {
        for (size_t i = 0; i < bits.bytes.size(); ++i)
            Write(bits.bytes[i], static_cast<int>(std::min<size_t>(8, bits.count - 8 * i)));
    }
    bool Full() const { return full_; }
    const std::vector<uint8_t> &Bytes() const { return bytes_; }

private:
    size_t cap_;
    size_t pos_ = 0;
    bool full_ = false;
    std::vector<uint8_t> bytes_;
};

// ---- The set-up header's fields. A field stored "less 1" holds what the
// stream holds; lists past their end are made up by the writer's fillers.

struct Book {
    uint32_t sync = 0x564342;  // "BCV", 24 bits
    uint32_t dims = 1;         // 16 bits
    uint32_t entries = 2;      // 24 bits
    bool ordered = false;
    bool sparse = false;       // only when not ordered
    uint32_t firstLength = 0;  // ordered: the first codeword length less 1, 5 bits
    std::vector<uint32_t> runs;  // ordered: entries of each length from there on
    std::vector<uint8_t> lengths = {1, 1};  // else: per entry 1 to 32, 0 for none (sparse)
    uint32_t lookup = 0;       // 4 bits
    uint32_t minimum = 0, delta = 0;  // 32 bits each
    uint32_t valueBits = 0;    // less 1, 4 bits
    bool sequence = false;
    std::vector<uint32_t> values;  // the multiplicands
};

struct FloorClass {
    uint32_t dims = 0;        // less 1, 3 bits
    uint32_t subclasses = 0;  // 2 bits
    uint32_t master = 0;      // 8 bits, when there are subclasses
    uint32_t books[8] = {};   // 8 bits each, the book + 1, 0 for none
};

struct Floor {
    uint32_t type = 1;  // 16 bits
    // Type 0 (which the decoder refuses after reading it).
    uint32_t order = 0, rate = 0, barkSize = 0, ampBits = 0, ampOffset = 0, books0 = 0;  // books0: less 1, 4 bits
    std::vector<uint32_t> bookList0;
    // Type 1.
    uint32_t partitions = 0;  // 5 bits
    std::vector<uint32_t> partClass;  // 4 bits each
    std::vector<FloorClass> classes;  // up to the largest class a partition names
    uint32_t multiplier = 0;  // less 1, 2 bits
    uint32_t rangeBits = 0;   // 4 bits
    std::vector<uint32_t> xs;  // rangeBits each, one per class dimension of each partition
};

struct Cascade {
    uint32_t low = 0;  // 3 bits
    bool hasHigh = false;
    uint32_t high = 0;  // 5 bits
    uint32_t books[8] = {};  // 8 bits each, for each bit set in high * 8 + low
    uint32_t Bits() const { return high * 8 + low; }
};

struct Residue {
    uint32_t type = 0;  // 16 bits
    uint32_t begin = 0, end = 0, partSize = 0;  // 24 bits each; partSize less 1
    uint32_t classifications = 0;  // less 1, 6 bits
    uint32_t classbook = 0;        // 8 bits
    std::vector<Cascade> cascades;
};

struct Submap {
    uint32_t time = 0, floor = 0, residue = 0;  // 8 bits each
};

struct Mapping {
    uint32_t type = 0;  // 16 bits
    bool hasSubmaps = false;
    uint32_t submaps = 0;  // less 1, 4 bits
    bool hasCoupling = false;
    uint32_t steps = 0;  // less 1, 8 bits
    std::vector<std::pair<uint32_t, uint32_t>> coupling;  // magnitude, angle: ilog(channels - 1) bits each
    uint32_t reserved = 0;  // 2 bits
    std::vector<uint32_t> mux;  // 4 bits per channel, when more than one submap
    std::vector<Submap> maps;
    uint32_t SubmapCount() const { return hasSubmaps ? submaps + 1 : 1; }
};

struct Mode {
    uint32_t blockflag = 0, window = 0, transform = 0, mapping = 0;  // 1, 16, 16, 8 bits
};

enum Section { kBooks, kTimes, kFloors, kResidues, kMappings, kModes, kEnd };

struct Setup {
    // Each list's count as the stream gives it (1 to 256 or 64), and the
    // elements read whole.
    uint32_t bookCount = 1, timeCount = 1, floorCount = 1, residueCount = 1, mappingCount = 1, modeCount = 1;
    std::vector<Book> books;
    std::vector<uint32_t> times;  // 16 bits each
    std::vector<Floor> floors;
    std::vector<Residue> residues;
    std::vector<Mapping> mappings;
    std::vector<Mode> modes;
    // Where the reading stopped: in this section, before its count or
    // after `stopAt` elements; `tail` holds the packet's bits from there
    // on (after the modes: the framing bit and the last byte's padding).
    Section stop = kEnd;
    bool stopBeforeCount = false;
    size_t stopAt = 0;
    RawBits tail;
};

// ---- Reading and writing, field for field in the decoder's order.

// The two sides of the layout: a Reader fills the fields from the bits, a
// Writer puts them out. Each element's function below serves both (its
// `io` is one or the other), which keeps the two in step.
class Reader {
public:
    explicit Reader(BitReader &r) : r_(r) {}
    bool Bits(int n, uint32_t *v) { return r_.Read(n, v); }
    bool Flag(bool *b) { return r_.Flag(b); }
    static constexpr bool kReading = true;

private:
    BitReader &r_;
};

class Writer {
public:
    explicit Writer(BitWriter &w) : w_(w) {}
    bool Bits(int n, uint32_t *v) {
        w_.Write(*v & Mask(n), n);
        return !w_.Full();
    }
    bool Flag(bool *b) {
        w_.Write(*b ? 1 : 0, 1);
        return !w_.Full();
    }
    static constexpr bool kReading = false;

private:
    BitWriter &w_;
};

// Element `i` of a list: while reading, appended; while writing, the one
// held, or a filler past the list's end.
template <class T, class IO>
T &Slot(IO &, std::vector<T> &list, size_t i, T &filler) {
    if (IO::kReading) {
        if (list.size() <= i) list.resize(i + 1);
        return list[i];
    }
    if (i < list.size()) return list[i];
    filler = T();
    return filler;
}

// The codeword length of a plain codebook's entry past its list.
uint8_t FillLength(uint32_t entries) {
    return static_cast<uint8_t>(std::clamp(Ilog(static_cast<int64_t>(entries) - 1), 1, 32));
}

template <class IO>
bool BookIO(IO &io, Book &b) {
    uint32_t ordered = b.ordered, sparse = b.sparse;
    if (!io.Bits(24, &b.sync) || !io.Bits(16, &b.dims) || !io.Bits(24, &b.entries) || !io.Bits(1, &ordered)) return false;
    b.ordered = ordered != 0;
    if (!b.ordered && !io.Bits(1, &sparse)) return false;
    b.sparse = !b.ordered && sparse != 0;
    if (b.ordered) {
        if (!io.Bits(5, &b.firstLength)) return false;
        if (IO::kReading) b.runs.clear();
        uint32_t current = 0;
        for (size_t k = 0; current < b.entries; ++k) {
            const uint32_t limit = b.entries - current;
            const int bits = Ilog(limit);
            // Past the list the run takes every entry left.
            uint32_t run = IO::kReading ? 0 : k < b.runs.size() ? b.runs[k] & Mask(bits) : limit;
            if (!io.Bits(bits, &run)) return false;
            if (IO::kReading) b.runs.push_back(run);
            if (run > limit) break;  // the decoder stops here
            current += run;
        }
    } else {
        if (IO::kReading) b.lengths.clear();
        const uint8_t fill = FillLength(b.entries);
        for (uint32_t j = 0; j < b.entries; ++j) {
            uint8_t length = IO::kReading ? 0 : j < b.lengths.size() ? b.lengths[j] : b.sparse ? 0 : fill;
            bool present = length != 0;
            if (b.sparse && !io.Flag(&present)) return false;
            if (b.sparse && !present) {
                length = 0;
            } else {
                uint32_t stored = (length ? length : fill) - 1u;
                if (!io.Bits(5, &stored)) return false;
                length = static_cast<uint8_t>((stored & 31) + 1);
            }
            if (IO::kReading) b.lengths.push_back(length);
        }
    }
    if (!io.Bits(4, &b.lookup)) return false;
    if (b.lookup > 2) return !IO::kReading;  // no known layout after it
    if (b.lookup == 0) return true;
    if (!io.Bits(32, &b.minimum) || !io.Bits(32, &b.delta) || !io.Bits(4, &b.valueBits) || !io.Flag(&b.sequence))
        return false;
    const uint64_t count = b.lookup == 1 ? static_cast<uint64_t>(std::max<int64_t>(Lookup1Values(b.entries, b.dims), 0))
                                         : uint64_t{b.entries} * b.dims;
    if (IO::kReading) b.values.clear();
    const int bits = static_cast<int>(b.valueBits) + 1;
    for (uint64_t j = 0; j < count; ++j) {
        uint32_t v = IO::kReading ? 0 : j < b.values.size() ? b.values[j] : static_cast<uint32_t>(j * 5 + 1);
        if (!io.Bits(bits, &v)) return false;
        if (IO::kReading) b.values.push_back(v);
    }
    return true;
}

template <class IO>
bool FloorIO(IO &io, Floor &f) {
    if (!io.Bits(16, &f.type)) return false;
    if (f.type == 0) {
        if (!io.Bits(8, &f.order) || !io.Bits(16, &f.rate) || !io.Bits(16, &f.barkSize) || !io.Bits(6, &f.ampBits) ||
            !io.Bits(8, &f.ampOffset) || !io.Bits(4, &f.books0))
            return false;
        uint32_t filler = 0;
        for (uint32_t j = 0; j <= f.books0; ++j)
            if (!io.Bits(8, &Slot(io, f.bookList0, j, filler))) return false;
        return true;
    }
    if (f.type != 1) return !IO::kReading;
    if (!io.Bits(5, &f.partitions)) return false;
    if (IO::kReading) f.partClass.clear(), f.classes.clear(), f.xs.clear();
    uint32_t fillerClass = 0;
    int maxClass = -1;
    for (uint32_t j = 0; j < f.partitions; ++j) {
        uint32_t &c = Slot(io, f.partClass, j, fillerClass);
        if (!io.Bits(4, &c)) return false;
        maxClass = std::max(maxClass, static_cast<int>(c & 15));
    }
    FloorClass fillerFc;
    for (int j = 0; j <= maxClass; ++j) {
        FloorClass &fc = Slot(io, f.classes, static_cast<size_t>(j), fillerFc);
        if (!io.Bits(3, &fc.dims) || !io.Bits(2, &fc.subclasses)) return false;
        if ((fc.subclasses & 3) && !io.Bits(8, &fc.master)) return false;
        for (uint32_t k = 0; k < (1u << (fc.subclasses & 3)); ++k)
            if (!io.Bits(8, &fc.books[k])) return false;
    }
    if (!io.Bits(2, &f.multiplier) || !io.Bits(4, &f.rangeBits)) return false;
    const int rangeBits = static_cast<int>(f.rangeBits & 15);
    size_t point = 0;
    for (uint32_t j = 0; j < f.partitions; ++j) {
        const uint32_t c = (j < f.partClass.size() ? f.partClass[j] : 0) & 15;
        const uint32_t dims = (c < f.classes.size() ? f.classes[c].dims : 0) & 7;
        for (uint32_t k = 0; k <= dims; ++k, ++point) {
            // Past the list: distinct points, as far as the range allows.
            uint32_t fillerX = static_cast<uint32_t>(point + 2);
            uint32_t &x = Slot(io, f.xs, point, fillerX);
            if (!IO::kReading && point >= f.xs.size()) x = static_cast<uint32_t>(point + 2);
            if (!io.Bits(rangeBits, &x)) return false;
        }
    }
    return true;
}

template <class IO>
bool ResidueIO(IO &io, Residue &r) {
    if (!io.Bits(16, &r.type) || !io.Bits(24, &r.begin) || !io.Bits(24, &r.end) || !io.Bits(24, &r.partSize) ||
        !io.Bits(6, &r.classifications) || !io.Bits(8, &r.classbook))
        return false;
    if (IO::kReading) r.cascades.clear();
    Cascade filler;
    const uint32_t count = (r.classifications & 63) + 1;
    for (uint32_t j = 0; j < count; ++j) {
        Cascade &c = Slot(io, r.cascades, j, filler);
        if (!io.Bits(3, &c.low) || !io.Flag(&c.hasHigh)) return false;
        if (c.hasHigh && !io.Bits(5, &c.high)) return false;
        if (!c.hasHigh) c.high = 0;
    }
    for (uint32_t j = 0; j < count; ++j) {
        Cascade &c = Slot(io, r.cascades, j, filler);
        for (int k = 0; k < 8; ++k)
            if ((c.Bits() >> k) & 1)
                if (!io.Bits(8, &c.books[k])) return false;
    }
    return true;
}

template <class IO>
bool MappingIO(IO &io, Mapping &m, uint32_t channels) {
    if (!io.Bits(16, &m.type)) return false;
    if (m.type != 0) return !IO::kReading;
    if (!io.Flag(&m.hasSubmaps)) return false;
    if (m.hasSubmaps && !io.Bits(4, &m.submaps)) return false;
    if (!io.Flag(&m.hasCoupling)) return false;
    if (IO::kReading) m.coupling.clear(), m.mux.clear(), m.maps.clear();
    if (m.hasCoupling) {
        if (!io.Bits(8, &m.steps)) return false;
        const int bits = Ilog(static_cast<int64_t>(channels) - 1);
        std::pair<uint32_t, uint32_t> filler;
        for (uint32_t k = 0; k <= (m.steps & 255); ++k) {
            auto &step = Slot(io, m.coupling, k, filler);
            if (!IO::kReading && k >= m.coupling.size()) step = {0, 1};
            if (!io.Bits(bits, &step.first) || !io.Bits(bits, &step.second)) return false;
        }
    }
    if (!io.Bits(2, &m.reserved)) return false;
    const uint32_t submaps = m.hasSubmaps ? (m.submaps & 15) + 1 : 1;
    if (submaps > 1) {
        uint32_t filler = 0;
        for (uint32_t j = 0; j < channels; ++j)
            if (!io.Bits(4, &Slot(io, m.mux, j, filler))) return false;
    }
    Submap filler;
    for (uint32_t j = 0; j < submaps; ++j) {
        Submap &s = Slot(io, m.maps, j, filler);
        if (!io.Bits(8, &s.time) || !io.Bits(8, &s.floor) || !io.Bits(8, &s.residue)) return false;
    }
    return true;
}

template <class IO>
bool ModeIO(IO &io, Mode &m) {
    return io.Bits(1, &m.blockflag) && io.Bits(16, &m.window) && io.Bits(16, &m.transform) && io.Bits(8, &m.mapping);
}

// One list of the header: its count (stored less 1 in `countBits` bits),
// then its elements. While reading, stops the header where an element
// cannot be read whole; while writing, puts the kept bits where the
// reading stopped. False once the header has stopped.
template <class T, class IO, class F>
bool ListIO(IO &io, Setup &s, Section section, int countBits, uint32_t *count, std::vector<T> &list, BitReader *reader,
            BitWriter *writer, F element) {
    auto stopHere = [&](bool beforeCount, size_t at, size_t from) {
        if (IO::kReading) {
            s.stop = section;
            s.stopBeforeCount = beforeCount;
            s.stopAt = at;
            s.tail = reader->Rest(from);
        } else {
            writer->Write(s.tail);
        }
        return false;
    };
    if (!IO::kReading && s.stop == section && s.stopBeforeCount) return stopHere(true, 0, 0);
    size_t mark = reader ? reader->Pos() : 0;
    uint32_t stored = *count - 1;
    if (!io.Bits(countBits, &stored)) return IO::kReading ? stopHere(true, 0, mark) : false;
    *count = (stored & Mask(countBits)) + 1;
    if (IO::kReading) list.clear();
    T filler{};
    for (uint32_t i = 0; i < *count; ++i) {
        if (!IO::kReading && s.stop == section && i == s.stopAt) return stopHere(false, i, 0);
        mark = reader ? reader->Pos() : 0;
        if (IO::kReading) {
            T item{};
            if (!element(item)) return stopHere(false, i, mark);
            list.push_back(std::move(item));
        } else {
            T &item = i < list.size() ? list[i] : filler;
            if (i >= list.size()) filler = T();
            if (!element(item)) return false;
        }
    }
    // A count made smaller than where the reading stopped: the kept bits
    // follow the last element.
    if (!IO::kReading && s.stop == section) return stopHere(false, *count, 0);
    return true;
}

template <class IO>
void SetupIO(IO &io, Setup &s, uint32_t channels, BitReader *reader, BitWriter *writer) {
    if (!ListIO(io, s, kBooks, 8, &s.bookCount, s.books, reader, writer, [&](Book &b) { return BookIO(io, b); }) ||
        !ListIO(io, s, kTimes, 6, &s.timeCount, s.times, reader, writer,
                [&](uint32_t &t) { return io.Bits(16, &t); }) ||
        !ListIO(io, s, kFloors, 6, &s.floorCount, s.floors, reader, writer, [&](Floor &f) { return FloorIO(io, f); }) ||
        !ListIO(io, s, kResidues, 6, &s.residueCount, s.residues, reader, writer,
                [&](Residue &r) { return ResidueIO(io, r); }) ||
        !ListIO(io, s, kMappings, 6, &s.mappingCount, s.mappings, reader, writer,
                [&](Mapping &m) { return MappingIO(io, m, channels); }) ||
        !ListIO(io, s, kModes, 6, &s.modeCount, s.modes, reader, writer, [&](Mode &m) { return ModeIO(io, m); }))
        return;
    if (IO::kReading) {
        s.stop = kEnd;
        s.tail = reader->Rest(reader->Pos());
    } else {
        writer->Write(s.tail);
    }
}

const uint8_t kSetupHead[7] = {5, 'v', 'o', 'r', 'b', 'i', 's'};

bool ReadSetup(const std::vector<uint8_t> &packet, uint32_t channels, Setup *s) {
    if (packet.size() < 7 || std::memcmp(packet.data(), kSetupHead, 7) != 0) return false;
    BitReader reader(packet.data() + 7, packet.size() - 7);
    Reader io(reader);
    SetupIO(io, *s, channels, &reader, nullptr);
    return true;
}

std::vector<uint8_t> WriteSetup(Setup &s, uint32_t channels, size_t capBytes) {
    BitWriter writer(capBytes * 8);
    for (uint8_t c : kSetupHead) writer.Write(c, 8);
    Writer io(writer);
    SetupIO(io, s, channels, nullptr, &writer);
    return writer.Bytes();
}

// ---- Pages.

// The Ogg page checksum: CRC-32 of polynomial 0x04C11DB7, not reflected,
// starting from 0.
uint32_t Crc(const uint8_t *p, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}

struct Page {
    uint8_t version = 0, flags = 0;
    uint64_t granule = 0;
    uint32_t serial = 0;
    std::vector<uint8_t> lacing;
    const uint8_t *body = nullptr;
    size_t bodySize = 0;
};

// The pages from the first byte on, the three header packets and where the
// last of them ends.
struct Stream {
    std::vector<Page> pages;
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t trailing = 0;  // the bytes after the last whole page start here
    std::vector<uint8_t> packets[3];
    size_t endPage = 0, endSegment = 0;  // the set-up packet's last segment
};

bool ReadStream(const uint8_t *d, size_t n, Stream *st) {
    size_t pos = 0;
    while (n - pos >= 27 && std::memcmp(d + pos, "OggS", 4) == 0) {
        const size_t segments = d[pos + 26];
        if (n - pos - 27 < segments) break;
        Page page;
        page.version = d[pos + 4];
        page.flags = d[pos + 5];
        for (int i = 0; i < 8; ++i) page.granule |= uint64_t{d[pos + 6 + i]} << (8 * i);
        for (int i = 0; i < 4; ++i) page.serial |= uint32_t{d[pos + 14 + i]} << (8 * i);
        page.lacing.assign(d + pos + 27, d + pos + 27 + segments);
        for (uint8_t l : page.lacing) page.bodySize += l;
        if (n - pos - 27 - segments < page.bodySize) break;
        page.body = d + pos + 27 + segments;
        st->pages.push_back(std::move(page));
        pos += 27 + segments + st->pages.back().bodySize;
    }
    st->data = d;
    st->size = n;
    st->trailing = pos;
    int packet = 0;
    for (size_t p = 0; p < st->pages.size(); ++p) {
        const Page &page = st->pages[p];
        size_t offset = 0;
        for (size_t i = 0; i < page.lacing.size(); ++i) {
            st->packets[packet].insert(st->packets[packet].end(), page.body + offset, page.body + offset + page.lacing[i]);
            offset += page.lacing[i];
            if (page.lacing[i] < 255 && ++packet == 3) {
                st->endPage = p;
                st->endSegment = i;
                return true;
            }
        }
    }
    return false;
}

class PageWriter {
public:
    void Add(uint8_t version, uint8_t flags, uint64_t granule, uint32_t serial, const uint8_t *lacing, size_t segments,
             const uint8_t *body, size_t bodySize) {
        const size_t start = out_.size();
        const uint8_t head[6] = {'O', 'g', 'g', 'S', version, flags};
        out_.insert(out_.end(), head, head + 6);
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(granule >> (8 * i)));
        const uint32_t sequence = sequence_[serial]++;
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(serial >> (8 * i)));
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(sequence >> (8 * i)));
        for (int i = 0; i < 4; ++i) out_.push_back(0);
        out_.push_back(static_cast<uint8_t>(segments));
        out_.insert(out_.end(), lacing, lacing + segments);
        out_.insert(out_.end(), body, body + bodySize);
        const uint32_t crc = Crc(out_.data() + start, out_.size() - start);
        for (int i = 0; i < 4; ++i) out_[start + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }

    // Packets laid out on pages of up to 255 segments, the first starting a
    // page; a page that begins inside a packet is marked as continued, one
    // on which no packet ends has no granule position (all bits set).
    void AddPackets(uint32_t serial, const std::vector<const std::vector<uint8_t> *> &packets) {
        std::vector<uint8_t> lacing, body;
        std::vector<bool> ends;
        for (const std::vector<uint8_t> *p : packets) {
            for (size_t left = p->size();; left -= 255) {
                lacing.push_back(static_cast<uint8_t>(std::min<size_t>(left, 255)));
                ends.push_back(left < 255);
                if (left < 255) break;
            }
            body.insert(body.end(), p->begin(), p->end());
        }
        size_t segment = 0, offset = 0;
        bool continued = false;
        while (segment < lacing.size()) {
            const size_t count = std::min<size_t>(lacing.size() - segment, 255);
            size_t bytes = 0;
            bool anyEnds = false;
            for (size_t i = segment; i < segment + count; ++i) {
                bytes += lacing[i];
                anyEnds = anyEnds || ends[i];
            }
            Add(0, continued ? 1 : 0, anyEnds ? 0 : ~uint64_t{0}, serial, lacing.data() + segment, count,
                body.data() + offset, bytes);
            continued = !ends[segment + count - 1];
            segment += count;
            offset += bytes;
        }
    }

    void AddRaw(const uint8_t *p, size_t n) { out_.insert(out_.end(), p, p + n); }
    size_t Size() const { return out_.size(); }
    std::vector<uint8_t> &Out() { return out_; }

private:
    std::vector<uint8_t> out_;
    std::map<uint32_t, uint32_t> sequence_;
};

// Writes the stream: the identification packet alone on the first page,
// the comment and set-up packets on the pages after it, what followed the
// set-up packet on its page on a page of its own, then the other pages as
// they were and the bytes after them. The set-up header is cut short where
// it would not fit in maxSize, and the pages after it are left off from
// the first that does not fit.
std::vector<uint8_t> Build(const Stream &st, const std::vector<uint8_t> &id, Setup &setup, uint32_t channels,
                           size_t maxSize) {
    const std::vector<uint8_t> &comment = st.packets[1];
    const uint32_t serial = st.pages.empty() ? 0 : st.pages[0].serial;
    const size_t fixed = 27 + 1 + id.size() + 27 + comment.size() + comment.size() / 255 + 1;
    if (maxSize <= fixed + 64) return {};
    size_t cap = maxSize - fixed;
    cap -= cap / 255 + 1;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::vector<uint8_t> packet = WriteSetup(setup, channels, cap);
        PageWriter out;
        const uint8_t one = static_cast<uint8_t>(id.size());
        if (id.size() < 255) out.Add(0, 2, 0, serial, &one, 1, id.data(), id.size());
        else out.AddPackets(serial, {&id});
        out.AddPackets(serial, {&comment, &packet});
        if (out.Size() > maxSize) {
            const size_t over = out.Size() - maxSize;
            if (cap <= over + 64) return {};
            cap -= over + 16;
            continue;
        }
        // The rest of the set-up packet's page: a new packet begins it.
        const Page &last = st.pages[st.endPage];
        if (st.endSegment + 1 < last.lacing.size()) {
            size_t offset = 0;
            for (size_t i = 0; i <= st.endSegment; ++i) offset += last.lacing[i];
            const size_t segments = last.lacing.size() - st.endSegment - 1;
            if (out.Size() + 27 + segments + last.bodySize - offset > maxSize) return std::move(out.Out());
            out.Add(last.version, static_cast<uint8_t>(last.flags & ~1), last.granule, last.serial, last.lacing.data() + st.endSegment + 1,
                    segments, last.body + offset, last.bodySize - offset);
        }
        for (size_t p = st.endPage + 1; p < st.pages.size(); ++p) {
            const Page &page = st.pages[p];
            if (out.Size() + 27 + page.lacing.size() + page.bodySize > maxSize) return std::move(out.Out());
            out.Add(page.version, page.flags, page.granule, page.serial, page.lacing.data(), page.lacing.size(),
                    page.body, page.bodySize);
        }
        if (out.Size() + st.size - st.trailing <= maxSize) out.AddRaw(st.data + st.trailing, st.size - st.trailing);
        return std::move(out.Out());
    }
    return {};
}

// ---- The changes.

// Codeword lengths for `entries` entries that make a complete or
// underfull tree: all of one length, the fewest bits that number them.
std::vector<uint8_t> EvenLengths(uint32_t entries) {
    return std::vector<uint8_t>(std::min<uint32_t>(entries, 1u << 16), FillLength(entries));
}

class Mutator {
public:
    Mutator(Random &r, Setup &s, std::vector<uint8_t> &id) : r_(r), s_(s), id_(id) {}

    // One change somewhere; false when the chosen part has nothing read.
    bool Once() {
        switch (r_.Below(20)) {
        case 0: case 1: case 2: case 3: case 4: case 5: return ChangeBook();
        case 6: case 7: case 8: return ChangeFloor();
        case 9: case 10: case 11: case 12: return ChangeResidue();
        case 13: case 14: case 15: case 16: return ChangeMapping();
        case 17: return ChangeMode();
        case 18: return r_.OneIn(2) ? ChangeTimes() : ChangeCounts();
        default: return ChangeIdentification();
        }
    }

private:
    uint32_t Channels() const { return id_.size() > 11 ? id_[11] : 1; }

    // A list's count (1 to `most`): grown by copies of its elements or
    // fillers, or shrunk from its end.
    template <class T>
    bool Resize(uint32_t *count, std::vector<T> &list, Section section, uint32_t most) {
        if (section > s_.stop || (section == s_.stop && s_.stopBeforeCount)) return false;
        uint32_t n;
        switch (r_.Below(4)) {
        case 0: n = *count + 1; break;
        case 1: n = *count > 1 ? *count - 1 : 1; break;
        case 2: n = r_.OneIn(2) ? most : 1; break;
        default: n = r_.Below(most) + 1; break;
        }
        n = std::min(n, most);
        if (section != s_.stop) {
            while (list.size() < n) list.push_back(list.empty() || r_.OneIn(3) ? T() : list[r_.Below(list.size())]);
            list.resize(n);
        }
        *count = n;
        return true;
    }

    bool ChangeCounts() {
        switch (r_.Below(6)) {
        case 0: return Resize(&s_.bookCount, s_.books, kBooks, 256);
        case 1: return Resize(&s_.floorCount, s_.floors, kFloors, 64);
        case 2: return Resize(&s_.residueCount, s_.residues, kResidues, 64);
        case 3: return Resize(&s_.mappingCount, s_.mappings, kMappings, 64);
        case 4: return Resize(&s_.modeCount, s_.modes, kModes, 64);
        default: return Resize(&s_.timeCount, s_.times, kTimes, 64);
        }
    }

    bool ChangeTimes() {
        if (s_.times.empty()) return false;
        s_.times[r_.Below(s_.times.size())] = Number(r_, 16);
        return true;
    }

    // A codebook's entries; the lengths follow, all of one length, unless
    // kept (the writer then makes up those past the list).
    void SetEntries(Book &b, uint32_t entries) {
        b.entries = entries;
        if (r_.OneIn(4)) return;
        const std::vector<uint8_t> even = EvenLengths(entries);
        b.firstLength = (even.empty() ? 1 : even[0]) - 1u;
        b.runs = {entries};
        b.lengths = even;
    }

    bool ChangeBook() {
        if (s_.books.empty()) return false;
        if (r_.OneIn(10)) return Resize(&s_.bookCount, s_.books, kBooks, 256);
        Book &b = s_.books[r_.Below(s_.books.size())];
        switch (r_.Below(13)) {
        case 0: b.dims = r_.OneIn(2) ? r_.Below(8) + 1 : Number(r_, 16); break;
        case 1: SetEntries(b, Entries(r_)); break;
        case 2:  // the ordered form, or back
            if (b.ordered) {
                b.ordered = false;
                b.lengths.clear();
                uint32_t length = b.firstLength + 1;
                for (uint32_t run : b.runs) {
                    for (uint32_t k = 0; k < run && b.lengths.size() < (1u << 16); ++k)
                        b.lengths.push_back(static_cast<uint8_t>(std::min<uint32_t>(length, 32)));
                    ++length;
                }
            } else {
                b.ordered = true;
                SetEntries(b, b.entries);
            }
            break;
        case 3:  // sparse, and no entry has a codeword
            b.ordered = false;
            b.sparse = true;
            b.lengths.assign(std::min<uint32_t>(b.entries, 1u << 16), 0);
            break;
        case 4: {  // sparse with one to three codewords
            b.ordered = false;
            b.sparse = true;
            b.lengths.assign(std::min<uint32_t>(b.entries, 1u << 16), 0);
            const uint32_t present = r_.Below(3) + 1;
            for (uint32_t k = 0; k < present && !b.lengths.empty(); ++k)
                b.lengths[r_.Below(b.lengths.size())] = static_cast<uint8_t>(present == 1 ? 1 : r_.Below(2) + 2);
            break;
        }
        case 5:
            b.sparse = !b.sparse;
            b.ordered = false;
            break;
        case 6:  // one codeword's length, toward the fast table's edge and 32
            if (b.ordered) {
                if (b.runs.empty()) return false;
                b.runs[r_.Below(b.runs.size())] = Number(r_, 24);
            } else {
                if (b.lengths.empty()) return false;
                static const uint8_t kLengths[] = {0, 1, 2, 9, 10, 11, 12, 31, 32};
                b.lengths[r_.Below(b.lengths.size())] =
                    r_.OneIn(2) ? kLengths[r_.Below(sizeof kLengths)] : static_cast<uint8_t>(r_.Below(33));
            }
            break;
        case 7:
            if (b.ordered) {
                b.firstLength = Number(r_, 5);
            } else {
                const uint8_t length = static_cast<uint8_t>(r_.OneIn(2) ? FillLength(b.entries) : r_.Below(32) + 1);
                b.lengths.assign(std::min<uint32_t>(b.entries, 1u << 16), length);
                if (b.sparse && r_.OneIn(2))
                    for (uint8_t &l : b.lengths) l = r_.OneIn(2) ? length : 0;
            }
            break;
        case 8: {
            const uint32_t lookup = r_.OneIn(8) ? 3 : r_.Below(3);
            if (lookup != 0 && b.lookup == 0) {
                b.minimum = static_cast<uint32_t>(r_.Next());
                b.delta = static_cast<uint32_t>(r_.Next());
                b.valueBits = r_.Below(16);
                b.sequence = r_.OneIn(2);
                b.values.clear();
            }
            b.lookup = lookup;
            break;
        }
        case 9: {  // minimum or delta: any, or the largest exponent or mantissa
            uint32_t &v = r_.OneIn(2) ? b.minimum : b.delta;
            switch (r_.Below(4)) {
            case 0: v = 0x7FE00000u | (v & 0x801FFFFFu); break;
            case 1: v = (v & ~0x1FFFFFu) | 0x1FFFFFu; break;
            case 2: v ^= 0x80000000u; break;
            default: v = static_cast<uint32_t>(r_.Next()); break;
            }
            break;
        }
        case 10:
            if (r_.OneIn(2)) b.valueBits = Number(r_, 4);
            else b.sequence = !b.sequence;
            break;
        case 11:
            if (b.values.empty()) return false;
            if (r_.OneIn(2)) b.values[r_.Below(b.values.size())] = Number(r_, static_cast<int>(b.valueBits) + 1);
            else for (uint32_t &v : b.values) v = static_cast<uint32_t>(r_.Next());
            break;
        default:  // a codebook with few entries in many dimensions, or the reverse
            if (r_.OneIn(2)) {
                b.dims = Number(r_, 16);
                SetEntries(b, r_.Below(4) + 1);
            } else {
                b.dims = 1;
                SetEntries(b, Entries(r_));
            }
            break;
        }
        return true;
    }

    // A floor's points, distinct where the range allows.
    void SetPoints(Floor &f) {
        size_t points = 0;
        for (uint32_t j = 0; j < f.partitions; ++j) {
            const uint32_t c = j < f.partClass.size() ? f.partClass[j] : 0;
            points += (c < f.classes.size() ? f.classes[c].dims : 0) + 1;
        }
        const uint32_t range = 1u << f.rangeBits;
        f.xs.clear();
        std::vector<bool> used(range, false);
        used[0] = true;
        for (size_t k = 0; k < points; ++k) {
            uint32_t x = r_.Below(range);
            for (uint32_t tries = 0; used[x] && tries < range; ++tries) x = (x + 1) % range;
            used[x] = true;
            f.xs.push_back(x);
        }
    }

    bool ChangeFloor() {
        if (s_.floors.empty()) return false;
        if (r_.OneIn(10)) return Resize(&s_.floorCount, s_.floors, kFloors, 64);
        Floor &f = s_.floors[r_.Below(s_.floors.size())];
        const uint32_t books = s_.bookCount;
        switch (r_.Below(8)) {
        case 0: f.type = r_.OneIn(4) ? Number(r_, 16) : r_.Below(2); break;
        case 1: {
            f.partitions = Number(r_, 5);
            uint32_t classes = static_cast<uint32_t>(f.classes.size());
            f.partClass.resize(f.partitions);
            for (uint32_t &c : f.partClass) c = r_.Below(std::max<uint32_t>(classes, 1) + (r_.OneIn(4) ? 1 : 0));
            break;
        }
        case 2: {
            if (f.partClass.empty()) return false;
            const uint32_t c = r_.OneIn(3) ? 15 : r_.Below(16);
            f.partClass[r_.Below(f.partClass.size())] = c;
            while (f.classes.size() <= c) {
                FloorClass fc;
                fc.dims = r_.Below(8);
                fc.books[0] = r_.Below(books + 1);
                f.classes.push_back(fc);
            }
            break;
        }
        case 3: {
            if (f.classes.empty()) return false;
            FloorClass &fc = f.classes[r_.Below(f.classes.size())];
            switch (r_.Below(4)) {
            case 0: fc.dims = r_.Below(8); break;
            case 1:
                fc.subclasses = r_.Below(4);
                fc.master = Index(r_, books, 8);
                for (uint32_t &b : fc.books) b = r_.Below(books + 1);
                break;
            case 2: fc.master = Index(r_, books, 8); break;
            default: fc.books[r_.Below(1u << fc.subclasses)] = Index(r_, books + 1, 8); break;
            }
            break;
        }
        case 4: f.multiplier = r_.Below(4); break;
        case 5: f.rangeBits = r_.Below(16); break;
        case 6:
            if (f.xs.empty()) return false;
            switch (r_.Below(3)) {
            case 0: f.xs[r_.Below(f.xs.size())] = f.xs[r_.Below(f.xs.size())]; break;
            case 1: f.xs[r_.Below(f.xs.size())] = Number(r_, static_cast<int>(f.rangeBits)); break;
            default: f.xs[r_.Below(f.xs.size())] = 0; break;
            }
            return true;
        default: break;
        }
        // The points again, to fit the new shape.
        if (!r_.OneIn(4)) SetPoints(f);
        return true;
    }

    bool ChangeResidue() {
        if (s_.residues.empty()) return false;
        if (r_.OneIn(10)) return Resize(&s_.residueCount, s_.residues, kResidues, 64);
        Residue &res = s_.residues[r_.Below(s_.residues.size())];
        const uint32_t books = s_.bookCount;
        switch (r_.Below(8)) {
        case 0: res.type = r_.OneIn(6) ? Number(r_, 16) : r_.Below(3); break;
        case 1:
            switch (r_.Below(4)) {
            case 0: res.begin = Number(r_, 24); break;
            case 1: res.end = Number(r_, 24); break;
            case 2: res.end = res.begin - (r_.OneIn(2) ? 1 : 0); break;  // before the start, or empty
            default: {
                const uint32_t half = id_.size() > 28 ? (1u << (id_[28] >> 4)) / 2 : 1024;
                res.end = half + r_.Below(3) - 1;
                break;
            }
            }
            res.begin &= Mask(24);
            res.end &= Mask(24);
            break;
        case 2: res.partSize = r_.OneIn(2) ? r_.Below(64) : Number(r_, 24); break;
        case 3: {
            res.classifications = r_.OneIn(3) ? 63 : r_.Below(64);
            while (res.cascades.size() <= res.classifications) {
                Cascade c;
                c.low = r_.Below(8);
                for (uint32_t &b : c.books) b = r_.Below(books);
                res.cascades.push_back(c);
            }
            break;
        }
        case 4: res.classbook = Index(r_, books, 8); break;
        case 5: {
            if (res.cascades.empty()) return false;
            Cascade &c = res.cascades[r_.Below(res.cascades.size())];
            c.low = r_.Below(8);
            c.hasHigh = r_.OneIn(2);
            c.high = c.hasHigh ? Number(r_, 5) : 0;
            for (uint32_t &b : c.books) b = r_.Below(books);
            break;
        }
        case 6: {
            if (res.cascades.empty()) return false;
            Cascade &c = res.cascades[r_.Below(res.cascades.size())];
            c.books[r_.Below(8)] = Index(r_, books, 8);
            break;
        }
        default:  // classified by a book of its own shape
            res.classbook = r_.Below(books);
            break;
        }
        return true;
    }

    bool ChangeMapping() {
        if (s_.mappings.empty()) return false;
        if (r_.OneIn(10)) return Resize(&s_.mappingCount, s_.mappings, kMappings, 64);
        Mapping &m = s_.mappings[r_.Below(s_.mappings.size())];
        const uint32_t channels = Channels();
        switch (r_.Below(7)) {
        case 0: {  // submaps, up to 16
            const uint32_t n = r_.OneIn(3) ? 16 - r_.Below(2) : r_.Below(16) + 1;
            m.hasSubmaps = n > 1 || r_.OneIn(2);
            m.submaps = n - 1;
            while (m.maps.size() < n)
                m.maps.push_back({r_.Below(256), r_.Below(s_.floorCount), r_.Below(s_.residueCount)});
            m.mux.resize(channels);
            for (uint32_t &x : m.mux) x = r_.Below(n);
            break;
        }
        case 1:
            if (m.mux.empty()) return false;
            m.mux[r_.Below(m.mux.size())] = Index(r_, m.SubmapCount(), 4);
            break;
        case 2: {  // coupling steps, up to the channels and past them
            m.hasCoupling = !m.hasCoupling || r_.OneIn(2);
            const uint32_t n = r_.OneIn(2) ? channels + r_.Below(2) : Number(r_, 8) + 1;
            m.steps = std::min<uint32_t>(std::max<uint32_t>(n, 1), 256) - 1;
            while (m.coupling.size() <= m.steps) {
                const uint32_t a = r_.Below(channels);
                m.coupling.push_back({a, channels > 1 ? (a + 1 + r_.Below(channels - 1)) % channels : 1});
            }
            break;
        }
        case 3: {
            if (m.coupling.empty()) return false;
            auto &step = m.coupling[r_.Below(m.coupling.size())];
            switch (r_.Below(3)) {
            case 0: step.second = step.first; break;
            case 1: step.first = channels; break;
            default: step.second = Index(r_, channels, 8); break;
            }
            break;
        }
        case 4:
            if (r_.OneIn(2)) m.reserved = r_.Below(4);
            else m.type = r_.OneIn(2) ? 1 : Number(r_, 16);
            break;
        default: {
            if (m.maps.empty()) return false;
            Submap &map = m.maps[r_.Below(m.maps.size())];
            switch (r_.Below(3)) {
            case 0: map.floor = Index(r_, s_.floorCount, 8); break;
            case 1: map.residue = Index(r_, s_.residueCount, 8); break;
            default: map.time = Number(r_, 8); break;
            }
            break;
        }
        }
        return true;
    }

    bool ChangeMode() {
        if (s_.modes.empty()) return false;
        if (r_.OneIn(4)) return Resize(&s_.modeCount, s_.modes, kModes, 64);
        Mode &m = s_.modes[r_.Below(s_.modes.size())];
        switch (r_.Below(4)) {
        case 0: m.blockflag ^= 1; break;
        case 1: m.window = Number(r_, 16); break;
        case 2: m.transform = Number(r_, 16); break;
        default: m.mapping = Index(r_, s_.mappingCount, 8); break;
        }
        return true;
    }

    // The channels or the block sizes, which the set-up header's coupling
    // and multiplexing and the residues' ends are read against.
    bool ChangeIdentification() {
        if (id_.size() < 30) return false;
        if (r_.OneIn(2)) {
            static const uint8_t kChannels[] = {1, 2, 3, 6, 8, 15, 16, 17, 255};
            id_[11] = kChannels[r_.Below(sizeof kChannels)];
        } else {
            const uint32_t small = 6 + r_.Below(8);
            id_[28] = static_cast<uint8_t>(small | (std::min<uint32_t>(small + r_.Below(8), 13) << 4));
        }
        return true;
    }

    Random &r_;
    Setup &s_;
    std::vector<uint8_t> &id_;
};

bool Read(const uint8_t *data, size_t size, Stream *st, Setup *setup) {
    if (!ReadStream(data, size, st)) return false;
    const std::vector<uint8_t> &id = st->packets[0];
    const uint32_t channels = id.size() > 11 ? id[11] : 0;
    return ReadSetup(st->packets[2], channels, setup);
}

// Section `section` of another header in this one: the whole list, or
// one of its elements in place of one here or after the last (where
// nothing points yet).
template <class T>
void Take(Random &r, uint32_t *count, std::vector<T> &list, const std::vector<T> &from, uint32_t most) {
    if (r.OneIn(2)) {
        list = from;
    } else if (r.OneIn(3) && list.size() < most) {
        list.push_back(from[r.Below(from.size())]);
    } else {
        list[r.Below(list.size())] = from[r.Below(from.size())];
    }
    *count = static_cast<uint32_t>(list.size());
}

}  // namespace

size_t CrossSetups(const uint8_t *data, size_t size, const uint8_t *other, size_t otherSize, uint8_t *out,
                   size_t maxSize, uint32_t seed) {
    Stream st, otherSt;
    Setup setup, from;
    if (!Read(data, size, &st, &setup) || !Read(other, otherSize, &otherSt, &from)) return 0;
    // Only a section both read whole.
    const Section last = std::min(setup.stop, from.stop);
    if (last == kBooks) return 0;
    // Books of many entries are left where they are (the corpus keeps
    // streams of hundreds of thousands, which the walk refuses for their
    // number): in a stream it lets through, each takes the decoder's set-up
    // a good part of a second.
    for (const Book &b : from.books)
        if (b.entries > kManyEntries) return 0;
    Random r(seed);
    switch (static_cast<Section>(r.Below(last))) {
    case kBooks:
    case kTimes: Take(r, &setup.bookCount, setup.books, from.books, 256); break;
    case kFloors: Take(r, &setup.floorCount, setup.floors, from.floors, 64); break;
    case kResidues: Take(r, &setup.residueCount, setup.residues, from.residues, 64); break;
    case kMappings: Take(r, &setup.mappingCount, setup.mappings, from.mappings, 64); break;
    default: Take(r, &setup.modeCount, setup.modes, from.modes, 64); break;
    }
    const std::vector<uint8_t> &id = st.packets[0];
    const std::vector<uint8_t> result = Build(st, id, setup, id.size() > 11 ? id[11] : 0, maxSize);
    if (result.empty() || result.size() > maxSize) return 0;
    std::memcpy(out, result.data(), result.size());
    return result.size();
}

size_t MutateSetup(uint8_t *data, size_t size, size_t maxSize, uint32_t seed) {
    Stream st;
    Setup setup;
    if (!Read(data, size, &st, &setup)) return 0;
    Random r(seed);
    std::vector<uint8_t> id = st.packets[0];
    Mutator mutator(r, setup, id);
    const uint32_t changes = r.OneIn(2) ? 1 : 2 + r.Below(3);
    for (uint32_t done = 0, tries = 0; done < changes && tries < 32; ++tries)
        if (mutator.Once()) ++done;
    const uint32_t channels = id.size() > 11 ? id[11] : 0;
    const std::vector<uint8_t> out = Build(st, id, setup, channels, maxSize);
    if (out.empty() || out.size() > maxSize) return 0;
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

std::vector<uint8_t> Rewrite(const uint8_t *data, size_t size, size_t maxSize) {
    Stream st;
    Setup setup;
    if (!Read(data, size, &st, &setup)) return {};
    const std::vector<uint8_t> &id = st.packets[0];
    return Build(st, id, setup, id.size() > 11 ? id[11] : 0, maxSize);
}

}  // namespace oggmutator
