#include "satnogs_csv_reader.h"

#include "busy_pointer.h"
#include "input_file.h"

#include "core/beacon_decoder.h"
#include "core/file_error.h"
#include "core/text_helpers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <cstring>
#include <optional>
#include <tuple>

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

// HexDigitValue of every byte value, 0xFF for no digit: one lookup per character.
constexpr std::array<std::uint8_t, 256> HexDigitTable = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const int digit = HexDigitValue(static_cast<char>(c));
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

// The frame of an entry: its hexadecimal digits, its length in bytes and how
// many of them the frame buffer keeps (index 1 to stored).
struct EntryFrame {
    std::string_view digits;
    std::size_t length = 0;
    std::size_t stored = 0;
};

EntryFrame entryFrame(std::string_view entry)
{
    if (entry.size() <= FirstHexDigit)
        return {};
    const std::string_view digits = entry.substr(FirstHexDigit);
    const std::size_t length = (digits.size() + 1) / 2;
    // Bytes past the frame buffer are not kept; such a frame is no beacon.
    return {digits, length, std::min(length, std::tuple_size_v<FrameBuffer> - 1)};
}

// Eight plain hexadecimal digits (two per byte, high digit first) to four
// bytes, all eight handled at once in one 64-bit word; false when any
// character is no digit.
bool fourHexBytes(const char* digits, std::uint8_t* out)
{
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    } else {
        constexpr std::uint64_t Ones = 0x0101010101010101;
        constexpr std::uint64_t High = 0x8080808080808080;
        std::uint64_t word = 0;
        std::memcpy(&word, digits, sizeof word);
        if (word & High)
            return false;
        // Each byte below 0x80: adding 0x80 - bound sets its high bit exactly
        // when it is at least bound, without a carry into the next byte.
        auto atLeast = [&](unsigned bound) { return word + (0x80 - bound) * Ones; };
        auto within = [&](char first, char last) {
            return atLeast(static_cast<unsigned char>(first)) & ~atLeast(static_cast<unsigned char>(last) + 1u) & High;
        };
        if ((within('0', '9') | within('A', 'F') | within('a', 'f')) != High)
            return false;
        // '0'-'9' give their low four bits, 'A'-'F' and 'a'-'f' (bit 6 set) those plus 9.
        const std::uint64_t nibbles = (word & 0x0F * Ones) + 9 * ((word >> 6) & Ones);
        const std::uint64_t pairs = ((nibbles << 4) | (nibbles >> 8)) & 0x00FF00FF00FF00FF;
        const std::uint64_t halves = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFF;
        const auto bytes = static_cast<std::uint32_t>(halves | (halves >> 16));
        std::memcpy(out, &bytes, sizeof bytes);
        return true;
    }
}

// Frame bytes first to last (index 1 = first byte) into the frame buffer.
void putBytes(const EntryFrame& entry, std::size_t first, std::size_t last, FrameBuffer& frame)
{
    const char* const digits = entry.digits.data();
    const std::size_t paired = std::min(last, entry.digits.size() / 2); // bytes of two characters
    std::size_t j = first;
    while (j + 3 <= paired && fourHexBytes(digits + 2 * (j - 1), &frame[j]))
        j += 4;
    // The rest, and any group that is not two plain digits, one by one.
    for (; j <= last; ++j)
        frame[j] = groupByte(entry.digits.substr(2 * (j - 1), 2));
}

// Asks for a line a few lines ahead, so that it is in the cache when its
// turn comes: a big export is much larger than the cache. withFrame asks for
// all of it, else for its time and frame header.
void prefetchLine(std::string_view line, bool withFrame)
{
#if defined(__GNUC__)
    constexpr std::size_t CacheLine = 64;
    constexpr std::size_t HeaderEnd = 47;
    if (line.empty())
        return;
    const std::size_t end = withFrame ? line.size() : std::min(line.size(), HeaderEnd + 1);
    for (std::size_t at = 0; at < end; at += CacheLine)
        __builtin_prefetch(line.data() + at);
    __builtin_prefetch(line.data() + end - 1);
#else
    (void)line;
    (void)withFrame;
#endif
}
constexpr std::size_t PrefetchDistance = 8;

constexpr std::size_t SourceCallFirst = 8;
constexpr std::size_t SourceCallLast = 13;

// Every entry sets the receive time; only beacons of the selected satellite
// need their whole frame now. The bytes other entries would leave in the
// frame buffer are put there once, at the end (settleFrameBuffer).
void decodeEntry(std::string_view entry, TelemetryState& state, DecoderHost& host)
{
    state.RxTimeText.assign(entry.substr(0, ReceiveTimeLength));
    const EntryFrame frame = entryFrame(entry);
    if (frame.length != BeaconLength112 && frame.length != BeaconLength150)
        return;
    putBytes(frame, SourceCallFirst, SourceCallLast, state.Frame);
    if (!IsBeaconOf(state.Frame, host.satelliteText()))
        return;

    putBytes(frame, 1, frame.stored, state.Frame);
    if (frame.length == BeaconLength112)
        BeaconLayout112(state, host);
    else
        BeaconLayout150(state, host);
}

// The frame buffer as decoding every entry in full would leave it: each index
// holds the byte of the last entry visited (the first of the file) that
// reaches it. Entries are taken from the first up, each filling what the
// ones before it did not reach.
void settleFrameBuffer(const std::vector<std::string_view>& entries, FrameBuffer& frame)
{
    std::size_t filled = 0;
    for (std::size_t k = 0; k < entries.size() && filled < frame.size() - 1; ++k) {
        const EntryFrame entry = entryFrame(entries[k]);
        if (entry.stored > filled) {
            putBytes(entry, filled + 1, entry.stored, frame);
            filled = entry.stored;
        }
    }
}

} // namespace

std::vector<std::string_view> SplitSatnogsLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    // The exact count, found with memchr: a byte loop over a big export costs
    // more than the split itself.
    std::size_t count = 1;
    for (std::size_t at = 0; at < text.size(); ++count) {
        const auto* lf = static_cast<const char*>(std::memchr(text.data() + at, '\n', text.size() - at));
        if (!lf)
            break;
        at = static_cast<std::size_t>(lf - text.data()) + 1;
    }
    lines.reserve(count);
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
        if (i + PrefetchDistance < lines.size())
            prefetchLine(lines[i + PrefetchDistance], false);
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

void DecodeSatnogsText(std::string_view text, TelemetryState& state, DecoderHost& host)
{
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
        if (k > PrefetchDistance)
            prefetchLine(entries[k - 1 - PrefetchDistance], true);
        decodeEntry(entries[k - 1], state, host);
    }
    settleFrameBuffer(entries, state.Frame);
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

    try {
        DecodeSatnogsText(text, state, host);
    } catch (const std::bad_alloc&) {
        // The line list of a file of millions of short lines.
        failure = FileError(FileError::Kind::Read, path, std::string(TooLargeForMemory));
    }

    busy.end();
    if (state.IgnoredBeacons > 0)
        host.reportIgnoredBeacons(state.IgnoredBeacons);
    host.refreshView();
    if (failure)
        throw *failure;
}

} // namespace mardo
