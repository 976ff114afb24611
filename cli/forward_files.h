#pragma once

#include "cli_options.h"
#include "limit_alarms.h"

namespace mardo::cli {

// mardo-decode --forward INPUT...: queues the MARDO beacons of the inputs
// with their own receive times and sends what the outbox holds. Returns the
// exit status: 0 when nothing waits, 1 when frames wait (or an input could
// not be read or decoded), 2 when forwarding is not set up. With --csv and
// alarms, every record decoded is checked against the limits.
int ForwardFiles(const CliOptions& options, AlarmWatch* alarms = nullptr);

} // namespace mardo::cli
