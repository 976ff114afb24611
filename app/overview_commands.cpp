/*
 * Ties the Overview menu command to one ConstellationOverview that collects beacons and to an
 * OverviewWindow that shows its rows. A new input or the start of live reception replaces the
 * overview with an empty one over the listed satellites, and a decoded run hands in its whole
 * overview. Each replacement is also published in TelemetryState::allBeacons, so live beacons add
 * to it. Finished commands, live refreshes and limit changes redraw the open window, and a
 * satellite chosen there is set in the satellite list before the commands switch to it.
 */
#include "overview_commands.h"

#include "limits_commands.h"
#include "live_session.h"
#include "settings_file.h"
#include "window_commands.h"

#include "core/telemetry_state.h"
#include "view/overview_window.h"

#include <QAction>
#include <QComboBox>

#include <string>
#include <string_view>
#include <vector>

namespace mardo {

namespace {

// The satellites of the list, in its order.
std::vector<std::string> listedSatellites(const QComboBox& list)
{
    std::vector<std::string> satellites;
    for (int i = 0; i < list.count(); ++i)
        satellites.push_back(list.itemText(i).toLatin1().toStdString());
    return satellites;
}

} // namespace

OverviewCommands::OverviewCommands(OverviewParts parts, QObject* parent) : QObject(parent), w_(parts)
{
    setObjectName("OverviewCommands");
    connect(w_.command, &QAction::triggered, this, &OverviewCommands::showOverview);
    connect(&w_.files, &FileCommands::inputBegins, this, &OverviewCommands::inputBegins);
    connect(&w_.files, &FileCommands::overviewDecoded, this, &OverviewCommands::take);
    connect(&w_.commands, &WindowCommands::commandFinished, this, &OverviewCommands::refresh);
    connect(&w_.live, &LiveSession::refreshed, this, &OverviewCommands::refresh);
    connect(&w_.limits, &LimitsCommands::limitsChanged, this, &OverviewCommands::refresh);
    // Only the start of live reception clears the beacons; its end keeps them and just redraws.
    connect(&w_.live, &LiveSession::liveChanged, this, [this](bool live) {
        if (live)
            inputBegins();
        refresh();
    });
}

// The window's state is gone by now: nothing of it is touched here.
OverviewCommands::~OverviewCommands() = default;

void OverviewCommands::showOverview()
{
    if (shown_) {
        shown_->raise();
        shown_->activateWindow();
        return;
    }
    // Opening before any input shows an empty overview built from the list and the settings.
    if (!overview_)
        take(emptyOverview());
    shown_ = new OverviewWindow(overview_->channels(), w_.windowParent);
    shown_->setNote(UnknownOverviewChannelsText(w_.settings.overviewChannels));
    // The window is deleted when closed; shown_ is a QPointer, so it turns null and the next
    // command builds a fresh window.
    shown_->setAttribute(Qt::WA_DeleteOnClose);
    connect(shown_, &OverviewWindow::satelliteChosen, this, &OverviewCommands::chooseSatellite);
    refresh();
    shown_->show();
}

std::shared_ptr<ConstellationOverview> OverviewCommands::emptyOverview() const
{
    const std::string& chosen = w_.settings.overviewChannels;
    // An empty OVERVIEW_CHANNELS falls back to DefaultOverviewChannels.
    return std::make_shared<ConstellationOverview>(
        listedSatellites(*w_.satelliteList),
        OverviewChannels(chosen.empty() ? DefaultOverviewChannels : std::string_view(chosen)));
}

void OverviewCommands::take(std::shared_ptr<ConstellationOverview> overview)
{
    overview_ = std::move(overview);
    // The state holds only a raw pointer; overview_ keeps the object alive until the next take
    // replaces it.
    w_.state.allBeacons = overview_.get(); // live beacons add to it
    refresh();
}

OverviewWindow* OverviewCommands::overviewWindow() const
{
    return shown_;
}

void OverviewCommands::inputBegins()
{
    take(emptyOverview());
}

void OverviewCommands::refresh()
{
    // Without an open window nothing is drawn; the rows come from the overview and are coloured
    // through the limits table.
    if (shown_ && overview_)
        shown_->showRows(overview_->rows(), w_.limits.table());
}

void OverviewCommands::chooseSatellite(const QString& callSign)
{
    QComboBox* list = w_.satelliteList;
    // A call sign missing from the list still goes into the edit text, so changeSatellite sees it
    // either way.
    if (const int index = list->findText(callSign); index >= 0)
        list->setCurrentIndex(index);
    list->setEditText(callSign);
    w_.commands.changeSatellite();
}

} // namespace mardo
