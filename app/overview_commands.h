#pragma once

#include "core/constellation_overview.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QString;

namespace mardo {

class MainWindow;
class OverviewWindow;

// The menu-bar command "Overview" and the window it opens. While the window
// is open, every beacon of any satellite that a run or a live pass decodes
// passes the overview on its way (the same pass that decodes the satellite
// shown); closed, nothing sees them. Opened after a run, it has the run's
// whole input decoded again, as a satellite change would. Its rows are
// brought up to date after each command, each live refresh and each change
// of the limits; a double click on a row chooses that satellite in the
// satellite list.
class OverviewCommands : public QObject {
    Q_OBJECT
public:
    explicit OverviewCommands(MainWindow& window);
    ~OverviewCommands() override;

    // The command: the window, made when closed, else to the front.
    void showOverview();
    // The open window, or nullptr.
    OverviewWindow* overviewWindow() const;
    // The open window's rows as the beacons so far make them.
    void refresh();

private:
    void closed();
    // A new input: no beacons yet.
    void inputBegins();
    void chooseSatellite(const QString& callSign);

    MainWindow& window_;
    std::unique_ptr<ConstellationOverview> overview_;
    QPointer<OverviewWindow> shown_;
};

} // namespace mardo
