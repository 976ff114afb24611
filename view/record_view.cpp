/*
 * Drives the record part of the main window. It shows one record in the value boxes and labels,
 * keeps the browse scroll bar and its counter in step, and charts the selected channel or a
 * three-channel group through ChannelCharts, with limit bands drawn by ChartLimitBands. The
 * constructor routes selector clicks, browser moves and the style checkbox to Option1_Click,
 * HScroll1_Change and Check1_Click. selectedChannel_ and chartedGroup_ remember the last chart, so
 * redrawChart and setLimits can repeat it. Every successful chart ends with HScroll1_Change, so
 * the record shown is the one the counter names.
 */
#include "record_view.h"

#include "bottom_line.h"
#include "channel_grid.h"
#include "chart_area.h"
#include "chart_limit_bands.h"
#include "chart_rules.h"
#include "decimal_separator.h"
#include "key_state.h"
#include "latin1_text.h"
#include "record_line.h"
#include "window_colours.h"

#include "core/number_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace mardo {

RecordView::RecordView(TelemetryState& state, RecordViewWidgets widgets, KeyStateSource& keys, QObject* parent)
    : QObject(parent), state_(state), w_(widgets), keys_(&keys), charts_(state, widgets.grid, widgets.chartArea),
      boxLimits_(widgets.grid), bands_(new ChartLimitBands(*widgets.chartArea.chart()))
{
    connect(w_.grid.selectors(), &QButtonGroup::idClicked, this, [this](int channel) { Option1_Click(channel); });
    connect(w_.bottomLine.browser(), &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
    connect(w_.chartArea.styleBox(), &QCheckBox::toggled, this, [this] { Check1_Click(); });
}

void RecordView::ShowRecord(int n)
{
    // Record numbers start at 1. Zero, a negative number or anything past RecordCount blanks the
    // boxes and record labels.
    const bool isRecord = n >= 1 && n <= state_.RecordCount;
    if (!isRecord) {
        clearValueBoxes();
        w_.recordLine.pathLabel()->clear();
        w_.recordLine.obcTimeLabel()->clear();
        w_.recordLine.rxTimeLabel()->clear();
        return;
    }
    const TelemetryRecord& record = state_.store.slot(n);
    const char separator = DecimalSeparator();
    for (int channel = 0; channel < ChannelCount; ++channel) {
        const auto index = static_cast<std::size_t>(channel);
        QLineEdit* box = w_.grid.valueBox(channel);
        const QString text =
            Latin1Text(ChannelValueText(record.Values.at(index), ChannelCatalogue.at(index).format, separator));
        box->setText(text);
        box->setCursorPosition(0); // should a value not fit, its first digits show
        // Passes both the raw value and the text shown, so the box can be coloured by its limits.
        boxLimits_.showValue(channel, record.Values[index], text, separator);
    }
    w_.recordLine.pathLabel()->setText(Latin1Text(record.PathText));
    w_.recordLine.obcTimeLabel()->setText("OBC Time: " + Latin1Text(record.ObcTime));
    w_.recordLine.rxTimeLabel()->setText(Latin1Text(record.RxTime));
}

void RecordView::HScroll1_Change()
{
    const QScrollBar* browser = w_.bottomLine.browser();
    // With no records the counter reads "#0 / 0", whatever the scroll bar holds, and ShowRecord(0)
    // blanks the view.
    if (state_.RecordCount == 0) {
        w_.bottomLine.counter()->setText("#0 / 0");
        ShowRecord(0);
        return;
    }
    // For example, position 5 with 12 records held reads "#5 / 12". The maximum follows
    // RecordCount through setBrowseMaximum.
    w_.bottomLine.counter()->setText(QString("#%1 / %2").arg(browser->value()).arg(browser->maximum()));
    ShowRecord(browser->value());
}

void RecordView::titleChartFrame(int channel)
{
    const QString caption = w_.grid.selector(channel)->text();
    const QString unit = w_.grid.unitLabel(channel)->text();
    // The title is the selector caption, with the unit in parentheses when the unit label is not
    // empty.
    w_.chartArea.setTitle(unit.isEmpty() ? caption : caption + " (" + unit + ")");
}

void RecordView::highlightValueBox(int channel)
{
    // All other boxes go back to normal before the chosen one is highlighted, so exactly one box
    // is highlighted.
    for (int other = 0; other < ChannelCount; ++other) {
        if (other != channel)
            boxLimits_.setInsideColour(other, ValueNormal);
    }
    w_.grid.selector(channel)->setChecked(true); // the group clears the others
    boxLimits_.setInsideColour(channel, ValueHighlight);
}

void RecordView::Option1_Click(int index)
{
    // Indexes out of range are ignored, so selectedChannel_ always names a real channel.
    if (index < 0 || index >= ChannelCount)
        return;
    selectedChannel_ = index;
    titleChartFrame(index);
    highlightValueBox(index);

    // With the group modifier held, a channel that belongs to a group charts all three channels of
    // its group.
    if (GroupModifierHeld(*keys_)) {
        if (const auto group = ChannelGroup(index)) {
            ChartChannelGroup((*group)[0], (*group)[1], (*group)[2]);
            return;
        }
    }
    // Also with the modifier on a channel outside the groups, so that the
    // chart always shows the channel the frame is titled after.
    ChartChannel(index);
}

void RecordView::Check1_Click()
{
    ChartChannel(selectedChannel_);
}

// After a chart the grid, the labels and the counter show the record at the
// browse position, so the user keeps their place and Write TLM File writes
// what the counter names.
void RecordView::ChartChannel(int channel)
{
    // The group is cleared first, so a later redrawChart repeats this single chart.
    chartedGroup_.reset();
    // The bands and the record are refreshed only when chartChannel reports success.
    if (charts_.chartChannel(channel)) {
        showBands(channel);
        HScroll1_Change();
    }
}

void RecordView::ChartChannelGroup(int first, int second, int third)
{
    // The group is remembered before charting, even when charting fails.
    chartedGroup_ = {first, second, third};
    if (charts_.chartChannelGroup(first, second, third)) {
        showGroupBands();
        HScroll1_Change();
    }
}

void RecordView::redrawChart()
{
    if (chartedGroup_)
        ChartChannelGroup((*chartedGroup_)[0], (*chartedGroup_)[1], (*chartedGroup_)[2]);
    else
        ChartChannel(selectedChannel_);
}

std::optional<ChannelBounds> RecordView::boundsOf(int channel) const
{
    const SatelliteLimits* limits = boxLimits_.limits();
    // Returns nullopt when no limits are in force, and the bands take that as "no bounds".
    return limits ? std::optional((*limits)[static_cast<std::size_t>(channel)]) : std::nullopt;
}

void RecordView::showBands(int channel)
{
    bands_->showOne(boundsOf(channel));
}

void RecordView::showGroupBands()
{
    const std::array<int, 3>& group = *chartedGroup_;
    bands_->show({boundsOf(group[0]), boundsOf(group[1]), boundsOf(group[2])});
}

void RecordView::setLimits(const SatelliteLimits* limits)
{
    boxLimits_.setLimits(limits);
    // Without records the bands are left alone. HScroll1_Change still recolours the value boxes in
    // every case.
    if (state_.RecordCount > 0) {
        if (chartedGroup_)
            showGroupBands();
        else
            showBands(selectedChannel_);
    }
    HScroll1_Change();
}

bool RecordView::onNewest() const
{
    const QScrollBar* browser = w_.bottomLine.browser();
    return browser->value() >= browser->maximum();
}

void RecordView::recordsArrived(long long dropped, bool follow)
{
    QScrollBar* browser = w_.bottomLine.browser();
    // Read before the maximum grows: being on the newest record means the value is at or past the
    // old maximum.
    const bool toNewest = follow || onNewest();
    setBrowseMaximum(state_.RecordCount);
    {
        const QSignalBlocker quiet(browser); // the chart below shows the record once
        // For example, while viewing record 10 with 3 dropped, the view moves to 7. The position
        // stays at 1 or above when more records are dropped than the position. The blocked signal
        // keeps HScroll1_Change from running here; redrawChart runs it once charting succeeds.
        browser->setValue(toNewest ? state_.RecordCount
                                   : static_cast<int>(std::max<long long>(1, browser->value() - dropped)));
    }
    recordsChanged(); // a full store changes them at the same count
    redrawChart();
}

void RecordView::recordsChanged()
{
    charts_.recordsChanged();
}

void RecordView::setBrowseMaximum(int maximum)
{
    // The browse range never drops below 1, even with no records.
    w_.bottomLine.browser()->setMaximum(std::max(1, maximum));
}

void RecordView::refreshAfterRun()
{
    charts_.recordsChanged();
    setBrowseMaximum(state_.RecordCount);
    // The button is checked here because Option1_Click is called directly and not through a click
    // on the group.
    w_.grid.selector(0)->setChecked(true);
    Option1_Click(0);
    if (state_.RecordCount == 0)
        charts_.clear(); // no other file's chart under this file's name
    HScroll1_Change();
}

void RecordView::clearValueBoxes()
{
    for (int channel = 0; channel < ChannelCount; ++channel) {
        w_.grid.valueBox(channel)->clear();
        // A value box shows no value and no text, which resets its limit colouring.
        boxLimits_.showValue(channel, std::nullopt, {}, '.');
    }
}

} // namespace mardo
