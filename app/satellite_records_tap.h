#pragma once

#include "core/date_time_text.h"
#include "core/telemetry_state.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mardo {

// A reader's call sign that no source address gives (seven characters): a
// reader with it keeps nothing itself, the tap decodes every satellite.
inline constexpr std::string_view NoCallSign = "\x01\x01\x01\x01\x01\x01\x01";

// Decodes the beacons of several satellites in one pass over an input: a
// reader hands it every beacon, and each of the satellites gets the records
// that a decode for it alone would give, within the same record limit.
// Records wait in a batch per satellite until the caller takes them.
class SatelliteRecordsTap : public BeaconTap {
public:
    // One satellite's share of the file being read.
    struct Tally {
        int records = 0; // accepted in this file, also the number of the last one
        int ignored = 0; // arrived after the limit was reached
    };

    SatelliteRecordsTap(std::vector<std::string> satellites, int recordLimit);

    void beacon(const FrameBuffer& frame, bool layout112, const BeaconTime& time) override;

    // A new file: no records, none ignored.
    void beginFile();

    const std::vector<std::string>& satellites() const { return satellites_; }
    const std::vector<Tally>& tallies() const { return tallies_; }
    // The records that arrived since the last call, per satellite in list order.
    std::vector<std::vector<TelemetryRecord>> takeBatches();
    std::size_t waitingRecords() const { return waiting_; }

private:
    class NoHost;
    int indexOf(const FrameBuffer& frame);

    std::vector<std::string> satellites_;
    std::vector<Tally> tallies_;
    std::vector<std::vector<TelemetryRecord>> batches_;
    std::size_t waiting_ = 0;
    int current_ = 0;
    // Source address bytes met before and their satellite (-1: none of them).
    struct KnownSource {
        std::uint64_t source;
        int index;
    };
    std::array<KnownSource, 16> known_{};
    std::size_t nextKnown_ = 0;
    TelemetryState scratch_; // decodes one beacon at a time, streaming
    MillisecondTimeText timeText_;
    std::uint64_t lastMilliseconds_ = 0;
    bool lastWasNumber_ = false;
};

} // namespace mardo
