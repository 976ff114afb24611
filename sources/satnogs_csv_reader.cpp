#include "satnogs_csv_reader.h"

#include "busy_pointer.h"
#include "input_file.h"

#include "core/beacon_decoder.h"
#include "core/file_error.h"
#include "core/text_helpers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace mardo {

namespace {

constexpr std::size_t ReceiveTimeLength = 19;
constexpr std::size_t FirstHexDigit = 20; // 0-based: position 21 of the line
constexpr int ProgressStep = 100;

void appendLine(DecoderHost& host, std::string line)
{
    line += "\r\n";
    host.appendLog(line);
}

constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// hexDigit of every byte value, 0xFF for no digit: one lookup per character.
constexpr std::array<std::uint8_t, 256> HexDigitTable = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const int digit = hexDigit(static_cast<char>(c));
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(digit < 0 ? 0xFF : digit);
    }
    return table;
}();

// One byte from a group of one or two characters. Two plain digits are the
// common case; anything else goes through the general hexadecimal reading.
std::uint8_t groupByte(std::string_view group)
{
    if (group.size() == 2) {
        const std::uint8_t high = HexDigitTable[static_cast<unsigned char>(group[0])];
        const std::uint8_t low = HexDigitTable[static_cast<unsigned char>(group[1])];
        if (((high | low) & 0xF0) == 0)
            return static_cast<std::uint8_t>(high << 4 | low);
    }
    return static_cast<std::uint8_t>(ParseHexText(group));
}

void decodeEntry(std::string_view entry, TelemetryState& state, DecoderHost& host)
{
    state.RxTimeText.assign(entry.substr(0, ReceiveTimeLength));
    if (entry.size() <= FirstHexDigit)
        return;

    const std::string_view digits = entry.substr(FirstHexDigit);
    const std::size_t length = (digits.size() + 1) / 2;
    // Bytes past the frame buffer are not kept; such a frame is no beacon.
    const std::size_t stored = std::min(length, state.Frame.size() - 1);
    for (std::size_t j = 1; j <= stored; ++j)
        state.Frame[j] = groupByte(digits.substr(2 * (j - 1), 2));

    if (length == BeaconLength112)
        BeaconLayout112(state, host);
    else if (length == BeaconLength150)
        BeaconLayout150(state, host);
}

} // namespace

std::vector<std::string_view> SplitSatnogsLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> DropRepeatedLines(std::vector<std::string_view> lines, DecoderHost& host)
{
    // Kept lines move to the front of the same vector: no second list.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        if (number % ProgressStep == 0)
            host.showProgress(std::to_string(number));
        if (kept > 0 && lines[i] == lines[kept - 1])
            continue;
        lines[kept++] = lines[i];
    }
    lines.resize(kept);
    return lines;
}

void ReadSatnogsCsv(const std::string& path, TelemetryState& state, DecoderHost& host)
{
    state.beginFile();
    host.clearLog();
    BusyPointer busy(host);

    FileContent text;
    std::optional<FileError> failure;
    try {
        text = ReadWholeFile(path);
    } catch (const FileError& error) {
        failure = error; // read as an empty file, reported after the view is refreshed
    }

    // An empty file has no line at all, not even an empty one: -1 in the log.
    std::vector<std::string_view> lines = SplitSatnogsLines(text);
    const bool empty = text.empty();
    appendLine(host, "records from SatNOGS: " + std::to_string(empty ? -1 : static_cast<long long>(lines.size())));
    const std::vector<std::string_view> entries = DropRepeatedLines(std::move(lines), host);
    appendLine(host,
               "after removing duplicates: " + std::to_string(empty ? -1 : static_cast<long long>(entries.size())));

    for (std::size_t k = entries.size(); k >= 1; --k) {
        if (k % ProgressStep == 0) {
            host.showProgress(std::to_string(k));
            host.letEventsRun();
        }
        decodeEntry(entries[k - 1], state, host);
    }

    busy.end();
    if (state.IgnoredBeacons > 0)
        host.reportIgnoredBeacons(state.IgnoredBeacons);
    host.refreshView();
    if (failure)
        throw *failure;
}

} // namespace mardo
