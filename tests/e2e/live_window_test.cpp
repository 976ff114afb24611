// A pass received live in the real window on a virtual X screen: beacons go
// into Dire Wolf instance A, which modulates them into a FIFO; instance B
// demodulates that audio and serves KISS on TCP, where the window connects
// through Live > Connect to KISS Server…. Write CSV File during the pass must
// give the same CSV as Open Kissfile of the recording afterwards.

#include "window_driver.h"

#include "tests/cli/kiss_server.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/direwolf_chain.h"
#include "tests/support/kiss_bytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

using namespace mardo::test;

namespace {

constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;
const QString ConnectDialogName = "^Connect to KISS Server$";
constexpr int BeaconCount = 40; // fewer than the 100 frames A keeps waiting

} // namespace

class LiveWindowTest : public QObject {
    Q_OBJECT

    XvfbSession xvfb_{ScreenWidth, ScreenHeight};
    QTemporaryDir work_;
    QProcess program_;
    QProcess direwolfA_;
    QProcess direwolfB_;
    WindowDriver driver_{xvfb_, program_};

    // The recording the window writes into its working folder.
    QString recordingPath() const
    {
        const QStringList found = QDir(work_.path()).entryList({"live-*.kss"}, QDir::Files);
        return found.size() == 1 ? work_.filePath(found.first()) : QString();
    }

    // TLM File > Write CSV File; names the step that failed.
    void writeCsvThroughTheMenu(const QString& window)
    {
        const QString fileMenu = driver_.openFileMenu(window);
        QVERIFY2(!fileMenu.isEmpty(), "the File menu did not open");
        QVERIFY2(driver_.nextMenu(fileMenu), "the TLM File menu did not open");
        QVERIFY(driver_.xdotool({"key", "Return"}));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(std::system("command -v direwolf >/dev/null") == 0, "scripts/setup.sh installs direwolf");
        QVERIFY2(xvfb_.start(), "could not start Xvfb on a free display");
        QVERIFY(work_.isValid());
    }

