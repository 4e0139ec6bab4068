// Sound-file decoding: the WAV reader, the Ogg reader and the host's choice
// between them by the file name's ending.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/hx_files.h"
#include "host/hx_game.h"
#include "host/hx_sound.h"
#include "tests/runtime/rt_fixture.h"
#include "tests/support/temp_dir.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace {

std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Chunk(const std::string &tag, const std::string &body) { return tag + Le32(static_cast<uint32_t>(body.size())) + body; }
// A chunk whose size field says `size`, whatever the body.
std::string ChunkSized(const std::string &tag, uint32_t size, const std::string &body) { return tag + Le32(size) + body; }
std::string Fmt(unsigned tag, unsigned channels, uint32_t rate, unsigned bits, const std::string &extra = "") {
    const unsigned align = channels * (bits / 8);
    return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits) + extra);
}
std::string Riff(const std::string &chunks) { return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

struct Decoded {
    bool ok = false;
    int length = -1, channels = -1, format = -1, hertz = -1;
    std::string data;
};

Decoded Decode(void *(*reader)(FILE *, int *, int *, int *, int *), const std::string &bytes) {
    Decoded d;
    // fmemopen refuses a zero-length buffer; an empty file is a 1-byte
    // buffer opened at its end instead.
    std::string buf = bytes.empty() ? std::string(1, '\0') : bytes;
    FILE *f = fmemopen(buf.data(), buf.size(), "rb");
    if (!f) return d;
    if (bytes.empty()) std::fseek(f, 1, SEEK_SET);
    void *p = reader(f, &d.length, &d.channels, &d.format, &d.hertz);
    std::fclose(f);
    if (!p) return d;
    d.ok = true;
    const int64_t n = static_cast<int64_t>(d.length) * d.channels * d.format;
    d.data.assign(static_cast<const char *>(p), static_cast<size_t>(n));
    std::free(p);
    return d;
}

Decoded DecodeWav(const std::string &bytes) { return Decode(audio_LoadWav, bytes); }

// A valid file with everything the reader must step over: an 18-byte fmt
// chunk, a LIST chunk before the data and a chunk after it.
const std::string kData = Bytes(400);
std::string FullFile() {
    return Riff(Fmt(1, 2, 22050, 16, Le16(0)) + Chunk("LIST", "INFOtest") + Chunk("data", kData) + Chunk("junk", "abcd"));
}

}  // namespace

TEST(WavTest, AcceptsAndRejectsFiles) {
    struct Case {
        const char *name;
        std::string file;
        bool ok;
        int length, channels, format, hertz;
        std::string data;
    };
    const std::string d10 = Bytes(10), d400 = Bytes(400), d402 = Bytes(402), d18 = Bytes(18);
    const Case cases[] = {
        {"8-bit mono", Riff(Fmt(1, 1, 8000, 8) + Chunk("data", d10)), true, 10, 1, 1, 8000, d10},
        {"8-bit stereo", Riff(Fmt(1, 2, 11025, 8) + Chunk("data", d10)), true, 5, 2, 1, 11025, d10},
        {"16-bit mono", Riff(Fmt(1, 1, 44100, 16) + Chunk("data", d10)), true, 5, 1, 2, 44100, d10},
        {"16-bit stereo", Riff(Fmt(1, 2, 48000, 16) + Chunk("data", d400)), true, 100, 2, 2, 48000, d400},
        {"partial frame dropped", Riff(Fmt(1, 2, 48000, 16) + Chunk("data", d402)), true, 100, 2, 2, 48000, d400},
        {"fmt of 18 bytes", Riff(Fmt(1, 1, 8000, 8, Le16(0)) + Chunk("data", d10)), true, 10, 1, 1, 8000, d10},
        {"LIST before data", Riff(Fmt(1, 1, 8000, 16) + Chunk("LIST", "INFOab") + Chunk("data", d10)), true, 5, 1, 2, 8000, d10},
        {"empty data", Riff(Fmt(1, 1, 8000, 8) + Chunk("data", "")), true, 0, 1, 1, 8000, ""},
        {"24-bit, 3 channels", Riff(Fmt(1, 3, 8000, 24) + Chunk("data", d18)), true, 2, 3, 3, 8000, d18},
        {"full file", FullFile(), true, 100, 2, 2, 22050, d400},
        {"format tag 3", Riff(Fmt(3, 1, 8000, 32) + Chunk("data", d10)), false, 0, 0, 0, 0, ""},
        {"no data chunk", Riff(Fmt(1, 1, 8000, 8) + Chunk("LIST", "INFO")), false, 0, 0, 0, 0, ""},
        {"fmt not first", Riff(Chunk("LIST", "INFO") + Fmt(1, 1, 8000, 8) + Chunk("data", d10)), false, 0, 0, 0, 0, ""},
        {"not RIFF", "RIFX" + Riff(Fmt(1, 1, 8000, 8) + Chunk("data", d10)).substr(4), false, 0, 0, 0, 0, ""},
        {"not WAVE", Riff(Fmt(1, 1, 8000, 8) + Chunk("data", d10)).replace(8, 4, "AVI "), false, 0, 0, 0, 0, ""},
        {"tag case differs", Riff(Fmt(1, 1, 8000, 8) + Chunk("DATA", d10)), false, 0, 0, 0, 0, ""},
        {"empty file", "", false, 0, 0, 0, 0, ""},
        // Hostile headers.
        {"data size all bits set", Riff(Fmt(1, 1, 8000, 8) + ChunkSized("data", 0xFFFFFFFFu, d10)), false, 0, 0, 0, 0, ""},
        {"data size 2^31", Riff(Fmt(1, 1, 8000, 8) + ChunkSized("data", 0x80000000u, d10)), false, 0, 0, 0, 0, ""},
        {"data larger than the file", Riff(Fmt(1, 1, 8000, 8) + ChunkSized("data", 11, d10)), false, 0, 0, 0, 0, ""},
        {"other chunk past the end", Riff(Fmt(1, 1, 8000, 8) + ChunkSized("LIST", 0x7FFFFFF0u, "") + Chunk("data", d10)), false, 0, 0, 0, 0, ""},
        {"0 channels", Riff(Fmt(1, 0, 8000, 8) + Chunk("data", d10)), false, 0, 0, 0, 0, ""},
        {"0 bits", Riff(Fmt(1, 1, 8000, 0) + Chunk("data", d10)), false, 0, 0, 0, 0, ""},
        {"7 bits", Riff(Fmt(1, 1, 8000, 7) + Chunk("data", d10)), false, 0, 0, 0, 0, ""},
        {"fmt of 8 bytes", Riff(Chunk("fmt ", Le16(1) + Le16(1) + Le32(8000)) + Chunk("data", d10)), false, 0, 0, 0, 0, ""},
        {"fmt size all bits set", Riff(ChunkSized("fmt ", 0xFFFFFFFFu, Fmt(1, 1, 8000, 8).substr(8)) + Chunk("data", d10)), false, 0, 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = DecodeWav(c.file);
        ASSERT_EQ(d.ok, c.ok);
        if (!c.ok) {
            // Nothing is written on failure.
            EXPECT_EQ(d.length, -1);
            continue;
        }
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.hertz, c.hertz);
        EXPECT_EQ(d.data, c.data.substr(0, d.data.size()));
        EXPECT_EQ(d.data.size(), c.data.size() - c.data.size() % (c.channels * c.format));
    }
}

