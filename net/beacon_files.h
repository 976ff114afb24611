#pragma once

#include "mardo_beacons.h"
#include "outbox.h"

#include <string>
#include <vector>

namespace mardo::net {

// The beacons of one input file, with their own receive times.
struct FileBeacons {
    std::vector<QueuedBeacon> beacons;
    long long withoutTime = 0; // MARDO beacons left out: no readable receive time
};

// A KISS log: each data frame takes the time of the time-stamp frame before
// it (binary: milliseconds; text: the date and time, and milliseconds when
// they follow). Throws std::runtime_error when the file cannot be read.
FileBeacons KissLogBeacons(const std::string& path, BeaconSelector& selector);
// A SatNOGS export: "yyyy-MM-dd HH:mm:ss", a separator, the frame in hex.
FileBeacons SatnogsExportBeacons(const std::string& path, BeaconSelector& selector);

} // namespace mardo::net