    void beaconsThroughDireWolfAppearLiveAndTheRecordingReopensToTheSameCsv()
    {
        ShortFolder audio;
        QVERIFY(!audio.path().empty());
        const std::string fifo = audio.path() + "/a.fifo";
        QVERIFY(::mkfifo(fifo.c_str(), 0600) == 0);
        const int portA = FreePort(), portB = FreePort();
        const auto writeConfig = [&](const QString& name, const std::string& text) {
            QFile file(work_.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text.data(), static_cast<qint64>(text.size()));
        };
        writeConfig("a.conf", DirewolfConfig("stdin file:" + fifo, portA, true));
        writeConfig("b.conf", DirewolfConfig("stdin null", portB, false));
        // A's own standard input stays open and silent: the test never writes to it.
        direwolfA_.setStandardOutputFile(work_.filePath("a.log"));
        direwolfA_.start("direwolf", {"-c", work_.filePath("a.conf"), "-t", "0"});
        direwolfB_.setStandardOutputFile(work_.filePath("b.log"));
        direwolfB_.start("sh", {"-c", "exec direwolf -c \"$0\" -t 0 - < \"$1\"", work_.filePath("b.conf"),
                                QString::fromStdString(fifo)});
        QVERIFY(direwolfA_.waitForStarted() && direwolfB_.waitForStarted());
        int toA = -1;
        QVERIFY2(WaitFor([&] { return (toA = ConnectToLocalPort(portA)) >= 0; }), "Dire Wolf A took no client");

        const QString window = driver_.startProgram({}, work_.path()); // where the recording goes
        QVERIFY2(!window.isEmpty(), qPrintable("the main window did not show: " + driver_.programEnd()));

        // Live > Connect to KISS Server…: the third menu, its first entry.
        const QString fileMenu = driver_.openFileMenu(window);
        QVERIFY2(!fileMenu.isEmpty(), "the File menu did not open");
        QVERIFY2(driver_.nextMenu(fileMenu), "the TLM File menu did not open");
        QVERIFY2(driver_.nextMenu(driver_.shownMenu(window)), "the Live menu did not open");
        QVERIFY(driver_.xdotool({"key", "Return"}));
        const QString dialog = driver_.waitForWindow(ConnectDialogName);
        QVERIFY2(!dialog.isEmpty(), "the connect dialog did not show");
        QVERIFY(driver_.xdotool({"windowfocus", "--sync", dialog}));
        // The host is proposed; Tab selects the port, which the typing replaces.
        QVERIFY(driver_.xdotool({"key", "Tab"}));
        QVERIFY(driver_.xdotool({"type", "--delay", "5", QString::number(portB)}));
        QVERIFY(driver_.xdotool({"key", "Return"}));
        QVERIFY2(driver_.windowGone(ConnectDialogName), "the connect dialog stayed");

        // Until B hands frames to the window, a frame that is no beacon goes
        // round; the first bytes start the recording, where it lands among
        // no records.
        const std::string probe = KissDataFrame(BeaconBuilder(20, "N0CALL").bytes());
        QString recording;
        QVERIFY2(WaitFor([&] {
                     SendAll(toA, Fend + probe + Fend);
                     return WaitFor(
                         [&] {
                             recording = recordingPath();
                             return !recording.isEmpty() && FileBytes(recording).size() > 1;
                         },
                         2000);
                 }),
                 "nothing came through the Dire Wolf chain");

        std::vector<std::string> beacons;
        std::string window50;
        for (int i = 0; i < BeaconCount; ++i) {
            BeaconBuilder beacon(i % 4 == 0 ? 150 : 112);
            for (int at = 17; at <= (i % 4 == 0 ? 150 : 112); ++at)
                beacon.at(at) = static_cast<std::uint8_t>(i * 7 + at * 13);
            beacons.push_back(KissDataFrame(beacon.bytes()));
            window50 += Fend + beacons.back() + Fend;
        }
        QVERIFY(SendAll(toA, window50));
        // The window records a frame as it decodes it: once all are in the
        // recording, all are in the window.
        QVERIFY2(WaitFor(
                     [&] {
                         const QByteArray recorded = FileBytes(recording);
                         for (const std::string& beacon : beacons)
                             if (!recorded.contains(QByteArray::fromStdString(Fend + beacon + Fend)))
                                 return false;
                         return true;
                     },
                     60000),
                 "the beacons did not all arrive");

        const QString csv = work_.filePath(QFileInfo(recording).completeBaseName() + ".csv");
        writeCsvThroughTheMenu(window);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(WaitFor([&] { return QFile::exists(csv); }), "no CSV was written");
        const QByteArray live = FileBytes(csv);
        QCOMPARE(live.count("\r\n"), BeaconCount + 1);
        QVERIFY(QFile::remove(csv));

        // File > Open Kissfile of the recording ends the session, decodes it,
        // and Write CSV File gives the CSV of the live run.
        QVERIFY2(!driver_.openFileMenu(window).isEmpty(), "the File menu did not open");
        QVERIFY(driver_.xdotool({"key", "Down", "Return"}));
        const QString openDialog = driver_.waitForWindow(OpenDialogName);
        QVERIFY2(!openDialog.isEmpty(), "the open dialog did not show");
        QVERIFY(driver_.xdotool({"windowfocus", "--sync", openDialog}));
        QVERIFY(driver_.xdotool({"type", "--delay", "5", recording}));
        QVERIFY(driver_.xdotool({"key", "Return"}));
        QVERIFY2(driver_.windowGone(OpenDialogName), "the open dialog stayed");
        writeCsvThroughTheMenu(window);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(WaitFor([&] { return QFile::exists(csv); }), "no CSV was written after reopening");
        QCOMPARE(FileBytes(csv), live);

        QProcess decoder;
        decoder.start(MARDO_DECODE, {"--csv", "-", recording});
        QVERIFY(decoder.waitForFinished(10000));
        QCOMPARE(decoder.readAllStandardOutput(), live);
        ::close(toA);
    }

    void cleanupTestCase()
    {
        XvfbSession::StopProcess(program_);
        XvfbSession::StopProcess(direwolfA_);
        XvfbSession::StopProcess(direwolfB_);
        xvfb_.stop();
    }
};

QTEST_GUILESS_MAIN(LiveWindowTest)
#include "live_window_test.moc"
