#pragma once

#include "core/constellation_overview.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QString;

namespace mardo {

class MainWindow;
class OverviewWindow;

// The menu-bar command "Overview" and the window it opens. Every beacon of
// any satellite that a run or a live pass decodes passes an overview on its
// way (the same pass that decodes the satellites' records), so the window
// shows it at once, without reading the input again. Its rows are brought up
// to date after each command, each live refresh and each change of the
// limits; a double click on a row chooses that satellite in the satellite
// list.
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
    // A new input: no beacons yet.
    void inputBegins();
    // The overview of a run's whole input; live beacons add to it.
    void take(std::shared_ptr<ConstellationOverview> overview);
    std::shared_ptr<ConstellationOverview> emptyOverview() const;
    void chooseSatellite(const QString& callSign);

    MainWindow& window_;
    std::shared_ptr<ConstellationOverview> overview_;
    QPointer<OverviewWindow> shown_;
};

} // namespace mardo
