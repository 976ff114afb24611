#pragma once

#include "cli_options.h"

#include "core/channel_limits.h"

#include <string>

namespace mardo::cli {

// mardo-decode --fetch: the frames of one satellite from SatNOGS DB into
// FILE.csv.partial as they come, renamed to FILE.csv when every page came,
// then decoded as any export. Returns the exit status: 0, 1 when the fetch
// failed or was stopped (what came stays in FILE.csv.partial) or the decode
// failed, 2 when conf.ini lacks what the fetch needs, 3 for a record out of
// limits with --fail-on. With limits, the records decoded are checked
// against those of the satellite fetched.
int RunFetch(const CliOptions& options, const LimitsTable* limits = nullptr);

// 1240 as "1,240".
std::string WithThousands(long long number);

} // namespace mardo::cli
