#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mardo {

// The two kinds of input file the readers take.
enum class InputFormat { Kiss, Satnogs };

// The format a file name shows: .kss and .kiss are KISS logs, .csv SatNOGS
// exports (any case). Nothing for any other name.
std::optional<InputFormat> FormatOfName(const std::string& path);

// The format the first bytes of an input show: a KISS log starts with FEND, a
// SatNOGS export's first non-empty line with a 19-character date and time.
// Nothing when they show neither.
std::optional<InputFormat> FormatOfContent(std::string_view start);

// FormatOfContent of the first bytes of the file; nothing when it cannot be read.
std::optional<InputFormat> SniffFormat(const std::string& path);

// By the name, else by the first bytes.
std::optional<InputFormat> FormatOfFile(const std::string& path);

} // namespace mardo
