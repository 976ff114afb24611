#include "frame_satellite.h"

#include "core/beacon_decoder.h"
#include "core/constellation_overview.h"

namespace mardo::archive {

std::optional<std::string> MardoFrameCall(std::span<const std::uint8_t> ax25)
{
    constexpr std::size_t AddressBytes = 14; // destination and source
    if (ax25.size() < AddressBytes)
        return std::nullopt;
    std::string call;
    for (std::size_t i = 7; i < 13; ++i)
        call += AddressCharacter(ax25[i]);
    while (!call.empty() && call.back() == ' ')
        call.pop_back();
    for (const std::string_view known : MardoSatellites)
        if (call == known)
            return call;
    return std::nullopt;
}

// FNV-1a: simple, and fixed for good.
std::uint64_t FrameKey(std::span<const std::uint8_t> ax25)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint8_t byte : ax25) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace mardo::archive
