/*
 * Reads the archive's lines from conf.ini and picks the archive's file path. Keys are matched
 * after upper-casing. Values keep their case, except ARCHIVE's value, which is upper-cased before
 * it is compared with NO. A file that cannot be opened gives empty text, so the defaults stay.
 * ArchivePath ranks a path given for the run above conf.ini's, and conf.ini's above the default.
 */
#include "archive_settings.h"

#include "core/config_location.h"
#include "core/settings_lines.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mardo::archive {

namespace {

std::string upper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

} // namespace

ArchiveSettings ReadArchiveSettings(const std::string& confIniPath)
{
    std::ifstream in(confIniPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ArchiveSettings settings;
    ForEachTextLine(text.str(), [&](std::string_view line) {
        const auto setting = ReadSettingsLine(line);
        if (!setting)
            return;
        const std::string key = upper(setting->key);
        // An empty ARCHIVE_FILE value is skipped, so it does not clear a path set by an earlier
        // line.
        if (key == "ARCHIVE_FILE" && !setting->value.empty()) {
            std::filesystem::path file(setting->value);
            // Example: with conf.ini at /opt/m/conf.ini, "data/a.sqlite" becomes
            // /opt/m/data/a.sqlite. An absolute value is used as it stands.
            if (file.is_relative())
                file = std::filesystem::path(confIniPath).parent_path() / file;
            settings.file = file.string();
        } else if (key == "ARCHIVE") {
            // Only a value that upper-cases to exactly NO turns the archive off. For example, "no"
            // does, while "off" or "0" leaves it on.
            settings.enabled = upper(setting->value) != "NO";
        }
    });
    return settings;
}

std::string DefaultArchivePath()
{
    return (std::filesystem::path(UserFolder("XDG_DATA_HOME", ".local/share")) / "mardo-telemetry" / "archive.sqlite")
        .string();
}

std::string ArchivePath(const std::optional<std::string>& given, const ArchiveSettings& settings)
{
    // The enabled flag plays no part in choosing the path.
    if (given)
        return *given;
    return settings.file ? *settings.file : DefaultArchivePath();
}

} // namespace mardo::archive
