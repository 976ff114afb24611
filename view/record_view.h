#pragma once

#include "channel_charts.h"
#include "core/telemetry_state.h"
#include "value_box_limits.h"

#include <QObject>

#include <array>
#include <optional>

namespace mardo {

class BottomLine;
class ChartLimitBands;
class ChannelGrid;
class ChartArea;
class KeyStateSource;
class RecordLine;

// The widgets the record view works on.
struct RecordViewWidgets {
    ChannelGrid& grid;
    RecordLine& recordLine;
    ChartArea& chartArea;
    BottomLine& bottomLine;
};

// One record in the channel grid, browsing with HScroll1, channel selection
// with Option1(i) and the chart style toggle Check1. Only records 1 to
// RecordCount are ever shown; the browse range is 1 to the larger of 1 and
// RecordCount.
class RecordView : public QObject {
    Q_OBJECT
public:
    RecordView(TelemetryState& state, RecordViewWidgets widgets, KeyStateSource& keys, QObject* parent = nullptr);

    // Record n into the value boxes and record labels; blank when n is no
    // record of the current run.
    void ShowRecord(int n);
    // The browse action: the counter "#position / maximum" and the record at
    // the browse position.
    void HScroll1_Change();
    // The channel-selection action.
    void Option1_Click(int index);
    // The style toggle: the single chart of the selected channel, redrawn.
    void Check1_Click();
    // Charts, each ending with the record at the browse position on screen.
    void ChartChannel(int channel);
    void ChartChannelGroup(int first, int second, int third);

    int SelectedChannel() const { return selectedChannel_; }
    // The channels of the chart shown when it is a group.
    const std::optional<std::array<int, 3>>& chartedGroup() const { return chartedGroup_; }

    // Records changed outside a decode run (live reception): the charts read
    // their receive times afresh at the next drawing.
    void recordsChanged();
    // The last chart again (one channel or a group), over the records now
    // held, for records that arrive while the user watches.
    void redrawChart();
    // Whether the record on screen is the newest one.
    bool onNewest() const;
    // Records arrived while the user watches, and `dropped` older ones left
    // a full store: on the newest record (or with follow) the view moves on
    // to the new newest; elsewhere it keeps the record looked at, which
    // moves down as older ones leave.
    void recordsArrived(long long dropped, bool follow = false);

    // The decoder's browse maximum as a record is added.
    void setBrowseMaximum(int maximum);
    // End of a decode run: channel 0 selected and charted, the record at the
    // browse position shown; without records an empty chart and view.
    void refreshAfterRun();
    // Empties the 33 value boxes (start of a File-open command).
    void clearValueBoxes();

    void setKeyStateSource(KeyStateSource& keys) { keys_ = &keys; }

    // The limits of the satellite shown (nullptr: none): the value boxes and
    // the single chart show them from now on.
    void setLimits(const SatelliteLimits* limits);
    const ValueBoxLimits& valueBoxLimits() const { return boxLimits_; }
    ChartLimitBands& chartLimitBands() const { return *bands_; }

private:
    void titleChartFrame(int channel);
    void highlightValueBox(int channel);
    std::optional<ChannelBounds> boundsOf(int channel) const;
    // The bounds of the channel charted alone, or of the group charted, to the chart.
    void showBands(int channel);
    void showGroupBands();

    TelemetryState& state_;
    RecordViewWidgets w_;
    KeyStateSource* keys_;
    ChannelCharts charts_;
    ValueBoxLimits boxLimits_;
    ChartLimitBands* bands_;
    int selectedChannel_ = 0;
    std::optional<std::array<int, 3>> chartedGroup_; // the last chart, when it was a group
};

} // namespace mardo
