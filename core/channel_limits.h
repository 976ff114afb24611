#pragma once

#include "channel_catalogue.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mardo {

// The four bounds of one channel; an infinite bound is no limit. A value
// equal to a bound is inside it.
struct ChannelBounds {
    static constexpr double None = std::numeric_limits<double>::infinity();
    double redLow = -None;
    double yellowLow = -None;
    double yellowHigh = None;
    double redHigh = None;

    bool any() const { return redLow != -None || yellowLow != -None || yellowHigh != None || redHigh != None; }
    bool operator==(const ChannelBounds&) const = default;
};

// How far out of its limits a value lies. Ordered: Red is worse than Yellow.
enum class LimitLevel : std::uint8_t { Inside, Yellow, Red };

// A value checked against its channel's bounds: the worst band it leaves and
// the bound it passed.
struct LimitCheck {
    LimitLevel level = LimitLevel::Inside;
    bool below = false; // below the low bound, else above the high one
    double bound = 0;

    bool outside() const { return level != LimitLevel::Inside; }
};

inline LimitCheck CheckLimits(const ChannelBounds& bounds, double value)
{
    if (value < bounds.redLow)
        return {LimitLevel::Red, true, bounds.redLow};
    if (value > bounds.redHigh)
        return {LimitLevel::Red, false, bounds.redHigh};
    if (value < bounds.yellowLow)
        return {LimitLevel::Yellow, true, bounds.yellowLow};
    if (value > bounds.yellowHigh)
        return {LimitLevel::Yellow, false, bounds.yellowHigh};
    return {};
}

// "below red 3300", "above yellow 4200": the bound as the CSV writes numbers.
// Empty for a value inside its limits.
std::string LimitCheckText(const LimitCheck& check, char decimalSeparator = '.');

// The bounds of every channel, by channel index.
using SatelliteLimits = std::array<ChannelBounds, ChannelCount>;

// The worst level of a record's values: the bounds side by side by kind, so
// that the channels are compared a vector at a time and without a branch,
// and only the pairs of channels where a bound is set. Most records are
// inside, and a run checks millions of them.
class RecordLimitCheck {
public:
    explicit RecordLimitCheck(const SatelliteLimits& limits)
    {
        for (std::size_t channel = 0; channel < ChannelCount; ++channel) {
            redLow_[channel] = limits[channel].redLow;
            yellowLow_[channel] = limits[channel].yellowLow;
            yellowHigh_[channel] = limits[channel].yellowHigh;
            redHigh_[channel] = limits[channel].redHigh;
        }
        for (std::size_t channel = 0; channel < Paired; channel += 2)
            if (limits[channel].any() || limits[channel + 1].any())
                pairs_[pairCount_++] = static_cast<std::uint8_t>(channel);
        lastBounded_ = Paired < ChannelCount && limits[ChannelCount - 1].any();
    }

    LimitLevel worst(const std::array<double, ChannelCount>& values) const
    {
        // Two channels a step in vectors that SSE2 holds, the last channel on its own.
        using Vector = double __attribute__((vector_size(16)));
        using Mask = long long __attribute__((vector_size(16)));
        Mask red{};
        Mask yellow{};
        for (std::size_t pair = 0; pair < pairCount_; ++pair) {
            const std::size_t channel = pairs_[pair];
            Vector v;
            Vector redLow, yellowLow, yellowHigh, redHigh;
            std::memcpy(&v, &values[channel], sizeof v);
            std::memcpy(&redLow, &redLow_[channel], sizeof v);
            std::memcpy(&yellowLow, &yellowLow_[channel], sizeof v);
            std::memcpy(&yellowHigh, &yellowHigh_[channel], sizeof v);
            std::memcpy(&redHigh, &redHigh_[channel], sizeof v);
            // Each comparison is -1 where true: subtracting them keeps a
            // count in the vector registers, where GCC turns an OR of them
            // into a select lane by lane (a quarter slower).
            red -= (v < redLow) | (v > redHigh);
            yellow -= (v < yellowLow) | (v > yellowHigh);
        }
        bool anyRed = (red[0] | red[1]) != 0;
        bool anyYellow = (yellow[0] | yellow[1]) != 0;
        if (lastBounded_) {
            constexpr std::size_t last = ChannelCount - 1;
            const double v = values[last];
            anyRed |= v < redLow_[last] || v > redHigh_[last];
            anyYellow |= v < yellowLow_[last] || v > yellowHigh_[last];
        }
        return anyRed ? LimitLevel::Red : anyYellow ? LimitLevel::Yellow : LimitLevel::Inside;
    }

private:
    static constexpr std::size_t Paired = ChannelCount / 2 * 2;

    alignas(16) std::array<double, ChannelCount> redLow_;
    alignas(16) std::array<double, ChannelCount> yellowLow_;
    alignas(16) std::array<double, ChannelCount> yellowHigh_;
    alignas(16) std::array<double, ChannelCount> redHigh_;
    std::array<std::uint8_t, Paired / 2> pairs_{}; // the first channel of each pair with a bound
    std::size_t pairCount_ = 0;
    bool lastBounded_ = false;
};

// The limits of a limits file: common lines, and sections that override them
// channel by channel for one satellite.
class LimitsTable {
public:
    // The bounds that apply to the beacons of callSign (compared without regard to case).
    const SatelliteLimits& forSatellite(std::string_view callSign) const;
    const SatelliteLimits& common() const { return common_; }
    // Whether any channel has a bound for any satellite.
    bool empty() const;

    // Sets one channel's bounds in the common lines (section empty) or in a
    // satellite's section.
    void set(std::string_view section, int channel, const ChannelBounds& bounds);
    // Whether the satellite's section sets this channel itself.
    bool sectionSets(std::string_view section, int channel) const;

private:
    struct Section {
        std::string callSign;
        std::array<bool, ChannelCount> own{}; // channels this section sets
        SatelliteLimits merged;               // own lines over the common ones
    };
    Section* find(std::string_view callSign);
    const Section* find(std::string_view callSign) const;

    SatelliteLimits common_;
    std::deque<Section> sections_;                       // grows without moving the sections made
    std::unordered_map<std::string, std::size_t> index_; // upper-case call sign -> its section
};

// A limits file read: the table and one message per line left out, the
// first MaxWarnings of them; a file of bad lines says no more than that.
struct LimitsFile {
    static constexpr std::size_t MaxWarnings = 100;

    LimitsTable table;
    std::vector<std::string> warnings; // limits.ini:2: "..." is not four numbers; ignored
    std::size_t moreWarnings = 0;      // the lines left out past those

    std::size_t warningCount() const { return warnings.size() + moreWarnings; }
};

// Reads the text of a limits file; fileName starts each warning. Lines are
//   Battery Voltage = 3300, 3500, 4200, 4300   (red low, yellow low, yellow high, red high)
// with a part left empty for no limit, "[T3TYB]" starting a satellite's
// section (one that is no MARDO satellite is named, and applies to its call
// sign), and "#" or ";" starting a comment. A line that sets a channel its
// part has set before replaces the earlier one, which is named. A warning
// shows its line cut short and with control characters escaped (ShownText).
LimitsFile ParseLimits(std::string_view text, std::string_view fileName);

// The file at path, read whole; throws FileError when it cannot be read (a
// folder among others).
LimitsFile ReadLimitsFile(const std::string& path, std::string_view fileName);

// The channel index of a caption as the CSV header writes it (any case), or nothing.
std::optional<int> ChannelByCaption(std::string_view caption);

} // namespace mardo
