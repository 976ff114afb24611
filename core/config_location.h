#pragma once

#include <string>
#include <string_view>

namespace mardo {

// A file of the user's settings, found as conf.ini is: beside the program
// when conf.ini is there (a copy built or unpacked anywhere), else the
// user's, $XDG_CONFIG_HOME/mardo-telemetry/NAME (~/.config when that is unset
// or not an absolute path). The file need not exist.
std::string ConfigFilePath(const std::string& programDirectory, std::string_view name);

// limits.ini, found as above.
inline std::string LimitsFilePath(const std::string& programDirectory)
{
    return ConfigFilePath(programDirectory, "limits.ini");
}

// The folder an XDG base-directory variable names when it holds an absolute
// path, else fallback below $HOME (".config", ".local/share").
std::string UserFolder(const char* xdgVariable, const char* fallback);

} // namespace mardo