TEST(WavTest, EveryTruncationFailsOrDecodesWhole) {
    const std::string file = FullFile();
    const Decoded whole = DecodeWav(file);
    ASSERT_TRUE(whole.ok);
    const size_t dataEnd = file.find("junk");
    ASSERT_NE(dataEnd, std::string::npos);
    for (size_t n = 0; n < file.size(); ++n) {
        SCOPED_TRACE(n);
        Decoded d = DecodeWav(file.substr(0, n));
        // Cut inside the data or before it: null. Cut in the trailing
        // chunk: the same result as the whole file.
        ASSERT_EQ(d.ok, n >= dataEnd);
        if (d.ok) {
            EXPECT_EQ(d.length, whole.length);
            EXPECT_EQ(d.data, whole.data);
        }
    }
}

// A stream that can neither seek nor tell its length: chunks are skipped by
// reading, and a false data size allocates only what arrives.
TEST(WavTest, ReadsFromAPipe) {
    struct Case {
        const char *name;
        std::string file;
        bool ok;
    };
    const Case cases[] = {
        {"valid", FullFile(), true},
        {"data size 2^31 - 1", Riff(Fmt(1, 1, 8000, 8) + ChunkSized("data", 0x7FFFFFFFu, Bytes(100))), false},
        {"other chunk past the end", Riff(Fmt(1, 1, 8000, 8) + ChunkSized("LIST", 0x7FFFFFF0u, "")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.file.data(), c.file.size()), static_cast<ssize_t>(c.file.size()));
        close(fds[1]);
        FILE *f = fdopen(fds[0], "rb");
        ASSERT_NE(f, nullptr);
        int length = -1, channels = -1, format = -1, hertz = -1;
        void *p = audio_LoadWav(f, &length, &channels, &format, &hertz);
        std::fclose(f);
        EXPECT_EQ(p != nullptr, c.ok);
        if (p) {
            EXPECT_EQ(length, 100);
            EXPECT_EQ(std::string(static_cast<char *>(p), 400), kData);
        }
        std::free(p);
    }
}

TEST(WavTest, ReadLE32) {
    std::string bytes = "\x01\x02\x03\x04\x05\x06";
    FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(audio_ReadLE32(f), 0x04030201u);
    EXPECT_EQ(audio_ReadLE32(f), 0xFFFFFFFFu);  // only 2 bytes left
    std::fclose(f);
}

// ---------------------------------------------------------------------------

class SoundFileTest : public RuntimeTest {
protected:
    TempDir dir;
    String Path(const std::string &name) { return host_FromUtf8(dir.Join(name)); }

    // Encodes a 16-bit stereo sine WAV of `frames` frames at `rate` to Ogg
    // with oggenc and its further `options`; returns the Ogg file's path (""
    // when oggenc failed).
    std::string MakeOgg(int frames, int rate, const std::string &options = "") {
        std::string pcm;
        for (int i = 0; i < frames; ++i) {
            const int v = static_cast<int>(std::lround(12000.0 * std::sin(i * 2.0 * M_PI * 440.0 / rate)));
            pcm += Le16(static_cast<unsigned>(v) & 0xFFFF) + Le16(static_cast<unsigned>(-v) & 0xFFFF);
        }
        dir.Write("in.wav", Riff(Fmt(1, 2, static_cast<uint32_t>(rate), 16) + Chunk("data", pcm)));
        const std::string out = dir.Join("out.ogg");
        const std::string cmd = "oggenc -Q " + options + " -o '" + out + "' '" + dir.Join("in.wav") + "'";
        if (std::system(cmd.c_str()) != 0) return "";
        return out;
    }
};

