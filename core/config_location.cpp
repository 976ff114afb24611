/*
 * Settings files go beside the program when conf.ini sits there, else in the user's XDG config
 * folder, which UserFolder picks from the environment variable or $HOME.
 */
#include "config_location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace mardo {

std::string ConfigFilePath(const std::string& programDirectory, std::string_view name)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program(programDirectory);
    // An error while checking for conf.ini counts as no conf.ini.
    if (!programDirectory.empty() && fs::exists(program / "conf.ini", error))
        return (program / name).string();
    return (fs::path(UserFolder("XDG_CONFIG_HOME", ".config")) / "mardo-telemetry" / name).string();
}

std::string UserFolder(const char* xdgVariable, const char* fallback)
{
    namespace fs = std::filesystem;
    const char* const set = std::getenv(xdgVariable);
    if (set && fs::path(set).is_absolute())
        return set;
    // With HOME unset the result is the bare relative fallback.
    const char* const home = std::getenv("HOME");
    return (fs::path(home ? home : "") / fallback).string();
}

} // namespace mardo
