#pragma once

#include "cli_options.h"

namespace mardo::cli {

// mardo-decode --forward INPUT...: queues the MARDO beacons of the inputs
// with their own receive times and sends what the outbox holds. Returns the
// exit status: 0 when nothing waits, 1 when frames wait (or an input could
// not be read or decoded), 2 when forwarding is not set up.
int ForwardFiles(const CliOptions& options);

} // namespace mardo::cli
