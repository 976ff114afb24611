#pragma once

#include <string>
#include <string_view>

namespace mardo {

// What conf.ini can change.
struct StartupSettings {
    // Prefix of the snapshot files; no separator is added after it.
    std::string ImageDirectory;
    bool screenshotButtonVisible = true;
};

// One line of conf.ini: "KEY = value". Empty lines, lines starting with "#",
// lines without "=" and unknown keys change nothing. Keys and the SCREENSHOT
// value are matched without regard to case; the IMAGE_PATH value keeps its
// case, since it names a folder on a case-sensitive file system.
void ApplySettingsLine(std::string_view line, StartupSettings& settings);

// The whole file, line by line (CR LF or LF line ends); the last line of a key wins.
void ApplySettingsText(std::string_view text, StartupSettings& settings);

} // namespace mardo
