#pragma once

#include "cli_options.h"

#include <string>

namespace mardo::cli {

// mardo-decode --fetch: the frames of one satellite from SatNOGS DB into
// FILE.csv.partial as they come, renamed to FILE.csv when every page came,
// then decoded as any export. Returns the exit status: 0, 1 when the fetch
// failed or was stopped (what came stays in FILE.csv.partial) or the decode
// failed, 2 when conf.ini lacks what the fetch needs.
int RunFetch(const CliOptions& options);

// 1240 as "1,240".
std::string WithThousands(long long number);

} // namespace mardo::cli
