#pragma once

#include "sources/input_file.h"
#include "sources/input_format.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace mardo::cli {

// How standard input is named in messages.
constexpr const char* StandardInputName = "standard input";

// An input that is no file to decode (a folder); what() is the line to show.
class NotAnInputFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One input, opened once ("-": standard input) and read once. A reader that
// goes back over its input (a SatNOGS export is read from its end, the KISS
// log's count comes first), or an input whose format its first bytes must
// tell, needs a file it can seek in: a pipe, a FIFO or a device is then
// copied to a temporary file first, which goes when the source does.
// Throws FileError, or NotAnInputFile for a folder.
std::unique_ptr<InputFile> OpenInput(const std::string& input, bool seekable);

// Whether path names a folder: one that exists, or any path ending in "/".
bool IsFolderPath(const std::string& path);

// The format its first bytes show; the source is back at its first byte.
std::optional<InputFormat> SniffedFormat(InputFile& source);

} // namespace mardo::cli
