/*
 * Builds the one-line summary of an input: singular or plural counts, the outputs written, and
 * KISS notes on time stamps and trailing bytes. Names with control characters are shell-quoted so
 * the summary stays on one line.
 */
#include "summary_line.h"

#include <algorithm>
#include <cstdio>

namespace mardo::cli {

namespace {

std::string counted(long long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL count as control characters. Bytes of 0x80 and above, as in UTF-8
    // names, pass unchanged.
    return byte < 0x20 || byte == 0x7F;
}

// $'\n' for a control character, in the shell's own escapes where it has one.
std::string escaped(char c)
{
    switch (c) {
    case '\n':
        return "$'\\n'";
    case '\t':
        return "$'\\t'";
    case '\r':
        return "$'\\r'";
    default:
        break;
    }
    char octal[8];
    // Other control bytes get three octal digits, so byte 27 becomes $'\033'.
    std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
    return "$'" + std::string(octal) + "'";
}

} // namespace

std::string OneLineName(const std::string& name)
{
    if (std::none_of(name.begin(), name.end(), isControl))
        return name;
    std::string shown;
    // Quoted runs close before each escape and reopen after it. For example, a\nb'c becomes
    // 'a'$'\n''b'\''c'.
    bool quoted = false; // inside '…'
    for (const char c : name) {
        if (isControl(c)) {
            if (quoted)
                shown += '\'';
            quoted = false;
            shown += escaped(c);
            continue;
        }
        if (!quoted)
            shown += '\'';
        quoted = true;
        shown += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    if (quoted)
        shown += '\'';
    return shown;
}

std::string SummaryLine(const InputSummary& summary)
{
    const SourceCounts& counts = summary.counts;
    const bool kiss = summary.format == InputFormat::Kiss;
    std::string line = OneLineName(summary.input) + ": ";
    // Zero records reads "no records", not "0 records".
    line += summary.records == 0 ? "no records" : counted(summary.records, "record", "records");
    line += " of " + summary.satellite + " from ";
    line += kiss ? counted(counts.frames, "frame", "frames") : counted(counts.frames, "line", "lines");
    // Copies are reported only for line-based inputs.
    if (!kiss && counts.copies > 0)
        line += " (" + counted(counts.copies, "copy", "copies") + " of a frame decoded before left out)";
    if (summary.outOfLimits)
        line += RecordsOutOfLimitsText(*summary.outOfLimits);
    if (!summary.outputs.empty()) {
        line += " ->";
        for (std::size_t i = 0; i < summary.outputs.size(); ++i)
            line += (i == 0 ? " " : ", ") + OneLineName(summary.outputs[i]);
    }
    // Only KISS inputs read from a file with records get this note; live runs are left out.
    if (kiss && !summary.live && counts.timeStamps == 0 && summary.records > 0)
        line += "; no time-stamp frame: the receive times are empty";
    if (kiss && counts.bytesAfterLastFrame > 0)
        line += "; " + counted(static_cast<long long>(counts.bytesAfterLastFrame), "byte", "bytes") +
                " after the last frame end, not decoded";
    return line;
}

} // namespace mardo::cli
