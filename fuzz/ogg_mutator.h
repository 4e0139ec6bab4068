// fuzz_ogg's structure-aware mutator. Byte mutations of a 4 KB Ogg Vorbis
// file seldom make a set-up header that the host's header walk lets
// through and that still steers the decoder somewhere new: a changed bit
// shifts every field after it. This one reads the set-up header into its
// fields, changes one or a few of them toward their edges and writes the
// header and the pages again, so the decoder's set-up sees valid streams
// with odd shapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oggmutator {

// Changes one or a few fields of the set-up header of the Ogg Vorbis stream
// in data[0, size) (counts and indices toward their edges and just past
// them, codebooks' shapes, floors, residues, mappings and modes) and writes
// the stream again into data: the header packets on pages of their own,
// the pages after them as they were, each page with its sequence number
// and checksum. Returns the new size, at most maxSize; 0 when the bytes do
// not begin with the three header packets of a stream it can read or the
// result would not fit, and the caller changes the bytes another way.
// Every choice it makes is drawn from seed.
size_t MutateSetup(uint8_t *data, size_t size, size_t maxSize, uint32_t seed);

// The stream in data[0, size) with one section of its set-up header
// (codebooks, floors, residues, mappings or modes) taken from the one in
// other[0, otherSize), whole or one element of it, written to out as
// MutateSetup writes; returns its size, at most maxSize, or 0 when either
// header cannot be read that far.
size_t CrossSetups(const uint8_t *data, size_t size, const uint8_t *other, size_t otherSize, uint8_t *out,
                   size_t maxSize, uint32_t seed);

// The stream rewritten with nothing changed: the pages as MutateSetup
// writes them, for checking that a stream survives the rewrite. Empty when
// MutateSetup would give 0.
std::vector<uint8_t> Rewrite(const uint8_t *data, size_t size, size_t maxSize);

}  // namespace oggmutator
