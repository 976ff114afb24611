#pragma once

#include "core/channel_limits.h"
#include "core/constellation_overview.h"

#include <QDialog>

#include <vector>

class QTableWidget;

namespace mardo {

// "MARDO Constellation": every satellite of the list side by side, one row
// each: its beacons, the receive time of the newest, and the newest values
// of the overview channels, each coloured by its satellite's limits as the
// value boxes are. A double click on a row chooses that satellite.
class OverviewWindow : public QDialog {
    Q_OBJECT
public:
    // channels: the overview's channel indices, one column each.
    explicit OverviewWindow(const std::vector<int>& channels, QWidget* parent = nullptr);

    // The rows as they are now; limits: nullptr for no limits in force.
    void showRows(const std::vector<SatelliteOverview>& rows, const LimitsTable* limits);

    QTableWidget* table() const { return table_; }

    // The column of the overview channel at index (0 the first).
    static int channelColumn(int index) { return FirstChannelColumn + index; }
    static constexpr int BeaconsColumn = 1;
    static constexpr int NewestColumn = 2;

signals:
    // A row was double-clicked: the satellite it shows.
    void satelliteChosen(const QString& callSign);

private:
    static constexpr int FirstChannelColumn = 3;

    void showRow(int row, const SatelliteOverview& overview, const SatelliteLimits* limits);
    void setCell(int row, int column, const QString& text, LimitLevel level = LimitLevel::Inside);

    std::vector<int> channels_;
    QTableWidget* table_ = nullptr;
};

} // namespace mardo
