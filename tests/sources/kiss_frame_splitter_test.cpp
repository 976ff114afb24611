#include "sources/kiss_frame_splitter.h"

#include "tests/support/kiss_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mardo;
using namespace mardo::test;

namespace {

struct Frame {
    std::string bytes; // escapes undone, at most 256
    std::size_t length;
    bool utcPastBytes = false;
    std::string kept; // the same, at most 4096
    bool operator==(const Frame&) const = default;
};

std::vector<Frame> split(const std::string& stream, std::size_t chunkSize, std::uint64_t* bytesAfter = nullptr)
{
    std::vector<Frame> frames;
    KissFrameSplitter splitter;
    for (std::size_t at = 0; at < stream.size(); at += chunkSize) {
        const std::string chunk = stream.substr(at, chunkSize); // its own buffer, as a read gives it
        splitter.feed(chunk.data(), chunk.size(), [&](const KissFrameView& frame) {
            frames.push_back({std::string(frame.bytes), frame.length, frame.utcPastBytes, std::string(frame.kept)});
        });
    }
    if (bytesAfter)
        *bytesAfter = splitter.bytesAfterLastFend();
    return frames;
}

// What the splitter tells of a frame of these bytes (escapes undone).
Frame unescaped(const std::string& bytes)
{
    const bool past = bytes.size() > 256 && bytes.find("UTC", 254) != std::string::npos;
    return {bytes.substr(0, 256), bytes.size(), past, bytes.substr(0, 4096)};
}

// The frame as the escapes are described, one byte after the other.
Frame reference(const std::string& raw)
{
    std::string bytes;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const bool escape = raw[i] == '\xDB' && i + 1 < raw.size() && (raw[i + 1] == '\xDC' || raw[i + 1] == '\xDD');
        bytes += escape ? (raw[++i] == '\xDC' ? '\xC0' : '\xDB') : raw[i];
    }
    return unescaped(bytes);
}

TEST(KissFrameSplitter, TheSameFramesWhereverTheChunksEnd)
{
    const std::string long300(300, 'L');
    const std::string m40(40, 'm');
    // Escapes at the start, in the middle and at the end of frames, one well
    // before its frame's end, a FESC before another byte and as the last
    // byte, empty pieces, a frame longer than the frame buffer, bytes before
    // the first and after the last FEND.
    const std::string stream = "lost" + F + "\xDB\xDC" + "abc" + F + F + "x\xDB\xDDy" + F + "\xDBQ" + F + "end\xDB" +
                               F + long300 + F + "\xDB\xDD\xDC" + F + "k\xDB\xDC" + m40 + F + "lost too";
    const std::vector<Frame> expected = {
        unescaped("\xC0"
                  "abc"),
        unescaped("x\xDBy"),
        unescaped("\xDBQ"),
        unescaped("end\xDB"),
        {std::string(256, 'L'), 300, false, long300},
        unescaped("\xDB\xDC"),
        unescaped("k\xC0" + m40),
    };
    for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk)
        ASSERT_EQ(split(stream, chunk), expected) << "chunks of " << chunk << " bytes";
}

TEST(KissFrameSplitter, EscapesOfLongFramesAreUndoneInTheKeptBytes)
{
    // 200 escaped FENDs: 400 raw bytes, 200 frame bytes; 300 escaped: 300 bytes.
    std::string escaped;
    for (int i = 0; i < 300; ++i)
        escaped += "\xDB\xDC";
    const std::string stream = std::string(1, Fend) + escaped.substr(0, 400) + Fend + escaped + Fend;
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, stream.size()}) {
        const std::vector<Frame> frames = split(stream, chunk);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0], unescaped(std::string(200, '\xC0')));
        EXPECT_EQ(frames[1], (Frame{std::string(256, '\xC0'), 300, false, std::string(300, '\xC0')}));
    }
}

