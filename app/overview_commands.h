#pragma once

#include "core/constellation_overview.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QComboBox;
class QString;
class QWidget;

namespace mardo {

class FileCommands;
class LimitsCommands;
class LiveSession;
class OverviewWindow;
class WindowCommands;
struct StartupSettings;
struct TelemetryState;

// What the Overview works with: its menu command, the decodes and the live
// session whose beacons it shows, the limits its rows are coloured by, the
// satellite list a double click chooses in, and OVERVIEW_CHANNELS.
struct OverviewParts {
    QAction* command; // "Overview" on the menu bar
    FileCommands& files;
    WindowCommands& commands;
    LiveSession& live;
    const LimitsCommands& limits;
    TelemetryState& state; // live beacons pass the overview on their way
    const StartupSettings& settings;
    QComboBox* satelliteList;
    QWidget* windowParent;
};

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
    OverviewCommands(OverviewParts parts, QObject* parent);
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

    OverviewParts w_;
    std::shared_ptr<ConstellationOverview> overview_;
    QPointer<OverviewWindow> shown_;
};

} // namespace mardo