TEST_F(SoundFileTest, ChoosesTheReaderByTheEnding) {
    HxZentrovaGame game;
    const std::string wav = Riff(Fmt(1, 2, 22050, 16) + Chunk("data", Bytes(402)));
    struct Case {
        const char *name;
        bool ok;
    };
    const Case cases[] = {
        {"sound.wav", true}, {"SOUND.WAV", true}, {"Sound.Wav", true},
        {"sound.mp3", false}, {"sound.ogg", false}, {"soundwav", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write(c.name, wav);
        gc_ExternalBytes.store(0);
        int length = -1, channels = -1, format = -1, hertz = -1;
        void *p = game.LoadAudioData(Path(c.name), &length, &channels, &format, &hertz);
        EXPECT_EQ(p != nullptr, c.ok);
        if (p) {
            EXPECT_EQ(length, 100);
            EXPECT_EQ(channels, 2);
            EXPECT_EQ(format, 2);
            EXPECT_EQ(hertz, 22050);
            // The frames handed on, not the chunk's 402 bytes.
            EXPECT_EQ(gc_ExternalBytes.load(), 400);
        } else {
            EXPECT_EQ(length, -1);
            EXPECT_EQ(gc_ExternalBytes.load(), 0);
        }
        std::free(p);
    }
    int length = -1, channels, format, hertz;
    EXPECT_EQ(game.LoadAudioData(Path("missing.wav"), &length, &channels, &format, &hertz), nullptr);
    EXPECT_EQ(game.LoadAudioData(String(u"zentrova:nowhere.wav"), &length, &channels, &format, &hertz), nullptr);
    EXPECT_EQ(length, -1);
    // The base host object decodes nothing.
    HxGame plain;
    dir.Write("plain.wav", wav);
    EXPECT_EQ(plain.LoadAudioData(Path("plain.wav"), &length, &channels, &format, &hertz), nullptr);
}

TEST_F(SoundFileTest, DecodesOggWholeAndSurvivesTruncation) {
    constexpr int kFrames = 22050, kRate = 22050;
    const std::string path = MakeOgg(kFrames, kRate);
    ASSERT_FALSE(path.empty()) << "oggenc (vorbis-tools, scripts/deps.sh) is needed";
    const std::string ogg = test_ReadFile(path);

    Decoded whole = Decode(audio_LoadOgg, ogg);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.length, kFrames);
    EXPECT_EQ(whole.channels, 2);
    EXPECT_EQ(whole.format, 2);
    EXPECT_EQ(whole.hertz, kRate);
    // The right channel is the left one inverted; lossy coding keeps that
    // roughly, and the signal is far from silent.
    const int16_t *s = reinterpret_cast<const int16_t *>(whole.data.data());
    int peak = 0;
    for (int i = 1000; i < 2000; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(s[2 * i])));
        EXPECT_NEAR(s[2 * i], -s[2 * i + 1], 1500) << i;
    }
    EXPECT_GT(peak, 8000);

    // Through the host, with the ending in capitals.
    HxZentrovaGame game;
    dir.Write("MUSIC.OGG", ogg);
    int length = 0, channels = 0, format = 0, hertz = 0;
    void *p = game.LoadAudioData(Path("MUSIC.OGG"), &length, &channels, &format, &hertz);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(length, kFrames);
    std::free(p);
    // WAV bytes named .ogg, Ogg bytes named .wav: both null.
    dir.Write("fake.ogg", dir.Read("in.wav"));
    dir.Write("fake.wav", ogg);
    EXPECT_EQ(game.LoadAudioData(Path("fake.ogg"), &length, &channels, &format, &hertz), nullptr);
    EXPECT_EQ(game.LoadAudioData(Path("fake.wav"), &length, &channels, &format, &hertz), nullptr);

    // Cut copies: null, or fewer frames of the same layout.
    std::vector<size_t> cuts;
    for (size_t n = 0; n < 200 && n < ogg.size(); ++n) cuts.push_back(n);
    for (size_t n = 200; n < ogg.size(); n += ogg.size() / 61 + 1) cuts.push_back(n);
    cuts.push_back(ogg.size() - 1);
    int decoded = 0, lastLength = 0;
    for (size_t n : cuts) {
        SCOPED_TRACE(n);
        Decoded d = Decode(audio_LoadOgg, ogg.substr(0, n));
        // Once the headers are complete, every longer copy decodes, to at
        // least as many frames.
        EXPECT_TRUE(d.ok || decoded == 0);
        if (!d.ok) continue;
        EXPECT_GE(d.length, lastLength);
        lastLength = d.length;
        ++decoded;
        EXPECT_EQ(d.channels, 2);
        EXPECT_EQ(d.format, 2);
        EXPECT_EQ(d.hertz, kRate);
        EXPECT_LE(d.length, kFrames);
        // What was decoded before the break matches the whole file, except
        // the last block, whose overlap may come from a damaged packet.
        const size_t same = d.data.size() > 4096 * 4 ? d.data.size() - 4096 * 4 : 0;
        EXPECT_TRUE(d.data.compare(0, same, whole.data, 0, same) == 0);
    }
    EXPECT_GT(decoded, 10);
    EXPECT_GT(lastLength, 0);
}

