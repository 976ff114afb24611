/*
 * Decides whether an input is a KISS log or a SatNOGS export. FormatOfFile first tries the file
 * name and opens the file only when the name settles nothing. SniffFormat reads up to SniffedBytes
 * in binary and hands them to FormatOfContent, which looks for a leading FEND byte, then skips CR
 * and LF and matches a date and time. An unreadable file or unrecognised bytes give nullopt.
 */
#include "input_format.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace mardo {

namespace {

// Enough for a few empty lines and the time of the first export line.
constexpr std::size_t SniffedBytes = 4096;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "2024-03-10 09:53:03" or "17.02.2022 10:11:12": digits in both orders of
// date, with any single non-digit between the groups.
bool startsWithDateTime(std::string_view line)
{
    // 'd' is a digit place and '-' any non-digit that is not a control byte. Both patterns are 19
    // bytes, so one size check covers both; "17.02.2022 10:11:12" fails YearFirst at its '.' and
    // fits DayFirst.
    constexpr std::string_view YearFirst = "dddd-dd-dd-dd-dd-dd";
    constexpr std::string_view DayFirst = "dd-dd-dddd-dd-dd-dd";
    if (line.size() < YearFirst.size())
        return false;
    auto fits = [&](std::string_view pattern) {
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            const bool digit = isDigit(line[i]);
            if ((pattern[i] == 'd') != digit || (!digit && static_cast<unsigned char>(line[i]) < ' '))
                return false;
        }
        return true;
    };
    return fits(YearFirst) || fits(DayFirst);
}

} // namespace

std::optional<InputFormat> FormatOfName(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    // Only ASCII letters are lowered, so ".CSV" matches; extension() keeps just the last one, dot
    // included.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (extension == ".kss" || extension == ".kiss")
        return InputFormat::Kiss;
    if (extension == ".csv")
        return InputFormat::Satnogs;
    return std::nullopt;
}

std::optional<InputFormat> FormatOfContent(std::string_view start)
{
    // Tested before the empty lines are skipped, so only a FEND at the very first byte counts.
    if (!start.empty() && static_cast<unsigned char>(start.front()) == 0xC0)
        return InputFormat::Kiss;
    while (!start.empty() && (start.front() == '\r' || start.front() == '\n'))
        start.remove_prefix(1);
    if (startsWithDateTime(start))
        return InputFormat::Satnogs;
    return std::nullopt;
}

std::optional<InputFormat> SniffFormat(const std::string& path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return std::nullopt;
    std::array<char, SniffedBytes> bytes;
    // A short file gives fewer bytes; none gives an empty view, which matches nothing.
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    return FormatOfContent({bytes.data(), got});
}

std::optional<InputFormat> FormatOfFile(const std::string& path)
{
    if (const auto format = FormatOfName(path))
        return format;
    return SniffFormat(path);
}

} // namespace mardo
