#pragma once

#include "kiss_frame_handler.h"
#include "kiss_frame_splitter.h"

#include "core/date_time_text.h"
#include "core/decoder_host.h"
#include "core/telemetry_state.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mardo {

// Wants every frame a live stream brings, as it arrives (a recording).
class KissFrameObserver {
public:
    virtual ~KissFrameObserver() = default;
    // One frame, escapes undone, type byte first; arrival in milliseconds since 1970 UTC.
    virtual void frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds) = 0;
    // After the frames of one piece of bytes: what arrived together may be
    // written together.
    virtual void segmentEnded() {}
};

// Decodes a KISS byte stream as it arrives from a TNC or modem, in pieces of
// any size. Each data frame's receive time is its arrival, written as a
// binary time stamp reads; time-stamp frames from the peer are passed on to
// the observer but set no time. Records go wherever the state sends them
// (its sink), log lines to the host. A frame longer than the frame buffer is
// logged and skipped, reading goes on; the observer still gets it, whole up to
// KissKeptFrameBytes, cut past them (the log says so).
class KissStreamReader {
public:
    KissStreamReader(TelemetryState& state, DecoderHost& host, KissFrameObserver* observer = nullptr);

    // Bytes that arrived at arrivalMilliseconds.
    void feed(const char* bytes, std::size_t size, std::uint64_t arrivalMilliseconds);
    // A new connection: the bytes of a frame cut off by the old one are dropped.
    void reconnected();
    // Beacons of this call sign from the next frame on; a frame that is only
    // partly here keeps its bytes.
    void setSatellite(std::string satellite) { handler_.setSatellite(std::move(satellite)); }

    // Frames and time stamps so far, and the bytes of an unfinished frame.
    SourceCounts counts() const;

private:
    // Each frame's receive time is the arrival of its last bytes; every
    // frame goes to the observer.
    class ArrivalTime {
    public:
        explicit ArrivalTime(KissFrameObserver* observer) : observer_(observer) {}
        void setArrival(std::uint64_t milliseconds) { arrival_ = milliseconds; }

        void frameArrived(const KissFrameView& frame)
        {
            // A frame too long to decode is still recorded, whole up to the
            // bytes the splitter keeps.
            if (observer_)
                observer_->frameArrived(frame.fits() ? frame.bytes : frame.kept, arrival_);
        }
        void timeStamp(std::string_view) {}
        bool longTimeStamp(const KissFrameView&) { return false; }
        std::string longFrameRemark(const KissFrameView& frame) const
        {
            return LongFrameRemark(frame.keptWhole() || !observer_ ? 0 : frame.kept.size());
        }
        void settle(TelemetryState& state) { text_.assign(state.RxTimeText, arrival_); }
        BeaconTime beaconTime(const TelemetryState&) const { return BeaconTime::ofMilliseconds(arrival_); }
        bool hasTime(const TelemetryState&) const { return true; }

    private:
        KissFrameObserver* observer_;
        std::uint64_t arrival_ = 0;
        MillisecondTimeText text_;
    };

    KissFrameObserver* observer_;
    KissFrameSplitter splitter_;
    KissFrameHandler<ArrivalTime> handler_;
};

} // namespace mardo
