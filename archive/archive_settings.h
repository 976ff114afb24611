#pragma once

#include <optional>
#include <string>

namespace mardo::archive {

// The archive's lines of conf.ini: ARCHIVE_FILE names the file (a relative
// name from conf.ini's folder), ARCHIVE = NO (any letter case) keeps the
// window's live passes and fetches out of it.
struct ArchiveSettings {
    std::optional<std::string> file;
    bool enabled = true;
};

// From the conf.ini at path; a missing file gives the defaults.
ArchiveSettings ReadArchiveSettings(const std::string& confIniPath);

// $XDG_DATA_HOME/mardo-telemetry/archive.sqlite (~/.local/share when that is
// unset or not absolute).
std::string DefaultArchivePath();

// The file a run uses: the one given for it, else conf.ini's, else the default.
std::string ArchivePath(const std::optional<std::string>& given, const ArchiveSettings& settings);

} // namespace mardo::archive
