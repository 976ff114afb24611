#include "satnogs_csv_reader.h"

#include "backward_line_reader.h"
#include "busy_pointer.h"
#include "byte_scans.h"
#include "frame_digests.h"
#include "input_file.h"

#include "core/beacon_decoder.h"
#include "core/file_error.h"
#include "core/frame_tap.h"
#include "core/text_helpers.h"
#include "core/vector_registers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <tuple>
#include <vector>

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

// The frame of an entry: its hexadecimal digits from position 21 to the next
// "|" or the line end (further columns name the observer and the station),
// its length in bytes and how many of them the frame buffer keeps (index 1
// to stored). A frame that runs on past the held start of a long line is
// not whole: its digits are only those held.
struct EntryFrame {
    std::string_view digits;
    std::size_t length = 0;
    std::size_t stored = 0;
    bool whole = true;
};

EntryFrame entryFrame(std::string_view text, std::uint64_t lineLength)
{
    if (text.size() <= FirstHexDigit)
        return {};
    std::string_view digits = text.substr(FirstHexDigit);
    std::uint64_t count = lineLength - FirstHexDigit;
    if (const auto* bar = static_cast<const char*>(std::memchr(digits.data(), '|', digits.size()))) {
        digits = digits.substr(0, static_cast<std::size_t>(bar - digits.data()));
        count = digits.size();
    }
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>((count + 1) / 2, SIZE_MAX));
    // Bytes past the frame buffer are not kept; such a frame is no beacon.
    return {digits, length, std::min(length, std::tuple_size_v<FrameBuffer> - 1), digits.size() == count};
}

// Frame bytes first to last (index 1 = first byte) to frame[first] to frame[last].
void putBytes(const EntryFrame& entry, std::size_t first, std::size_t last, std::uint8_t* frame)
{
    const char* const digits = entry.digits.data();
    const std::size_t paired = std::min(last, entry.digits.size() / 2); // bytes of two characters
    std::size_t j = first;
    while (j + 7 <= paired && EightHexBytes(digits + 2 * (j - 1), &frame[j]))
        j += 8;
    while (j + 3 <= paired && FourHexBytes(digits + 2 * (j - 1), &frame[j]))
        j += 4;
    // The rest, and any group that is not two plain digits, one by one.
    for (; j <= last; ++j)
        frame[j] = groupByte(entry.digits.substr(2 * (j - 1), 2));
}

constexpr std::size_t SourceCallFirst = SourceCallIndex;
constexpr std::size_t SourceCallLast = SourceCallIndex + 5;

// A line as decoding needs it, read ahead of its turn: its receive time,
// its frame's size and, for a beacon, its bytes (from index 1) and their
// digest. Copied out of the reader's window, which moves on.
struct AheadLine {
    std::array<char, ReceiveTimeLength> time{};
    std::size_t timeLength = 0;
    std::size_t length = 0; // of the frame, in bytes
    std::size_t stored = 0; // of them in the frame buffer
    bool beacon = false;
    FrameDigest digest = 0;
    std::array<std::uint8_t, BeaconLength150 + 1> bytes{};
    // For a frame tap only: the whole frame (from index 1) and the observer.
    bool tapped = false;
    std::vector<std::uint8_t> allBytes;
    std::string observer;
};

// The fourth column (the observer), after the frame's "|" and the third
// column; empty when the line has fewer columns.
std::string_view observerColumn(std::string_view text)
{
    std::size_t at = FirstHexDigit;
    for (int bar = 0; bar < 2; ++bar) { // past the frame, then past the third column
        at = text.find('|', at);
        if (at == std::string_view::npos)
            return {};
        ++at;
    }
    const std::string_view rest = text.substr(at);
    return rest.substr(0, rest.find('|'));
}

// The lines from the last to the first, a few ahead of the one handed over,
// so that the digest set's slot of each beacon is fetched before it is
// needed: with many beacons the set is far larger than the caches, and
// waiting for each slot in turn took longer than all the rest.
class LinesAhead {
public:
    LinesAhead(ByteSource& source, std::size_t pieceSize, const FrameDigestSet& digests, bool forTap = false)
        : reader_(source, pieceSize), digests_(digests), forTap_(forTap)
    {
    }

