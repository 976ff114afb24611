// Live reception in the window against a KISS server of the test: records and
// counter grow, the view follows the newest record only from the last one, a
// full store lets its oldest go, a satellite change loses nothing, a lost
// connection comes back, an unanswered one is given up, and the Decoder Log
// window keeps up.

#include "command_fixture.h"
#include "gui_suite.h"
#include "wait_for_client.h"

#include "app/connect_dialog.h"
#include "app/decoder_log.h"
#include "app/decoder_log_window.h"
#include "app/live_session.h"
#include "app/settings_file.h"
#include "core/file_error.h"
#include "sources/kiss_log_reader.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unanswering_peer.h"
#include "view/bottom_line.h"
#include "view/channel_grid.h"
#include "view/record_line.h"
#include "view/status_line.h"
#include "view/ui_fonts.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <chrono>
#include <memory>
#include <optional>

using namespace mardo;
using namespace mardo::test;

namespace {

std::string beaconFrame(int n, const std::string& satellite = "T1OFK")
{
    return KissStream({KissDataFrame(BeaconOf(n, satellite).bytes())});
}

// A window whose recordings go to a folder of the test, connected through
// the Live menu to a server of the test.
struct LiveWindow {
    TempDir folder;
    std::unique_ptr<StartedWindow> started;
    ScriptedConnectDialog* dialog = nullptr;
    std::unique_ptr<KissServer> server = std::make_unique<KissServer>();

    // limits: the text of limits.ini beside the program, none when null.
    explicit LiveWindow(const QByteArray& moreSettings = {}, const QByteArray& limits = QByteArray())
    {
        started = std::make_unique<StartedWindow>(
            "LIVE_PATH = " + QByteArray::fromStdString(folder.path()) + "\r\n" + moreSettings, limits);
        auto scripted = std::make_unique<ScriptedConnectDialog>();
        dialog = scripted.get();
        live().setConnectDialog(std::move(scripted));
        // The live count comes back at once after a command's message,
        // unless a test holds it.
        live().setStatusHold(std::chrono::milliseconds(0));
        // Pauses between attempts of 1, 2, 4 … hundredths of a second.
        live().setPauseUnit(std::chrono::milliseconds(10));
        // The view catches up within a hundredth of a second, not a fifth.
        live().setRefreshInterval(std::chrono::milliseconds(10));
        QObject::connect(window().bottomLine()->statusLine(), &QLineEdit::textChanged,
                         [this](const QString& text) { statuses << text; });
    }

    // Every text the status line has shown, as it came.
    QStringList statuses;
    // The status line has shown text, or shows it before long: a short
    // pause between attempts may have replaced it already.
    bool statusShown(const QString& text)
    {
        return WaitUntil([&] { return statuses.contains(text); });
    }

    MainWindow& window() { return *started->window; }
    LiveSession& live() { return *window().findChild<LiveSession*>("LiveSession"); }
    QString status() { return window().bottomLine()->statusLine()->text(); }
    QString counter() { return window().bottomLine()->counter()->text(); }
    QScrollBar* browser() { return window().bottomLine()->browser(); }
    QString value(int channel) { return window().grid()->valueBox(channel)->text(); }
    double storedValue(int n) { return window().state().store.slot(n).Values[0]; }
    QString address() { return QString::fromStdString(server->address()); }

    // Connects through the menu and waits for the server to take the client.
    bool connectThroughMenu()
    {
        dialog->answer = KissServerAddress{"127.0.0.1", server->port()};
        window().actions().MnuLiveConnect->trigger();
        return WaitForClient(*server);
    }
    void send(int first, int count, const std::string& satellite = "T1OFK")
    {
        for (int n = first; n < first + count; ++n)
            QVERIFY(server->send(beaconFrame(n, satellite)));
    }
};

// Every beacon a KISS log holds for satellite, with no record limit.
std::vector<double> recordedValues(const std::string& path, const std::string& satellite = "T1OFK")
{
    TelemetryState state;
    state.recordLimit = 0;
    RecordingHost host;
    host.satellite = satellite;
    ReadKissLog(path, state, host);
    std::vector<double> values;
    for (int n = 1; n <= state.RecordCount; ++n)
        values.push_back(state.store.slot(n).Values[0]);
    return values;
}

} // namespace

