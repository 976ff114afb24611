/*
 * Keeps each listed satellite's beacon count and newest beacon, and decodes only that beacon when
 * rows are read. beacon() finds a frame's row through a small cache of source address bytes,
 * counts the beacon and copies its time and bytes into the row's tally, marking it pending. rows()
 * runs decodeNewest on pending tallies, which decodes the kept frame with a scratch state and a
 * silent host, and classify rates the values against the satellite's limits.
 */
#include "constellation_overview.h"

#include "beacon_decoder.h"
#include "receive_time.h"
#include "text_helpers.h"

#include <cstring>

namespace mardo {

// Splits on commas and trims each caption; "Battery Voltage, Foo" keeps only the first's index,
// and an empty list gives none.
std::vector<int> OverviewChannels(std::string_view captions)
{
    std::vector<int> channels;
    while (!captions.empty()) {
        const auto comma = captions.find(',');
        const std::string_view caption = TrimBlanks(captions.substr(0, comma));
        if (const auto channel = ChannelByCaption(caption))
            channels.push_back(*channel);
        if (comma == std::string_view::npos)
            break;
        captions.remove_prefix(comma + 1);
    }
    return channels;
}

ConstellationOverview::ConstellationOverview(std::vector<std::string> satellites, std::vector<int> channels,
                                             const LimitsTable* limits)
    : satellites_(std::move(satellites)), channels_(std::move(channels)), limits_(limits)
{
    scratch_.recordLimit = 0;
    clear();
}

void ConstellationOverview::clear()
{
    rows_.assign(satellites_.size(), {});
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i].callSign = satellites_[i];
    // Every cached source answer is dropped, so each source searches the list again.
    tallies_.assign(satellites_.size(), {});
    knownSources_.fill({NoSource, -1});
}

int ConstellationOverview::rowOf(const FrameBuffer& frame)
{
    // A log holds the beacons of a few call signs: each one's answer is
    // kept, found from the place its bytes hash to or one of the next few.
    std::uint64_t source;
    std::memcpy(&source, frame.data() + SourceCallIndex, sizeof source);
    source &= SourceCallMask;
    constexpr std::size_t Last = KnownSourcePlaces - 1;
    // Keeps the product's top KnownSourceBits bits: a start place of 0 to 63.
    std::size_t place = (source * 0x9E3779B97F4A7C15ULL) >> (64 - KnownSourceBits);
    for (std::size_t probe = 1;; ++probe, place = (place + 1) & Last) {
        const KnownSource& known = knownSources_[place];
        if (known.source == source) [[likely]]
            return known.row;
        // Stops at an empty place or after KnownSourceProbes places; place is then that empty
        // place or the last one probed, which the answer below overwrites.
        if (known.source == NoSource || probe == KnownSourceProbes)
            break;
    }
    int row = -1;
    // Of several matches the last in the list wins; a miss caches -1, so other call signs skip
    // this scan next time.
    for (std::size_t i = 0; i < satellites_.size(); ++i)
        if (IsBeaconOf(frame, satellites_[i]))
            row = static_cast<int>(i);
    knownSources_[place] = {source, row};
    return row;
}

void ConstellationOverview::beacon(const FrameBuffer& frame, bool layout112, const BeaconTime& time)
{
    const int index = rowOf(frame);
    if (index < 0)
        return;
    RowTally& tally = tallies_[static_cast<std::size_t>(index)];
    ++tally.beacons;
    // The newest by receive time; of equal times (or none readable) the later one.
    const auto seconds = time.binary ? MillisecondStampSeconds(time.milliseconds) : times_.seconds(time.text);
    // After the first beacon, a kept readable time yields only to a readable time at least as late
    // (kept 100 s: 90 is dropped, 100 replaces it); an unreadable kept time yields to any beacon.
    if (tally.beacons > 1 && tally.newestSeconds != NoTime && (!seconds || *seconds < tally.newestSeconds))
        return;
    tally.newestSeconds = seconds.value_or(NoTime);
    tally.timeIsNumber = time.binary;
    if (time.binary)
        tally.milliseconds = time.milliseconds;
    else
        keepText(tally, time.text);
    // The KISS type byte and the longer beacon's bytes, a size known when
    // compiling: copied in a few moves.
    std::memcpy(tally.frame.data(), frame.data(), tally.frame.size());
    tally.layout112 = layout112;
    tally.pending = true;
}

void ConstellationOverview::keepText(RowTally& tally, std::string_view text)
{
    constexpr std::size_t Block = 16;
    const std::size_t length = text.size();
    char* const to = tally.text.data();
    // Lengths 16 to 32 take two overlapping 16-byte copies (20 copies bytes 0-15, then 4-19); 1 to
    // 48 take one copy.
    if (length >= Block && length <= 2 * Block) {
        // A time's usual length: two overlapping moves, not a call.
        std::memcpy(to, text.data(), Block);
        std::memcpy(to + length - Block, text.data() + length - Block, Block);
    } else if (length <= tally.text.size() && length > 0) {
        std::memcpy(to, text.data(), length);
    } else {
        // textLength 0 tells decodeNewest to read longText.
        tally.longText.assign(text); // longer, or none at all
        tally.textLength = 0;
        return;
    }
    tally.textLength = static_cast<std::uint8_t>(length);
}

const std::vector<SatelliteOverview>& ConstellationOverview::rows() const
{
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        rows_[index].beacons = tallies_[index].beacons;
        if (tallies_[index].pending)
            decodeNewest(index);
    }
    return rows_;
}

void ConstellationOverview::decodeNewest(std::size_t index) const
{
    SatelliteOverview& row = rows_[index];
    RowTally& tally = tallies_[index];
    // Cleared first: the row is decoded again only after beacon() marks it.
    tally.pending = false;
    if (tally.timeIsNumber)
        timeText_.assign(row.newestRxTime, tally.milliseconds);
    else if (tally.textLength > 0)
        row.newestRxTime.assign(tally.text.data(), tally.textLength);
    else
        row.newestRxTime = tally.longText;
    std::memcpy(scratch_.frame.data(), tally.frame.data(), tally.frame.size());
    scratch_.RxTimeText = row.newestRxTime;
    scratch_.beginFile();
    row.values.clear();
    // Appends each overview channel's value of every record the decoder hands over, in channels_
    // order.
    scratch_.sink = [&](int, const TelemetryRecord& record) {
        for (const int channel : channels_)
            row.values.push_back(record.Values[static_cast<std::size_t>(channel)]);
    };
    if (tally.layout112)
        DecodeMatchedBeacon112(scratch_, host_);
    else
        DecodeMatchedBeacon150(scratch_, host_);
    classify(row);
}

void ConstellationOverview::classify(SatelliteOverview& row) const
{
    // Without a limits table every value stays Inside.
    row.levels.assign(row.values.size(), LimitLevel::Inside);
    if (!limits_)
        return;
    const SatelliteLimits& limits = limits_->forSatellite(row.callSign);
    for (std::size_t i = 0; i < row.values.size(); ++i)
        row.levels[i] = CheckLimits(limits[static_cast<std::size_t>(channels_[i])], row.values[i]).level;
}

} // namespace mardo