    // The next line towards the start; it lasts until the next call.
    const AheadLine* next()
    {
        while (count_ < Ahead && !ended_) {
            SourceLine line;
            if (!reader_.next(line)) {
                ended_ = true;
                break;
            }
            prepare(line, ring_[(first_ + count_) % Ahead]);
            ++count_;
        }
        if (count_ == 0)
            return nullptr;
        const AheadLine* line = &ring_[first_];
        first_ = (first_ + 1) % Ahead;
        --count_;
        return line;
    }

private:
    static constexpr std::size_t Ahead = 16;

    void prepare(const SourceLine& line, AheadLine& ahead) const
    {
        const EntryFrame frame = entryFrame(line.text, line.length);
        ahead.timeLength = std::min(line.text.size(), ReceiveTimeLength);
        std::memcpy(ahead.time.data(), line.text.data(), ahead.timeLength);
        ahead.length = frame.length;
        ahead.stored = frame.stored;
        ahead.beacon = frame.length == BeaconLength112 || frame.length == BeaconLength150;
        if (forTap_) [[unlikely]]
            prepareForTap(line, frame, ahead);
        if (!ahead.beacon)
            return;
        putBytes(frame, 1, frame.length, ahead.bytes.data());
        ahead.digest = DigestOf(ahead.bytes.data() + 1, frame.length);
        digests_.prefetch(ahead.digest);
    }

    // Every line with a frame held whole is tapped, of any length.
    [[gnu::noinline]] static void prepareForTap(const SourceLine& line, const EntryFrame& frame, AheadLine& ahead)
    {
        ahead.tapped = frame.length > 0 && frame.whole;
        if (!ahead.tapped)
            return;
        ahead.allBytes.resize(frame.length + 1);
        putBytes(frame, 1, frame.length, ahead.allBytes.data());
        ahead.observer.assign(observerColumn(line.text));
    }

    BackwardLineReader reader_;
    const FrameDigestSet& digests_;
    bool forTap_;
    std::array<AheadLine, Ahead> ring_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    bool ended_ = false;
};

// Room for a digest per line that could hold a beacon: the shortest is a
// 112-byte beacon, 19 + 1 + 224 characters and a line end.
FrameDigestSet digestsFor(ByteSource& source)
{
    constexpr std::uint64_t ShortestBeaconLine = ReceiveTimeLength + 1 + 2 * BeaconLength112 + 1;
    return FrameDigestSet(source.size() / ShortestBeaconLine + 1);
}

// A line whose beacon was decoded before, from a line further down: the
// same bytes, whatever the letter case of their digits. Only frames of the
// two beacon lengths reach the decoder, so only they can be copies: memory
// grows with the number of distinct beacons, not of lines.
bool isCopy(const AheadLine& line, FrameDigestSet& digests)
{
    return line.beacon && !digests.insert(line.digest);
}

void tapLine(const AheadLine& line, FrameTap& tap)
{
    TappedFrame tapped;
    tapped.bytes = std::span<const std::uint8_t>(line.allBytes).subspan(1);
    tapped.time = BeaconTime::ofText({line.time.data(), line.timeLength});
    tapped.hasTime = true;
    tapped.observer = line.observer;
    tap.frame(tapped);
}

// Every entry sets the receive time; only beacons of the selected satellite
// go to the frame buffer, which nothing reads after a run.
void decodeEntry(const AheadLine& line, std::string_view satellite, TelemetryState& state, DecoderHost& host)
{
    state.RxTimeText.assign(line.time.data(), line.timeLength);
    if (!line.beacon)
        return;
    if (state.allBeacons) [[unlikely]] {
        std::memcpy(&state.frame[1], &line.bytes[1], line.stored);
        state.allBeacons->beacon(state.frame, line.length == BeaconLength112, BeaconTime::ofText(state.RxTimeText));
    }
    std::memcpy(&state.frame[SourceCallFirst], &line.bytes[SourceCallFirst], SourceCallLast - SourceCallFirst + 1);
    if (!IsBeaconOf(state.frame, satellite))
        return;

    std::memcpy(&state.frame[1], &line.bytes[1], line.stored);
    if (line.length == BeaconLength112)
        DecodeMatchedBeacon112(state, host);
    else
        DecodeMatchedBeacon150(state, host);
}

void appendCount(DecoderHost& host, std::string_view caption, long long count)
{
    appendLine(host, std::string(caption) + std::to_string(count));
}

