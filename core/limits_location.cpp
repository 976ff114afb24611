/*
 * Picks the limits file path: beside the program when conf.ini exists there, else under the user's
 * configuration folder.
 */
#include "limits_location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace mardo {

std::string LimitsFilePath(const std::string& programDirectory)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program(programDirectory);
    // With the error_code overload, a failed check counts as no conf.ini instead of throwing.
    if (!programDirectory.empty() && fs::exists(program / "conf.ini", error))
        return (program / "limits.ini").string();
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    fs::path folder;
    if (configHome && fs::path(configHome).is_absolute()) {
        folder = configHome;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset, the path is relative: .config/mardo-telemetry/limits.ini.
        folder = fs::path(home ? home : "") / ".config";
    }
    return (folder / "mardo-telemetry" / "limits.ini").string();
}

} // namespace mardo
