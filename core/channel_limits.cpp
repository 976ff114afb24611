/*
 * Reads a limits file of red and yellow bounds per channel into a LimitsTable, with a warning for
 * each line it skips. A line is a section header naming a call sign, or "Caption = red low, yellow
 * low, yellow high, red high"; lines before any header set the common bounds. For each section the
 * table keeps its own lines merged over the common bounds, so a lookup by call sign needs no
 * merging, and set() keeps those merged copies in step when common lines come later. Call signs
 * match without regard to case through an index of upper-cased names.
 */
#include "channel_limits.h"

#include "file_error.h"
#include "mardo_satellites.h"
#include "number_text.h"
#include "text_helpers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace mardo {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// A warning shows this much of its line: a line of megabytes is not echoed whole.
constexpr std::size_t ShownLineLength = 80;

// Call signs compare without regard to case: this is the key they are found by.
std::string upperCase(std::string_view text)
{
    // Only ASCII letters change; every other byte, UTF-8 included, is kept.
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool isMardoSatellite(std::string_view callSign)
{
    return std::any_of(MardoSatellites.begin(), MardoSatellites.end(),
                       [&](std::string_view mardo) { return EqualsIgnoringCase(mardo, callSign); });
}

// A misspelt call sign would otherwise go unnoticed: its lines apply to no beacon of the eight.
const std::string UnknownSatelliteText = [] {
    // Built once from MardoSatellites and joined with ", ", so the warning lists whatever that
    // array holds.
    std::string text = "names no MARDO satellite (";
    for (std::size_t i = 0; i < MardoSatellites.size(); ++i)
        text.append(i > 0 ? ", " : "").append(MardoSatellites[i]);
    return text + "); its lines apply to that call sign only";
}();

// One part of a limits line: empty is no limit, else a finite number with "."
// as its decimal separator.
bool readBound(std::string_view part, double noLimit, double& bound)
{
    // An empty part takes noLimit. from_chars rejects a leading '+', so it is dropped first: "
    // +3.5 " gives 3.5. "3.5V" fails because not all of it is read, and "inf" or "nan" parse but
    // fail isfinite.
    part = TrimBlanks(part);
    if (part.empty()) {
        bound = noLimit;
        return true;
    }
    if (part.front() == '+')
        part.remove_prefix(1);
    const char* const end = part.data() + part.size();
    const auto result = std::from_chars(part.data(), end, bound);
    return result.ec == std::errc{} && result.ptr == end && std::isfinite(bound);
}

// The four parts after the "=", up to a comment.
bool readBounds(std::string_view text, ChannelBounds& bounds)
{
    // Text from the first '#' or ';' on is a comment.
    text = text.substr(0, text.find_first_of("#;"));
    double* const targets[] = {&bounds.redLow, &bounds.yellowLow, &bounds.yellowHigh, &bounds.redHigh};
    // An empty low part takes -None and an empty high part None.
    const double noLimit[] = {-ChannelBounds::None, -ChannelBounds::None, ChannelBounds::None, ChannelBounds::None};
    for (int part = 0; part < 4; ++part) {
        const auto comma = text.find(',');
        // Exactly three commas: parts 0 to 2 must end at one and part 3 must not. "1,2,3" fails at
        // part 2, and "1,2,3,4,5" fails at part 3.
        if ((comma == std::string_view::npos) != (part == 3))
            return false; // fewer or more than four parts
        if (!readBound(text.substr(0, comma), noLimit[part], *targets[part]))
            return false;
        if (comma != std::string_view::npos)
            text.remove_prefix(comma + 1);
    }
    return true;
}

// Each bound that is set lies at or above the ones before it.
bool inOrder(const ChannelBounds& bounds)
{
    // Infinite parts are skipped; readBound lets no parsed infinity through. Equal bounds pass:
    // 1,2,2,3 is in order, while 1,3,2,4 fails at the 2.
    const double parts[] = {bounds.redLow, bounds.yellowLow, bounds.yellowHigh, bounds.redHigh};
    double highest = -ChannelBounds::None;
    for (double part : parts) {
        if (std::isinf(part))
            continue;
        if (part < highest)
            return false;
        highest = part;
    }
    return true;
}

} // namespace

