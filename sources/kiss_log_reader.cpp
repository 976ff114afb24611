#include "kiss_log_reader.h"

#include "busy_pointer.h"
#include "input_file.h"
#include "kiss_stream.h"

#include "core/beacon_decoder.h"
#include "core/date_time_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace mardo {

namespace {

constexpr std::uint8_t Fend = 0xC0;
constexpr std::uint8_t Fesc = 0xDB;
constexpr std::uint8_t Tfend = 0xDC;
constexpr std::uint8_t Tfesc = 0xDD;
constexpr std::uint8_t TimeStampType = 9;

constexpr std::size_t ChunkSize = std::size_t{1} << 20;
constexpr std::size_t MaxTimeStampBytes = 8; // milliseconds in 64 bits

// One KISS frame as it arrives byte by byte, escapes undone on the way. Only
// the bytes that fit into the frame buffer are kept; a longer frame is only
// measured, so a file without FEND bytes cannot make it grow.
class FrameAssembler {
public:
    void start()
    {
        length_ = 0;
        rawBytes_ = 0;
        escapePending_ = false;
    }

    void push(std::uint8_t byte)
    {
        ++rawBytes_;
        if (escapePending_) {
            escapePending_ = false;
            if (byte == Tfend) {
                put(Fend);
                return;
            }
            if (byte == Tfesc) {
                put(Fesc);
                return;
            }
            put(Fesc); // FESC before any other byte stays as it is
        }
        if (byte == Fesc)
            escapePending_ = true;
        else
            put(byte);
    }

    // Call at the closing FEND.
    void finish()
    {
        if (escapePending_) {
            escapePending_ = false;
            put(Fesc); // FESC as the last byte of a piece
        }
    }

    bool empty() const { return rawBytes_ == 0; }
    std::size_t length() const { return length_; }
    bool fits() const { return length_ <= bytes_.size(); }
    std::string_view bytes() const
    {
        return {reinterpret_cast<const char*>(bytes_.data()), std::min(length_, bytes_.size())};
    }

private:
    void put(std::uint8_t byte)
    {
        if (length_ < bytes_.size())
            bytes_[length_] = byte;
        ++length_;
    }

    std::array<std::uint8_t, std::tuple_size_v<FrameBuffer>> bytes_{};
    std::size_t length_ = 0;
    std::size_t rawBytes_ = 0;
    bool escapePending_ = false;
};

void appendLine(DecoderHost& host, std::string line)
{
    line += "\r\n";
    host.appendLog(line);
}

std::string frameLogLine(std::uint8_t type, std::size_t length)
{
    return std::to_string(type) + " | len:  | " + std::to_string(length);
}

// "dd.MM.yyyy HH:mm:ss.mmm UTC" from milliseconds since 1970, most significant byte first.
std::string BinaryTimeStampText(std::string_view bytes)
{
    std::uint64_t milliseconds = 0;
    for (char c : bytes)
        milliseconds = (milliseconds << 8) | static_cast<unsigned char>(c);
    const double seconds = static_cast<double>(milliseconds / 1000);
    return DateTimeText(UnixSecondsToDateTime(seconds)) + "." + MillisecondDigits(milliseconds) + " UTC";
}

class KissFrameHandler {
public:
    KissFrameHandler(TelemetryState& state, DecoderHost& host) : state_(state), host_(host) {}

    void handle(const FrameAssembler& frame)
    {
        const std::string_view bytes = frame.bytes();
        const auto type = static_cast<std::uint8_t>(bytes[0]);
        if (!frame.fits()) {
            // The frame buffer holds 256 bytes: skip the frame, keep reading.
            appendLine(host_, frameLogLine(type, frame.length()) + " | longer than 256 bytes, skipped");
            return;
        }
        if (type == TimeStampType)
            timeStamp(bytes);
        else
            dataFrame(bytes);
    }

private:
    void timeStamp(std::string_view frame)
    {
        const std::string_view rest = frame.substr(1);
        if (frame.find("UTC") != std::string_view::npos) {
            state_.RxTimeText.assign(rest);
            return;
        }
        if (rest.empty() || rest.size() > MaxTimeStampBytes) {
            appendLine(host_,
                       frameLogLine(TimeStampType, frame.size()) + " | binary time stamp needs 1 to 8 bytes, skipped");
            return;
        }
        state_.RxTimeText = BinaryTimeStampText(rest);
    }

    void dataFrame(std::string_view frame)
    {
        std::copy(frame.begin(), frame.end(), state_.Frame.begin());
        appendLine(host_, frameLogLine(static_cast<std::uint8_t>(frame[0]), frame.size()));
        if (frame.size() == BeaconLength112 + 1)
            BeaconLayout112(state_, host_);
        else if (frame.size() == BeaconLength150 + 1)
            BeaconLayout150(state_, host_);
    }

    TelemetryState& state_;
    DecoderHost& host_;
};

// The number of FEND bytes, or -1 for an empty file.
long long countFends(ByteSource& source, std::span<char> chunk)
{
    long long fends = 0;
    bool anyByte = false;
    while (const std::size_t got = source.read(chunk.data(), chunk.size())) {
        anyByte = true;
        fends += std::count(chunk.data(), chunk.data() + got, static_cast<char>(Fend));
    }
    return anyByte ? fends : -1;
}

} // namespace

void DecodeKissStream(ByteSource& source, std::span<char> chunk, TelemetryState& state, DecoderHost& host)
{
    // The count comes first in the log, so the file is read twice rather
    // than held in memory.
    appendLine(host, "kiss frames: " + std::to_string(countFends(source, chunk)));
    source.rewind();

    // Bytes before the first FEND and after the last one are no frame.
    FrameAssembler frame;
    KissFrameHandler handler(state, host);
    bool afterFirstFend = false;
    while (const std::size_t got = source.read(chunk.data(), chunk.size())) {
        for (std::size_t i = 0; i < got; ++i) {
            const auto byte = static_cast<std::uint8_t>(chunk[i]);
            if (byte == Fend) {
                if (afterFirstFend) {
                    frame.finish();
                    if (!frame.empty())
                        handler.handle(frame);
                }
                afterFirstFend = true;
                frame.start();
            } else if (afterFirstFend) {
                frame.push(byte);
            }
        }
    }
}

void ReadKissLog(const std::string& path, TelemetryState& state, DecoderHost& host)
{
    BusyPointer busy(host);
    host.letEventsRun();
    state.beginFile();
    // A time stamp of an earlier file does not belong to this one.
    state.RxTimeText.clear();

    InputFile file(path);
    std::vector<char> chunk(ChunkSize);
    DecodeKissStream(file, chunk, state, host);

    busy.end();
    if (state.IgnoredBeacons > 0)
        host.reportIgnoredBeacons(state.IgnoredBeacons);
    host.refreshView();
}

} // namespace mardo