class LiveSessionTest : public QObject {
    Q_OBJECT
private slots:
    void settingsKeepTheirCase()
    {
        StartupSettings settings;
        ApplySettingsText("live_path = /srv/Passes/\r\nKiss_Server= Modem.local:8100 \r\n", settings);
        QCOMPARE(settings.livePath, std::string("/srv/Passes/"));
        QCOMPARE(settings.kissServer, std::string("Modem.local:8100"));
    }

    void dialogProposesTheServerOfConfIni()
    {
        LiveWindow fresh;
        fresh.window().actions().MnuLiveConnect->trigger(); // cancelled: nothing starts
        QCOMPARE(fresh.dialog->proposal->text(), std::string("127.0.0.1:8001"));
        QVERIFY(!fresh.live().live());

        LiveWindow configured("KISS_SERVER = Modem.local:8100\r\n");
        configured.window().actions().MnuLiveConnect->trigger();
        QCOMPARE(configured.dialog->proposal->text(), std::string("Modem.local:8100"));
    }

    // Frames in any cut (one byte at a time, garbage between, another
    // satellite) give the records; the recording reopens to the same CSV.
    void recordsArriveAndTheRecordingReopensToTheSameCsv()
    {
        LiveWindow w;
        QVERIFY(w.connectThroughMenu());
        QTRY_COMPARE(w.status(), "connected to " + w.address() + ": 0 frames, 0 beacons of T1OFK");
        const QDir folder(QString::fromStdString(w.folder.path()));
        QVERIFY(folder.entryList({"live-*"}, QDir::Files).isEmpty()); // no byte, no recording

        w.send(1, 1);
        QTRY_COMPARE(w.counter(), QString("#1 / 1"));
        const QString recording = QString::fromStdString(w.window().state().CurrentInputPath);
        QCOMPARE(QFileInfo(recording).absolutePath(), folder.absolutePath());
        QVERIFY(QRegularExpression("^live-\\d{8}-\\d{6}\\.kss$").match(QFileInfo(recording).fileName()).hasMatch());
        for (char byte : beaconFrame(2)) // drips
            QVERIFY(w.server->send(std::string(1, byte)));
        QVERIFY(w.server->send("\xC0garbage\xDB\xC0"));
        w.send(101, 1, "T2YRC");
        w.send(3, 1);
        QTRY_COMPARE(w.counter(), QString("#3 / 3"));
        QCOMPARE(w.value(0), QString::number(ExpectedValue(0, 3))); // the newest on screen
        QTRY_COMPARE(w.status(), "connected to " + w.address() + ": 5 frames, 3 beacons of T1OFK");

        w.window().actions().WriteCSVFile->trigger();
        const QString csv = QFileInfo(recording).path() + "/" + QFileInfo(recording).completeBaseName() + ".csv";
        QCOMPARE(w.status(), csv + " has been written");
        const std::string liveCsv = ReadBytes(csv.toStdString());
        QVERIFY(liveCsv.find("\r\n") != std::string::npos);

        w.window().actions().MnuLiveDisconnect->trigger();
        QCOMPARE(w.status(), "disconnected from " + w.address() + ": 5 frames, 3 beacons of T1OFK");
        QVERIFY(!w.live().live());
        QVERIFY(QFile::remove(csv));

        ScriptedDialog& open = ScriptTheOpenDialog(w.window());
        open.answers.push_back(Chosen({recording}));
        w.window().actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(w.window()));
        QCOMPARE(w.window().state().RecordCount, 3);
        w.window().actions().WriteCSVFile->trigger();
        QCOMPARE(ReadBytes(csv.toStdString()), liveCsv);
    }

    void viewFollowsTheNewestOnlyFromTheLastRecord()
    {
        LiveWindow w;
        QVERIFY(w.connectThroughMenu());
        w.send(1, 3);
        QTRY_COMPARE(w.counter(), QString("#3 / 3"));

        w.browser()->setValue(1);
        QCOMPARE(w.counter(), QString("#1 / 3"));
        w.send(4, 2);
        QTRY_COMPARE(w.counter(), QString("#1 / 5"));
        QCOMPARE(w.value(0), QString::number(ExpectedValue(0, 1)));

        w.browser()->setValue(5);
        w.send(6, 1);
        QTRY_COMPARE(w.counter(), QString("#6 / 6"));
        QCOMPARE(w.value(0), QString::number(ExpectedValue(0, 6)));
    }

    void fullStoreLetsItsOldestGoAndTheRecordingKeepsAll()
    {
        LiveWindow w("MAX_RECORDS = 4\r\n");
        QVERIFY(w.connectThroughMenu());
        w.send(1, 4);
        QTRY_COMPARE(w.counter(), QString("#4 / 4"));
        const std::string recording = w.window().state().CurrentInputPath;

        w.browser()->setValue(3); // beacon 3
        w.send(5, 2);             // beacons 1 and 2 leave
        QTRY_COMPARE(w.window().state().droppedRecords, 2LL);
        QTRY_COMPARE(w.counter(), QString("#1 / 4")); // still beacon 3
        QCOMPARE(w.value(0), QString::number(ExpectedValue(0, 3)));
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(w.storedValue(n), ExpectedValue(0, n + 2));
        QTRY_VERIFY(w.status().endsWith("6 beacons of T1OFK, 4 shown"));

        w.browser()->setValue(4);
        w.send(7, 1500); // a chunk's worth of drops and more: the store's blocks turn over
        QTRY_COMPARE_WITH_TIMEOUT(w.window().state().droppedRecords, 1502LL, 30'000);
        QTRY_COMPARE(w.counter(), QString("#4 / 4"));
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(w.storedValue(n), ExpectedValue(0, n + 1502));
        // The count fits the status line whole, even a long pass's to a full store.
        QTRY_VERIFY(w.status().endsWith("1506 beacons of T1OFK, 4 shown"));
        const StatusLine& line = *w.window().bottomLine()->statusLine();
        QCOMPARE(line.shownText(), w.status());
        QString widest = w.status();
        widest.replace(QRegularExpression("\\d+(?= frames| beacons)"), "99999"); // a day of beacons every second
        widest.replace(", 4 shown", ", 1000 shown");
        QVERIFY2(line.fontMetrics().horizontalAdvance(widest) < LineEditTextRoom(line), qPrintable(widest));

        w.window().actions().MnuLiveDisconnect->trigger();
        const std::vector<double> all = recordedValues(recording);
        QCOMPARE(all.size(), std::size_t(1506));
        QCOMPARE(all.back(), ExpectedValue(0, 1506));
    }

    // The new call sign's records kept so far are shown; what arrives
    // around the change follows them, once.
    void satelliteChangeWhileFramesArriveLosesNothing()
    {
        LiveWindow w;
        QVERIFY(w.connectThroughMenu());
        w.send(1, 1);
        w.send(101, 1, "T2YRC");
        w.send(2, 1);
        w.send(102, 1, "T2YRC");
        QTRY_COMPARE(w.counter(), QString("#2 / 2"));

        // In the kernel before the change: they come in while it decodes.
        w.send(103, 1, "T2YRC");
        w.send(3, 1);
        w.send(104, 1, "T2YRC");
        QComboBox* satellites = w.window().recordLine()->satelliteList();
        satellites->setCurrentIndex(1);
        QCOMPARE(satellites->currentText(), QString("T2YRC"));
        emit satellites->activated(1); // as when the user picks the entry
        QVERIFY(Decoded(w.window()));
        w.send(105, 1, "T2YRC");
        QTRY_COMPARE(w.window().state().RecordCount, 5);
        QTRY_COMPARE(w.status(), "connected to " + w.address() + ": 8 frames, 5 beacons of T2YRC");
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(w.storedValue(n), ExpectedValue(0, 100 + n));
        // On the newest record before the change: on the newest after it.
        QTRY_COMPARE(w.counter(), QString("#5 / 5"));
        w.send(106, 1, "T2YRC");
        QTRY_COMPARE(w.counter(), QString("#6 / 6"));
        QCOMPARE(w.value(0), QString::number(ExpectedValue(0, 106)));

        w.window().actions().MnuLiveDisconnect->trigger();
        QCOMPARE(recordedValues(w.window().state().CurrentInputPath, "T2YRC"),
                 (std::vector<double>{101, 102, 103, 104, 105, 106}));
    }

    // Every satellite's records are kept as they arrive: a satellite change,
    // during the pass or after it, reads nothing (the recording is gone) and
    // shows what a decode of the recording for that satellite shows.
    void satelliteChangeShowsWhatADecodeOfTheRecordingShows_data()
    {
        QTest::addColumn<bool>("afterThePass");
        QTest::newRow("during the pass") << false;
        QTest::newRow("after the pass") << true;
    }
    void satelliteChangeShowsWhatADecodeOfTheRecordingShows()
    {
        QFETCH(bool, afterThePass);
        LiveWindow w;
        QVERIFY(w.connectThroughMenu());
        w.send(1, 1);
        w.send(101, 2, "T2YRC");
        w.send(2, 1);
        w.send(103, 1, "T2YRC");
        QTRY_COMPARE(w.live().framesReceived(), 5LL);
        QTRY_COMPARE(w.counter(), QString("#2 / 2"));
        if (afterThePass)
            w.window().actions().MnuLiveDisconnect->trigger();
        const std::string recording = w.window().state().CurrentInputPath;
        const std::string copy = w.folder.write("copy.kss", ReadBytes(recording));
        QVERIFY(QFile::remove(QString::fromStdString(recording)));

        // What a person sees of a satellite's records.
        struct Seen {
            std::vector<std::pair<double, std::string>> records;
            QString counter;
            QStringList log;
        };
        const auto seen = [](MainWindow& window) {
            Seen s;
            const TelemetryState& state = window.state();
            for (int n = 1; n <= state.RecordCount; ++n)
                s.records.emplace_back(state.store.slot(n).Values[0], state.store.slot(n).RxTime.str());
            s.counter = window.bottomLine()->counter()->text();
            s.log = DecoderLogLines(window);
            return s;
        };
        const auto chooseT2yrc = [](MainWindow& window) {
            QComboBox* satellites = window.recordLine()->satelliteList();
            satellites->setCurrentIndex(1);
            emit satellites->activated(1);
            return Decoded(window);
        };
        QVERIFY(chooseT2yrc(w.window()));
        const Seen changed = seen(w.window());
        if (afterThePass)
            QCOMPARE(w.status(), QString::fromStdString(recording));
        else
            QTRY_COMPARE(w.status(), "connected to " + w.address() + ": 5 frames, 3 beacons of T2YRC");

        LiveWindow decoded;
        QVERIFY(chooseT2yrc(decoded.window()));
        decoded.window().commands().openFiles({QString::fromStdString(copy)});
        QVERIFY(Decoded(decoded.window()));
        const Seen reference = seen(decoded.window());
        QCOMPARE(reference.records.size(), std::size_t(3));
        QCOMPARE(changed.records, reference.records);
        QCOMPARE(changed.counter, reference.counter);
        QCOMPARE(changed.log, reference.log);
    }

    void lostConnectionIsTriedAgainAndCountsNothingTwice()
    {
        auto w = std::make_unique<LiveWindow>();
        QVERIFY(w->connectThroughMenu());
        const int port = w->server->port();
        // Half a frame before the close: it is dropped, not joined to the next.
        std::string half = beaconFrame(3);
        half.resize(half.size() / 2);
        w->send(1, 2);
        QVERIFY(w->server->send(half));
        QTRY_COMPARE(w->counter(), QString("#2 / 2"));

        w->server.reset(); // the server stops
        QVERIFY(w->statusShown("connection lost, trying again in 1 s"));
        w->server = std::make_unique<KissServer>(port);
        QVERIFY(WaitForClient(*w->server));
        QTRY_VERIFY(w->live().connected());
        QVERIFY(w->server->send(beaconFrame(4)));
        QTRY_COMPARE(w->counter(), QString("#3 / 3"));
        QTRY_COMPARE(w->status(), "connected to 127.0.0.1:" + QString::number(port) + ": 3 frames, 3 beacons of T1OFK");
        QCOMPARE(w->storedValue(3), ExpectedValue(0, 4));
    }

    // A server that accepts and closes at once brings no frame: the pauses
    // grow as for a refusal, they start again only after a whole frame.
    void aConnectionWithoutAFrameKeepsThePausesGrowing()
    {
        LiveWindow w;
        QVERIFY(w.connectThroughMenu());
        w.server->closeClient();
        QVERIFY(w.statusShown("connection lost, trying again in 1 s"));
        QVERIFY(WaitForClient(*w.server));
        w.server->closeClient();
        QVERIFY(w.statusShown("connection lost, trying again in 2 s"));
        w.window().actions().MnuLiveDisconnect->trigger();
        QVERIFY(!w.live().live());
    }

    // Refused attempts wait longer each time, and what is shown stays until
    // a connection is made.
    void refusedConnectionWaitsLongerEachTime()
    {
        LiveWindow w;
        const std::string shown = w.folder.write("shown.kss", beaconFrame(1) + beaconFrame(2) + beaconFrame(3));
        w.window().commands().openFiles({QString::fromStdString(shown)});
        QVERIFY(Decoded(w.window()));
        QCOMPARE(w.window().state().RecordCount, 3);
        const QString counter = w.counter();
        QVERIFY(!w.window().actions().MnuLiveDisconnect->isEnabled()); // nothing to disconnect
        const RefusingPort refusing;
        const int port = refusing.port();
        w.dialog->answer = KissServerAddress{"127.0.0.1", port};
        w.window().actions().MnuLiveConnect->trigger();
        QVERIFY(w.window().actions().MnuLiveDisconnect->isEnabled());
        QVERIFY(w.statusShown("connection refused, trying again in 1 s"));
        QCOMPARE(w.window().state().RecordCount, 3);
        QCOMPARE(w.window().state().CurrentInputPath, shown);
        // One session at a time: Connect waits until it is over.
        QVERIFY(!w.window().actions().MnuLiveConnect->isEnabled());
        QVERIFY(w.statusShown("connection refused, trying again in 2 s"));
        QVERIFY(w.live().live());

        w.window().actions().MnuLiveDisconnect->trigger();
        QVERIFY(!w.live().live());
        QCOMPARE(w.status(), "stopped trying to connect to 127.0.0.1:" + QString::number(port));
        QVERIFY(w.window().actions().MnuLiveConnect->isEnabled());
        QVERIFY(!w.window().actions().MnuLiveDisconnect->isEnabled());
        QCOMPARE(w.window().state().RecordCount, 3);
        QCOMPARE(w.counter(), counter);
        // Nothing arrived: nothing recorded.
        QVERIFY(QDir(QString::fromStdString(w.folder.path())).entryList({"live-*"}, QDir::Files).isEmpty());
    }

    // An attempt nobody answers is given up after the connect timeout and
    // tried again with growing pauses; a connection that stays silent all
    // that time is kept.
    void unansweredAttemptIsGivenUpButASilentConnectionIsKept()
    {
        UnansweringPeer peer;
        QVERIFY(peer.port() != 0);
        const QString noAnswer = "could not connect to 127.0.0.1:" + QString::number(peer.port()) + ": no answer in ";
        constexpr std::chrono::milliseconds Timeout{300};
        LiveWindow silent;
        silent.live().setConnectTimeout(Timeout);
        QVERIFY(silent.connectThroughMenu());
        QTRY_VERIFY(silent.live().connected());
        QSignalSpy silentStatus(silent.window().bottomLine()->statusLine(), &QLineEdit::textChanged);

        LiveWindow w;
        w.live().setConnectTimeout(Timeout);
        w.dialog->answer = KissServerAddress{"127.0.0.1", peer.port()};
        w.window().actions().MnuLiveConnect->trigger();
        QVERIFY(w.statusShown(noAnswer + "0.3 s, trying again in 1 s"));
        QVERIFY(w.statusShown(noAnswer + "0.3 s, trying again in 2 s"));
        QVERIFY(w.live().live());
        w.window().actions().MnuLiveDisconnect->trigger();

        QVERIFY(silent.live().connected());
        silent.send(1, 1);
        QTRY_COMPARE(silent.status(), "connected to " + silent.address() + ": 1 frame, 1 beacon of T1OFK");
        for (const QList<QVariant>& shown : silentStatus)
            QVERIFY2(shown.at(0).toString().startsWith("connected to "), qPrintable(shown.at(0).toString()));
    }

    // An open Decoder Log takes in the lines of new frames: from its last line
    // it follows them; scrolled up, it stays where the user is.
    void decoderLogKeepsUpWhileLive()
    {
        LiveWindow w;
        QVERIFY(w.connectThroughMenu());
        w.send(1, 100);
        QTRY_COMPARE(w.counter(), QString("#100 / 100"));
        w.window().actions().MnuDecoderLog->trigger();
        DecoderLogWindow* shown = w.window().findChild<DecoderLogWindow*>("DecoderLog");
        QListView* lines = shown->lines();
        const QAbstractItemModel* rows = lines->model();
        const QScrollBar* scroll = lines->verticalScrollBar();
        const int opened = rows->rowCount();
        QVERIFY(opened >= 100);
        QTRY_VERIFY(scroll->maximum() > 0); // laid out: more lines than fit

        lines->setCurrentIndex(rows->index(opened - 1, 0));
        lines->scrollToBottom();
        w.send(101, 5);
        QTRY_COMPARE(rows->rowCount(), opened + 5);
        const QString caughtUp = rows->index(opened + 4, 0).data().toString();
        QVERIFY(!caughtUp.isEmpty());
        QTRY_COMPARE(scroll->value(), scroll->maximum());
        QCOMPARE(lines->currentIndex().row(), opened + 4);
        QCOMPARE(lines->selectionModel()->selectedRows().size(), 1);

        const QModelIndex chosen = rows->index(10, 0);
        lines->setCurrentIndex(chosen);
        lines->scrollTo(chosen, QAbstractItemView::PositionAtTop);
        const int top = scroll->value();
        QVERIFY(top > 0 && top < scroll->maximum());
        w.send(106, 5);
        QTRY_COMPARE(rows->rowCount(), opened + 10);
        const QString caughtUpLast = rows->index(opened + 9, 0).data().toString();
        QCOMPARE(scroll->value(), top);
        QCOMPARE(lines->currentIndex(), chosen);
        QCOMPARE(lines->selectionModel()->selectedRows(), QModelIndexList{chosen});

        // The lines taken in are those of the whole log read afresh.
        shown->reload();
        QCOMPARE(rows->index(opened + 4, 0).data().toString(), caughtUp);
        QCOMPARE(rows->index(opened + 9, 0).data().toString(), caughtUpLast);
    }

    // LIVE_PATH that cannot be written: the documents folder takes the recording.
    void recordingFallsBackToTheDocumentsFolder()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(QDir().mkpath(documents));
        LiveWindow w("LIVE_PATH = /nonexistent-folder-of-the-test\r\n");
        QVERIFY(w.connectThroughMenu());
        w.send(1, 1);
        QTRY_COMPARE(w.counter(), QString("#1 / 1"));
        const QString recording = QString::fromStdString(w.window().state().CurrentInputPath);
        QCOMPARE(QFileInfo(recording).absolutePath(), QDir(documents).absolutePath());
        w.window().actions().MnuLiveDisconnect->trigger();
        QVERIFY(QFile::remove(recording));
        QStandardPaths::setTestModeEnabled(false);
    }

    // With a limits file, the live count ends with the records shown that
    // are out of limits, as the status line after a decode does, and shows
    // them whole: the address, named while connecting, leaves them its
    // room. A record the full store lets go leaves the count.
    void liveCountSaysTheRecordsOutOfLimits()
    {
        // 5V Bus Voltage of beacon n is 1000 + n: beacon 1 is out of red,
        // beacon 2 out of yellow, the later ones inside.
        LiveWindow w("MAX_RECORDS = 2\r\n", "5V Bus Voltage = 1002, 1003, ,\n");
        // As long as the program holds a command's message: the pass's own
        // counts must never start a hold.
        w.live().setStatusHold(std::chrono::hours(1));
        QVERIFY(w.connectThroughMenu());
        const QString connected = "connected: ";
        const char* const expected[] = {
            "1 frame, 1 beacon of T1OFK, 1 record out of limits (1 red)",
            "2 frames, 2 beacons of T1OFK, 2 records out of limits (1 red)",
            "3 frames, 3 beacons of T1OFK, 2 shown, 1 record out of limits (0 red)",
            "4 frames, 4 beacons of T1OFK, 2 shown, 0 records out of limits (0 red)",
        };
        const StatusLine& line = *w.window().bottomLine()->statusLine();
        for (int n = 1; n <= 4; ++n) {
            w.send(n, 1);
            QTRY_COMPARE(w.status(), connected + expected[n - 1]);
            QCOMPARE(line.shownText(), w.status()); // whole, not cut at its end
        }
        w.window().actions().MnuLiveDisconnect->trigger();
        QCOMPARE(w.status(), QString("disconnected: ") + expected[3]);

        // Without a limits file the count says nothing of limits.
        LiveWindow plain;
        QVERIFY(plain.connectThroughMenu());
        plain.send(1, 1);
        QTRY_COMPARE(plain.status(), "connected to " + plain.address() + ": 1 frame, 1 beacon of T1OFK");
    }

    // The message of the user's command stays on the status line while
    // frames arrive, until the hold is over; then the live count returns.
    void commandMessageHoldsTheStatusLine()
    {
        LiveWindow w;
        w.live().setStatusHold(std::chrono::hours(1));
        QVERIFY(w.connectThroughMenu());
        w.send(1, 1);
        QTRY_COMPARE(w.counter(), QString("#1 / 1"));
        w.window().actions().WriteCSVFile->trigger();
        const QString written = w.status();
        QVERIFY2(written.endsWith(" has been written"), qPrintable(written));

        w.send(2, 2);
        QTRY_COMPARE(w.counter(), QString("#3 / 3")); // the view was brought up to date
        QCOMPARE(w.status(), written);

        w.live().setStatusHold(std::chrono::milliseconds(1)); // the hold is over
        QTRY_COMPARE(w.status(), "connected to " + w.address() + ": 3 frames, 3 beacons of T1OFK");
    }

    // A short hold as a person sees it: the command's message, then the live
    // count again once the hold is over, with no frame arriving to bring it.
    // The next command ends a hold at once: one without a message of its own
    // (a cancelled Open dialog) gives the line back to the live count.
    void theLiveCountReturnsAfterTheHoldOrTheNextCommand()
    {
        LiveWindow w;
        QVERIFY(w.connectThroughMenu());
        w.send(1, 1);
        const QString count = "connected to " + w.address() + ": 1 frame, 1 beacon of T1OFK";
        QTRY_COMPARE(w.status(), count);

        constexpr std::chrono::milliseconds Hold{400};
        w.live().setStatusHold(Hold);
        QElapsedTimer clock;
        clock.start();
        QList<std::pair<QString, qint64>> shown; // each text and when it came
        connect(w.window().bottomLine()->statusLine(), &QLineEdit::textChanged, this, [&](const QString& text) {
            shown.append({text, clock.elapsed()});
        });
        w.window().actions().WriteCSVFile->trigger();
        QTRY_COMPARE(w.status(), count);
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown[0].first.endsWith(" has been written"), qPrintable(shown[0].first));
        // Timers may fire a little early, never much.
        QVERIFY2(shown[1].second - shown[0].second >= Hold.count() * 9 / 10,
                 qPrintable(QString::number(shown[1].second - shown[0].second)));

        w.live().setStatusHold(std::chrono::hours(1));
        w.window().actions().WriteTLMFile->trigger();
        const QString written = w.status();
        QVERIFY2(written.endsWith(" has been written"), qPrintable(written));
        w.send(2, 1);
        QTRY_COMPARE(w.counter(), QString("#2 / 2"));
        QCOMPARE(w.status(), written);
        ScriptTheOpenDialog(w.window()); // cancelled
        w.window().actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(w.window()));
        QTRY_COMPARE(w.status(), "connected to " + w.address() + ": 2 frames, 2 beacons of T1OFK");
        QVERIFY(w.live().live());
    }

    // The Open dialog during a pass: a cancel leaves the pass and its view as
    // they are, and frames sent meanwhile are decoded once it closes; a
    // chosen file ends the pass first and is then decoded alone.
    void openDialogEndsThePassOnlyForAChosenFile()
    {
        LiveWindow w;
        QVERIFY(w.connectThroughMenu());
        w.send(1, 1);
        QTRY_COMPARE(w.counter(), QString("#1 / 1"));
        const QString connected = w.status();

        ScriptedDialog& open = ScriptTheOpenDialog(w.window());
        bool seenWhileOpen = false;
        open.whileOpen = [&] {
            seenWhileOpen = w.live().live() && w.counter() == "#1 / 1" && !w.value(0).isEmpty();
            w.send(2, 1);
        };
        w.window().actions().MenuFileOpen->trigger(); // cancelled
        QVERIFY(Decoded(w.window()));
        QVERIFY(seenWhileOpen);
        QVERIFY(w.live().live());
        QCOMPARE(w.status(), connected);
        w.send(3, 1);
        QTRY_COMPARE(w.counter(), QString("#3 / 3"));
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(w.storedValue(n), ExpectedValue(0, n));
        QTRY_COMPARE(w.status(), "connected to " + w.address() + ": 3 frames, 3 beacons of T1OFK");

        const QString log = QString::fromStdString(w.folder.write("chosen.kss", KissLogOf(Beacons(40, 2))));
        open.whileOpen = [&] { seenWhileOpen = w.live().live() && w.window().state().RecordCount == 3; };
        open.answers.push_back(Chosen({log}));
        w.window().actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(w.window()));
        QVERIFY(seenWhileOpen);
        QVERIFY(!w.live().live());
        QCOMPARE(w.window().state().RecordCount, 2);
        QCOMPARE(w.storedValue(1), ExpectedValue(0, 40));
        QCOMPARE(w.counter(), QString("#1 / 2"));
        QCOMPARE(w.status(), log);
    }
};

QTEST_MAIN(LiveSessionTest)
#include "live_session_test.moc"
