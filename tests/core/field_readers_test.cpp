/*
 * Tests the little-endian readers that take 16- and 32-bit fields from a frame buffer as doubles,
 * and the general AssembleLittleEndian they must agree with. Fields that run off either end of the
 * buffer read as zero. AssembleLittleEndian reports a bad start and end through a host.
 */
#include "core/field_readers.h"
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace mardo;

namespace {

struct ReaderCase {
    std::vector<std::uint8_t> bytes;
    double u16, i32, u32;
};

TEST(FieldReaders, ReadFrameBufferLittleEndian)
{
    // For the second row, bytes 00 F8 FF FF read as 0xF800 = 63488 for u16, 0xFFFFF800 = -2048 for
    // i32, and 2^32 - 2048 = 4294965248 for u32.
    const ReaderCase cases[] = {
        {{0x34, 0x12, 0, 0}, 4660, 4660, 4660},
        {{0x00, 0xF8, 0xFF, 0xFF}, 63488, -2048, 4294965248.0},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 65535, -1, 4294967295.0},
        {{0x00, 0x00, 0x00, 0x80}, 0, -2147483648.0, 2147483648.0},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 65535, 2147483647, 2147483647},
    };
    for (const ReaderCase& c : cases) {
        FrameBuffer frame{};
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            frame[40 + i] = c.bytes[i];
        EXPECT_EQ(ReadU16LE(frame, 40), c.u16);
        EXPECT_EQ(ReadI32LE(frame, 40), c.i32);
        EXPECT_EQ(ReadU32LE(frame, 40), c.u32);
    }
}

TEST(FieldReaders, FieldsLeavingTheBufferReadZero)
{
    FrameBuffer frame;
    frame.fill(0xFF);
    // In the 256-byte buffer, offset 254 still fits two bytes and 255 does not; a 4-byte read at
    // 253 or at a negative offset also gives 0.
    EXPECT_EQ(ReadU16LE(frame, 254), 65535);
    EXPECT_EQ(ReadU16LE(frame, 255), 0);
    EXPECT_EQ(ReadU32LE(frame, 253), 0);
    EXPECT_EQ(ReadI32LE(frame, -1), 0);
}

TEST(FieldReaders, AgreeWithAssembleLittleEndianAtEveryOffset)
{
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        FrameBuffer frame;
        for (auto& byte : frame)
            byte = static_cast<std::uint8_t>(random());
        // Base index 0 makes sequence index i the frame's byte i; the last argument true means
        // unsigned, as the pairing with the u16 and u32 readers shows.
        const IndexedBytes seq{frame, 0};
        // Offsets from -2 to 257 cover both edges, where the readers must give 0.
        for (int offset = -2; offset < 258; ++offset) {
            const auto at = static_cast<std::int16_t>(offset);
            const bool fits2 = offset >= 0 && offset + 2 <= 256;
            const bool fits4 = offset >= 0 && offset + 4 <= 256;
            EXPECT_EQ(ReadU16LE(frame, at), fits2 ? AssembleLittleEndian(seq, offset, offset + 1, true) : 0) << offset;
            EXPECT_EQ(ReadI32LE(frame, at), fits4 ? AssembleLittleEndian(seq, offset, offset + 3, false) : 0) << offset;
            EXPECT_EQ(ReadU32LE(frame, at), fits4 ? AssembleLittleEndian(seq, offset, offset + 3, true) : 0) << offset;
        }
    }
}

TEST(AssembleLittleEndian, SignOnlyInTheLastByteOfASignedRead)
{
    const std::vector<std::uint8_t> bytes{0x80, 0xFF, 0x80};
    // Base index 1 makes index 1 refer to bytes[0], so the sequence spans indices 1 to 3.
    const IndexedBytes seq{bytes, 1};
    EXPECT_EQ(AssembleLittleEndian(seq, 1, 1, false), 128); // a single byte is never signed
    // 0x80 plus 256 times 0xFF read as -1 gives -128: only the last byte carries the sign.
    EXPECT_EQ(AssembleLittleEndian(seq, 1, 2, false), 0x80 + 256.0 * (0xFF - 256));
    EXPECT_EQ(AssembleLittleEndian(seq, 1, 2, true), 0xFF80);
    // From index 2 to the end, the bytes are 0xFF then 0x80, giving 0x80FF.
    EXPECT_EQ(AssembleLittleEndian(seq, 2, 0, true), 0x80FF); // end 0: up to the last index
    EXPECT_EQ(AssembleLittleEndian(seq, 1, 5, true), 0);      // outside the sequence
}

TEST(AssembleLittleEndian, StartBeyondEndShowsTheMessageAndGivesMinusOne)
{
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    test::RecordingHost host;
    // Each call posts one message to the host and returns -1.
    EXPECT_EQ(AssembleLittleEndian({bytes, 1}, 3, 2, true, &host), -1);
    EXPECT_EQ(AssembleLittleEndian({bytes, 1}, -1, 2, true, &host), -1);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0], "Start record can not be greater then End record...!");
}

} // namespace
