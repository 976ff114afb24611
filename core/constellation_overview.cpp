#include "constellation_overview.h"

#include "beacon_decoder.h"
#include "receive_time.h"
#include "text_helpers.h"

#include <cstring>

namespace mardo {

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
    newestSeconds_.assign(satellites_.size(), std::nullopt);
    newestFrames_.assign(satellites_.size(), {});
    knownSources_.fill(NoSource);
    sourcesKnown_ = 0;
    nextSource_ = 0;
}

int ConstellationOverview::rowOf(const FrameBuffer& frame)
{
    // A log holds the beacons of a few call signs, by turns: each one's
    // answer is kept.
    std::uint64_t source = 0;
    std::memcpy(&source, frame.data() + SourceCallIndex, 6);
    // All places compared, without a branch to guess wrong.
    int known = -1;
    for (std::size_t i = 0; i < KnownSources; ++i)
        known = knownSources_[i] == source ? static_cast<int>(i) : known;
    if (known >= 0)
        return knownRows_[static_cast<std::size_t>(known)];
    int row = -1;
    for (std::size_t i = 0; i < satellites_.size(); ++i)
        if (IsBeaconOf(frame, satellites_[i]))
            row = static_cast<int>(i);
    const std::size_t place = sourcesKnown_ < KnownSources ? sourcesKnown_++ : nextSource_++ % KnownSources;
    knownSources_[place] = source;
    knownRows_[place] = row;
    return row;
}

void ConstellationOverview::beacon(const FrameBuffer& frame, bool layout112, std::string_view rxTime)
{
    const int index = rowOf(frame);
    if (index < 0)
        return;
    SatelliteOverview& row = rows_[static_cast<std::size_t>(index)];
    ++row.beacons;
    // The newest by receive time; of equal times (or none readable) the later one.
    const auto seconds = times_.seconds(rxTime);
    auto& newest = newestSeconds_[static_cast<std::size_t>(index)];
    if (row.beacons > 1 && newest && (!seconds || *seconds < *newest))
        return;
    newest = seconds;
    row.newestRxTime.assign(rxTime);
    NewestFrame& kept = newestFrames_[static_cast<std::size_t>(index)];
    // The KISS type byte and the longer beacon's bytes, a size known when
    // compiling: copied in a few moves.
    std::memcpy(kept.frame.data(), frame.data(), BeaconLength150 + 1);
    kept.layout112 = layout112;
    kept.pending = true;
}

const std::vector<SatelliteOverview>& ConstellationOverview::rows() const
{
    for (std::size_t index = 0; index < rows_.size(); ++index)
        if (newestFrames_[index].pending)
            decodeNewest(index);
    return rows_;
}

void ConstellationOverview::decodeNewest(std::size_t index) const
{
    SatelliteOverview& row = rows_[index];
    NewestFrame& kept = newestFrames_[index];
    kept.pending = false;
    scratch_.frame = kept.frame;
    scratch_.RxTimeText = row.newestRxTime;
    scratch_.beginFile();
    row.values.clear();
    scratch_.sink = [&](int, const TelemetryRecord& record) {
        for (const int channel : channels_)
            row.values.push_back(record.Values[static_cast<std::size_t>(channel)]);
    };
    if (kept.layout112)
        DecodeMatchedBeacon112(scratch_, host_);
    else
        DecodeMatchedBeacon150(scratch_, host_);
    classify(row);
}

void ConstellationOverview::classify(SatelliteOverview& row) const
{
    row.levels.assign(row.values.size(), LimitLevel::Inside);
    if (!limits_)
        return;
    const SatelliteLimits& limits = limits_->forSatellite(row.callSign);
    for (std::size_t i = 0; i < row.values.size(); ++i)
        row.levels[i] = CheckLimits(limits[static_cast<std::size_t>(channels_[i])], row.values[i]).level;
}

} // namespace mardo
