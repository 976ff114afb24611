/*
 * Renders the constellation overview as text lines or as semicolon CSV, one row per satellite in
 * the overview's order. Captions and units come from ChannelCatalogue, and numbers use the chosen
 * decimal separator.
 */
#include "overview_text.h"

#include "core/number_text.h"

namespace mardo::cli {

namespace {

// The receive time as a record keeps it: date and time of day.
std::string_view shownTime(const std::string& rxTime)
{
    // The first 19 characters hold date and time, as in "14.12.2026 03:00:00". Anything after them
    // is dropped, and a shorter text is kept whole.
    return std::string_view(rxTime).substr(0, 19);
}

const char* levelMark(LimitLevel level)
{
    switch (level) {
    case LimitLevel::Yellow:
        return " (yellow)";
    case LimitLevel::Red:
        return " (red)";
    case LimitLevel::Inside:
        break;
    }
    return "";
}

} // namespace

std::string OverviewText(const ConstellationOverview& overview, char decimalSeparator)
{
    std::string text;
    for (const SatelliteOverview& row : overview.rows()) {
        text += row.callSign;
        if (!row.hasBeacon()) {
            text += "  no beacon\n";
            continue;
        }
        // Singular only for exactly one: "1 beacon", but "0 beacons" and "14 beacons".
        text += "  " + std::to_string(row.beacons) + (row.beacons == 1 ? " beacon" : " beacons");
        text += "  newest ";
        text += shownTime(row.newestRxTime);
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            // row.values[i] belongs to overview.channels()[i], the catalogue index of the i-th
            // chosen channel.
            const ChannelInfo& channel = ChannelCatalogue[static_cast<std::size_t>(overview.channels()[i])];
            text += "  ";
            text += channel.caption;
            text += ' ';
            AppendGeneralNumberText(text, row.values[i], decimalSeparator);
            if (!channel.unit.empty()) {
                text += ' ';
                text += channel.unit;
            }
            text += levelMark(row.levels[i]);
        }
        text += '\n';
    }
    return text;
}

std::string OverviewCsv(const ConstellationOverview& overview, char decimalSeparator)
{
    std::string text = "satellite;beacons;newest";
    for (const int channel : overview.channels()) {
        text += ';';
        text += ChannelCatalogue[static_cast<std::size_t>(channel)].caption;
    }
    text += '\n';
    for (const SatelliteOverview& row : overview.rows()) {
        text += row.callSign + ';' + std::to_string(row.beacons) + ';';
        text += shownTime(row.newestRxTime);
        // The loop runs over the overview's channels, not the row's values. A satellite without
        // values therefore still gets one empty cell per channel, matching the header's column
        // count.
        for (std::size_t i = 0; i < overview.channels().size(); ++i) {
            text += ';';
            if (i < row.values.size())
                AppendGeneralNumberText(text, row.values[i], decimalSeparator);
        }
        text += '\n';
    }
    return text;
}

} // namespace mardo::cli
