#pragma once

#include <array>
#include <string_view>

namespace mardo {

// The MARDO satellites in the order of the satellite list.
inline constexpr std::array<std::string_view, 8> MardoSatellites = {"T1OFK", "T2YRC", "T3TYB", "T4ATA",
                                                                    "T5SNG", "T6NZR", "T7ADM", "T8GBS"};

} // namespace mardo
