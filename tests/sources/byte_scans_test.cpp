/*
 * Checks each fast byte scan against a plain loop: HasUtc and WordHasUtc against a substring
 * search for "UTC", UtcWatch fed in random runs against the same search, FindLastByte against
 * rfind, and EightHexBytes and FourHexBytes against a per-character hex decode. Each test mixes
 * hand-picked edge cases with many inputs from a fixed-seed generator, so any failing case repeats
 * on every run.
 */
#include "sources/byte_scans.h"

#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace mardo;

namespace {

// The plain loops each scan must agree with.
bool plainHasUtc(std::string_view bytes)
{
    // Exact and case-sensitive; a NUL byte is an ordinary byte here, since the string_view carries
    // its own length.
    return bytes.find("UTC") != std::string_view::npos;
}

std::string wordBytes(std::uint64_t word)
{
    std::string bytes(8, '\0');
    // The reverse of the memcpy in the word test, so a random word is checked against the bytes it
    // would have held if loaded from a string.
    std::memcpy(bytes.data(), &word, 8); // memory order, as a frame holds them
    return bytes;
}

// Two characters per byte, high digit first; false when any is no digit.
bool plainHexBytes(const char* digits, std::size_t count, std::uint8_t* out)
{
    // Reads 2 * count characters, so digits must hold at least that many.
    for (std::size_t i = 0; i < count; ++i) {
        const int high = HexDigitValue(digits[2 * i]);
        const int low = HexDigitValue(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The shift binds tighter than the or: 'A' then '0' gives 10 << 4 | 0 = 0xA0.
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

// Bytes drawn mostly from the letters the scans look for, so that near
// misses ("UT", "TC", "UUTC", a digit next to a letter) come often.
std::string randomBytes(std::mt19937& random, std::size_t size, std::string_view alphabet)
{
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = random() % 8 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    return bytes;
}

TEST(ByteScans, HasUtcAsAPlainSearch)
{
    const std::string padding(100, '.');
    // Near misses, NUL bytes between or before the letters, and matches at the start, end and
    // middle of long inputs; the last three put a match, or a miss, just around 64 bytes in.
    const std::vector<std::string> cases = {
        "",
        "U",
        "UT",
        "UTC",
        "utc",
        "UTc",
        "xUTC",
        "UTCx",
        "UUTC",
        "UTUTC",
        "U T C",
        "UTUT",
        "TCU",
        "2024-03-10 09:53:03 UTC",
        std::string("UT\0C", 4),
        std::string("\0UTC", 4),
        padding + "UTC",
        "UTC" + padding,
        padding + "UT" + padding + "C",
        padding + "UTC" + padding,
        std::string(63, 'U') + "TC",
        std::string(64, 'U') + "TC",
        std::string(65, 'U') + "C",
    };
    for (const std::string& bytes : cases)
        EXPECT_EQ(HasUtc(bytes), plainHasUtc(bytes)) << bytes;

    // The fixed seed keeps the cases the same each run; ASSERT stops at the first mismatch and i
    // tells which one.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        const std::string bytes = randomBytes(random, random() % 150, "UTCutc");
        ASSERT_EQ(HasUtc(bytes), plainHasUtc(bytes)) << i;
    }
}

TEST(ByteScans, WordHasUtcAsAPlainSearchOfItsEightBytes)
{
    const std::vector<std::string> cases = {
        "UTC.....",
        ".....UTC",
        "..UTC...",
        "UT.C....",
        "UTUTUTUT",
        "TCUTCUTC",
        "......UT",
        "utc.UTc.",
        "\xD5\xD4\xC3.....", // the letters with the high bit set
        std::string("UTC\0\0\0\0\0", 8),
        std::string(8, '\0'),
        std::string(8, '\xFF'),
    };
    for (const std::string& bytes : cases) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data(), 8);
        EXPECT_EQ(WordHasUtc(word), plainHasUtc(bytes)) << bytes;
    }

    std::mt19937_64 random(11);
    const std::string letters = "UTCutcTU";
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t word = random();
        // Half the words use only the letters, the other half are fully random 64-bit values.
        if (i % 2 == 0) { // mostly the letters: a match in some, near misses in many
            std::string bytes(8, '\0');
            for (char& c : bytes)
                c = letters[random() % letters.size()];
            std::memcpy(&word, bytes.data(), 8);
        }
        ASSERT_EQ(WordHasUtc(word), plainHasUtc(wordBytes(word))) << std::hex << word;
    }
}

