#pragma once

#include "beacon_decoder.h"
#include "channel_limits.h"
#include "decoder_host.h"
#include "mardo_satellites.h"
#include "receive_time.h"
#include "telemetry_state.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mardo {

// The channels an overview shows unless conf.ini names others.
inline constexpr std::string_view DefaultOverviewChannels = "Battery Voltage, Battery Temp, MCU Temp, Number of Resets";

// Channel indices of a comma-separated list of captions (conf.ini
// OVERVIEW_CHANNELS); unknown captions are left out.
std::vector<int> OverviewChannels(std::string_view captions);

// One satellite's line of the overview.
struct SatelliteOverview {
    std::string callSign;
    long long beacons = 0;
    std::string newestRxTime;       // receive time of the newest beacon by receive time
    std::vector<double> values;     // the newest beacon's value of each overview channel
    std::vector<LimitLevel> levels; // each value against its satellite's limits
    bool hasBeacon() const { return beacons > 0; }
};

// Every satellite of a list side by side: the readers hand it each beacon of
// any call sign as they pass it, beside decoding the chosen satellite's.
class ConstellationOverview : public BeaconTap {
public:
    ConstellationOverview(std::vector<std::string> satellites, std::vector<int> channels,
                          const LimitsTable* limits = nullptr);

    void beacon(const FrameBuffer& frame, bool layout112, const BeaconTime& time) override;

    // The newest beacons are decoded here, not as they pass: a log holds
    // many beacons of each satellite and only the newest one is shown.
    const std::vector<SatelliteOverview>& rows() const;
    const std::vector<int>& channels() const { return channels_; }
    // A new run: no beacons yet.
    void clear();

private:
    class SilentHost : public DecoderHost {
    public:
        std::string satelliteText() const override { return {}; }
        bool wantsLog() const override { return false; }
    };

    int rowOf(const FrameBuffer& frame);
    void classify(SatelliteOverview& row) const;
    void decodeNewest(std::size_t index) const;

    // The newest beacon's receive time in seconds, NoTime when unreadable.
    static constexpr std::int64_t NoTime = std::numeric_limits<std::int64_t>::min();

    // What a beacon of a row changes, side by side for all rows. In a log in
    // time order every beacon is its satellite's newest so far, so keeping it
    // is the tap's main work: no text is allocated or copied through a call.
    struct RowTally {
        std::int64_t newestSeconds = NoTime;
        long long beacons = 0;
        std::uint64_t milliseconds = 0; // the newest time, when given as a number
        bool timeIsNumber = false;
        bool layout112 = true;
        bool pending = false;        // newer than what rows() decoded last
        std::uint8_t textLength = 0; // of text; 0: the text is in longText
        // The newest time's text, when given as text.
        std::array<char, 48> text{};
        // The KISS type byte and the longer beacon's bytes.
        std::array<std::uint8_t, BeaconLength150 + 1> frame{};
        std::string longText; // a longer text (a text stamp's rest)
    };
    static void keepText(RowTally& tally, std::string_view text);

    // Source address bytes seen and their rows (-1: not in the list), each
    // in the first free of the few places from where its bytes hash to;
    // with all of them taken, a source met later takes the last one.
    struct KnownSource {
        std::uint64_t source;
        int row;
    };
    static constexpr int KnownSourceBits = 6;
    static constexpr std::size_t KnownSourcePlaces = std::size_t{1} << KnownSourceBits;
    static constexpr std::size_t KnownSourceProbes = 4;
    // An empty place: the address bytes of a word never fill all of it.
    static constexpr std::uint64_t NoSource = ~std::uint64_t{0};

    std::vector<std::string> satellites_;
    std::vector<int> channels_;
    const LimitsTable* limits_;
    std::array<KnownSource, KnownSourcePlaces> knownSources_{};
    ReceiveTimeReader times_;
    mutable std::vector<RowTally> tallies_;
    mutable std::vector<SatelliteOverview> rows_;
    mutable MillisecondTimeText timeText_; // the text of a time given as a number
    mutable TelemetryState scratch_;       // decodes the newest beacons
    mutable SilentHost host_;
};

} // namespace mardo
