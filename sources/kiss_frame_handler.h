#pragma once

#include "kiss_frame_splitter.h"

#include "core/beacon_decoder.h"
#include "core/date_time_text.h"
#include "core/decoder_host.h"
#include "core/frame_tap.h"
#include "core/telemetry_state.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace mardo {

// The KISS type byte of a frame that carries the receive time of the frames
// after it (a KISS log's own, or a peer's).
inline constexpr std::uint8_t KissTimeStampType = 9;

// One decoder log line: "TYPE | len:  | LENGTH", then remark, then CR LF.
void LogKissFrame(DecoderHost& host, std::uint8_t type, std::size_t length, std::string_view remark = {});

// The remark of a frame that the frame buffer cannot hold. A recording that
// keeps only its first recordedBytes says so.
std::string LongFrameRemark(std::size_t recordedBytes = 0);

// What a KISS reader does with each frame the splitter cuts: the counts, the
// log line, the copy into the frame buffer, the beacon length and call-sign
// tests and the decoder call. Where the receive time comes from is Time's:
// the time-stamp frames of a log, or the arrival of the bytes of a stream.
//
// Time has
//   void frameArrived(const KissFrameView&)   every frame, first
//   void timeStamp(std::string_view frame)     a type 9 frame that fits
//   bool longTimeStamp(const KissFrameView&)   a type 9 frame too long to fit:
//                                              true when it was taken as one
//   std::string longFrameRemark(const KissFrameView&)
//   void settle(TelemetryState&)               RxTimeText for the beacon now decoded
//   BeaconTime beaconTime(const TelemetryState&) the same time, its text not
//                                              written when it is a number
//   bool hasTime(const TelemetryState&)        false while there is no time yet
template <class Time> class KissFrameHandler {
public:
    KissFrameHandler(TelemetryState& state, DecoderHost& host, Time time)
        : state_(state), host_(host), time_(std::move(time)), log_(host.wantsLog()), satellite_(host.satelliteText())
    {
        forgetSources();
    }

    // Inlined into the splitter's loop, as are binary time stamps: they are
    // half the frames of a log. The rest is a call.
    [[gnu::always_inline]] void operator()(const KissFrameView& frame)
    {
        ++counts_.frames;
        time_.frameArrived(frame);
        const std::string_view bytes = frame.bytes;
        if (!frame.fits()) {
            longFrame(frame);
            return;
        }
        if (static_cast<std::uint8_t>(bytes[0]) == KissTimeStampType) {
            ++counts_.timeStamps;
            time_.timeStamp(bytes);
        } else {
            dataFrame(bytes);
        }
    }

    // Beacons of this call sign from the next frame on.
    void setSatellite(std::string satellite)
    {
        satellite_ = std::move(satellite);
        forgetSources();
    }

    Time& time() { return time_; }
    SourceCounts& counts() { return counts_; }
    const SourceCounts& counts() const { return counts_; }

private:
    [[gnu::noinline]] void longFrame(const KissFrameView& frame)
    {
        const auto type = static_cast<std::uint8_t>(frame.bytes[0]);
        if (type == KissTimeStampType && time_.longTimeStamp(frame)) {
            ++counts_.timeStamps;
            return;
        }
        // The frame buffer holds 256 bytes: skip the frame, keep reading.
        if (state_.allFrames && frame.keptWhole()) [[unlikely]]
            tapFrame(frame.kept);
        if (log_)
            LogKissFrame(host_, type, frame.length, time_.longFrameRemark(frame));
    }

    [[gnu::noinline]] void dataFrame(std::string_view frame)
    {
        if (state_.allFrames) [[unlikely]]
            tapFrame(frame);
        CopyFrameBytes(state_.frame.data(), frame.data(), frame.size());
        if (log_)
            LogKissFrame(host_, static_cast<std::uint8_t>(frame[0]), frame.size());
        const bool layout112 = frame.size() == BeaconLength112 + 1;
        if (!layout112 && frame.size() != BeaconLength150 + 1)
            return;
        if (state_.allBeacons) [[unlikely]]
            state_.allBeacons->beacon(state_.frame, layout112, time_.beaconTime(state_));
        // The decoder's own first test, made here so that a dropped beacon
        // costs nothing more.
        if (!isSelectedSatellite())
            return;
        time_.settle(state_);
        if (layout112)
            DecodeMatchedBeacon112(state_, host_);
        else
            DecodeMatchedBeacon150(state_, host_);
    }

    // The frame without its type byte, with the time a beacon would get.
    [[gnu::noinline]] void tapFrame(std::string_view frame)
    {
        TappedFrame tapped;
        tapped.bytes = {reinterpret_cast<const std::uint8_t*>(frame.data()) + 1, frame.size() - 1};
        tapped.time = time_.beaconTime(state_);
        tapped.hasTime = time_.hasTime(state_);
        state_.allFrames->frame(tapped);
    }

    // IsBeaconOf, remembering the source address bytes it answered for: the
    // same bytes give the same call sign, and a log holds the beacons of a
    // few satellites only. The last match, and the last few sources that
    // did not match, are compared whole as 48-bit numbers.
    bool isSelectedSatellite()
    {
        std::uint64_t source;
        std::memcpy(&source, state_.frame.data() + SourceCallIndex, sizeof source);
        source &= SourceCallMask;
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

    void forgetSources()
    {
        matchedSource_ = NoSource;
        otherSources_.fill(NoSource);
    }

    TelemetryState& state_;
    DecoderHost& host_;
    Time time_;
    bool log_; // asked once
    std::string satellite_;
    // The six address bytes of a call sign; NoSource matches none.
    static constexpr std::uint64_t NoSource = ~std::uint64_t{0};
    std::uint64_t matchedSource_ = NoSource;
    std::array<std::uint64_t, 8> otherSources_;
    std::size_t nextOther_ = 0;
    SourceCounts counts_;
};

} // namespace mardo
