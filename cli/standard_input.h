#pragma once

#include "sources/input_file.h"

#include <memory>

namespace mardo::cli {

// How standard input is named in messages.
constexpr const char* StandardInputName = "standard input";

// Standard input as a source. A reader that goes back over its input (a
// SatNOGS export is read from its end, the KISS log's count comes first)
// needs a file it can seek in: a pipe is then copied to a temporary file
// first, which goes when the source does. Throws FileError.
std::unique_ptr<InputFile> OpenStandardInput(bool seekable);

} // namespace mardo::cli
