/*
 * Keeps a limit level and an inside colour for each channel and colours that channel's value box
 * in the grid from both. showValue checks the value against the current limits and sets the
 * tooltip; setInsideColour changes the colour. Both end in paint, which recolours the box only
 * when something changed.
 */
#include "value_box_limits.h"

#include "channel_grid.h"
#include "latin1_text.h"
#include "limit_colours.h"
#include "window_colours.h"

#include <QLineEdit>

namespace mardo {

ValueBoxLimits::ValueBoxLimits(ChannelGrid& grid) : grid_(grid)
{
    inside_.fill(WindowBackground);
}

void ValueBoxLimits::setInsideColour(int channel, const QColor& colour)
{
    // at() throws for a channel outside 0 to ChannelCount - 1.
    inside_.at(static_cast<std::size_t>(channel)) = colour;
    paint(channel);
}

void ValueBoxLimits::showValue(int channel, std::optional<double> value, const QString& text, char decimalSeparator)
{
    const auto index = static_cast<std::size_t>(channel);
    LimitCheck check;
    // With no value or no limits, the check stays default-constructed, so the stored level is its
    // default.
    if (value && limits_)
        check = CheckLimits((*limits_)[index], *value);
    levels_.at(index) = check.level;
    QLineEdit* box = grid_.valueBox(channel);
    box->setToolTip(check.outside() ? text + "\n" + Latin1Text(LimitCheckText(check, decimalSeparator)) : text);
    paint(channel);
}

void ValueBoxLimits::paint(int channel)
{
    const auto index = static_cast<std::size_t>(channel);
    const LimitLevel level = levels_[index];
    QLineEdit* box = grid_.valueBox(channel);
    const QColor base = LimitBackground(level, inside_[index]);
    const QColor text = LimitText(level);
    QPalette palette = box->palette();
    // Setting an unchanged palette would still propagate it to the widget, so that is skipped.
    if (palette.color(QPalette::Base) == base && palette.color(QPalette::Text) == text)
        return; // browsing mostly changes nothing: no palette to propagate
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    box->setPalette(palette);
}

} // namespace mardo
