#pragma once

#include "cli_options.h"

#include "net/forward_settings.h"
#include "net/forwarding.h"

#include <string>

namespace mardo::cli {

// conf.ini of --config, else the one the window reads. Throws UsageError when
// --config names a file that cannot be read.
net::ForwardSettings ReadCliSettings(const CliOptions& options);

// The same, for forwarding. Throws UsageError when
// --config names a file that cannot be read, or when the station's call sign
// or position is missing.
net::ForwardSettings LoadForwardSettings(const CliOptions& options);

// Pauses and timeouts of forwarding from the command line.
net::ForwardTuning CliForwardTuning(bool quiet);

} // namespace mardo::cli
