/*
 * Rewrites a limits file's text to set one channel's bounds line. linesOf splits the text into
 * lines that keep their own endings, each tagged with the section above it. WithChannelBounds
 * scans those lines for one to replace or one to insert after. It then rebuilds the text line by
 * line and adds the section header when the section is missing.
 */
#include "limits_file_edit.h"

#include "number_text.h"
#include "text_helpers.h"

#include <cmath>
#include <optional>
#include <vector>

namespace mardo {

namespace {

// One line of the file with its line end, and the section it lies in.
struct Line {
    std::string_view text;                   // without the line end
    std::string_view end;                    // "\r\n", "\n" or empty on an unended last line
    std::optional<std::string_view> section; // nothing: a section line itself
};

std::vector<Line> linesOf(std::string_view text)
{
    std::vector<Line> lines;
    // Lines before any header get an empty section name, which is the name that selects the common
    // part.
    std::string_view section;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        Line line;
        line.text = text.substr(0, newline);
        // With no newline, the rest is one last line and the loop ends; a final newline leaves no
        // empty line after it.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        line.end = newline == std::string_view::npos ? "" : "\n";
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.remove_suffix(1);
            line.end = newline == std::string_view::npos ? "\r" : "\r\n";
        }
        const std::string_view content = TrimBlanks(line.text);
        if (!content.empty() && content.front() == '[') {
            const auto close = content.find(']');
            // A header with no closing bracket gets a name holding a newline, so its lines match
            // no one-line section name.
            section = close == std::string_view::npos ? "\n" : TrimBlanks(content.substr(1, close - 1));
        } else {
            line.section = section;
        }
        lines.push_back(line);
    }
    return lines;
}

bool setsChannel(std::string_view text, int channel)
{
    const std::string_view content = TrimBlanks(text);
    if (content.empty() || content.front() == '#' || content.front() == ';')
        return false;
    const auto equals = content.find('=');
    return equals != std::string_view::npos && ChannelByCaption(TrimBlanks(content.substr(0, equals))) == channel;
}

bool holdsSetting(std::string_view text)
{
    const std::string_view content = TrimBlanks(text);
    return !content.empty() && content.front() != '#' && content.front() != ';';
}

} // namespace

std::string LimitsLine(int channel, const ChannelBounds& bounds)
{
    std::string line(ChannelCatalogue.at(static_cast<std::size_t>(channel)).caption);
    line += " =";
    const double parts[] = {bounds.redLow, bounds.yellowLow, bounds.yellowHigh, bounds.redHigh};
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            line += ',';
        if (!std::isinf(parts[i])) {
            line += ' ';
            AppendGeneralNumberText(line, parts[i]);
        }
    }
    return line;
}

std::string WithChannelBounds(std::string_view text, std::string_view section, int channel, const ChannelBounds& bounds)
{
    // A byte order mark stays where it is, in front of the file and of no line.
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(ByteOrderMark))
        return std::string(ByteOrderMark) +
               WithChannelBounds(text.substr(ByteOrderMark.size()), section, channel, bounds);
    const std::vector<Line> lines = linesOf(text);
    const std::string newLine = LimitsLine(channel, bounds);
    // Added lines use CRLF when any CRLF appears in the file, else LF.
    const std::string_view lineEnd = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    const auto inSection = [&](const Line& line) { return line.section && EqualsIgnoringCase(*line.section, section); };

    // The line that takes effect now is the last one; else the part's last setting.
    std::optional<std::size_t> replace, after;
    bool sectionSeen = section.empty();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].section) {
            const std::string_view content = TrimBlanks(lines[i].text);
            // The wanted header marks the section as present and, until a setting follows, is
            // where a new line goes.
            if (!section.empty() && EqualsIgnoringCase(TrimBlanks(content.substr(1, content.find(']') - 1)), section)) {
                sectionSeen = true;
                after = i;
            }
            continue;
        }
        if (!inSection(lines[i]))
            continue;
        if (setsChannel(lines[i].text, channel))
            replace = i;
        // after ends on the part's last setting, so a new line goes before trailing comments and
        // blank lines.
        if (holdsSetting(lines[i].text))
            after = i;
    }

    std::string result;
    result.reserve(text.size() + newLine.size() + section.size() + 8);
    const auto append = [&](const Line& line) {
        result += line.text;
        result += line.end;
    };
    const auto appendNew = [&] {
        // An unended last line first gets an end, so the new line does not run onto it.
        if (!result.empty() && result.back() != '\n')
            result += lineEnd;
        result += newLine;
        result += lineEnd;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (replace == i) {
            const std::string_view old = lines[i].text;
            const auto equals = old.find('=');
            // Searching from '=' keeps the caption out of the comment search: "Battery Voltage =
            // 1, 2, 3, 4 ; old" becomes the new line plus " ; old".
            const auto comment = old.find_first_of("#;", equals);
            result += newLine;
            if (comment != std::string_view::npos)
                result.append(" ").append(old.substr(comment));
            result += lines[i].end.empty() ? std::string_view() : lines[i].end;
            continue;
        }
        append(lines[i]);
        // Nothing is inserted when a line was rewritten.
        if (!replace && after == i)
            appendNew();
    }
    if (replace || after)
        return result;
    if (section.empty()) // no common line yet: the first line of the file
        return newLine + std::string(lineEnd) + result;
    // A missing section goes at the end after a blank line, and appendNew then adds the channel
    // line under its header.
    if (!sectionSeen) {
        if (!result.empty() && result.back() != '\n')
            result += lineEnd;
        if (!result.empty())
            result += lineEnd;
        result += "[";
        result += section;
        result += "]";
        result += lineEnd;
    }
    appendNew();
    return result;
}

} // namespace mardo
