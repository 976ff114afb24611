#pragma once

#include "core/channel_limits.h"
#include "core/constellation_overview.h"

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>

#include <string_view>
#include <vector>

class QLabel;
class QTableWidget;

namespace mardo {

// The receive time of a newest beacon in one form, whatever the input wrote:
// "2026-12-14 03:00:00" (UTC); a time that cannot be read as it stands.
QString OverviewTimeText(std::string_view rxTime);

// The captions of conf.ini's OVERVIEW_CHANNELS that name no channel, in a
// message; empty when every one names a channel.
QString UnknownOverviewChannelsText(std::string_view captions);

// Where a window of frame size `size` goes beside the main window's frame
// `beside` on `screen`: to its right where there is room, else to its left,
// else as far right as the screen allows; at the main window's top, kept on
// the screen.
QPoint PlaceBeside(const QRect& beside, const QSize& size, const QRect& screen);

// "MARDO Constellation": every satellite of the list side by side, one row
// each: its beacons, the receive time of the newest, and the newest values
// of the overview channels, each coloured by its satellite's limits as the
// value boxes are, with the band and bound in its tooltip. A double click on
// a row chooses that satellite. The columns are as wide as their widest
// possible text from the start, so the window keeps its width as beacons
// arrive; it can be resized and scrolls what does not fit.
class OverviewWindow : public QDialog {
    Q_OBJECT
public:
    // channels: the overview's channel indices, one column each.
    explicit OverviewWindow(const std::vector<int>& channels, QWidget* parent = nullptr);

    // The rows as they are now; limits: nullptr for no limits in force.
    void showRows(const std::vector<SatelliteOverview>& rows, const LimitsTable* limits);
    // A line under the table (a setting it could not follow); empty: none.
    void setNote(const QString& note);

    QTableWidget* table() const { return table_; }
    QLabel* note() const { return note_; }

    // The column of the overview channel at index (0 the first).
    static int channelColumn(int index) { return FirstChannelColumn + index; }
    static constexpr int BeaconsColumn = 1;
    static constexpr int NewestColumn = 2;

signals:
    // A row was double-clicked: the satellite it shows.
    void satelliteChosen(const QString& callSign);

protected:
    void showEvent(QShowEvent* event) override;

private:
    static constexpr int FirstChannelColumn = 3;

    void fitColumns();
    void showRow(int row, const SatelliteOverview& overview, const SatelliteLimits* limits);
    void setCell(int row, int column, const QString& text, const LimitCheck& check = {});

    std::vector<int> channels_;
    QTableWidget* table_ = nullptr;
    QLabel* note_ = nullptr;
    bool placed_ = false;
};

} // namespace mardo
