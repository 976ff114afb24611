#pragma once

#include <string>

namespace mardo {

// limits.ini is found like conf.ini: beside the program when conf.ini is
// there, else the user's, $XDG_CONFIG_HOME/mardo-telemetry/limits.ini
// (~/.config when that is unset or not an absolute path). The file need not exist.
std::string LimitsFilePath(const std::string& programDirectory);

} // namespace mardo
