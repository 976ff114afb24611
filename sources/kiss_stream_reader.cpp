#include "kiss_stream_reader.h"

#include "core/beacon_decoder.h"
#include "core/date_time_text.h"

#include <string>

namespace mardo {

namespace {

constexpr std::uint8_t TimeStampType = 9;

void logFrame(DecoderHost& host, std::uint8_t type, std::size_t length, std::string_view remark = {})
{
    host.appendLog(std::to_string(type) + " | len:  | " + std::to_string(length) + std::string(remark) + "\r\n");
}

} // namespace

// The satellite is asked once; a window that changes it says so.
KissStreamReader::KissStreamReader(TelemetryState& state, DecoderHost& host, KissFrameObserver* observer)
    : state_(state), host_(host), observer_(observer), satellite_(host.satelliteText())
{
}

void KissStreamReader::feed(const char* bytes, std::size_t size, std::uint64_t arrivalMilliseconds)
{
    splitter_.feed(bytes, size, [&](const KissFrameView& view) { frame(view, arrivalMilliseconds); });
    if (observer_)
        observer_->segmentEnded();
}

void KissStreamReader::reconnected()
{
    splitter_ = KissFrameSplitter{};
}

SourceCounts KissStreamReader::counts() const
{
    SourceCounts counts = counts_;
    counts.bytesAfterLastFrame = splitter_.bytesAfterLastFend();
    return counts;
}

void KissStreamReader::frame(const KissFrameView& view, std::uint64_t arrivalMilliseconds)
{
    ++counts_.frames;
    const auto type = static_cast<std::uint8_t>(view.bytes[0]);
    if (!view.fits()) {
        // Not decoded, but recorded: whole up to the bytes the splitter keeps.
        if (observer_)
            observer_->frameArrived(view.kept, arrivalMilliseconds);
        if (host_.wantsLog())
            logFrame(host_, type, view.length,
                     view.keptWhole() || !observer_
                         ? " | longer than 256 bytes, skipped"
                         : " | longer than 256 bytes, skipped; recorded cut to its first " +
                               std::to_string(view.kept.size()) + " bytes");
        return;
    }
    if (observer_)
        observer_->frameArrived(view.bytes, arrivalMilliseconds);
    if (type == TimeStampType) {
        ++counts_.timeStamps;
        return;
    }
    CopyFrameBytes(state_.frame.data(), view.bytes.data(), view.bytes.size());
    if (host_.wantsLog())
        logFrame(host_, type, view.length);
    const bool layout112 = view.length == BeaconLength112 + 1;
    if ((!layout112 && view.length != BeaconLength150 + 1) || !IsBeaconOf(state_.frame, satellite_))
        return;
    arrivalText_.assign(state_.RxTimeText, arrivalMilliseconds);
    if (layout112)
        DecodeMatchedBeacon112(state_, host_);
    else
        DecodeMatchedBeacon150(state_, host_);
}

} // namespace mardo
