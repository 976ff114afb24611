#include "kiss_log_reader.h"

#include "busy_pointer.h"
#include "byte_scans.h"
#include "input_file.h"
#include "kiss_frame_handler.h"
#include "kiss_frame_splitter.h"
#include "kiss_stream.h"

#include "core/beacon_decoder.h"
#include "core/date_time_text.h"
#include "core/digit_pairs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mardo {

namespace {

constexpr std::size_t ChunkSize = std::size_t{1} << 20;
constexpr std::size_t MaxTimeStampBytes = 8; // milliseconds in 64 bits

// Milliseconds since 1970, most significant byte first.
std::uint64_t binaryTimeStamp(std::string_view bytes)
{
    if (bytes.size() == sizeof(std::uint64_t) && std::endian::native == std::endian::little) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data(), sizeof word);
        return __builtin_bswap64(word); // the common width, most significant byte first
    }
    std::uint64_t milliseconds = 0;
    for (char c : bytes)
        milliseconds = (milliseconds << 8) | static_cast<unsigned char>(c);
    return milliseconds;
}

// Receive times from the log's own time-stamp frames. The text of a binary
// stamp is made when a record or the end of the file needs it: most stamps
// precede frames that the decoder drops.
class LoggedReceiveTime {
public:
    LoggedReceiveTime(TelemetryState& state, DecoderHost& host) : state_(&state), host_(&host), log_(host.wantsLog()) {}

    void frameArrived(const KissFrameView&) {}

    void timeStamp(std::string_view frame)
    {
        const std::string_view rest = frame.substr(1);
        // The common binary stamp: its eight bytes tested in one word (the
        // type byte before them is no 'U').
        if (rest.size() == MaxTimeStampBytes) {
            std::uint64_t word;
            std::memcpy(&word, rest.data(), sizeof word);
            if (!WordHasUtc(word)) {
                stampMilliseconds_ = binaryTimeStamp(rest);
                stampPending_ = true;
                return;
            }
        }
        if (HasUtc(frame)) {
            textTimeStamp(frame);
            return;
        }
        if (rest.empty() || rest.size() > MaxTimeStampBytes) {
            if (log_)
                LogKissFrame(*host_, KissTimeStampType, frame.size(),
                             " | binary time stamp needs 1 to 8 bytes, skipped");
            return;
        }
        stampMilliseconds_ = binaryTimeStamp(rest);
        stampPending_ = true;
    }

    // A text time stamp of any length sets the receive time from its first
    // bytes, all that a record keeps of it.
    bool longTimeStamp(const KissFrameView& frame)
    {
        if (!frame.utcPastBytes && !HasUtc(frame.bytes))
            return false;
        textTimeStamp(frame.bytes);
        return true;
    }

    std::string longFrameRemark(const KissFrameView&) const { return LongFrameRemark(); }

    void settle(TelemetryState& state)
    {
        if (stampPending_) {
            stampPending_ = false;
            stampText_.assign(state.RxTimeText, stampMilliseconds_);
        }
    }

    BeaconTime beaconTime(const TelemetryState& state) const
    {
        if (stampPending_)
            return BeaconTime::ofMilliseconds(stampMilliseconds_);
        return BeaconTime::ofText(state.RxTimeText);
    }

    // Each file starts without a time; a stamp's text is never empty.
    bool hasTime(const TelemetryState& state) const { return stampPending_ || !state.RxTimeText.empty(); }

private:
    [[gnu::noinline]] void textTimeStamp(std::string_view frame)
    {
        const std::string_view rest = frame.substr(1);
        stampPending_ = false;
        state_->RxTimeText.resize(rest.size());
        CopyFrameBytes(state_->RxTimeText.data(), rest.data(), rest.size());
    }

    TelemetryState* state_;
    DecoderHost* host_;
    bool log_;
    bool stampPending_ = false;
    MillisecondTimeText stampText_;
    std::uint64_t stampMilliseconds_ = 0;
};

// The number of FEND bytes, or -1 for an empty file.
long long countFends(ByteSource& source, std::span<char> chunk)
{
    long long fends = 0;
    bool anyByte = false;
    while (const std::size_t got = source.read(chunk.data(), chunk.size())) {
        anyByte = true;
        fends += std::count(chunk.data(), chunk.data() + got, static_cast<char>(KissFend));
    }
    return anyByte ? fends : -1;
}

} // namespace

void DecodeKissStream(ByteSource& source, std::span<char> chunk, TelemetryState& state, DecoderHost& host)
{
    // The count comes first in the log, so the file is read twice rather
    // than held in memory; without a log there is nothing to count for.
    if (host.wantsLog()) {
        host.appendLog("kiss frames: " + std::to_string(countFends(source, chunk)) + "\r\n");
        source.rewind();
    }

    KissFrameSplitter splitter;
    KissFrameHandler<LoggedReceiveTime> handler(state, host, LoggedReceiveTime(state, host));
    try {
        while (const std::size_t got = source.read(chunk.data(), chunk.size()))
            splitter.feed(chunk.data(), got, handler);
    } catch (...) {
        handler.time().settle(state); // the receive time as far as the file was read
        throw;
    }
    handler.time().settle(state);
    handler.counts().bytesAfterLastFrame = splitter.bytesAfterLastFend();
    host.reportSourceCounts(handler.counts());
}

namespace {

void readKiss(ByteSource* openedSource, const std::string& path, TelemetryState& state, DecoderHost& host)
{
    BusyPointer busy(host);
    host.letEventsRun();
    state.beginFile();
    // A time stamp of an earlier file does not belong to this one.
    state.RxTimeText.clear();

    std::optional<InputFile> file;
    if (!openedSource)
        file.emplace(path);
    std::vector<char> chunk(ChunkSize);
    DecodeKissStream(openedSource ? *openedSource : *file, chunk, state, host);

    busy.end();
    if (state.ignoredBeacons > 0)
        host.reportIgnoredBeacons(state.ignoredBeacons);
    host.refreshView();
}

} // namespace

void ReadKissLog(const std::string& path, TelemetryState& state, DecoderHost& host)
{
    readKiss(nullptr, path, state, host);
}

void ReadKissLog(ByteSource& source, TelemetryState& state, DecoderHost& host)
{
    readKiss(&source, {}, state, host);
}

} // namespace mardo