// Lines and lines left after dropping copies, for the log; -1 for an empty source.
std::pair<long long, long long> countEntries(ByteSource& source, std::size_t pieceSize, DecoderHost& host)
{
    if (source.size() == 0)
        return {-1, -1};
    long long lines = 0;
    long long entries = 0;
    FrameDigestSet digests = digestsFor(source);
    LinesAhead reader(source, pieceSize, digests);
    while (const AheadLine* line = reader.next()) {
        if (++lines % ProgressStep == 0)
            host.showProgress(std::to_string(lines));
        if (!isCopy(*line, digests))
            ++entries;
    }
    return {lines, entries};
}

void decodeSatnogsSource(ByteSource& source, std::size_t pieceSize, TelemetryState& state, DecoderHost& host)
{
    // The counts come first in the log: the source is read twice rather than
    // held in memory. Without a log the entries are not counted, and the
    // progress, which counts them down, is not shown.
    const bool counted = host.wantsLog();
    long long remaining = 0;
    if (counted) {
        const auto [lines, entries] = countEntries(source, pieceSize, host);
        appendCount(host, "records from SatNOGS: ", lines);
        appendCount(host, "after removing duplicates: ", entries);
        remaining = entries;
    }

    // User input waits while a file is read (letEventsRun repaints only), so
    // the satellite stays the same for the whole file.
    const std::string satellite = host.satelliteText();
    FrameDigestSet digests = digestsFor(source);
    FrameTap* const tap = state.allFrames;
    LinesAhead reader(source, pieceSize, digests, tap != nullptr);
    SourceCounts counts;
    long long visited = 0;
    while (const AheadLine* line = reader.next()) {
        ++counts.frames;
        // Copies too: each line is a station's reception of its own.
        if (tap && line->tapped) [[unlikely]]
            tapLine(*line, *tap);
        if (isCopy(*line, digests)) {
            ++counts.copies;
            continue;
        }
        // Entries are numbered from the first: the last one is number remaining.
        const bool pause = counted ? remaining-- % ProgressStep == 0 : ++visited % ProgressStep == 0;
        if (pause) {
            if (counted)
                host.showProgress(std::to_string(remaining + 1));
            host.letEventsRun();
            ClearUpperVectorRegisters(); // the events may have used them
        }
        decodeEntry(*line, satellite, state, host);
    }
    host.reportSourceCounts(counts);
}

} // namespace

void DecodeSatnogsText(std::string_view text, TelemetryState& state, DecoderHost& host, std::size_t pieceSize)
{
    MemorySource source(text);
    decodeSatnogsSource(source, pieceSize, state, host);
}

namespace {

// Opening the file included: a file that cannot be opened is read as an empty one.
void readSatnogs(ByteSource* openedSource, const std::string& path, TelemetryState& state, DecoderHost& host)
{
    state.beginFile();
    host.clearLog();
    BusyPointer busy(host);

    // A file that cannot be opened is read as an empty one, and reported
    // after the view is refreshed.
    std::optional<FileError> failure;
    std::unique_ptr<InputFile> file;
    if (!openedSource) {
        try {
            file = std::make_unique<InputFile>(path);
        } catch (const FileError& error) {
            failure = error;
        }
    }
    try {
        MemorySource nothing({});
        ByteSource& source = openedSource ? *openedSource : file ? static_cast<ByteSource&>(*file) : nothing;
        decodeSatnogsSource(source, BackwardLineReader::DefaultPieceSize, state, host);
    } catch (const FileError& error) {
        failure = error;
    } catch (const SourceChanged&) {
        failure = FileError(FileError::Kind::Read, path, "the file got shorter while it was read");
    } catch (const std::bad_alloc&) {
        // More distinct frames than memory holds digests for.
        failure = FileError(FileError::Kind::Read, path, std::string(TooLargeForMemory));
    }

    busy.end();
    if (state.ignoredBeacons > 0)
        host.reportIgnoredBeacons(state.ignoredBeacons);
    host.refreshView();
    if (failure)
        throw *failure;
}

} // namespace

void ReadSatnogsCsv(const std::string& path, TelemetryState& state, DecoderHost& host)
{
    readSatnogs(nullptr, path, state, host);
}

void ReadSatnogsCsv(ByteSource& source, const std::string& name, TelemetryState& state, DecoderHost& host)
{
    readSatnogs(&source, name, state, host);
}

} // namespace mardo
