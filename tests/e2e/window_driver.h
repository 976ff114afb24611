#pragma once

// Drives the real program on a virtual X screen with xdotool, as a person
// would: each step waits for what it acts on to show, never for a fixed time.

#include "xvfb_session.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <optional>
#include <utility>

namespace mardo::test {

constexpr int WindowWaitMs = 20000;
// How long a click on the menu bar is given to show its menu before it is
// taken as lost and made again.
constexpr int MenuAnswerMs = 2000;
const QString MainWindowName = "^MARDO-x Telemetry Beacon Decoder";
const QString OpenDialogName = "^Open$"; // the title Qt's dialog gives itself
// A point on the first entry of the menu bar ("File"), in window pixels.
const QStringList FileMenuPoint = {"12", "8"};

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WaitFor(const std::function<bool()>& condition, int waitMs = WindowWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > waitMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// How many pixels of area in picture pass test, which is given each pixel.
template <typename PixelTest> int PixelsWhere(const QImage& picture, const QRect& area, const PixelTest& test)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += test(picture.pixel(x, y)) ? 1 : 0;
    return count;
}

// How many pixels of area in picture are of colour; a picture of the screen
// has no transparency, so alpha is left aside.
inline int PixelsOf(const QImage& picture, const QRect& area, const QColor& colour)
{
    const QRgb wanted = colour.rgb() & RGB_MASK;
    return PixelsWhere(picture, area, [wanted](QRgb pixel) { return (pixel & RGB_MASK) == wanted; });
}

class WindowDriver {
public:
    WindowDriver(const XvfbSession& xvfb, QProcess& program) : xvfb_(xvfb), program_(program) {}

    // Whether the program still runs. QProcess learns of an end only in an
    // event loop or a wait, and this test has no loop: without the wait the
    // state would say Running long after the program ended.
    bool programRunning() const
    {
        if (program_.state() == QProcess::Running)
            program_.waitForFinished(0);
        return program_.state() == QProcess::Running;
    }

    // Starts the program with arguments in folder (the test's own when empty)
    // and waits for its main window: its id, or empty when none showed
    // (programEnd() says why). It runs on the virtual screen in the C.UTF-8
    // locale, so numbers read the same on any machine, with variables added
    // to its environment; what it writes is kept for programEnd().
    QString startProgram(const QStringList& arguments, const QString& folder = {},
                         const QList<std::pair<QString, QString>>& variables = {}) const
    {
        QProcessEnvironment environment = xvfb_.environment();
        environment.insert("LC_ALL", "C.UTF-8");
        // A settings folder of the test's own, unless it names one: the
        // window starts at its default size, and the user's files stay untouched.
        environment.insert("XDG_CONFIG_HOME", freshConfig_.path());
        for (const auto& [name, value] : variables)
            environment.insert(name, value);
        program_.setProcessEnvironment(environment);
        program_.setWorkingDirectory(folder);
        program_.setProcessChannelMode(QProcess::MergedChannels);
        program_.start(MARDO_PROGRAM, arguments);
        if (!program_.waitForStarted(5000))
            return {};
        return waitForWindow(MainWindowName);
    }

    // How the program ended, with what it wrote, for a failure message.
    QString programEnd() const
    {
        if (programRunning())
            return "still running";
        if (program_.error() == QProcess::FailedToStart)
            return "did not start: " + program_.errorString();
        const QString how = program_.exitStatus() == QProcess::CrashExit
                                ? QString("crashed, signal %1").arg(program_.exitCode())
                                : QString("ended, exit status %1").arg(program_.exitCode());
        return how + ": " + QString::fromLocal8Bit(program_.readAll());
    }

    // Runs xdotool on the virtual screen; its output, or nothing on failure.
    std::optional<QString> xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(xvfb_.environment());
        tool.start(MARDO_XDOTOOL, arguments);
        if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        if (tool.exitCode() != 0)
            return std::nullopt;
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    // The visible window whose name matches, once it is there.
    QString waitForWindow(const QString& name) const
    {
        QString id;
        WaitFor([&] {
            const auto found = xdotool({"search", "--onlyvisible", "--name", name});
            if (found && !found->isEmpty())
                id = found->split('\n').first();
            return !id.isEmpty() || !programRunning();
        });
        return id;
    }

    bool windowGone(const QString& name) const
    {
        return WaitFor([&] {
            const auto found = xdotool({"search", "--onlyvisible", "--name", name});
            return !found || found->isEmpty();
        });
    }

    // The program's windows on the screen now (main window, menus, dialogs).
    QStringList visibleWindows() const
    {
        const auto found = xdotool({"search", "--onlyvisible", "--pid", QString::number(program_.processId())});
        return found && !found->isEmpty() ? found->split('\n') : QStringList{};
    }

    // Clicks the File entry of the menu bar and waits until its menu shows:
    // a window of the program that was not there before. A click that lands
    // while the window is still busy (a file decoding after a dialog closed)
    // can come to nothing; as a person would, it clicks again while no menu
    // has shown.
    QString openFileMenu(const QString& window) const
    {
        const QStringList before = visibleWindows();
        QString menu;
        const auto menuShown = [&] {
            for (const QString& id : visibleWindows())
                if (!before.contains(id))
                    menu = id;
            return !menu.isEmpty();
        };
        WaitFor([&] {
            if (!xdotool(QStringList{"mousemove", "--window", window} + FileMenuPoint + QStringList{"click", "1"}))
                return !programRunning();
            return WaitFor(menuShown, MenuAnswerMs) || !programRunning();
        });
        return menu;
    }

    // From the open menu, Right to the next menu of the bar; true once it shows.
    bool nextMenu(const QString& openMenu) const
    {
        if (!xdotool({"key", "Right"}))
            return false;
        return WaitFor([&] {
            const QStringList shown = visibleWindows();
            return !shown.contains(openMenu) && shown.size() > 1;
        });
    }

    // Where a window is on the screen, frame and menu bar included.
    std::optional<QRect> windowGeometry(const QString& window) const
    {
        const auto geometry = xdotool({"getwindowgeometry", "--shell", window});
        if (!geometry)
            return std::nullopt;
        QHash<QString, int> values;
        for (const QString& line : geometry->split('\n'))
            values[line.section('=', 0, 0)] = line.section('=', 1).toInt();
        return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
    }

    // The whole text of a line of the window, taken as a person would: a
    // click into it at point (window pixels), all of it selected and copied,
    // and the clipboard read. Nothing when a step did not come through; a
    // copy the program has not made yet leaves the text copied before. The
    // click is a middle one, which gives the line the focus as a left one
    // does: a left click on the status line opens the Messages window.
    std::optional<QString> copiedLineText(const QString& window, QPoint point) const
    {
        if (!xdotool({"mousemove", "--window", window, QString::number(point.x()), QString::number(point.y()), "click",
                      "2"}) ||
            !xdotool({"key", "ctrl+a", "ctrl+c"}))
            return std::nullopt;
        QProcess reader;
        reader.setProcessEnvironment(xvfb_.environment());
        reader.start(MARDO_CLIPBOARD_TEXT, {});
        if (!reader.waitForFinished(10000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(reader.readAllStandardOutput());
    }

    // The menu the bar shows now besides the main window.
    QString shownMenu(const QString& window) const
    {
        for (const QString& id : visibleWindows())
            if (id != window)
                return id;
        return {};
    }

private:
    const XvfbSession& xvfb_;
    QProcess& program_;
    QTemporaryDir freshConfig_;
};

} // namespace mardo::test
