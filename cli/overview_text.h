#pragma once

#include "core/constellation_overview.h"

#include <string>

namespace mardo::cli {

// One line per satellite, in the list's order:
//   T1OFK  14 beacons  newest 14.12.2026 03:00:00  Battery Voltage 4012 mV  Battery Temp 21.5
//   T8GBS  no beacon
// A value out of its limits is followed by "(yellow)" or "(red)".
std::string OverviewText(const ConstellationOverview& overview, char decimalSeparator = '.');

// The same as CSV: "satellite;beacons;newest;<channel>;...", the numbers as
// the CSV export writes them, empty cells for a satellite without a beacon.
std::string OverviewCsv(const ConstellationOverview& overview, char decimalSeparator = '.');

} // namespace mardo::cli
