#include "overview_commands.h"

#include "limits_commands.h"
#include "live_session.h"
#include "main_window.h"
#include "window_commands.h"

#include "view/overview_window.h"
#include "view/record_line.h"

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

OverviewCommands::OverviewCommands(MainWindow& window) : QObject(&window), window_(window)
{
    setObjectName("OverviewCommands");
    connect(window.actions().MnuOverview, &QAction::triggered, this, &OverviewCommands::showOverview);
    window.commands().files().setInputBeginsHook([this] { inputBegins(); });
    connect(&window.commands(), &WindowCommands::commandFinished, this, &OverviewCommands::refresh);
    connect(&window.live(), &LiveSession::refreshed, this, &OverviewCommands::refresh);
    connect(&window.limits(), &LimitsCommands::limitsChanged, this, &OverviewCommands::refresh);
    connect(&window.live(), &LiveSession::liveChanged, this, [this](bool live) {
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
    const std::string& chosen = window_.settings().overviewChannels;
    overview_ = std::make_unique<ConstellationOverview>(
        listedSatellites(*window_.recordLine()->satelliteList()),
        OverviewChannels(chosen.empty() ? DefaultOverviewChannels : std::string_view(chosen)));
    shown_ = new OverviewWindow(overview_->channels(), &window_);
    shown_->setNote(UnknownOverviewChannelsText(chosen));
    shown_->setAttribute(Qt::WA_DeleteOnClose);
    connect(shown_, &QDialog::finished, this, &OverviewCommands::closed);
    connect(shown_, &OverviewWindow::satelliteChosen, this, &OverviewCommands::chooseSatellite);
    window_.state().allBeacons = overview_.get();
    refresh();
    shown_->show();
    // What was read before the window opened passed nobody: read it again.
    window_.commands().decodeWholeInput();
}

OverviewWindow* OverviewCommands::overviewWindow() const
{
    return shown_;
}

void OverviewCommands::closed()
{
    window_.state().allBeacons = nullptr;
    overview_.reset();
}

void OverviewCommands::inputBegins()
{
    if (overview_)
        overview_->clear();
}

void OverviewCommands::refresh()
{
    if (shown_ && overview_)
        shown_->showRows(overview_->rows(), window_.limits().table());
}

void OverviewCommands::chooseSatellite(const QString& callSign)
{
    QComboBox* list = window_.recordLine()->satelliteList();
    if (const int index = list->findText(callSign); index >= 0)
        list->setCurrentIndex(index);
    list->setEditText(callSign);
    window_.commands().changeSatellite();
}

} // namespace mardo
