/*
 * Picks out the AX.25 beacon frames of the MARDO satellites by their source call sign and turns
 * them into beacons to queue when the forwarding settings give that satellite a NORAD number.
 * BeaconSelector::select chains MardoBeaconCall with settings_.noradOf. A satellite without a
 * number is reported through say_ only the first time, its call being kept in told_ so that later
 * frames of it stay silent. The other two functions stand alone: one matches an observer name
 * against a call sign, the other builds the message text.
 */
#include "mardo_beacons.h"

#include "core/beacon_decoder.h"

#include <algorithm>
#include <cctype>

namespace mardo::net {

std::optional<std::string> MardoBeaconCall(std::string_view ax25)
{
    if (ax25.size() != BeaconLength112 && ax25.size() != BeaconLength150)
        return std::nullopt;
    // The source address: six characters after the seven bytes of the destination.
    std::string call;
    // Bytes 7 to 12 hold the source call's six characters; the SSID byte at 13 is not read.
    for (std::size_t i = 7; i < 13; ++i)
        call += AddressCharacter(static_cast<std::uint8_t>(ax25[i]));
    // Trailing spaces are dropped so that a five-letter call such as T1OFK equals its entry in
    // MardoCallSigns.
    while (!call.empty() && call.back() == ' ')
        call.pop_back();
    for (const char* known : MardoCallSigns)
        if (call == known)
            return call;
    return std::nullopt;
}

bool IsOtherStation(std::string_view observer, std::string_view callsign)
{
    if (observer.empty())
        return false;
    // With no '-', find gives npos and substr keeps the whole text: "XX9TST-GF05tj" gives
    // "XX9TST", and "XX9TST" stays "XX9TST".
    const std::string_view station = observer.substr(0, observer.find('-'));
    // The size test comes first, so std::equal never reads past the end of callsign.
    return station.size() != callsign.size() ||
           !std::equal(station.begin(), station.end(), callsign.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

std::string NotForwardedText(const std::set<std::string>& calls)
{
    std::string named, keys;
    for (const std::string& call : calls) {
        named += (named.empty() ? "" : ", ") + call;
        keys += (keys.empty() ? "NORAD_" : ", NORAD_") + call;
    }
    return named + (calls.size() == 1 ? " is" : " are") + " not forwarded: no " + keys + " in conf.ini";
}

std::optional<QueuedBeacon> BeaconSelector::select(std::string_view ax25, std::int64_t receivedMs)
{
    const auto call = MardoBeaconCall(ax25);
    if (!call)
        return std::nullopt;
    const auto norad = settings_.noradOf(*call);
    if (!norad) {
        // insert(...).second is true only for the first frame of a call. told_ is filled even when
        // say_ is empty.
        if (told_.insert(*call).second && say_)
            say_(NotForwardedText({*call}));
        return std::nullopt;
    }
    return QueuedBeacon{*norad, std::string(ax25), receivedMs};
}

} // namespace mardo::net
