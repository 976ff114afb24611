#pragma once

#include "cli_options.h"

#include <string>

namespace mardo::cli {

// Decodes one input and writes its outputs. Returns the exit status of that
// input: 0, or 1 with one line on standard error naming the file and the reason.
int DecodeInput(const CliOptions& options, const std::string& input);

} // namespace mardo::cli
