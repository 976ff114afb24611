#include "settings_file.h"

#include <algorithm>
#include <charconv>

namespace mardo {

namespace {

// Spaces only: a tab stays and spoils the key.
std::string_view trimSpaces(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool equalsIgnoringCase(std::string_view text, std::string_view upperCase)
{
    return text.size() == upperCase.size() &&
           std::equal(text.begin(), text.end(), upperCase.begin(), [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
           });
}

std::optional<int> wholeNumber(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || text.front() == '-' || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

void ApplySettingsLine(std::string_view line, StartupSettings& settings)
{
    if (line.empty() || line.front() == '#')
        return;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    const std::string_view key = trimSpaces(line.substr(0, equals));
    const std::string_view value = trimSpaces(line.substr(equals + 1));
    if (equalsIgnoringCase(key, "IMAGE_PATH"))
        settings.ImageDirectory = std::string(value);
    else if (equalsIgnoringCase(key, "SCREENSHOT"))
        settings.screenshotButtonVisible = equalsIgnoringCase(value, "YES");
    else if (equalsIgnoringCase(key, "CHART_AXIS")) {
        if (equalsIgnoringCase(value, "TIME") || equalsIgnoringCase(value, "ROWS"))
            settings.chartTimeAxis = equalsIgnoringCase(value, "TIME");
    } else if (equalsIgnoringCase(key, "LIVE_PATH"))
        settings.livePath = std::string(value);
    else if (equalsIgnoringCase(key, "KISS_SERVER"))
        settings.kissServer = std::string(value);
    else if (equalsIgnoringCase(key, "MAX_RECORDS")) {
        if (const auto limit = wholeNumber(value))
            settings.maxRecords = limit;
    }
}

void ApplySettingsText(std::string_view text, StartupSettings& settings)
{
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ApplySettingsLine(line, settings);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

} // namespace mardo