// A sound file beyond its kind's cap (a good file, then a hole to one byte
// beyond the cap) is refused before it is read.
TEST_F(SoundFileTest, AFileLargerThanItsKindsCapIsRefused) {
    const std::string path = MakeOgg(2205, 22050);
    ASSERT_FALSE(path.empty()) << "oggenc (vorbis-tools, scripts/deps.sh) is needed";
    HxZentrovaGame game;
    const struct {
        const char *name;
        std::string bytes;
        int64_t cap;
    } cases[] = {
        {"big.wav", Riff(Fmt(1, 2, 22050, 16) + Chunk("data", Bytes(400))), host_WavFileCap},
        {"big.ogg", test_ReadFile(path), host_OggFileCap},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write(c.name, c.bytes);
        int length = -1, channels = -1, format = -1, hertz = -1;
        void *p = game.LoadAudioData(Path(c.name), &length, &channels, &format, &hertz);
        EXPECT_NE(p, nullptr) << "the file itself loads";
        std::free(p);
        ASSERT_EQ(truncate(file.c_str(), c.cap + 1), 0);
        length = -1;
        p = game.LoadAudioData(Path(c.name), &length, &channels, &format, &hertz);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(length, -1);
        std::free(p);
    }
    gc_ExternalBytes = 0;
}

// A comment header whose vendor length, comment count or comment length
// claims more than the whole file holds: the file is refused before the
// decoder allocates for the claim (it would, and then read the claimed
// bytes one by one past the end of the header).
TEST_F(SoundFileTest, OggCommentClaimingMoreThanTheFile) {
    const std::string path = MakeOgg(2205, 22050, "-c TITLE=tone");
    ASSERT_FALSE(path.empty()) << "oggenc (vorbis-tools, scripts/deps.sh) is needed";
    const std::string ogg = test_ReadFile(path);
    const Decoded whole = Decode(audio_LoadOgg, ogg);
    ASSERT_TRUE(whole.ok);
    const size_t normalPeak = audio_VorbisPeakBytes();
    EXPECT_GT(normalPeak, 0u);
    // The comment packet starts the second page, right after the first one
    // (58 bytes), its 27 header bytes and its segment table.
    ASSERT_GT(ogg.size(), 100u);
    ASSERT_EQ(ogg.compare(58, 4, "OggS"), 0);
    const size_t packet = 58 + 27 + static_cast<unsigned char>(ogg[58 + 26]);
    ASSERT_EQ(ogg.compare(packet, 7, "\x03vorbis"), 0);
    const auto le32 = [&](size_t at) {
        return uint32_t{static_cast<unsigned char>(ogg[at])} | uint32_t{static_cast<unsigned char>(ogg[at + 1])} << 8 |
               uint32_t{static_cast<unsigned char>(ogg[at + 2])} << 16 | uint32_t{static_cast<unsigned char>(ogg[at + 3])} << 24;
    };
    const size_t vendor = packet + 7, count = vendor + 4 + le32(vendor), first = count + 4;
    ASSERT_GE(le32(count), 1u);
    const struct {
        const char *name;
        size_t at;
    } cases[] = {{"vendor length", vendor}, {"comment count", count}, {"first comment's length", first}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = ogg;
        bad.replace(c.at, 4, Le32(0x01000000));
        const Decoded d = Decode(audio_LoadOgg, bad);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.length, -1);
        EXPECT_LE(audio_VorbisPeakBytes(), normalPeak);
    }
}

namespace {

// Ogg Vorbis streams put together by hand, for set-up headers no encoder
// writes: the bits of a packet (least significant first, as Vorbis packs
// them), the three headers, audio packets and the pages that carry them.
class Bits {
public:
    Bits &Put(uint64_t value, int count) {
        for (int i = 0; i < count; ++i, ++used_) {
            if (used_ % 8 == 0) bytes_ += '\0';
            if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << (used_ % 8)));
        }
        return *this;
    }
    Bits &Text(const std::string &s) {
        for (char c : s) Put(static_cast<unsigned char>(c), 8);
        return *this;
    }
    const std::string &Packet() const { return bytes_; }

private:
    std::string bytes_;
    int64_t used_ = 0;
};

// The set-up header, part by part, of a stream of two channels (OggStream).
// A packet left without its last parts ends there, and the decoder reads
// zeros for whatever it reads on.
class SetupHeader {
public:
    // A floor of type 1 (range bits 4): no partitions, or one partition of
    // one dimension whose class decodes with the master book `master` (none
    // when -1) and the subclass book `book` (none when -1).
    struct Floor {
        bool partition = false;
        int master = -1, book = -1;
    };
    // A residue of one classification, which decodes the partitions of
    // `partition` values of [begin, end) with `book` (none when -1).
    struct Residue {
        int type = 0;
        uint32_t begin = 0, end = 0, partition = 1;
        int classbook = 0, book = -1;
    };

    explicit SetupHeader(int books) { bits_.Text("\x05vorbis").Put(static_cast<uint64_t>(books - 1), 8); }

