#pragma once

#include "core/channel_limits.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace mardo {

class ChannelGrid;

// The value boxes' colours and tooltips by the limits of the satellite shown:
// a value out of yellow on amber, out of red on dark red, its tooltip saying
// which bound it passed ("below red 3300"); a value inside keeps the box's
// own colour (white, the highlight, or the grid's colour before any selection).
class ValueBoxLimits {
public:
    explicit ValueBoxLimits(ChannelGrid& grid);

    // nullptr: no limits in force.
    void setLimits(const SatelliteLimits* limits) { limits_ = limits; }
    const SatelliteLimits* limits() const { return limits_; }

    // The colour of a box whose value is inside its limits.
    void setInsideColour(int channel, const QColor& colour);
    // A channel's value as shown in its box, with its text; nothing: no record.
    void showValue(int channel, std::optional<double> value, const QString& text, char decimalSeparator);

    LimitLevel level(int channel) const { return levels_.at(static_cast<std::size_t>(channel)); }

private:
    void paint(int channel);

    ChannelGrid& grid_;
    const SatelliteLimits* limits_ = nullptr;
    std::array<QColor, ChannelCount> inside_;
    std::array<LimitLevel, ChannelCount> levels_{};
};

} // namespace mardo
