// "Overview": every satellite side by side, from the run that decodes the
// satellite shown (all its files) or from a live pass, against a decode of
// each satellite on its own; its colours by the limits, a double click that
// chooses a satellite, and nothing seen while it is closed.

#include "command_fixture.h"
#include "gui_suite.h"
#include "wait_for_client.h"

#include "app/connect_dialog.h"
#include "app/limits_commands.h"
#include "app/live_session.h"
#include "app/overview_commands.h"
#include "app/settings_file.h"
#include "core/number_text.h"
#include "core/receive_time.h"
#include "sources/read_input.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"
#include "view/decimal_separator.h"
#include "view/limit_colours.h"
#include "view/overview_window.h"
#include "view/record_line.h"
#include "view/window_colours.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <optional>

using namespace mardo;
using namespace mardo::test;

namespace {

// KISS log from the samples folder. Every comparison decodes it again, once per satellite.
const QString SampleLog = QStringLiteral(MARDO_SAMPLES "/sample.kss");

// Limits text that StartedWindow writes as the limits.ini beside conf.ini.
QByteArray sampleLimits()
{
    return QByteArray::fromStdString(ReadBytes(MARDO_SAMPLES "/limits.ini"));
}

// One satellite of a log decoded on its own: its beacons and the newest.
struct SingleDecode {
    int beacons = 0;
    std::optional<TelemetryRecord> newest;

    // Decodes the whole file with the host's satellite set, so only that satellite's beacons are
    // stored. beacons is the stored count, and newest is the record with the latest receive time;
    // because of the >=, a tie goes to the later slot.
    SingleDecode(const QString& path, const std::string& satellite)
    {
        TelemetryState state;
        state.recordLimit = 0;
        RecordingHost host;
        host.satellite = satellite;
        host.wantsLogLines = false;
        ReadInput(InputFormat::Kiss, path.toStdString(), state, host);
        beacons = state.RecordCount;
        // Store slots are numbered from 1 to RecordCount.
        for (int n = 1; n <= state.RecordCount; ++n) {
            const TelemetryRecord& record = state.store.slot(n);
            if (!newest || *ReceiveTimeSeconds(record.RxTime.view()) >= *ReceiveTimeSeconds(newest->RxTime.view()))
                newest = record;
        }
    }
};

// Runs the menu action as a user would and returns the window it made or raised. A second call
// returns the same object.
OverviewWindow* showOverview(MainWindow& window)
{
    window.actions().MnuOverview->trigger();
    return window.overview().overviewWindow();
}

// Returns an empty text when that row has no item in the column, so a missing cell fails the
// comparison instead of crashing.
QString cell(OverviewWindow* overview, int row, int column)
{
    const QTableWidgetItem* item = overview->table()->item(row, column);
    return item ? item->text() : QString();
}

// The overview's rows against a decode of each satellite of path, whose
// beacons the overview saw `copies` times.
void compareWithSingleDecodes(OverviewWindow* overview, const QString& path, int copies = 1)
{
    // Expected columns come from DefaultOverviewChannels, in the same order as the window's
    // channel columns.
    const std::vector<int> channels = OverviewChannels(DefaultOverviewChannels);
    QCOMPARE(overview->table()->rowCount(), 8);
    for (int row = 0; row < 8; ++row) {
        const std::string satellite(MardoSatellites[static_cast<std::size_t>(row)]);
        const SingleDecode single(path, satellite);
        QCOMPARE(cell(overview, row, 0), QString::fromStdString(satellite));
        // A satellite that has no beacons in the log must read "no beacon", and nothing else about
        // its row is checked.
        if (single.beacons == 0) {
            QCOMPARE(cell(overview, row, OverviewWindow::BeaconsColumn), QString("no beacon"));
            continue;
        }
        // Counts scale by copies. The same beacons opened in two files count twice each, so the
        // cell must show 2 × the single decode's count.
        QCOMPARE(cell(overview, row, OverviewWindow::BeaconsColumn), QString::number(copies * single.beacons));
        QCOMPARE(cell(overview, row, OverviewWindow::NewestColumn), OverviewTimeText(single.newest->RxTime.view()));
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const auto channel = static_cast<std::size_t>(channels[i]);
            // Expected text uses the catalogue's format for the channel and the current decimal
            // separator, so a locale change moves both sides of the comparison alike.
            const std::string value =
                ChannelValueText(single.newest->Values[channel], ChannelCatalogue[channel].format, DecimalSeparator());
            QCOMPARE(cell(overview, row, OverviewWindow::channelColumn(static_cast<int>(i))),
                     QString::fromStdString(value));
        }
    }
}

} // namespace

class OverviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    void overviewOpensOnceAsAModelessWindow()
    {
        StartedWindow w;
        OverviewWindow* overview = showOverview(*w.window);
        QVERIFY(overview);
        QCOMPARE(overview->objectName(), QString("ConstellationOverview"));
        QCOMPARE(overview->windowTitle(), QString("MARDO Constellation"));
        QVERIFY(!overview->isModal());
        QVERIFY(overview->isVisible());
        QCOMPARE(showOverview(*w.window), overview); // a second time: the same window
        // With nothing opened yet, every row starts as "no beacon".
        for (int row = 0; row < 8; ++row)
            QCOMPARE(cell(overview, row, OverviewWindow::BeaconsColumn), QString("no beacon"));
    }

    // Both files of a run, each beacon once; a satellite change reads the
    // last file again but counts nothing twice.
    void rowsCoverEveryFileOfTheRunAsEachSatelliteAloneDecodes()
    {
        StartedWindow w;
        TempDir folder;
        // A byte-for-byte copy of the sample under another name, so opening both files doubles
        // every count.
        const QString copy = QString::fromStdString(folder.write("copy.kss", ReadBytes(SampleLog.toStdString())));
        OverviewWindow* overview = showOverview(*w.window);
        QVERIFY(overview);

        w.window->commands().openFiles({SampleLog});
        QVERIFY(Decoded(w.window));
        compareWithSingleDecodes(overview, SampleLog);
        // The main view still holds only its chosen satellite, the first one, while the overview
        // covers all eight.
        QCOMPARE(w.window->state().RecordCount, SingleDecode(SampleLog, "T1OFK").beacons);

        w.window->commands().openFiles({SampleLog, copy});
        QVERIFY(Decoded(w.window));
        compareWithSingleDecodes(overview, SampleLog, 2);

        QComboBox* satellites = w.window->recordLine()->satelliteList();
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
        // signal is emitted by hand to run the satellite change.
        satellites->setCurrentIndex(2);
        emit satellites->activated(2);
        QVERIFY(Decoded(w.window));
        QCOMPARE(w.window->state().RecordCount, SingleDecode(SampleLog, "T3TYB").beacons);
        // After the change the main view decodes T3TYB alone. The overview counts stay doubled,
        // not tripled, even though a file was read again.
        compareWithSingleDecodes(overview, SampleLog, 2);
    }

    // The run decodes every beacon for the Overview as it goes: opened after
    // it, the window shows them without reading the input again.
    void openedAfterARunItShowsTheRunsBeaconsWithoutReadingAgain()
    {
        StartedWindow w;
        TempDir folder;
        const std::string bytes = ReadBytes(SampleLog.toStdString());
        const QString first = QString::fromStdString(folder.write("first.kss", bytes));
        const QString second = QString::fromStdString(folder.write("second.kss", bytes));
        w.window->commands().openFiles({first, second});
        QVERIFY(Decoded(w.window));
        // The inputs are deleted before the window opens. A reread would find nothing, so matching
        // counts show the rows were kept from the run.
        std::filesystem::remove(first.toStdString());
        std::filesystem::remove(second.toStdString());

        OverviewWindow* overview = showOverview(*w.window);
        QVERIFY(overview);
        // Opening the window must not have started any background decoding.
        QVERIFY(!w.window->commands().files().decoding());
        compareWithSingleDecodes(overview, SampleLog, 2);

        // The QPointer turns null when the window is deleted, which shows that closing destroys
        // it. QTRY waits for the deferred deletion.
        QPointer<OverviewWindow> closing = overview;
        overview->close();
        QTRY_VERIFY(!closing);
        // The owner drops the closed window, so the next showOverview builds a new one.
        QCOMPARE(w.window->overview().overviewWindow(), nullptr);
    }

    // Each value on the colours of its satellite's limits, as the value boxes.
    void valuesAreColouredByEachSatellitesLimits()
    {
        StartedWindow w("", sampleLimits()); // limits.ini beside conf.ini
        OverviewWindow* overview = showOverview(*w.window);
        w.window->commands().openFiles({SampleLog});
        QVERIFY(Decoded(w.window));
        // Each case gives the table row, the index among the overview's channel columns, and the
        // expected background and text colours.
        struct Case {
            int row;
            int channelIndex;
            QColor background;
            QColor text;
        };
        // Battery Voltage: T1OFK 4138 is in the upper yellow band, T2YRC 4144
        // inside its own section's bounds, T6NZR 4155 beyond red; Battery
        // Temp has no limits.
        const Case cases[] = {
            {0, 0, YellowBoxBackground, Qt::black},
            {1, 0, ValueNormal, Qt::black},
            {5, 0, RedBoxBackground, RedBoxText},
            {5, 1, ValueNormal, Qt::black},
        };
        for (const Case& c : cases) {
            const QTableWidgetItem* item =
                overview->table()->item(c.row, OverviewWindow::channelColumn(c.channelIndex));
            QVERIFY(item);
            QCOMPARE(item->background().color(), c.background);
            QCOMPARE(item->foreground().color(), c.text);
        }

        // New bounds from "Set Limits…" recolour it at once: 4138 is now below red.
        QVERIFY(w.window->limits().saveLimits(0, ChannelBounds{4140, 4145, 5000, 5100}, true));
        // 4138 now lies below the lowest bound, 4140, so the first row turns red without reopening
        // the window or reading the file again.
        QCOMPARE(overview->table()->item(0, OverviewWindow::channelColumn(0))->background().color(), RedBoxBackground);
    }

    void doubleClickOnARowChoosesItsSatellite()
    {
        StartedWindow w;
        OverviewWindow* overview = showOverview(*w.window);
        w.window->commands().openFiles({SampleLog});
        QVERIFY(Decoded(w.window));
        QTableWidget* table = overview->table();
        // Row 5 is T6NZR. The cell rectangle is valid only once the table is laid out, which this
        // check confirms before clicking.
        const QRect row = table->visualItemRect(table->item(5, OverviewWindow::BeaconsColumn));
        QVERIFY(row.isValid());
        // A person's double click: a click, then the second press as a double click.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());

        // Choosing a row switches the main window to that satellite and decodes it alone, while
        // the overview still counts each beacon once.
        QCOMPARE(w.window->recordLine()->satelliteList()->currentText(), QString("T6NZR"));
        QCOMPARE(w.window->state().RecordCount, SingleDecode(SampleLog, "T6NZR").beacons);
        compareWithSingleDecodes(overview, SampleLog);
    }

    // From the keyboard: the table takes the focus, Return shows the chosen row's satellite.
    void returnOnARowChoosesItsSatellite()
    {
        StartedWindow w;
        OverviewWindow* overview = showOverview(*w.window);
        w.window->commands().openFiles({SampleLog});
        QVERIFY(Decoded(w.window));
        QTableWidget* table = overview->table();
        QVERIFY(table->focusPolicy() & Qt::TabFocus);
        overview->activateWindow();
        table->setFocus();
        // Focus arrives through the event loop, hence the retrying check.
        QTRY_VERIFY(table->hasFocus());
        table->setCurrentCell(0, 0);
        // Five Down presses from row 0 land on row 5, T6NZR.
        for (int row = 0; row < 5; ++row)
            QTest::keyClick(table, Qt::Key_Down);
        QCOMPARE(table->currentRow(), 5);
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(w.window->recordLine()->satelliteList()->currentText(), QString("T6NZR"));
    }

    void confIniChoosesTheChannels()
    {
        StartupSettings settings;
        // The key is matched regardless of case, and the value is kept as written.
        ApplySettingsText("overview_channels = MCU Temp, Number of Resets\r\n", settings);
        QCOMPARE(settings.overviewChannels, std::string("MCU Temp, Number of Resets"));

        StartedWindow w("OVERVIEW_CHANNELS = MCU Temp, No Such Channel, Number of Resets\r\n");
        OverviewWindow* overview = showOverview(*w.window);
        QTableWidget* table = overview->table();
        // One of the three names is unknown and dropped. That leaves two channel columns, so the
        // column count equals the index a third channel column would have had.
        QCOMPARE(table->columnCount(), OverviewWindow::channelColumn(2));
        QCOMPARE(table->horizontalHeaderItem(OverviewWindow::channelColumn(0))->text(), QString("MCU Temp"));
        QCOMPARE(table->horizontalHeaderItem(OverviewWindow::channelColumn(1))->text(), QString("Number of Resets"));
        // The dropped name is reported in the window's note, in the words of
        // UnknownOverviewChannelsText.
        QVERIFY(!overview->note()->isHidden());
        QCOMPARE(
            overview->note()->text(),
            QString("OVERVIEW_CHANNELS in conf.ini: \"No Such Channel\" names no channel of the CSV header; left out"));
    }

    // Beacons of two satellites arrive; the rows follow them, through a
    // reopening of the window and a satellite change, each beacon counted
    // once.
    void rowsFollowALivePass()
    {
        TempDir folder;
        // The live session writes its output into the temporary folder.
        StartedWindow w("LIVE_PATH = " + QByteArray::fromStdString(folder.path().string()) + "\r\n");
        // The scripted dialog answers the connect prompt with the server's address instead of
        // asking. The session takes ownership of it, and the reference is kept so the answer can
        // still be set.
        auto scripted = std::make_unique<ScriptedConnectDialog>();
        ScriptedConnectDialog& dialog = *scripted;
        LiveSession& live = w.window->live();
        live.setConnectDialog(std::move(scripted));
        KissServer server;
        // Sends beacon n of a satellite as one KISS data frame and returns true when the server
        // wrote it.
        const auto send = [&](int n, const std::string& satellite) {
            return server.send(KissStream({KissDataFrame(BeaconOf(n, satellite).bytes())}));
        };

        OverviewWindow* overview = showOverview(*w.window);
        dialog.answer = KissServerAddress{"127.0.0.1", server.port()};
        w.window->actions().MnuLiveConnect->trigger();
        QVERIFY(WaitForClient(server));
        // Column of the first default channel, checked against the expected value of each
        // satellite's newest beacon.
        const int voltage = OverviewWindow::channelColumn(0);
        QVERIFY(send(1, "T1OFK"));
        QVERIFY(send(101, "T2YRC"));
        QVERIFY(send(2, "T1OFK"));
        // Beacons arrive asynchronously, so the counts are polled. T1OFK has two beacons, T2YRC
        // one, and the others none.
        QTRY_COMPARE(cell(overview, 0, OverviewWindow::BeaconsColumn), QString("2"));
        QTRY_COMPARE(cell(overview, 1, OverviewWindow::BeaconsColumn), QString("1"));
        // The value cell shows the newest beacon, n = 2, not the first.
        QCOMPARE(cell(overview, 0, voltage), QString::number(ExpectedValue(0, 2)));
        QCOMPARE(cell(overview, 1, voltage), QString::number(ExpectedValue(0, 101)));
        QCOMPARE(cell(overview, 2, OverviewWindow::BeaconsColumn), QString("no beacon"));

        QPointer<OverviewWindow> closing = overview;
        overview->close();
        QTRY_VERIFY(!closing);
        // The reopened window shows the counts from before it closed, so they are kept outside the
        // window.
        overview = showOverview(*w.window);
        QCOMPARE(cell(overview, 0, OverviewWindow::BeaconsColumn), QString("2"));
        QCOMPARE(cell(overview, 1, OverviewWindow::BeaconsColumn), QString("1"));

        QComboBox* satellites = w.window->recordLine()->satelliteList();
        satellites->setCurrentIndex(1);
        emit satellites->activated(1);
        // Changing to T2YRC rereads that satellite for the main view, yet the overview counts stay
        // at two and one.
        QVERIFY(Decoded(w.window));
        QVERIFY(send(102, "T2YRC"));
        QVERIFY(send(3, "T1OFK"));
        QTRY_COMPARE(cell(overview, 0, OverviewWindow::BeaconsColumn), QString("3"));
        QTRY_COMPARE(cell(overview, 1, OverviewWindow::BeaconsColumn), QString("2"));
        QCOMPARE(cell(overview, 1, voltage), QString::number(ExpectedValue(0, 102)));
        // The main state holds only T2YRC's beacons, 101 and 102.
        QTRY_COMPARE(w.window->state().RecordCount, 2); // the satellite shown: T2YRC
        w.window->actions().MnuLiveDisconnect->trigger();
        // Disconnecting leaves the rows as they were.
        QCOMPARE(cell(overview, 0, OverviewWindow::BeaconsColumn), QString("3"));
    }
};

QTEST_MAIN(OverviewWindowTest)
#include "overview_window_test.moc"