    // A codebook in the ordered form, whose few bits declare `entries`
    // entries all of codeword length `length` (at least log2(entries), so
    // that the codes exist), with lookup type `lookup` and its `values`
    // multiplicands of one bit each, a delta of 0 and the minimum as the
    // header packs a float.
    SetupHeader &Ordered(uint32_t entries, int length, uint32_t dims = 1, int lookup = 0, uint64_t values = 0,
                         uint32_t minimum = 0) {
        Sync(dims, entries).Put(1, 1).Put(static_cast<uint64_t>(length - 1), 5);
        int width = 0;  // the bits of the count: those of `entries`
        while (width < 32 && (uint64_t{1} << width) <= entries) ++width;
        bits_.Put(entries, width).Put(static_cast<uint64_t>(lookup), 4);
        if (lookup > 0) {
            bits_.Put(minimum, 32).Put(0, 32).Put(0, 4).Put(0, 1);  // delta 0, values of 1 bit, no sequence
            for (uint64_t i = 0; i < values; ++i) bits_.Put(i & 1, 1);
        }
        return *this;
    }
    // The head of a codebook that gives each entry's length in 5 bits.
    SetupHeader &Unordered(uint32_t entries, bool sparse) {
        Sync(1, entries).Put(0, 1).Put(sparse ? 1 : 0, 1);
        return *this;
    }
    // A dense codebook with a codeword of each of the `lengths`, no lookup.
    SetupHeader &Lengths(const std::vector<int> &lengths) {
        Unordered(static_cast<uint32_t>(lengths.size()), false);
        for (int length : lengths) bits_.Put(static_cast<uint64_t>(length - 1), 5);
        bits_.Put(0, 4);
        return *this;
    }
    // A sparse codebook in which no entry has a codeword.
    SetupHeader &WithoutCodewords(uint32_t entries) {
        Unordered(entries, true);
        for (uint32_t i = 0; i < entries; ++i) bits_.Put(0, 1);
        bits_.Put(0, 4);  // no lookup
        return *this;
    }
    // The one time-domain transform (type 0), then the floors.
    SetupHeader &Floors(const std::vector<Floor> &floors) {
        bits_.Put(0, 6).Put(0, 16).Put(floors.size() - 1, 6);
        for (const Floor &floor : floors) {
            bits_.Put(1, 16).Put(floor.partition ? 1 : 0, 5);
            const int subclasses = floor.master >= 0 ? 1 : 0;
            if (floor.partition) {
                bits_.Put(0, 4).Put(0, 3).Put(static_cast<uint64_t>(subclasses), 2);  // class 0, of one dimension
                if (subclasses) bits_.Put(static_cast<uint64_t>(floor.master), 8);
                for (int k = 0; k < 1 << subclasses; ++k) bits_.Put(static_cast<uint64_t>(floor.book + 1), 8);
            }
            bits_.Put(0, 2).Put(4, 4);                // multiplier 1, range bits 4
            if (floor.partition) bits_.Put(8, 4);     // the partition's point, between 0 and 16
        }
        return *this;
    }
    SetupHeader &Residues(const std::vector<Residue> &residues) {
        bits_.Put(residues.size() - 1, 6);
        for (const Residue &r : residues) {
            bits_.Put(static_cast<uint64_t>(r.type), 16).Put(r.begin, 24).Put(r.end, 24).Put(r.partition - 1, 24);
            bits_.Put(0, 6).Put(static_cast<uint64_t>(r.classbook), 8);
            bits_.Put(r.book >= 0 ? 1 : 0, 3).Put(0, 1);  // the class decodes in the first pass, or never
            if (r.book >= 0) bits_.Put(static_cast<uint64_t>(r.book), 8);
        }
        return *this;
    }
    // One mapping without coupling, of a submap for each pair of a floor
    // and a residue; the channels are in the first.
    SetupHeader &Mapping(const std::vector<std::pair<int, int>> &submaps) {
        const bool several = submaps.size() > 1;
        bits_.Put(0, 6).Put(0, 16).Put(several ? 1 : 0, 1);
        if (several) bits_.Put(submaps.size() - 1, 4);
        bits_.Put(0, 1).Put(0, 2);  // no coupling, reserved
        if (several) bits_.Put(0, 4).Put(0, 4);
        for (const auto &[floor, residue] : submaps)
            bits_.Put(0, 8).Put(static_cast<uint64_t>(floor), 8).Put(static_cast<uint64_t>(residue), 8);
        return *this;
    }
    // One mode, of short blocks, and the framing bit.
    SetupHeader &Mode() {
        bits_.Put(0, 6).Put(0, 1).Put(0, 16).Put(0, 16).Put(0, 8).Put(1, 1);
        return *this;
    }
    // The rest, valid: one floor of no partitions, `residues` residues that
    // classify with codebook `classbook` and decode nothing, one mapping and
    // one mode.
    SetupHeader &Rest(int residues = 1, int classbook = 0) {
        return Floors({{}})
            .Residues(std::vector<Residue>(static_cast<size_t>(residues), Residue{.classbook = classbook}))
            .Mapping({{0, 0}})
            .Mode();
    }
    const std::string &Packet() const { return bits_.Packet(); }

private:
    Bits &Sync(uint32_t dims, uint32_t entries) { return bits_.Text("BCV").Put(dims, 16).Put(entries, 24); }

    Bits bits_;
};

// A codebook of two entries, then `count` codebooks of `entries` entries
// of codeword length `length`.
SetupHeader Books(int count, uint32_t entries, int length) {
    SetupHeader s(count + 1);
    s.Ordered(2, 1);
    for (int i = 0; i < count; ++i) s.Ordered(entries, length);
    return s;
}

uint32_t OggCrc(const std::string &page) {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i << 24;
            for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            t[i] = crc;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (unsigned char c : page) crc = (crc << 8) ^ table[(crc >> 24) ^ c];
    return crc;
}

std::string OggPage(int flags, int sequence, const std::string &lacing, const std::string &body) {
    std::string page = "OggS";
    page += '\0';
    page += static_cast<char>(flags);
    page += std::string(8, '\0') + Le32(7) + Le32(static_cast<uint32_t>(sequence)) + Le32(0);  // granule, serial, sequence, CRC
    page += static_cast<char>(lacing.size());
    page += lacing + body;
    page.replace(22, 4, Le32(OggCrc(page)));
    return page;
}

