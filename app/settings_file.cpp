/*
 * Turns conf.ini text into StartupSettings. ApplySettingsText splits the text into lines and hands
 * each to ApplySettingsLine, which parses "KEY = value" and sets the one field the key names.
 * Later lines therefore overwrite earlier ones.
 */
#include "settings_file.h"

#include "core/settings_lines.h"
#include "core/text_helpers.h"

#include <algorithm>
#include <charconv>

namespace mardo {

namespace {

std::optional<int> wholeNumber(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars accepts a leading minus, so it is refused here. "12x" stops early and
    // "99999999999" overflows, and both are rejected.
    if (text.empty() || text.front() == '-' || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

void ApplySettingsLine(std::string_view line, StartupSettings& settings)
{
    const std::optional<SettingsLine> setting = ReadSettingsLine(line);
    if (!setting)
        return;
    const std::string_view key = setting->key;
    const std::string_view value = setting->value;
    if (EqualsIgnoringCase(key, "IMAGE_PATH"))
        settings.ImageDirectory = std::string(value);
    else if (EqualsIgnoringCase(key, "SCREENSHOT"))
        settings.screenshotButtonVisible = EqualsIgnoringCase(value, "YES");
    else if (EqualsIgnoringCase(key, "CHART_AXIS")) {
        // Any other value leaves the axis as it was: "time" sets true, "rows" sets false, "x"
        // changes nothing.
        if (EqualsIgnoringCase(value, "TIME") || EqualsIgnoringCase(value, "ROWS"))
            settings.chartTimeAxis = EqualsIgnoringCase(value, "TIME");
    } else if (EqualsIgnoringCase(key, "LIVE_PATH"))
        settings.livePath = std::string(value);
    else if (EqualsIgnoringCase(key, "KISS_SERVER"))
        settings.kissServer = std::string(value);
    else if (EqualsIgnoringCase(key, "OVERVIEW_CHANNELS"))
        settings.overviewChannels = std::string(value);
    else if (EqualsIgnoringCase(key, "MAX_RECORDS")) {
        // "0" sets 0, meaning every beacon; "-5" or "ten" keeps the previous value.
        if (const auto limit = wholeNumber(value))
            settings.maxRecords = limit;
    }
}

void ApplySettingsText(std::string_view text, StartupSettings& settings)
{
    ForEachTextLine(text, [&](std::string_view line) { ApplySettingsLine(line, settings); });
}

} // namespace mardo
