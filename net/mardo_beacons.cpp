#include "mardo_beacons.h"

#include "core/beacon_decoder.h"

namespace mardo::net {

std::optional<std::string> MardoBeaconCall(std::string_view ax25)
{
    if (ax25.size() != BeaconLength112 && ax25.size() != BeaconLength150)
        return std::nullopt;
    // The source address: six characters after the seven bytes of the destination.
    std::string call;
    for (std::size_t i = 7; i < 13; ++i)
        call += AddressCharacter(static_cast<std::uint8_t>(ax25[i]));
    while (!call.empty() && call.back() == ' ')
        call.pop_back();
    for (const char* known : MardoCallSigns)
        if (call == known)
            return call;
    return std::nullopt;
}

std::optional<QueuedBeacon> BeaconSelector::select(std::string_view ax25, std::int64_t receivedMs)
{
    const auto call = MardoBeaconCall(ax25);
    if (!call)
        return std::nullopt;
    const auto norad = settings_.noradOf(*call);
    if (!norad) {
        if (told_.insert(*call).second && say_)
            say_(*call + " is not forwarded: no NORAD_" + *call + " in conf.ini");
        return std::nullopt;
    }
    return QueuedBeacon{*norad, std::string(ax25), receivedMs};
}

} // namespace mardo::net