// The packets on pages of at most `segmentsPerPage` segments, the first on
// a page of its own; a page that goes on with a packet is marked so.
std::string OggPages(const std::vector<std::string> &packets, int segmentsPerPage, int *sequence) {
    std::string lacing, body;
    std::vector<bool> starts;  // whether a packet starts at each segment
    for (const std::string &packet : packets) {
        // 255 for each whole 255 bytes, then the rest (perhaps 0).
        for (size_t left = packet.size();; left -= 255) {
            starts.push_back(left == packet.size());
            lacing += static_cast<char>(std::min<size_t>(left, 255));
            if (left < 255) break;
        }
        body += packet;
    }
    std::string pages;
    for (size_t segment = 0, at = 0; segment < lacing.size(); ++*sequence) {
        const size_t count = std::min<size_t>(lacing.size() - segment, static_cast<size_t>(segmentsPerPage));
        size_t bytes = 0;
        for (size_t i = segment; i < segment + count; ++i) bytes += static_cast<unsigned char>(lacing[i]);
        pages += OggPage(starts[segment] ? 0 : 1, *sequence, lacing.substr(segment, count), body.substr(at, bytes));
        segment += count;
        at += bytes;
    }
    return pages;
}

// A stream of two channels at 44.1 kHz, of blocks of 256 and 2,048
// samples: the identification header alone on the first page, the comment
// header (the vendor "test" and `comment`, when there is one) and the
// set-up header after it on pages of at most `segmentsPerPage` segments,
// then the `audio` packets.
std::string OggStream(const std::string &setup, int segmentsPerPage = 255, const std::vector<std::string> &audio = {},
                      const std::string &comment = "") {
    Bits id;
    id.Text("\x01vorbis").Put(0, 32).Put(2, 8).Put(44100, 32).Put(0, 32).Put(0, 32).Put(0, 32).Put(0xB8, 8).Put(1, 8);
    std::string stream = OggPage(2, 0, std::string(1, '\x1e'), id.Packet());
    const std::string vendor = "test";
    const std::string comments = comment.empty() ? Le32(0) : Le32(1) + Le32(static_cast<uint32_t>(comment.size())) + comment;
    int sequence = 1;
    stream += OggPages({"\x03vorbis" + Le32(static_cast<uint32_t>(vendor.size())) + vendor + comments + "\x01", setup},
                       segmentsPerPage, &sequence);
    return stream + OggPages(audio, segmentsPerPage, &sequence);
}

// Audio packets of one byte: every channel's floor is unused, so a packet
// decodes nothing but calls each submap's residue.
const std::vector<std::string> kQuietPackets(4, std::string(1, '\0'));
// Audio packets whose bits after the packet type are all set: every
// channel's floor at its loudest, and every codeword that of an entry
// with all bits set (the last of a codebook of codewords of one bit).
const std::vector<std::string> kLoudPackets(4, '\xfe' + std::string(63, '\xff'));

// The stream through the header walk and the reader: refused exactly when
// it is not to open, the decoder holding no more than the walk counted
// (nothing, for a stream refused), and the count of a stream let through
// within its allowance.
Decoded DecodeThroughTheWalk(const std::string &stream, bool opens) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(stream.data());
    const audio_VorbisClaims claims = audio_VorbisHeaderClaims(bytes, stream.size());
    EXPECT_EQ(claims.refused, !opens);
    const Decoded d = Decode(audio_LoadOgg, stream);
    EXPECT_EQ(d.ok, opens);
    EXPECT_LE(audio_VorbisPeakBytes(), claims.refused ? 0 : claims.bytes);
    if (!claims.refused) {
        EXPECT_LE(claims.bytes, claims.allowance);
    }
    return d;
}

}  // namespace

