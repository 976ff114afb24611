#include "kiss_log_reader.h"

#include "busy_pointer.h"
#include "byte_scans.h"
#include "input_file.h"
#include "kiss_frame_splitter.h"
#include "kiss_stream.h"

#include "core/beacon_decoder.h"
#include "core/date_time_text.h"
#include "core/digit_pairs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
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

constexpr std::uint8_t TimeStampType = 9;

constexpr std::size_t ChunkSize = std::size_t{1} << 20;
constexpr std::size_t MaxTimeStampBytes = 8; // milliseconds in 64 bits

// "TYPE | len:  | LENGTH" and a remark, as one line with its CR LF. Built on
// the stack: the window's log gets a line for every data frame.
void logFrame(DecoderHost& host, std::uint8_t type, std::size_t length, std::string_view remark = {})
{
    constexpr std::string_view Middle = " | len:  | ";
    char line[128];
    char* const end = line + sizeof line;
    if (remark.size() > sizeof line - 48) { // no remark of this file is that long
        host.appendLog(std::to_string(type) + std::string(Middle) + std::to_string(length) + std::string(remark) +
                       "\r\n");
        return;
    }
    char* at = std::to_chars(line, end, type).ptr;
    at = std::copy(Middle.begin(), Middle.end(), at);
    at = std::to_chars(at, end, length).ptr;
    at = std::copy(remark.begin(), remark.end(), at);
    *at++ = '\r';
    *at++ = '\n';
    host.appendLog({line, static_cast<std::size_t>(at - line)});
}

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

class KissFrameHandler {
public:
    // Events do not run while a file is read, so the selected satellite
    // cannot change before its end: asked once.
    KissFrameHandler(TelemetryState& state, DecoderHost& host)
        : state_(state), host_(host), log_(host.wantsLog()), satellite_(host.satelliteText())
    {
        otherSources_.fill(NoSource);
    }

    // Inlined into the splitter's loop, as are binary time stamps: they are
    // half the frames of a log. The rest is a call.
    [[gnu::always_inline]] void operator()(const KissFrameView& frame)
    {
        ++counts_.frames;
        const std::string_view bytes = frame.bytes;
        if (!frame.fits()) {
            longFrame(frame);
            return;
        }
        if (static_cast<std::uint8_t>(bytes[0]) == TimeStampType) {
            ++counts_.timeStamps;
            timeStamp(bytes);
        } else {
            dataFrame(bytes);
        }
    }

    SourceCounts& counts() { return counts_; }

    // The text of a binary time stamp is made when a record or the end of the
    // file needs it: most stamps precede frames that the decoder drops.
    void settleTimeStamp()
    {
        if (stampPending_) {
            stampPending_ = false;
            stampText_.assign(state_.RxTimeText, stampMilliseconds_);
        }
    }

private:
    [[gnu::noinline]] void longFrame(const KissFrameView& frame)
    {
        const std::string_view bytes = frame.bytes;
        const auto type = static_cast<std::uint8_t>(bytes[0]);
        // A text time stamp of any length sets the receive time from its
        // first bytes, all that a record keeps of it.
        if (type == TimeStampType && (frame.utcPastBytes || HasUtc(bytes))) {
            ++counts_.timeStamps;
            textTimeStamp(bytes);
            return;
        }
        // The frame buffer holds 256 bytes: skip the frame, keep reading.
        if (log_)
            logFrame(host_, type, frame.length, " | longer than 256 bytes, skipped");
    }

    [[gnu::noinline]] void textTimeStamp(std::string_view frame)
    {
        const std::string_view rest = frame.substr(1);
        stampPending_ = false;
        state_.RxTimeText.resize(rest.size());
        CopyFrameBytes(state_.RxTimeText.data(), rest.data(), rest.size());
    }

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
                logFrame(host_, TimeStampType, frame.size(), " | binary time stamp needs 1 to 8 bytes, skipped");
            return;
        }
        stampMilliseconds_ = binaryTimeStamp(rest);
        stampPending_ = true;
    }

    [[gnu::noinline]] void dataFrame(std::string_view frame)
    {
        CopyFrameBytes(state_.frame.data(), frame.data(), frame.size());
        if (log_)
            logFrame(host_, static_cast<std::uint8_t>(frame[0]), frame.size());
        const bool layout112 = frame.size() == BeaconLength112 + 1;
        if (!layout112 && frame.size() != BeaconLength150 + 1)
            return;
        // The decoder's own first test, made here so that a dropped beacon
        // costs nothing more.
        if (!isSelectedSatellite())
            return;
        settleTimeStamp();
        if (layout112)
            DecodeMatchedBeacon112(state_, host_);
        else
            DecodeMatchedBeacon150(state_, host_);
    }

    // IsBeaconOf, remembering the source address bytes it answered for: the
    // same bytes give the same call sign, and a log holds the beacons of a
    // few satellites only. The last match, and the last few sources that
    // did not match, are compared whole as 48-bit numbers.
    bool isSelectedSatellite()
    {
        std::uint64_t source;
        std::memcpy(&source, state_.frame.data() + SourceCallIndex, sizeof source);
        source &= SourceMask;
        if (source == matchedSource_)
            return true;
        bool other = false;
        for (const std::uint64_t known : otherSources_)
            other |= known == source;
        if (other)
            return false;
        if (!IsBeaconOf(state_.frame, satellite_)) {
            otherSources_[nextOther_++ % otherSources_.size()] = source;
            return false;
        }
        matchedSource_ = source;
        return true;
    }

    TelemetryState& state_;
    DecoderHost& host_;
    bool log_; // asked once per file
    const std::string satellite_;
    // The six address bytes of a call sign; NoSource matches none.
    static constexpr std::uint64_t SourceMask =
        std::endian::native == std::endian::little ? (std::uint64_t{1} << 48) - 1 : ~std::uint64_t{0} << 16;
    static constexpr std::uint64_t NoSource = ~std::uint64_t{0};
    std::uint64_t matchedSource_ = NoSource;
    std::array<std::uint64_t, 8> otherSources_;
    std::size_t nextOther_ = 0;
    bool stampPending_ = false;
    MillisecondTimeText stampText_;
    std::uint64_t stampMilliseconds_ = 0;
    SourceCounts counts_;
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
    KissFrameHandler handler(state, host);
    try {
        while (const std::size_t got = source.read(chunk.data(), chunk.size()))
            splitter.feed(chunk.data(), got, handler);
    } catch (...) {
        handler.settleTimeStamp(); // the receive time as far as the file was read
        throw;
    }
    handler.settleTimeStamp();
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
