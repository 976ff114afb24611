#pragma once

#include <optional>
#include <string_view>

namespace mardo {

// One "KEY = value" line of conf.ini, split at the first "=", with the spaces
// around key and value removed (spaces only: a tab stays and spoils the key).
struct SettingsLine {
    std::string_view key;
    std::string_view value;
};

inline std::string_view WithoutSpaces(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Nothing for an empty line, a "#" comment or a line without "=".
inline std::optional<SettingsLine> ReadSettingsLine(std::string_view line)
{
    if (line.empty() || line.front() == '#')
        return std::nullopt;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return SettingsLine{WithoutSpaces(line.substr(0, equals)), WithoutSpaces(line.substr(equals + 1))};
}

// Each line of the text in order (CR LF or LF line ends), without its line end.
template <class Visit> void ForEachTextLine(std::string_view text, Visit visit)
{
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        visit(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

} // namespace mardo