// Set-up headers that the decoder would mishandle, and their twins that it
// decodes soundly. Headers whose few bytes declare tables of many megabytes
// or more: codebooks of many entries in the ordered form, of many
// dimensions, with lookup tables of floats beyond an int, residues whose
// classification tables take a pointer and a block per entry of their
// codebook; the decoder would allocate and fill each before reading on.
// Mappings of 16 submaps (the decoder keeps 15). A sparse codebook
// without codewords, whose tables the decoder leaves null, as the book of
// a scalar (a residue's classification, a floor's master or subclass
// book). A type 2 residue whose book's vectors do not tile its partitions,
// whose last vector the decoder reads past at the end of the block.
TEST_F(SoundFileTest, OggSetupHeadersTheDecoderWouldMishandle) {
    // A codebook of two entries, then one with a lookup table.
    const auto book = [](uint32_t entries, int length, uint32_t dims, int lookup, uint64_t values) {
        SetupHeader s(2);
        s.Ordered(2, 1).Ordered(entries, length, dims, lookup, values);
        return s;
    };
    SetupHeader lastOfMany(256);
    for (int i = 0; i < 255; ++i) lastOfMany.Ordered(2, 1);
    lastOfMany.Ordered(16777215, 24).Rest();
    // A codebook of two entries, then `submaps` submaps of a floor each and
    // the one residue.
    const auto submaps = [](int count) {
        SetupHeader s(1);
        std::vector<std::pair<int, int>> pairs;
        for (int i = 0; i < count; ++i) pairs.emplace_back(i, 0);
        s.Ordered(2, 1).Floors(std::vector<SetupHeader::Floor>(static_cast<size_t>(count))).Residues({{}}).Mapping(pairs).Mode();
        return s.Packet();
    };
    // A sparse codebook of four entries without codewords and a codebook of
    // two entries; a floor and a residue that decodes 128 values.
    const auto withoutCodewords = [](SetupHeader::Floor floor, int classbook, int book) {
        SetupHeader s(2);
        s.WithoutCodewords(4).Ordered(2, 1).Floors({floor});
        s.Residues({{.end = 128, .partition = 16, .classbook = classbook, .book = book}}).Mapping({{0, 0}}).Mode();
        return s.Packet();
    };
    // A type 2 residue over both channels' 256 interleaved values of a
    // short block but the first, in partitions of `partition` values
    // decoded with vectors of two.
    const auto type2 = [](uint32_t partition) {
        SetupHeader s(2);
        s.Ordered(2, 1).Ordered(2, 1, 2, 2, 4).Floors({{}});
        s.Residues({{.type = 2, .begin = 1, .end = 256, .partition = partition, .classbook = 0, .book = 1}});
        return s.Mapping({{0, 0}}).Mode().Packet();
    };
    // A residue that classifies by a codebook of codewords of `lengths`.
    const auto classifiedBy = [](const std::vector<int> &lengths) {
        SetupHeader s(1);
        s.Lengths(lengths).Floors({{}}).Residues({{.end = 128, .partition = 16}}).Mapping({{0, 0}}).Mode();
        return s.Packet();
    };
    const struct Case {
        const char *name;
        std::string stream;
        bool opens;
        int frames;
    } cases[] = {
        {"codebooks of two entries", OggStream(Books(1, 2, 1).Rest().Packet()), true, 0},
        {"a codebook of 1,000,000 entries", OggStream(Books(1, 1000000, 20).Rest().Packet()), true, 0},
        {"a codebook of 1,000,000 entries, pages of one segment", OggStream(Books(1, 1000000, 20).Rest().Packet(), 1), true, 0},
        {"two codebooks of 16,777,215 entries", OggStream(Books(2, 16777215, 24).Rest().Packet()), false, 0},
        {"255 codebooks of 16,777,215 entries", OggStream(Books(255, 16777215, 24).Rest().Packet()), false, 0},
        {"the last of 256 codebooks, pages of one segment", OggStream(lastOfMany.Packet(), 1), false, 0},
        {"16,777,215 lengths past the packet's end", OggStream(SetupHeader(1).Unordered(16777215, false).Packet()), false, 0},
        {"lookup type 1 in 65,535 dimensions", OggStream(book(1000, 10, 65535, 1, 1).Rest().Packet()), false, 0},
        // 80,581 x 13,325 floats of 4 bytes are 2^32 + 4 bytes: the decoder's
        // int size makes a block of 8, which it then fills.
        {"lookup type 1 whose floats wrap an int", OggStream(book(80581, 17, 13325, 1, 1).Rest().Packet()), false, 0},
        // 10,845,877 x 198 = 2^31 - 2 values of 2 bytes: a block of 0 bytes,
        // which the decoder then fills.
        {"lookup type 2 whose values wrap an int", OggStream(book(10845877, 24, 198, 2, 0).Packet()), false, 0},
        {"64 residues classifying by 100,000 entries", OggStream(SetupHeader(1).Ordered(100000, 17).Rest(64).Packet()), false, 0},
        {"a residue classifying in 65,535 dimensions", OggStream(SetupHeader(1).Ordered(1000, 10, 65535).Rest().Packet()), false, 0},
        // Submap 15's floor number lands on submap 0's residue number.
        {"a mapping of 16 submaps", OggStream(submaps(16), 255, kQuietPackets), false, 0},
        {"a mapping of 15 submaps", OggStream(submaps(15), 255, kQuietPackets), true, 384},
        {"a residue classifying by a sparse codebook without codewords",
         OggStream(withoutCodewords({}, 0, -1), 255, kLoudPackets), false, 0},
        {"a floor's master book a sparse codebook without codewords",
         OggStream(withoutCodewords({.partition = true, .master = 0, .book = 1}, 1, -1), 255, kLoudPackets), false, 0},
        {"a floor's subclass book a sparse codebook without codewords",
         OggStream(withoutCodewords({.partition = true, .book = 0}, 1, -1), 255, kLoudPackets), false, 0},
        // As a residue's book it only ends the residue's decoding.
        {"a residue's book a sparse codebook without codewords", OggStream(withoutCodewords({}, 1, 0), 255, kLoudPackets), true, 384},
        {"a type 2 residue of partitions of 3 values in vectors of 2", OggStream(type2(3), 255, kLoudPackets), false, 0},
        {"a type 2 residue of partitions of 4 values in vectors of 2", OggStream(type2(4), 255, kLoudPackets), true, 384},
        // The decoder searches a codebook of a few entries one by one, under
        // masks that it makes in int arithmetic: one of 31 bits overflows.
        {"a codeword of 31 bits in a codebook of four entries", OggStream(classifiedBy({1, 2, 3, 31}), 255, kLoudPackets),
         false, 0},
        {"a codeword of 30 bits in a codebook of four entries", OggStream(classifiedBy({1, 2, 3, 30}), 255, kLoudPackets),
         true, 384},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = DecodeThroughTheWalk(c.stream, c.opens);
        if (d.ok) {
            EXPECT_EQ(d.length, c.frames);
            EXPECT_EQ(d.channels, 2);
            EXPECT_GT(audio_VorbisPeakBytes(), 0u);
        }
    }
}

