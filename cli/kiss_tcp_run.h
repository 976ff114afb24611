#pragma once

#include "cli_options.h"
#include "limit_alarms.h"

namespace mardo::cli {

// mardo-decode --kiss-tcp: decodes what the KISS server at options.kissTcp
// sends until it closes (or, with --reconnect, until Ctrl-C or SIGTERM), one
// CSV line per beacon as it arrives, every frame into the recording. Returns
// the exit status: 0, or 1 when an output cannot be written (it is left
// ending on a whole row or frame) or, without --reconnect, the server cannot
// be reached or resets the connection. Nothing is written before the first
// byte arrives; a stop request ends the run also while standard output
// takes no more rows. With alarms, every record is checked against the
// limits as it arrives.
int RunKissTcp(const CliOptions& options, AlarmWatch* alarms = nullptr);

} // namespace mardo::cli