// Empty for a value within its limits, otherwise text like "below red 3.3", with the bound written
// using decimalSeparator.
std::string LimitCheckText(const LimitCheck& check, char decimalSeparator)
{
    if (!check.outside())
        return {};
    std::string text = check.below ? "below " : "above ";
    text += check.level == LimitLevel::Red ? "red " : "yellow ";
    AppendGeneralNumberText(text, check.bound, decimalSeparator);
    return text;
}

// Case-insensitive linear search of the catalogue captions; the first match wins.
std::optional<int> ChannelByCaption(std::string_view caption)
{
    for (int channel = 0; channel < ChannelCount; ++channel)
        if (EqualsIgnoringCase(ChannelCatalogue[channel].caption, caption))
            return channel;
    return std::nullopt;
}

LimitsTable::Section* LimitsTable::find(std::string_view callSign)
{
    // Keys are upper-cased, so [t1ofk] and [T1OFK] reach the same section.
    const auto found = index_.find(upperCase(callSign));
    return found == index_.end() ? nullptr : &sections_[found->second];
}

const LimitsTable::Section* LimitsTable::find(std::string_view callSign) const
{
    return const_cast<LimitsTable*>(this)->find(callSign);
}

const SatelliteLimits& LimitsTable::forSatellite(std::string_view callSign) const
{
    const Section* section = find(callSign);
    // A call sign without a section of its own gets the common bounds.
    return section ? section->merged : common_;
}

bool LimitsTable::empty() const
{
    // True only when neither the common bounds nor any section's merged bounds hold any bound.
    const auto noBounds = [](const SatelliteLimits& limits) {
        return std::none_of(limits.begin(), limits.end(), [](const ChannelBounds& b) { return b.any(); });
    };
    return noBounds(common_) &&
           std::all_of(sections_.begin(), sections_.end(), [&](const Section& s) { return noBounds(s.merged); });
}

void LimitsTable::set(std::string_view sectionName, int channel, const ChannelBounds& bounds)
{
    const auto index = static_cast<std::size_t>(channel);
    if (sectionName.empty()) {
        // A common line also reaches each section's merged bounds for every channel that section
        // has not set itself, so common lines placed after a section still apply to it. at()
        // throws std::out_of_range for a channel outside the array.
        common_.at(index) = bounds;
        for (Section& section : sections_)
            if (!section.own[index])
                section.merged[index] = bounds;
        return;
    }
    Section* section = find(sectionName);
    if (!section) {
        // A new section starts as a copy of the current common bounds with no own flags. index_
        // maps its upper-cased name to its position in sections_.
        index_.emplace(upperCase(sectionName), sections_.size());
        section = &sections_.emplace_back(Section{std::string(sectionName), {}, common_});
    }
    section->own.at(index) = true;
    section->merged[index] = bounds;
}

bool LimitsTable::sectionSets(std::string_view sectionName, int channel) const
{
    const Section* section = find(sectionName);
    return section && section->own.at(static_cast<std::size_t>(channel));
}