// The streams the Ogg fuzz target keeps, each of which found a fault of the
// reader or of the decoder beneath it: every one is refused before the
// decoder runs.
TEST_F(SoundFileTest, TheOggStreamsThatFoundFaultsAreRefused) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(VELMORA_OGG_CORPUS))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string stream = test_ReadFile(std::string(VELMORA_OGG_CORPUS) + "/" + name);
        const auto *bytes = reinterpret_cast<const unsigned char *>(stream.data());
        EXPECT_TRUE(audio_VorbisHeaderClaims(bytes, stream.size()).refused);
        EXPECT_FALSE(Decode(audio_LoadOgg, stream).ok);
        EXPECT_EQ(audio_VorbisPeakBytes(), 0u);
    }
}

// What the decoder may hold is 16 MiB, the comment header's bytes once and
// 256 bytes per byte of the first 64 KiB of the set-up header it reads:
// padding a file, in a comment, after the set-up header's last field or in
// its audio, buys nothing, nor do codebooks beyond 64 KiB that nothing
// uses, and a comment larger than 16 MiB opens.
TEST_F(SoundFileTest, OggAllowanceComesFromTheSetupHeaderAndTheCommentsOwnBytes) {
    // About 19 MB in a set-up header of a few dozen bytes.
    const std::string hungry = Books(2, 700000, 20).Rest().Packet();
    const std::string padding(1 << 20, 'x');
    // Eight codebooks of 131,070 values of a bit (16 KiB each) that nothing
    // uses, then one of `entries` entries.
    const auto unused = [](uint32_t entries) {
        SetupHeader s(10);
        s.Ordered(2, 1);
        for (int i = 0; i < 8; ++i) s.Ordered(2, 1, 65535, 2, 131070);
        return s.Ordered(entries, 22).Rest().Packet();
    };
    const struct {
        const char *name;
        std::string stream;
        bool opens;
        size_t peakAbove;
    } cases[] = {
        {"the set-up header alone", OggStream(hungry), false, 0},
        {"padded by a comment of 1 MiB", OggStream(hungry, 255, {}, padding), false, 0},
        {"padded after the set-up header's modes", OggStream(hungry + padding), false, 0},
        {"padded by an audio packet of 1 MiB", OggStream(hungry, 255, {padding}), false, 0},
        {"a comment of 17 MiB", OggStream(Books(1, 2, 1).Rest().Packet(), 255, {}, std::string(17 << 20, 'c')), true,
         size_t{17} << 20},
        // About 40 MB, within what 128 KiB of set-up header would buy.
        {"unused codebooks and one of 2,500,000 entries", OggStream(unused(2500000)), false, 0},
        {"unused codebooks and one of 1,000,000 entries", OggStream(unused(1000000)), true, size_t{16} << 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (DecodeThroughTheWalk(c.stream, c.opens).ok) {
            EXPECT_GT(audio_VorbisPeakBytes(), c.peakAbove);
        }
    }
}

// Samples far below full scale, which the decoder's own conversion to 16
// bits turned into full scale above (its int arithmetic overflows from 384
// times full scale down to 768 times), clamp to full scale of their sign;
// every sample is the decoder's float scaled by 32768, rounded to the
// nearest (a tie to the even one) and clamped.
TEST_F(SoundFileTest, OggSamplesBeyondFullScaleClampToTheirSign) {
    // Residue values of 2^20 under a floor that steps through its 256
    // levels, packet by packet: from near silence to millions of times full
    // scale.
    SetupHeader setup(2);
    setup.Ordered(2, 1).Ordered(2, 1, 1, 2, 2, (808u << 21) | 1).Floors({{}});
    setup.Residues({{.type = 1, .end = 128, .partition = 8, .classbook = 0, .book = 1}}).Mapping({{0, 0}}).Mode();
    std::vector<std::string> packets;
    for (int level = 0; level < 256; ++level) {
        Bits packet;
        packet.Put(0, 1);
        for (int channel = 0; channel < 2; ++channel)  // the floor used, its two points at the level
            packet.Put(1, 1).Put(static_cast<uint64_t>(level), 8).Put(static_cast<uint64_t>(level), 8);
        for (int i = 0; i < 5; ++i) packet.Put(~uint64_t{0}, 64);  // each partition's class and codewords
        packets.push_back(packet.Packet());
    }
    const std::string stream = OggStream(setup.Packet(), 255, packets);
    const Decoded d = Decode(audio_LoadOgg, stream);
    ASSERT_TRUE(d.ok);

    int error = 0;
    stb_vorbis *vorbis = audio_OpenVorbis(reinterpret_cast<const unsigned char *>(stream.data()), static_cast<int>(stream.size()), &error);
    ASSERT_NE(vorbis, nullptr);
    std::vector<float> floats;
    float **output = nullptr;
    for (int frames; (frames = stb_vorbis_get_frame_float(vorbis, nullptr, &output)) > 0;)
        for (int i = 0; i < frames; ++i) floats.insert(floats.end(), {output[0][i], output[1][i]});
    stb_vorbis_close(vorbis);
    ASSERT_EQ(floats.size() * sizeof(int16_t), d.data.size());

    int overflowing = 0, wrong = 0;
    for (size_t i = 0; i < floats.size(); ++i) {
        const float x = floats[i];
        if (x <= -384.0f && x > -768.0f) ++overflowing;
        const float rounded = std::nearbyint(x * 32768.0f);
        const int want = rounded >= 32767.0f ? 32767 : rounded <= -32768.0f ? -32768 : static_cast<int>(rounded);
        int16_t got = 0;
        std::memcpy(&got, d.data.data() + i * sizeof(int16_t), sizeof got);
        if (got != want && wrong++ == 0) ADD_FAILURE() << "sample " << i << " of " << x << " is " << got << ", not " << want;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(overflowing, 0) << "the stream holds samples in the range that overflowed";
}
