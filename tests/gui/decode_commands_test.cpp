// Decoding beside the window: progress and the first records while a long
// file is read, Escape, a satellite change and closing in the middle of it.

#include "command_fixture.h"
#include "gui_suite.h"

#include "app/file_path_text.h"
#include "tests/support/decode_gate.h"
#include "tests/support/temp_dir.h"
#include "view/channel_grid.h"
#include "view/decode_progress.h"
#include "view/record_line.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace mardo;
using namespace mardo::test;

namespace {

// Long enough to be read in several pieces: T1OFK and T2YRC taking turns.
std::vector<Beacon> longPass()
{
    // 12000 beacons alternating between T1OFK and T2YRC, each satellite taking n from 1 to 6000.
    std::vector<Beacon> beacons;
    for (int n = 1; n <= 6000; ++n) {
        beacons.push_back({n, "T1OFK"});
        beacons.push_back({n, "T2YRC"});
    }
    return beacons;
}

// What a person sees of the record on screen and where the view stands.
QStringList seenOnScreen(MainWindow& window)
{
    // The record counter, the status line and every channel's value box, so two windows can be
    // compared as one list.
    QStringList seen{window.bottomLine()->counter()->text(), StatusText(window)};
    for (int channel = 0; channel < ChannelCount; ++channel)
        seen << window.grid()->valueBox(channel)->text();
    return seen;
}

void pickSatellite(MainWindow& window, int index)
{
    QComboBox* satellites = window.recordLine()->satelliteList();
    satellites->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
    // emitted by hand to run the window's handler.
    emit satellites->activated(index);
}

// A window whose decode of path waits half way, its first records handed over.
struct HeldDecode {
    StartedWindow w;
    DecodeGate gate;

    explicit HeldDecode(const QString& path, const QByteArray& confIni = {}) : w(confIni)
    {
        // The pause is installed before the file is opened, so the reader thread stops at the gate
        // part way through.
        window().commands().files().worker().thread().setReadPause(gate.pause());
        window().show();
        // The answer is queued before the menu action fires, so the open dialog returns this path
        // instead of cancelling.
        ScriptTheOpenDialog(window()).answers.push_back(Chosen({path}));
        window().actions().MenuFileOpen->trigger();
    }
    MainWindow& window() { return *w.window; }
    // Found by its object name among the window's children.
    DecodeProgress* progress() { return window().findChild<DecodeProgress*>("DecodeProgress"); }
};

} // namespace

class DecodeCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void firstRecordsAndProgressWhileTheRestIsRead()
    {
        TempDir dir;
        const QString path = QString::fromStdString(dir.write("long.kss", KissLogOf(longPass())));
        HeldDecode held(path);
        MainWindow& window = held.window();

        // Waits until records have arrived and the reader is paused at the gate, so everything
        // below is checked in the middle of a decode.
        QVERIFY(WaitUntil([&] { return window.state().RecordCount > 0 && held.gate.held(); }));
        QVERIFY(WaitUntil([&] { return window.bottomLine()->counter()->text().startsWith("#1 / "); }));
        QCOMPARE(window.grid()->valueBox(0)->text(), QString("1"));
        QVERIFY(held.progress()->isVisible());
        const QString text = held.progress()->findChild<QLabel*>("DecodeProgressText")->text();
        // While held, the percentage must be one or two digits from 1 to 99, never 0 or 100.
        QVERIFY2(QRegularExpression("^Decoding long\\.kss: [1-9][0-9]? %$").match(text).hasMatch(), qPrintable(text));
        QVERIFY(held.progress()->findChild<QProgressBar*>("DecodeProgressBar")->value() > 0);
        QVERIFY(window.commands().files().decoding());

        held.gate.open();
        QVERIFY(Decoded(window));
        // 6000 T1OFK beacons meet a store of 1000 records, which leaves the 5000 ignored beacons
        // named in the status line.
        QCOMPARE(window.state().RecordCount, 1000);
        QCOMPARE(window.bottomLine()->counter()->text(), QString("#1 / 1000"));
        QCOMPARE(StatusText(window), QString("5000 beacons ignored: the store holds 1000 records"));
        QVERIFY(!held.progress()->isVisible());
        QVERIFY(PointerIsNormal());
    }

    // What a decode reported reaches the view a step at a time, other events
    // between: the decode is over only once all of it is shown.
    void aDecodeIsOverOnceAllItFoundIsShown()
    {
        // With MAX_RECORDS=0 in the configuration, all 5000 records are stored, unlike the 1000 of
        // the first test.
        StartedWindow w("MAX_RECORDS=0\r\n");
        MainWindow& window = *w.window;
        // A turn length of zero nanoseconds makes each turn as short as it can be, so the results
        // reach the view in many small steps.
        window.commands().files().setTurnLength(std::chrono::nanoseconds(0));
        TempDir dir;
        const QString path = QString::fromStdString(dir.write("pass.kss", KissLogOf(Beacons(1, 5000))));
        ScriptTheOpenDialog(window).answers.push_back(Chosen({path}));
        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));
        QCOMPARE(window.state().RecordCount, 5000);
        QCOMPARE(window.bottomLine()->counter()->text(), QString("#1 / 5000"));
        // A decode that keeps every record leaves the file's path as the status text.
        QCOMPARE(StatusText(window), path);
        QVERIFY(PointerIsNormal());
    }

    // Escape or Cancel: what was decoded stays, and the status line says so.
    void aCancelledDecodeKeepsWhatItDecoded_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Cancel") << false;
    }
    void aCancelledDecodeKeepsWhatItDecoded()
    {
        QFETCH(bool, escape);
        TempDir dir;
        const QString path = QString::fromStdString(dir.write("long.kss", KissLogOf(longPass())));
        HeldDecode held(path, "MAX_RECORDS=0\r\n");
        MainWindow& window = held.window();
        QVERIFY(WaitUntil([&] { return held.gate.held(); }));

        if (escape) {
            window.activateWindow();
            // Escape is sent to the window, so the window must be active before the key is
            // clicked.
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(&window, Qt::Key_Escape);
        } else
            held.progress()->findChild<QPushButton*>("DecodeCancel")->click();
        QVERIFY(Decoded(window));

        const int records = window.state().RecordCount;
        // Some but not all of the 6000 T1OFK beacons must have been stored when the decode
        // stopped.
        QVERIFY2(records > 0 && records < 6000, qPrintable(QString::number(records)));
        const QRegularExpressionMatch stopped =
            QRegularExpression("^stopped at ([0-9]+) %: ([0-9,]+) records of T1OFK$").match(StatusText(window));
        QVERIFY2(stopped.hasMatch(), qPrintable(StatusText(window)));
        // The count in the status line uses English digit grouping, so 2345 records show as
        // "2,345".
        QCOMPARE(stopped.captured(2), QLocale(QLocale::English).toString(records));
        for (int n : {1, records})
            QCOMPARE(window.state().store.slot(n).Values[0], ExpectedValue(0, n));
        QCOMPARE(window.bottomLine()->counter()->text(), QString("#1 / %1").arg(records));
        QVERIFY(!held.progress()->isVisible());
        QVERIFY(PointerIsNormal());
    }

    // The satellite changes while the file is read: the view ends as a
    // decode for the new satellite shows it.
    void satelliteChangeWhileADecodeRuns()
    {
        TempDir dir;
        const QString path = QString::fromStdString(dir.write("long.kss", KissLogOf(longPass())));
        // The reference window picks T2YRC before opening, so its whole decode is for the new
        // satellite.
        StartedWindow alone; // decodes for T2YRC from the start
        ScriptTheOpenDialog(*alone.window).answers.push_back(Chosen({path}));
        pickSatellite(*alone.window, 1);
        alone.window->actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(alone.window));

        HeldDecode held(path);
        MainWindow& window = held.window();
        QVERIFY(WaitUntil([&] { return held.gate.held() && window.state().RecordCount > 0; }));
        pickSatellite(window, 1);
        // Right after the switch, with the reader still held, the first value box reads 1.
        QCOMPARE(window.grid()->valueBox(0)->text(), QString("1"));
        held.gate.open();
        QVERIFY(Decoded(window));

        // Once the held window's decode finishes, its screen, stored values and decoder log must
        // match the reference window's.
        QCOMPARE(seenOnScreen(window), seenOnScreen(*alone.window));
        QCOMPARE(window.state().RecordCount, alone.window->state().RecordCount);
        for (int n : {1, 500, 1000})
            QCOMPARE(window.state().store.slot(n).Values, alone.window->state().store.slot(n).Values);
        QCOMPARE(DecoderLogLines(window), DecoderLogLines(*alone.window));
    }

    void closingDuringADecodeStopsItAndCloses()
    {
        TempDir dir;
        const QString path = QString::fromStdString(dir.write("long.kss", KissLogOf(longPass())));
        HeldDecode held(path);
        MainWindow& window = held.window();
        // The gate is never opened, so closing must itself stop the paused decode and restore the
        // pointer.
        QVERIFY(WaitUntil([&] { return held.gate.held(); }));

        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        QVERIFY(!window.commands().files().decoding());
        QVERIFY(PointerIsNormal());
    }
};

QTEST_MAIN(DecodeCommandsTest)
#include "decode_commands_test.moc"