LimitsFile ParseLimits(std::string_view text, std::string_view fileName)
{
    LimitsFile file;
    // Editors on Windows start a UTF-8 file with a byte order mark.
    if (text.starts_with(ByteOrderMark))
        text.remove_prefix(ByteOrderMark.size());
    // The part the lines belong to: 0 the common lines, else the number of
    // its section by call sign; none after a bad section line, up to the next good one.
    constexpr std::size_t NoPart = std::numeric_limits<std::size_t>::max();
    std::size_t part = 0;
    std::string_view section;
    std::unordered_map<std::string, std::size_t> parts;
    // The line that sets a channel in a part now (by part * ChannelCount +
    // channel), named when a later one replaces it.
    struct Setting {
        int number = 0;
        std::string_view line;
    };
    std::unordered_map<std::size_t, Setting> settings;
    const auto warn = [&](int number, std::string_view line, std::string_view what,
                          std::string_view ending = "; ignored") {
        // Past MaxWarnings only the count in moreWarnings grows.
        if (file.warnings.size() == LimitsFile::MaxWarnings) {
            ++file.moreWarnings;
            return;
        }
        file.warnings.push_back(std::string(fileName) + ":" + std::to_string(number) + ": \"" +
                                ShownText(line, ShownLineLength) + "\" " + std::string(what) + std::string(ending));
    };
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // The last line counts even without a final '\n'; the '\r' of a CRLF line end is stripped
        // next.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        const std::string_view line = TrimBlanks(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;

        if (line.front() == '[') {
            const auto close = line.find(']');
            // Without a ']', rest becomes "x", which is neither empty nor a comment, so the line
            // gets a warning. After the ']' only blanks or a comment may follow.
            const std::string_view rest = close == std::string_view::npos ? "x" : TrimBlanks(line.substr(close + 1));
            const std::string_view name = close == std::string_view::npos ? "" : TrimBlanks(line.substr(1, close - 1));
            // part stays NoPart until the header proves good. Channel lines after a bad header are
            // still checked, but none of them is applied.
            part = NoPart;
            if (name.empty() || !(rest.empty() || rest.front() == '#' || rest.front() == ';'))
                warn(number, line, "is not a section like [T1OFK]");
            else {
                // An unknown call sign only warns. Its section is still used, so the ending is not
                // "; ignored".
                if (!isMardoSatellite(name))
                    warn(number, line, UnknownSatelliteText, "");
                section = name;
                // A repeated header, in any case, gets back its first number, so a channel set
                // under both [T1OFK] and [t1ofk] counts as set again.
                part = parts.try_emplace(upperCase(name), parts.size() + 1).first->second;
            }
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            warn(number, line, "is not \"Channel = red low, yellow low, yellow high, red high\"");
            continue;
        }
        const auto channel = ChannelByCaption(TrimBlanks(line.substr(0, equals)));
        ChannelBounds bounds;
        if (!channel)
            warn(number, line, "names no channel of the CSV header");
        else if (!readBounds(line.substr(equals + 1), bounds))
            warn(number, line, "is not four numbers");
        else if (!inOrder(bounds))
            warn(number, line, "has its bounds out of order (red low, yellow low, yellow high, red high)");
        else if (part != NoPart) {
            // For example, part 2 and channel 5 give the key 2 * 33 + 5 = 71.
            Setting& setting = settings[part * ChannelCount + static_cast<std::size_t>(*channel)];
            // Its text is made only for a warning that is kept: a file may repeat a line a million times.
            if (setting.number > 0 && file.warnings.size() == LimitsFile::MaxWarnings)
                ++file.moreWarnings;
            else if (setting.number > 0)
                warn(setting.number, setting.line,
                     "is replaced by line " + std::to_string(number) + ", which sets " +
                         std::string(ChannelCatalogue[static_cast<std::size_t>(*channel)].caption) + " again");
            // line views the caller's text, which outlives this map.
            setting = {number, line};
            // section is empty while part is 0, so these lines set the common bounds; otherwise it
            // is the last good header's name, found again without regard to case.
            file.table.set(section, *channel, bounds);
        }
    }
    return file;
}

LimitsFile ReadLimitsFile(const std::string& path, std::string_view fileName)
{
    std::error_code error;
    // A directory is refused up front with the EISDIR text. If the check itself fails, error is
    // set and the open below is tried.
    if (std::filesystem::is_directory(path, error))
        throw FileError(FileError::Kind::Read, path, std::strerror(EISDIR));
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileError(FileError::Kind::Read, path, std::strerror(errno));
    std::ostringstream text;
    // The whole file is read in binary mode, which keeps '\r' for ParseLimits to strip.
    text << in.rdbuf();
    if (in.bad())
        throw FileError(FileError::Kind::Read, path, std::strerror(errno));
    // fileName, not path, opens each warning.
    return ParseLimits(text.str(), fileName);
}

} // namespace mardo
