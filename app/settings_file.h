#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mardo {

// What conf.ini can change.
struct StartupSettings {
    // Prefix of the snapshot files; no separator is added after it.
    std::string ImageDirectory;
    bool screenshotButtonVisible = true;
    // MAX_RECORDS: records kept per file, 0 for every beacon; unset keeps the
    // store's own size.
    std::optional<int> maxRecords;
    // CHART_AXIS = TIME: charts start on the receive-time axis, not on rows.
    bool chartTimeAxis = false;
    // LIVE_PATH: the folder of the live recordings; empty for the working folder.
    std::string livePath;
    // KISS_SERVER: "host:port" the Connect dialog proposes.
    std::string kissServer = "127.0.0.1:8001";
    // OVERVIEW_CHANNELS: the captions of the channels the constellation
    // overview shows, separated by commas; empty for its default list.
    std::string overviewChannels;
};

// One line of conf.ini: "KEY = value". Empty lines, lines starting with "#",
// lines without "=" and unknown keys change nothing. Keys and the SCREENSHOT
// value are matched without regard to case; the IMAGE_PATH value keeps its
// case, since it names a folder on a case-sensitive file system, and so do the
// LIVE_PATH, KISS_SERVER and OVERVIEW_CHANNELS values. A MAX_RECORDS
// value that is not a whole number from 0 up changes nothing.
void ApplySettingsLine(std::string_view line, StartupSettings& settings);

// The whole file, line by line (CR LF or LF line ends); the last line of a key wins.
void ApplySettingsText(std::string_view text, StartupSettings& settings);

} // namespace mardo
