#pragma once

#include "cli_options.h"
#include "limit_alarms.h"
#include "output_claims.h"

#include "core/frame_tap.h"
#include "core/telemetry_state.h"
#include "sources/byte_source.h"

#include <string>

namespace mardo::cli {

// Decodes one input ("-": standard input) and writes its outputs, unless one
// of them is a file that claims holds for another input of the run. Sums the
// input up in one line on standard error (not with --quiet). Returns the exit
// status of that input: 0, or 1 with one line on standard error naming the
// file and the reason, or 2 when nothing tells its format (a pipe whose first
// bytes show neither). The outputs written are added to claims. With alarms,
// every record is checked against the limits. frames, when given, sees every
// data frame of the input as it is read (nothing when the input is not read).
int DecodeInput(const CliOptions& options, const std::string& input, OutputClaims& claims, AlarmWatch* alarms = nullptr,
                BeaconTap* overview = nullptr, FrameTap* frames = nullptr);

// The same for bytes of a KISS log that are open already (a range of the
// archive), named name; its outputs need names (options.csvOut, tlmOut).
int DecodeKissSource(const CliOptions& options, const std::string& name, ByteSource& source, OutputClaims& claims,
                     AlarmWatch* alarms = nullptr, BeaconTap* overview = nullptr);

} // namespace mardo::cli
