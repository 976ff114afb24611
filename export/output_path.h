#pragma once

#include <string>
#include <string_view>

namespace mardo {

// The export file beside an input: the input's file name up to its first "."
// (folder names never count) followed by "." and extension; a name without
// "." gets the extension appended. When that would be the input itself
// (satnogs-1234.csv -> satnogs-1234.csv) "-decoded" goes before the
// extension, so an export never overwrites its input. inputPath is not empty:
// without an input there is nothing to export.
std::string ExportPathFor(const std::string& inputPath, std::string_view extension);

} // namespace mardo
