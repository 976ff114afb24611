#pragma once

// Bytes as hexadecimal text, two digits each, as a SatNOGS export holds a frame.

#include <cstdint>
#include <string>
#include <vector>

namespace mardo::test {

inline std::string HexText(const std::vector<std::uint8_t>& bytes, bool lower = false)
{
    const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace mardo::test
