// Forwarding from the window against a SiDS server of the test: both menu
// items say what conf.ini lacks instead of sending; "Forward This File" sends
// the input of the last run once, without holding up the window; "Forward to
// SatNOGS" is remembered in conf.ini, sends what the outbox held when the
// window starts with it on, and forwards live beacons with the counts on the
// status line, which follows them as they change, beacon or none.

#include "command_fixture.h"

#include "core/wall_clock.h"
#include "gui_suite.h"
#include "wait_for_client.h"

#include "app/connect_dialog.h"
#include "app/forward_commands.h"
#include "app/live_session.h"
#include "net/outbox.h"
#include "tests/net/sids_server.h"
#include "tests/support/kiss_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "view/bottom_line.h"
#include "view/status_line.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace mardo;
using namespace mardo::test;

namespace {

const QByteArray Station = "STATION_CALLSIGN = DL0ABC\r\nSTATION_LONGITUDE = 13.4\r\nSTATION_LATITUDE = 52.5\r\n"
                           "NORAD_T1OFK = 12345\r\n";

// A started window with forwarding to the test's server, its outbox in a
// folder of the test.
struct ForwardWindow {
    TempDir folder;
    SidsServer sids;
    std::unique_ptr<StartedWindow> started;
    ForwardCommands* forward = nullptr;

    // beforeStart: what the outbox holds before the window starts.
    explicit ForwardWindow(const QByteArray& settings, SidsServer::Script script = acceptAll,
                           const std::function<void(const std::string& outbox)>& beforeStart = {},
                           std::chrono::milliseconds idleLook = std::chrono::seconds(10))
        : sids(std::move(script))
    {
        if (beforeStart)
            beforeStart(outbox());
        started =
            std::make_unique<StartedWindow>(settings + "SIDS_URL = " + QByteArray::fromStdString(sids.url()) +
                                                "\r\nLIVE_PATH = " + QByteArray::fromStdString(folder.path()) + "\r\n",
                                            QByteArray(), [this, idleLook](WindowSetup& setup) {
                                                setup.outboxFolder = outbox();
                                                setup.forwardTuning.http.requestTimeout = std::chrono::seconds(30);
                                                setup.forwardTuning.pauseUnit = std::chrono::milliseconds(1);
                                                setup.forwardTuning.idleLook = idleLook;
                                            });
        forward = &Part<ForwardCommands>(window());
    }

    static SidsAnswer acceptAll(const SidsRequest&, int) { return {}; }
    // Answers nothing whole while down is set, then takes every frame.
    static SidsServer::Script silentWhile(const std::atomic<bool>& down)
    {
        return [&down](const SidsRequest&, int) {
            return down ? SidsAnswer{SidsAnswer::Kind::DropMidAnswer, 201, "", {}} : SidsAnswer{};
        };
    }
    MainWindow& window() { return *started->window; }
    std::string settingsFile() const { return started->programDirectory.filePath("conf.ini").toStdString(); }
    std::string outbox() const { return folder.file("outbox"); }
    QString status() { return window().bottomLine()->statusLine()->text(); }
    long long waitingInTheOutbox() const { return net::Outbox(outbox(), WallClockMs()).waiting(); }
    QByteArray settingsText() const
    {
        QFile file(QString::fromStdString(settingsFile()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A KISS log of a beacon of each satellite, each after its own time stamp.
    static std::string logOf(const std::vector<std::string>& satellites)
    {
        std::vector<std::string> bodies;
        for (std::size_t n = 1; n <= satellites.size(); ++n) {
            bodies.push_back(KissBinaryTimeStamp(1797217200000 + static_cast<std::int64_t>(n)));
            bodies.push_back(KissDataFrame(BeaconOf(static_cast<int>(n), satellites[n - 1]).bytes()));
        }
        return KissStream(bodies);
    }
    // A KISS log of count beacons of T1OFK, opened as a run.
    void openLog(int count)
    {
        const std::string path = folder.write("pass.kss", logOf(std::vector<std::string>(count, "T1OFK")));
        window().commands().openFiles({QString::fromStdString(path)});
        QVERIFY(Decoded(window()));
    }
};

net::QueuedBeacon queued(int n)
{
    const auto bytes = BeaconOf(n).bytes();
    return {12345, std::string(bytes.begin(), bytes.end()), 1797217200000 + n};
}

} // namespace

class ForwardCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void menuItemsSitInTheirMenus()
    {
        ForwardWindow w(Station);
        const auto* live = w.window().menuBar()->findChild<QMenu*>("MnuLive");
        const auto* file = w.window().menuBar()->findChild<QMenu*>("MnuFile");
        QVERIFY(live && live->actions().contains(w.forward->forwardToSatnogs()));
        QVERIFY(file && file->actions().contains(w.forward->forwardThisFile()));
        QVERIFY(w.forward->forwardToSatnogs()->isCheckable());
        QCOMPARE(w.forward->forwardToSatnogs()->text(), QString("Forward to Sat&NOGS"));
        QCOMPARE(w.forward->forwardThisFile()->text(), QString("Fo&rward This File"));
        // Exit stays last.
        QCOMPARE(file->actions().last(), w.window().actions().MenuFileExit);
    }

    void whatIsMissingIsSaidInsteadOfSending_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("said");
        QTest::newRow("no call sign") << QByteArray("STATION_LONGITUDE = 13.4\r\nSTATION_LATITUDE = 52.5\r\n")
                                      << "cannot forward: no STATION_CALLSIGN in %1";
        QTest::newRow("no position") << QByteArray("STATION_CALLSIGN = DL0ABC\r\n")
                                     << "cannot forward: no STATION_LONGITUDE, STATION_LATITUDE in %1";
        QTest::newRow("nothing, even with FORWARD = YES")
            << QByteArray("FORWARD = YES\r\n")
            << "cannot forward: no STATION_CALLSIGN, STATION_LONGITUDE, STATION_LATITUDE in %1";
    }
    void whatIsMissingIsSaidInsteadOfSending()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, said);
        ForwardWindow w(settings + "NORAD_T1OFK = 12345\r\n");
        said = said.arg(QString::fromStdString(w.settingsFile())); // the conf.ini read, by its path
        const QByteArray before = w.settingsText();
        QVERIFY(!w.forward->forwarding()); // not at the start either

