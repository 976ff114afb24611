#pragma once

// Driving the window's commands: an open dialog that answers as a test says,
// message boxes answered and remembered, and input files made of beacons.

#include "gui_fixture.h"

#include "app/connect_dialog.h"
#include "app/open_file_dialog.h"
#include "app/window_commands.h"
#include "tests/support/hex_text.h"
#include "tests/support/kiss_bytes.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mardo::test {

// Answers the open dialog from a queue: an empty queue cancels.
class ScriptedDialog : public OpenFileDialog {
public:
    std::deque<OpenDialogAnswer> answers;
    QStringList filters;             // one per time the dialog was shown
    std::function<void()> whileOpen; // runs while the dialog is "open"

    OpenDialogAnswer ask(QWidget* /*parent*/, const QString& filter) override
    {
        filters << filter;
        if (whileOpen)
            whileOpen();
        if (answers.empty())
            return {};
        OpenDialogAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// No busy pointer left behind by a command.
inline bool PointerIsNormal()
{
    return QGuiApplication::overrideCursor() == nullptr;
}

// Answers the Live menu's connect dialog with answer (none: cancelled) and
// keeps the address it was opened with.
class ScriptedConnectDialog : public ConnectDialog {
public:
    std::optional<KissServerAddress> answer;
    std::optional<KissServerAddress> proposal; // what the dialog was opened with

    std::optional<KissServerAddress> ask(QWidget* /*parent*/, const KissServerAddress& shown) override
    {
        proposal = shown;
        return answer;
    }
};

inline OpenDialogAnswer Chosen(const QStringList& paths)
{
    return {true, paths};
}

// Puts a scripted dialog into the window; the window owns it.
inline ScriptedDialog& ScriptTheOpenDialog(MainWindow& window)
{
    auto dialog = std::make_unique<ScriptedDialog>();
    ScriptedDialog& scripted = *dialog;
    window.commands().setOpenDialog(std::move(dialog));
    return scripted;
}

struct ShownMessageBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

// Closes every modal message box with OK as soon as it shows, and remembers it.
class MessageBoxAnswerer : public QObject {
public:
    std::vector<ShownMessageBox> shown;

    MessageBoxAnswerer()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown.push_back({box->windowTitle(), box->text(), box->icon()});
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(5);
    }

private:
    QTimer timer_;
};

// A beacon of the test fixture: record values come from n (see BeaconOf).
struct Beacon {
    int n;
    std::string satellite = "T1OFK";
};

// Beacons n = first, first + 1, ... of one satellite.
inline std::vector<Beacon> Beacons(int first, int count, const std::string& satellite = "T1OFK")
{
    std::vector<Beacon> beacons;
    for (int n = first; n < first + count; ++n)
        beacons.push_back({n, satellite});
    return beacons;
}

inline std::vector<Beacon> operator+(std::vector<Beacon> a, const std::vector<Beacon>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A KISS log: a text time stamp before every beacon.
inline std::string KissLogOf(const std::vector<Beacon>& beacons)
{
    std::vector<std::string> bodies;
    for (const Beacon& beacon : beacons) {
        bodies.push_back(KissTextTimeStamp(RxTimeOf(beacon.n) + " UTC"));
        bodies.push_back(KissDataFrame(BeaconOf(beacon.n, beacon.satellite).bytes()));
    }
    return KissStream(bodies);
}

// A SatNOGS export, lines written last beacon first: the reader decodes from
// the last line up, so the records come in the order of beacons.
inline std::string SatnogsExportOf(const std::vector<Beacon>& beacons, std::string_view lineEnd = "\r\n")
{
    std::string text;
    for (auto beacon = beacons.rbegin(); beacon != beacons.rend(); ++beacon) {
        text += "2022-02-17 10:00:00|";
        text += HexText(BeaconOf(beacon->n, beacon->satellite).bytes());
        text += lineEnd;
    }
    return text;
}

} // namespace mardo::test