TEST(KissFrameSplitter, EscapedFramesOfAnyLengthComeOutAsDescribed)
{
    // Frames of 1 to 700 raw bytes, a few up to 9000, dense with escapes and
    // with "UTC" in every place, the ends of the frame buffer and of the kept
    // bytes included; cut into chunks of many sizes.
    std::uint32_t seed = 11;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const std::string alphabet = "\xDB\xDC\xDDUTCa";
    std::string stream(1, static_cast<char>(Fend));
    std::vector<Frame> expected;
    for (int f = 0; f < 300; ++f) {
        std::string raw;
        const std::size_t length = 1 + next() % (f % 40 == 0 ? 9000 : f % 3 == 0 ? 700 : 200);
        while (raw.size() < length)
            raw += next() % 4 == 0 ? std::string("UTC") : std::string(1, alphabet[next() % alphabet.size()]);
        stream += raw + static_cast<char>(Fend);
        expected.push_back(reference(raw));
    }
    stream += "\xDB\xDCtail";
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{17}, std::size_t{600}, stream.size()}) {
        std::uint64_t after = 0;
        ASSERT_EQ(split(stream, chunk, &after), expected) << "chunks of " << chunk << " bytes";
        EXPECT_EQ(after, 6u) << "raw bytes after the last FEND";
    }
    std::uint64_t before = 0;
    split("no frame end", 3, &before);
    EXPECT_EQ(before, 12u);
}

TEST(KissFrameSplitter, EscapesAtEveryPlaceOfShortAndLongFrames)
{
    // One or two escapes (FEND, FESC, FESC before another byte or before the
    // frame end) at every place of frames of 1 to 40 and 100 to 140 bytes, in
    // one 16-byte block or in two, each frame followed by a long one or by
    // the end of the bytes.
    const std::vector<std::string> escapes = {"\xDB\xDC", "\xDB\xDD", "\xDBQ", "\xDB\xDB\xDC", "\xDB"};
    std::string stream(1, Fend);
    std::vector<Frame> expected;
    auto add = [&](const std::string& raw) {
        stream += raw + Fend;
        expected.push_back(reference(raw));
    };
    for (std::size_t length : {1, 2, 9, 10, 15, 16, 17, 31, 40, 100, 113, 127, 140}) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (const std::string& escape : escapes) {
                if (escape == "\xDB" && at != length)
                    continue; // a FESC without its byte only as the last byte
                std::string raw(length, 'a');
                for (std::size_t i = 0; i < length; ++i)
                    raw[i] = static_cast<char>('a' + i % 26);
                add(raw.substr(0, at) + escape + raw.substr(at));
                if (at + 3 < length)
                    add(raw.substr(0, at) + escape + raw.substr(at, 2) + "\xDB\xDD" + raw.substr(at + 2));
                if (at + 20 < length)
                    add(raw.substr(0, at) + escape + raw.substr(at, 18) + "\xDB\xDC" + raw.substr(at + 18));
            }
        }
        add(std::string(600, 'z')); // a long frame between
    }
    const std::size_t size = stream.size();
    for (std::size_t chunk : {size, size / 3, std::size_t{4096}, std::size_t{97}}) {
        std::uint64_t after = 1;
        ASSERT_EQ(split(stream, chunk, &after), expected) << "chunks of " << chunk << " bytes";
        EXPECT_EQ(after, 0u);
    }
}

// The stepwise copy gives up past its limit and writes no further than the
// room it asks for (limit + 32), whether the run is plain or escaped, in
// blocks or, built with MARDO_PORTABLE_SCANS, byte by byte.
TEST(KissFrameSplitter, TheStepwiseCopyStaysWithinItsRoom)
{
    constexpr std::size_t Limit = 100;
    constexpr std::uint8_t Guard = 0xA5;
    for (const std::string& run : {std::string(1000, 'x'), std::string(1000, '\xDB'), std::string(Limit + 1, 'y'),
                                   std::string(Limit, 'z') + Fend}) {
        std::vector<std::uint8_t> out(Limit + 32 + 64, Guard);
        const KissCopy copy = CopyToFendStepwise(run.data(), run.data() + run.size(), out.data(), Limit);
        const bool closed = run.back() == Fend;
        EXPECT_EQ(copy.fend != nullptr, closed) << run.substr(0, 3);
        if (closed) {
            EXPECT_EQ(copy.length, Limit);
        }
        for (std::size_t i = Limit + 32; i < out.size(); ++i)
            ASSERT_EQ(out[i], Guard) << "written at " << i << " for a run of " << run.size();
    }
}

} // namespace