        w.forward->forwardToSatnogs()->trigger();
        QCOMPARE(w.status(), said);
        QVERIFY(!w.forward->forwardToSatnogs()->isChecked());
        QVERIFY(!w.forward->forwarding());

        w.openLog(2);
        w.forward->forwardThisFile()->trigger();
        QCOMPARE(w.status(), said);
        QVERIFY(!w.forward->fileRunning());
        QCOMPARE(w.settingsText(), before);
        QCOMPARE(w.sids.requests().size(), std::size_t{0});
    }

    void forwardThisFileSendsTheLastInputOnce()
    {
        ForwardWindow w(Station);
        w.forward->forwardThisFile()->trigger();
        QCOMPARE(w.status(), QString("no input file"));

        w.openLog(3);
        w.forward->forwardThisFile()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QString("forwarded 3, 0 waiting, 0 refused by the server"), 60'000);
        QCOMPARE(w.sids.acceptedFrames().size(), std::size_t{3});
        QCOMPARE(w.sids.requests()[0].form.at("timestamp"), std::string("2026-12-14T03:00:00.001Z"));

        w.forward->forwardThisFile()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QString("forwarded 0, 0 waiting, 0 refused by the server"), 60'000);
        QCOMPARE(w.sids.requests().size(), std::size_t{3});
    }

    // The shown file is read by the reader that decoded it, whatever its
    // name; an export's frames heard by other stations are not sent.
    void forwardThisFileReadsWithTheReaderThatDecoded_data()
    {
        const auto hex = [](int n) {
            const auto frame = BeaconOf(n).bytes();
            return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()))
                .toHex()
                .toUpper()
                .toStdString();
        };
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("kiss");
        QTest::addColumn<QString>("said");
        QTest::newRow("a KISS log named .csv")
            << "pass.csv"
            << QByteArray::fromStdString(
                   KissStream({KissBinaryTimeStamp(1797217200001), KissDataFrame(BeaconOf(1).bytes())}))
            << true << "forwarded 1, 0 waiting, 0 refused by the server";
        QTest::newRow("an export named .kss")
            << "export.kss"
            << QByteArray::fromStdString("2026-12-14 03:00:01|" + hex(1) + "|7|DL0ABC-GF05tj\n" +
                                         "2026-12-14 03:00:02|" + hex(2) + "|8|OBS0-x\n")
            << false << "forwarded 1, 0 waiting, 0 refused by the server; 1 beacons of other stations not sent";
    }
    void forwardThisFileReadsWithTheReaderThatDecoded()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, kiss);
        QFETCH(QString, said);
        ForwardWindow w(Station);
        const std::string path = w.folder.write(name.toStdString(), bytes.toStdString());
        ScriptTheOpenDialog(w.window()).answers.push_back(Chosen({QString::fromStdString(path)}));
        (kiss ? w.window().actions().MenuFileOpen : w.window().actions().MnuOpenServerlog)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(Decoded(w.window()), 60'000);
        w.forward->forwardThisFile()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), said, 60'000);
        QCOMPARE(w.sids.acceptedFrames().size(), std::size_t{1});
    }

    // A beacon before the log's first time stamp has no receive time: it is
    // not sent, and the status says so rather than leaving it out unseen.
    void beaconsWithoutAReceiveTimeAreCountedNotSent()
    {
        ForwardWindow w(Station);
        const std::string path = w.folder.write(
            "untimed.kss", KissStream({KissDataFrame(BeaconOf(1).bytes()), KissDataFrame(BeaconOf(2).bytes()),
                                       KissBinaryTimeStamp(1797217200003), KissDataFrame(BeaconOf(3).bytes())}));
        w.window().commands().openFiles({QString::fromStdString(path)});
        QVERIFY(Decoded(w.window()));
        w.forward->forwardThisFile()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(
            w.status(),
            QString("forwarded 1, 0 waiting, 0 refused by the server; 2 beacons not sent: no readable receive time"),
            60'000);
        QCOMPARE(w.sids.acceptedFrames().size(), std::size_t{1});
    }

    void aSlowServerDoesNotHoldUpTheWindow()
    {
        std::atomic<bool> release{false};
        ForwardWindow w(Station, [&](const SidsRequest&, int) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return SidsAnswer{};
        });
        w.openLog(1);
        w.forward->forwardThisFile()->trigger();
        QVERIFY(w.status().startsWith("forwarding "));
        QVERIFY(w.sids.waitForRequests(1)); // the answer is held back now
        // The window goes on: its events run and its commands answer.
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        QTRY_VERIFY(ran);
        w.forward->forwardThisFile()->trigger();
        QCOMPARE(w.status(), QString("forwarding is under way"));
        QVERIFY(w.forward->fileRunning());
        release = true;
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QString("forwarded 1, 0 waiting, 0 refused by the server"), 60'000);
    }

    void theChoiceIsRememberedAndTheOutboxGoesOutAtStart()
    {
        ForwardWindow w(Station + "FORWARD = YES\r\n", ForwardWindow::acceptAll, [](const std::string& outbox) {
            net::Outbox earlier(outbox, WallClockMs());
            earlier.add({queued(1), queued(2)});
        });
        QVERIFY(w.forward->forwardToSatnogs()->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(w.sids.acceptedFrames().size(), std::size_t{2}, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(w.forward->liveCounts().forwarded, 2LL, 60'000);

        w.forward->forwardToSatnogs()->trigger();
        QVERIFY(!w.forward->forwarding());
        QByteArray expected = Station + "FORWARD = NO\r\nSIDS_URL = " + QByteArray::fromStdString(w.sids.url()) +
                              "\r\nLIVE_PATH = " + QByteArray::fromStdString(w.folder.path()) + "\r\n";
        QCOMPARE(w.settingsText(), expected);
        w.forward->forwardToSatnogs()->trigger();
        QVERIFY(w.forward->forwarding());
        QVERIFY(w.settingsText().contains("\r\nFORWARD = YES\r\n"));
        QVERIFY(!w.settingsText().contains("FORWARD = NO"));
    }

    void liveBeaconsAreForwardedWithTheCountsOnTheStatusLine()
    {
        ForwardWindow w(Station);
        KissServer kiss;
        auto dialog = std::make_unique<ScriptedConnectDialog>();
        dialog->answer = KissServerAddress{"127.0.0.1", kiss.port()};
        w.window().live().setConnectDialog(std::move(dialog));
        w.forward->forwardToSatnogs()->trigger();
        QVERIFY(w.forward->forwarding());
        QVERIFY(w.settingsText().contains("FORWARD = YES\r\n"));

        w.window().actions().MnuLiveConnect->trigger();
        QVERIFY(WaitForClient(kiss));
        for (int n = 1; n <= 3; ++n)
            QVERIFY(kiss.send(KissStream({KissDataFrame(BeaconOf(n).bytes())})));
        QVERIFY(kiss.send(KissStream({KissDataFrame(BeaconOf(4, "T3TYB").bytes())}))); // no NORAD number

        QTRY_COMPARE_WITH_TIMEOUT(w.sids.acceptedFrames().size(), std::size_t{3}, 60'000);
        QTRY_VERIFY_WITH_TIMEOUT(w.status().endsWith("; forwarded 3, 0 waiting, 0 refused by the server"), 60'000);
        QVERIFY2(w.status().startsWith("connected to "), qPrintable(w.status()));
        QVERIFY(DecoderLogLines(w.window()).contains("T3TYB is not forwarded: no NORAD_T3TYB in conf.ini"));
        w.window().actions().MnuLiveDisconnect->trigger();
    }

    // The counts and the server's silence reach the status line as they
    // change, with no beacon to carry them.
    void liveStateReachesTheStatusLineWithoutABeacon()
    {
        std::atomic<bool> down{true};
        ForwardWindow w(Station, ForwardWindow::silentWhile(down));
        KissServer kiss;
        auto dialog = std::make_unique<ScriptedConnectDialog>();
        dialog->answer = KissServerAddress{"127.0.0.1", kiss.port()};
        w.window().live().setConnectDialog(std::move(dialog));
        w.forward->forwardToSatnogs()->trigger();
        w.window().actions().MnuLiveConnect->trigger();
        QVERIFY(WaitForClient(kiss));
        QVERIFY(kiss.send(KissStream({KissDataFrame(BeaconOf(1).bytes()), KissDataFrame(BeaconOf(2).bytes())})));

        QTRY_VERIFY_WITH_TIMEOUT(w.status().contains("; SatNOGS DB does not answer; 2 waiting, next try in "), 60'000);
        QVERIFY2(w.status().startsWith("connected to "), qPrintable(w.status()));
        down = false;
        QTRY_VERIFY_WITH_TIMEOUT(w.status().endsWith("; forwarded 2, 0 waiting, 0 refused by the server"), 60'000);
        QVERIFY2(w.status().startsWith("connected to "), qPrintable(w.status()));
        QCOMPARE(w.sids.acceptedFrames().size(), std::size_t{2});
        w.window().actions().MnuLiveDisconnect->trigger();
    }

    // Forwarding is on, no pass runs, and the server is silent while a file
    // run sends: what the run left waiting goes out with live forwarding's
    // next try, once, without a beacon (the idle sender is told, not left
    // to find it in an hour).
    void framesAFileRunLeftWaitingGoOutWithLiveForwarding()
    {
        std::atomic<bool> down{true};
        ForwardWindow w(Station, ForwardWindow::silentWhile(down), {}, std::chrono::hours(1));
        w.forward->forwardToSatnogs()->trigger();
        QVERIFY(w.forward->forwarding());
        w.openLog(1);
        w.forward->forwardThisFile()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w.forward->fileRunning(), 60'000);
        QCOMPARE(w.waitingInTheOutbox(), 1LL);
        QVERIFY(w.sids.acceptedFrames().empty());

        down = false;
        QTRY_COMPARE_WITH_TIMEOUT(w.forward->liveCounts().forwarded, 1LL, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QString("forwarded 1, 0 waiting, 0 refused by the server"), 60'000);
        w.forward->forwardToSatnogs()->trigger(); // off: every sender has ended
        QCOMPARE(w.sids.acceptedFrames().size(), std::size_t{1});
        QCOMPARE(w.waitingInTheOutbox(), 0LL);
    }

    // The file is read off the GUI thread: the window goes on while its
    // reading waits for bytes (a pipe in the file's place), and what it
    // shows is the same after the run. The satellites without a NORAD
    // number are named together, once each.
    void forwardThisFileReadsOffTheGuiThread()
    {
        ForwardWindow w(Station);
        const std::string log = ForwardWindow::logOf({"T1OFK", "T5SNG", "T3TYB", "T5SNG"});
        const std::string path = w.folder.write("pass.kss", log);
        w.window().commands().openFiles({QString::fromStdString(path)});
        QVERIFY(Decoded(w.window()));
        const QStringList logBefore = DecoderLogLines(w.window());
        const QString recordsBefore = QString::number(w.window().state().RecordCount);

        QVERIFY(std::remove(path.c_str()) == 0 && ::mkfifo(path.c_str(), 0600) == 0);
        std::atomic<bool> returned{false};
        std::atomic<bool> written{false};
        struct Joined : std::thread {
            using std::thread::thread;
            ~Joined()
            {
                if (joinable())
                    join();
            }
        };
        Joined writer([&] {
            // The bytes come once the GUI thread is back; if it never is,
            // after the longest wait, so that the test fails, not hangs.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LongestWaitMilliseconds);
            while (!returned && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            int fd = -1;
            while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
                   std::chrono::steady_clock::now() < deadline + std::chrono::milliseconds(LongestWaitMilliseconds))
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // until the run opens it
            if (fd >= 0) {
                ::fcntl(fd, F_SETFL, 0);
                (void)!::write(fd, log.data(), log.size());
                ::close(fd);
            }
            written = true;
        });
        w.forward->forwardThisFile()->trigger();
        returned = true;
        QVERIFY(!written); // back before the file could be read
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        QTRY_VERIFY(ran);
        QTRY_COMPARE_WITH_TIMEOUT(w.status(),
                                  QString("forwarded 1, 0 waiting, 0 refused by the server; T3TYB, T5SNG are not "
                                          "forwarded: no NORAD_T3TYB, NORAD_T5SNG in conf.ini"),
                                  60'000);
        QCOMPARE(DecoderLogLines(w.window()), logBefore);
        QCOMPARE(QString::number(w.window().state().RecordCount), recordsBefore);
        QCOMPARE(w.sids.acceptedFrames().size(), std::size_t{1});
    }
};

QTEST_MAIN(ForwardCommandsTest)
#include "forward_commands_test.moc"
