#pragma once

#include "cli_options.h"

#include <optional>
#include <string>
#include <string_view>

namespace mardo::cli {

// The format the first bytes of an input show: a KISS log starts with FEND, a
// SatNOGS export's first non-empty line with a 19-character date and time.
// Nothing when they show neither.
std::optional<InputFormat> FormatOfContent(std::string_view start);

// FormatOfContent of the first bytes of the file; nothing when it cannot be read.
std::optional<InputFormat> SniffFormat(const std::string& path);

} // namespace mardo::cli
