#pragma once

#include "cli_options.h"

#include <ctime>
#include <optional>
#include <string>

namespace mardo::cli {

// Checks a --fetch command line: --since and --out given, no inputs and no
// option of the other modes, the times readable and in order. Throws UsageError.
void CheckFetchOptions(const CliOptions& options);

// YYYY-MM-DD (midnight) or YYYY-MM-DDTHH:MM:SS, both UTC, as seconds since 1970.
std::optional<std::time_t> ParseUtcTime(const std::string& text);

// 2026-12-14T03:00:00Z
std::string IsoUtc(std::time_t when);

} // namespace mardo::cli
