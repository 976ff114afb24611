#pragma once

// The byte scans the readers run over every frame and line. Each fast path
// has a plain loop beside it that gives the same answer; building with
// MARDO_PORTABLE_SCANS switches the vector instructions and the C library's
// own searches off, so that the plain loops are what runs.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) && !defined(MARDO_PORTABLE_SCANS)
#define MARDO_VECTOR_SCANS 1
#include <emmintrin.h>
#else
#define MARDO_VECTOR_SCANS 0
#endif

#if defined(__GLIBC__) && !defined(MARDO_PORTABLE_SCANS)
#define MARDO_LIBC_SCANS 1
#else
#define MARDO_LIBC_SCANS 0
#endif

namespace mardo {

// Whether "UTC" occurs in these bytes. Text time stamps end in "UTC" and are
// short: up to a few dozen bytes a plain loop from the end beats a general
// search.
inline bool HasUtc(const void* data, std::size_t size)
{
    const auto* const bytes = static_cast<const unsigned char*>(data);
#if MARDO_LIBC_SCANS
    constexpr std::size_t ShortBytes = 64;
    if (size > ShortBytes)
        return ::memmem(bytes, size, "UTC", 3) != nullptr;
#endif
    for (std::size_t i = size; i >= 3; --i)
        if (bytes[i - 3] == 'U' && bytes[i - 2] == 'T' && bytes[i - 1] == 'C')
            return true;
    return false;
}

inline bool HasUtc(std::string_view bytes)
{
    return HasUtc(bytes.data(), bytes.size());
}

// Whether "UTC" occurs in the eight bytes of word, in memory order: every
// byte compared with 'U', 'T' and 'C' at once, without a carry between bytes.
constexpr bool WordHasUtc(std::uint64_t word)
{
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7F;
    constexpr std::uint64_t Ones = 0x0101010101010101;
    const auto zeroBytes = [](std::uint64_t x) { return ~(((x & Low7) + Low7) | x | Low7); };
    const std::uint64_t u = zeroBytes(word ^ ('U' * Ones));
    const std::uint64_t t = zeroBytes(word ^ ('T' * Ones));
    const std::uint64_t c = zeroBytes(word ^ ('C' * Ones));
    if constexpr (std::endian::native == std::endian::little)
        return (u & t >> 8 & c >> 16) != 0;
    else
        return (u & t << 8 & c << 16) != 0;
}

// "UTC" looked for in bytes that arrive in runs of any size: a match may
// straddle two runs.
class UtcWatch {
public:
    // Starts over; before and last are the two bytes that came before the first run.
    void start(unsigned char before, unsigned char last)
    {
        lastTwo_ = static_cast<unsigned>(before << 8 | last);
        found_ = false;
    }

    void feed(const unsigned char* run, std::size_t count)
    {
        for (std::size_t i = 0; i < count && !found_; ++i) {
            found_ = lastTwo_ == ('U' << 8 | 'T') && run[i] == 'C';
            lastTwo_ = (lastTwo_ << 8 | run[i]) & 0xFFFF;
        }
    }

    bool found() const { return found_; }

private:
    unsigned lastTwo_ = 0;
    bool found_ = false;
};

// The last byte equal to byte among size bytes, or null.
inline const char* FindLastByte(const char* bytes, std::size_t size, char byte)
{
#if MARDO_LIBC_SCANS
    return static_cast<const char*>(::memrchr(bytes, byte, size));
#else
    for (std::size_t i = size; i > 0; --i)
        if (bytes[i - 1] == byte)
            return bytes + i - 1;
    return nullptr;
#endif
}

// Eight plain hexadecimal digits (two per byte, high digit first) to four
// bytes, all eight handled at once in one 64-bit word; false when any
// character is no digit.
inline bool FourHexBytes(const char* digits, std::uint8_t* out)
{
    constexpr std::uint64_t Ones = 0x0101010101010101;
    constexpr std::uint64_t High = 0x8080808080808080;
    std::uint64_t word = 0;
    std::memcpy(&word, digits, sizeof word);
    if constexpr (std::endian::native != std::endian::little)
        word = __builtin_bswap64(word); // the first digit in the lowest byte
    if (word & High)
        return false;
    // Each byte below 0x80: adding 0x80 - bound sets its high bit exactly
    // when it is at least bound, without a carry into the next byte.
    auto atLeast = [&](unsigned bound) { return word + (0x80 - bound) * Ones; };
    auto within = [&](char first, char last) {
        return atLeast(static_cast<unsigned char>(first)) & ~atLeast(static_cast<unsigned char>(last) + 1u) & High;
    };
    if ((within('0', '9') | within('A', 'F') | within('a', 'f')) != High)
        return false;
    // '0'-'9' give their low four bits, 'A'-'F' and 'a'-'f' (bit 6 set) those plus 9.
    const std::uint64_t nibbles = (word & 0x0F * Ones) + 9 * ((word >> 6) & Ones);
    const std::uint64_t pairs = ((nibbles << 4) | (nibbles >> 8)) & 0x00FF00FF00FF00FF;
    const std::uint64_t halves = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFF;
    const auto packed = static_cast<std::uint32_t>(halves | (halves >> 16));
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(packed >> (8 * i));
    return true;
}

// Sixteen plain hexadecimal digits to eight bytes in one vector register;
// false when any character is no digit.
inline bool EightHexBytes(const char* digits, std::uint8_t* out)
{
#if MARDO_VECTOR_SCANS
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
    const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
    // Signed compares: bytes from 0x80 up are negative and fall out.
    const __m128i isDigit =
        _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
    const __m128i isLetter =
        _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
    if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF)
        return false;
    // '0'-'9' give their low four bits, 'A'-'F' and 'a'-'f' those plus 9.
    const __m128i nibbles =
        _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)), _mm_and_si128(isLetter, _mm_set1_epi8(9)));
    // Each 16-bit lane holds a pair, high digit in its low byte.
    const __m128i pairs =
        _mm_or_si128(_mm_and_si128(_mm_slli_epi16(nibbles, 4), _mm_set1_epi16(0x00F0)), _mm_srli_epi16(nibbles, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(pairs, pairs));
    return true;
#else
    return FourHexBytes(digits, out) && FourHexBytes(digits + 8, out + 4);
#endif
}

} // namespace mardo
