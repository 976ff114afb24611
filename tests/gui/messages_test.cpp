// File > Messages: every message the status line showed in the run, whole,
// each with its time, newest last; a click on the status line opens it.

#include "gui_fixture.h"
#include "gui_suite.h"

#include "app/fetch_command.h"
#include "app/forward_commands.h"
#include "app/messages_window.h"
#include "view/bottom_line.h"
#include "view/status_line.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

using namespace mardo;
using namespace mardo::test;

class MessagesTest : public QObject {
    Q_OBJECT

    // The Messages window's lines without their times, after checking each
    // begins with one.
    static QStringList shownMessages(MessagesWindow& shown)
    {
        QStringList messages;
        const QRegularExpression timed("^\\d\\d:\\d\\d:\\d\\d  (.*)$");
        for (const QString& line : shown.text()->toPlainText().split('\n')) {
            const QRegularExpressionMatch match = timed.match(line);
            if (!match.hasMatch())
                return {"untimed line: " + line};
            messages << match.captured(1);
        }
        return messages;
    }

private slots:
    void everyMessageOfTheRunCanBeReadWhole()
    {
        StartedWindow started("NORAD_T2YRC = 1\r\n");
        MainWindow& window = *started.window;
        const QString confIni = started.programDirectory.filePath("conf.ini");
        auto* forward = &Part<ForwardCommands>(window);
        auto* fetch = &Part<FetchCommand>(window);
        const QDateTime from(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC);

        // What the user does, and the message it leaves, whole.
        const std::vector<std::pair<std::function<void()>, QString>> cases{
            {[&] { window.actions().WriteCSVFile->trigger(); }, "no input file"},
            {[&] { forward->forwardToSatnogs()->trigger(); },
             "cannot forward: no STATION_CALLSIGN, STATION_LONGITUDE, STATION_LATITUDE in " + confIni},
            {[&] { fetch->start("T1OFK", from, from.addDays(1)); },
             "cannot fetch: no NORAD_T1OFK, SATNOGS_API_KEY in " + confIni},
            // A live pass's counts: one line that follows them, not one a beacon.
            {[&] { window.showStatus("connected to 127.0.0.1:8001: 4 frames, 4 beacons of T1OFK"); },
             "connected to 127.0.0.1:8001: 4 frames, 4 beacons of T1OFK"},
            {[&] { window.showStatus("connected to 127.0.0.1:8001: 15 frames, 14 beacons of T1OFK"); },
             "connected to 127.0.0.1:8001: 15 frames, 14 beacons of T1OFK"},
            {[&] { window.showStatus("disconnected: 15 frames, 14 beacons of T1OFK"); },
             "disconnected: 15 frames, 14 beacons of T1OFK"},
        };
        QStringList expected;
        for (const auto& [act, message] : cases) {
            act();
            QCOMPARE(StatusText(window), message); // the newest stays on the status line
            if (message.startsWith("connected to ") && !expected.isEmpty() &&
                expected.back().startsWith("connected to "))
                expected.back() = message;
            else
                expected << message;
        }

        QCOMPARE(window.findChild<QMenu*>("MnuFile")->actions().contains(window.actions().MnuMessages), true);
        QCOMPARE(window.actions().MnuMessages->text(), QString("&Messages"));
        window.show();
        StatusLine* line = window.bottomLine()->statusLine();
        QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
        auto* shown = window.findChild<MessagesWindow*>("MessagesWindow");
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shownMessages(*shown), expected);

        // It follows the run while open, and its text can be copied.
        window.showStatus("no input file");
        expected << "no input file";
        QCOMPARE(shownMessages(*shown), expected);
        QVERIFY(shown->text()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
};

QTEST_MAIN(MessagesTest)
#include "messages_test.moc"
