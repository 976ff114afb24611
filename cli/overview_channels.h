#pragma once

#include "cli_options.h"

#include <vector>

namespace mardo::cli {

// The channels of --overview: OVERVIEW_CHANNELS of conf.ini (of --config,
// else the one the window reads), as the window takes them, else the
// default list. Throws UsageError when --config names a file that cannot
// be read.
std::vector<int> CliOverviewChannels(const CliOptions& options);

} // namespace mardo::cli
