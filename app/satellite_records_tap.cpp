/*
 * Runs one streaming decode for several satellites. Each beacon's source address picks a satellite
 * through a small cache, and that satellite's tally is loaded into one shared TelemetryState. The
 * decoder for the beacon's layout then runs with a host that wants no log, and the sink appends
 * each record to that satellite's batch. Tallies are written back after every beacon, so each
 * satellite counts toward its own limit. beginFile resets the tallies only; batches stay until
 * takeBatches.
 */
#include "satellite_records_tap.h"

#include "core/beacon_decoder.h"
#include "core/decoder_host.h"

#include <cstring>
#include <utility>

namespace mardo {

class SatelliteRecordsTap::NoHost : public DecoderHost {
public:
    std::string satelliteText() const override { return {}; }
    bool wantsLog() const override { return false; }
};

namespace {

constexpr std::uint64_t NoSource = ~std::uint64_t{0};

} // namespace

SatelliteRecordsTap::SatelliteRecordsTap(std::vector<std::string> satellites, int recordLimit)
    : satellites_(std::move(satellites)), tallies_(satellites_.size()), batches_(satellites_.size())
{
    scratch_.recordLimit = recordLimit;
    // The sink runs inside the decode called from beacon, so current_ already names the satellite.
    scratch_.sink = [this](int, const TelemetryRecord& record) {
        batches_[static_cast<std::size_t>(current_)].push_back(record);
        ++waiting_;
    };
    // NoSource marks cache slots not filled yet.
    for (KnownSource& known : known_)
        known = {NoSource, -1};
}

void SatelliteRecordsTap::beginFile()
{
    for (Tally& tally : tallies_)
        tally = {};
}

int SatelliteRecordsTap::indexOf(const FrameBuffer& frame)
{
    std::uint64_t source;
    std::memcpy(&source, frame.data() + SourceCallIndex, sizeof source);
    source &= SourceCallMask;
    for (const KnownSource& known : known_)
        if (known.source == source)
            return known.index;
    int index = -1;
    // The first satellite in list order that IsBeaconOf accepts wins. A source matching none is
    // cached as -1, so later beacons from it skip the scan.
    for (std::size_t i = 0; i < satellites_.size() && index < 0; ++i)
        if (IsBeaconOf(frame, satellites_[i]))
            index = static_cast<int>(i);
    // Round-robin replacement: the seventeenth new source overwrites the first slot.
    known_[nextKnown_++ % known_.size()] = {source, index};
    return index;
}

void SatelliteRecordsTap::beacon(const FrameBuffer& frame, bool layout112, const BeaconTime& time)
{
    const int index = indexOf(frame);
    if (index < 0)
        return;
    Tally& tally = tallies_[static_cast<std::size_t>(index)];
    current_ = index;
    scratch_.RecordCount = tally.records;
    scratch_.ignoredBeacons = tally.ignored;
    scratch_.frame = frame;
    if (time.binary) {
        // Consecutive beacons often share one stamp.
        if (!lastWasNumber_ || lastMilliseconds_ != time.milliseconds)
            timeText_.assign(scratch_.RxTimeText, time.milliseconds);
        lastWasNumber_ = true;
        lastMilliseconds_ = time.milliseconds;
    } else {
        scratch_.RxTimeText.assign(time.text);
        lastWasNumber_ = false;
    }
    NoHost host;
    if (layout112)
        DecodeMatchedBeacon112(scratch_, host);
    else
        DecodeMatchedBeacon150(scratch_, host);
    tally.records = scratch_.RecordCount;
    tally.ignored = scratch_.ignoredBeacons;
}

std::vector<std::vector<TelemetryRecord>> SatelliteRecordsTap::takeBatches()
{
    std::vector<std::vector<TelemetryRecord>> taken(satellites_.size());
    // The swap leaves batches_ with one empty vector per satellite, ready for more records.
    std::swap(taken, batches_);
    waiting_ = 0;
    return taken;
}

} // namespace mardo
