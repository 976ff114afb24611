#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace mardo {

// "00" to "99", two characters each: number and date texts write their digits
// two at a time.
inline constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The two digits of n (0 to 99) at at.
inline void PutTwoDigits(char* at, unsigned n)
{
    std::memcpy(at, DigitPairs.data() + 2 * n, 2);
}

} // namespace mardo
