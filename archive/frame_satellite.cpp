#include "frame_satellite.h"

#include "core/beacon_decoder.h"
#include "core/constellation_overview.h"

#include <cstring>

namespace mardo::archive {

std::optional<std::string_view> MardoFrameCall(std::span<const std::uint8_t> ax25)
{
    constexpr std::size_t AddressBytes = 14; // destination and source
    constexpr std::size_t CallLength = 6;
    if (ax25.size() < AddressBytes)
        return std::nullopt;
    char call[CallLength];
    for (std::size_t i = 0; i < CallLength; ++i)
        call[i] = AddressCharacter(ax25[7 + i]);
    for (const std::string_view known : MardoSatellites) {
        // The call sign, then blanks up to six characters.
        if (known.size() > CallLength || std::memcmp(call, known.data(), known.size()) != 0)
            continue;
        bool padded = true;
        for (std::size_t i = known.size(); i < CallLength; ++i)
            padded &= call[i] == ' ';
        if (padded)
            return known;
    }
    return std::nullopt;
}

// FNV-1a over eight bytes at a time, then the bytes left one by one: simple,
// and fixed for good.
std::uint64_t FrameKey(std::span<const std::uint8_t> ax25)
{
    constexpr std::uint64_t Prime = 0x100000001b3ULL;
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ ax25.size();
    std::size_t at = 0;
    for (; at + 8 <= ax25.size(); at += 8) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i)
            word |= std::uint64_t{ax25[at + i]} << (8 * i);
        hash = (hash ^ word) * Prime;
        hash ^= hash >> 29;
    }
    for (; at < ax25.size(); ++at)
        hash = (hash ^ ax25[at]) * Prime;
    return hash;
}

} // namespace mardo::archive