TEST(ByteScans, UtcWatchFindsMatchesAcrossRuns)
{
    std::mt19937 random(5);
    for (int i = 0; i < 5000; ++i) {
        const std::string bytes = randomBytes(random, 2 + random() % 80, "UTCx");
        UtcWatch watch;
        // The first two bytes go to start, the rest to feed in runs of one to five bytes, so a
        // "UTC" can be split at any run boundary, as "xU", "T", "C".
        watch.start(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]));
        for (std::size_t at = 2; at < bytes.size();) {
            const std::size_t run = std::min<std::size_t>(1 + random() % 5, bytes.size() - at);
            watch.feed(reinterpret_cast<const unsigned char*>(bytes.data() + at), run);
            at += run;
        }
        // The two bytes given at the start end no match themselves: every
        // match ends in the runs.
        ASSERT_EQ(watch.found(), plainHasUtc(bytes)) << bytes;
    }
    UtcWatch watch;
    watch.start('U', 'T');
    watch.feed(reinterpret_cast<const unsigned char*>("C"), 1);
    EXPECT_TRUE(watch.found());
    watch.start('U', 'T');
    EXPECT_FALSE(watch.found()) << "a new start forgets the match";
}

TEST(ByteScans, FindLastByteAsAPlainLoop)
{
    std::mt19937 random(3);
    for (int i = 0; i < 5000; ++i) {
        const std::string bytes = randomBytes(random, random() % 100, "ab\n");
        // rfind gives npos when no newline is present, which the null result of FindLastByte is
        // mapped to below; empty inputs are included.
        const std::size_t plain = bytes.rfind('\n');
        const char* found = FindLastByte(bytes.data(), bytes.size(), '\n');
        ASSERT_EQ(found ? static_cast<std::size_t>(found - bytes.data()) : std::string::npos, plain) << bytes;
    }
}

TEST(ByteScans, HexDigitsAsAPlainLoop)
{
    // Every digit and the characters next to the digit ranges, in every place.
    const std::string digits = "0123456789ABCDEFabcdef";
    // The characters just outside each digit range ('/' and ':' around 0-9, '@' and 'G' around
    // A-F, '`' and 'g' around a-f), plus a space, high-bit bytes and NUL.
    const std::string neighbours = std::string("/:@G`g \x80\xB0\xC1\xE6\xFF") + std::string(1, '\0');
    const std::string all = digits + neighbours;
    std::mt19937 random(13);
    for (int i = 0; i < 100000; ++i) {
        std::string text(16, '0');
        for (char& c : text)
            c = digits[random() % digits.size()];
        // One to three places are overwritten with any character, which can be a digit again, so
        // some of these texts still decode.
        if (i % 2 == 1) // one character or a few from anywhere
            for (int k = 0; k <= static_cast<int>(random() % 3); ++k)
                text[random() % 16] = all[random() % all.size()];

        std::array<std::uint8_t, 8> plain{};
        const bool plainEight = plainHexBytes(text.data(), 8, plain.data());
        std::array<std::uint8_t, 8> eight{};
        ASSERT_EQ(EightHexBytes(text.data(), eight.data()), plainEight) << text;
        // The output is compared only when the decode succeeds.
        if (plainEight) {
            ASSERT_EQ(eight, plain) << text;
        }

        std::array<std::uint8_t, 4> four{};
        // Only the first eight characters count here, so a bad character in the second half fails
        // the eight-byte decode but not this one; plain is reused, and only its first four bytes
        // are rewritten.
        const bool plainFour = plainHexBytes(text.data(), 4, plain.data());
        ASSERT_EQ(FourHexBytes(text.data(), four.data()), plainFour) << text;
        if (plainFour) {
            ASSERT_EQ(0, std::memcmp(four.data(), plain.data(), 4)) << text;
        }
    }
    std::array<std::uint8_t, 8> bytes{};
    // Lower and upper case decode alike: "abCDEF" gives 0xAB, 0xCD, 0xEF.
    ASSERT_TRUE(EightHexBytes("0123456789abCDEF", bytes.data()));
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 8>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
}

} // namespace
