// Forwarding from the real window on a virtual X screen to a SiDS server of
// the test, driven through the menus as a person would. File > Forward This
// File sends the beacons of the opened log once, with their own receive
// times; Live > Forward to SatNOGS sends what arrives live from a KISS
// server, is remembered in conf.ini, and after a restart sends what the
// outbox kept. What the server received is checked field by field, and the
// status line is read as a person would: selected and copied. The steps run
// in order on one server and window, each starting where the last ended.

#include "window_driver.h"

#include "tests/cli/kiss_server.h"
#include "tests/net/sids_server.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/kiss_bytes.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace mardo::test;

namespace {

constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;
constexpr int ClientHeight = 639;
// On the status line, in client-area pixels.
const QPoint StatusLinePoint(200, 617);
constexpr int StatusWaitMs = 60000;

const QByteArray StationLines = "STATION_CALLSIGN = DL0ABC\r\nSTATION_LONGITUDE = -70.25\r\n"
                                "STATION_LATITUDE = -33.45\r\n";
const QByteArray NoradLines = "NORAD_T1OFK = 12345\r\nNORAD_T2YRC = 23456\r\n";
const QString NotForwarded = "T3TYB is not forwarded: no NORAD_T3TYB in conf.ini";

// A beacon of call whose bytes after the header follow seed.
std::string Beacon(std::string_view call, int length, int seed)
{
    BeaconBuilder beacon(length, call);
    for (int at = 17; at <= length; ++at)
        beacon.at(at) = static_cast<std::uint8_t>(seed * 7 + at * 13);
    return {beacon.bytes().begin(), beacon.bytes().end()};
}

std::string KissFrame(const std::string& ax25)
{
    return KissDataFrame(std::vector<std::uint8_t>(ax25.begin(), ax25.end()));
}

std::string UpperHex(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toHex().toUpper().toStdString();
}

// The form every report must carry, as the server decoded it.
std::map<std::string, std::string> ExpectedForm(const std::string& norad, const std::string& frame,
                                                const std::string& timestamp)
{
    return {{"noradID", norad},       {"source", "DL0ABC"},
            {"timestamp", timestamp}, {"frame", UpperHex(frame)},
            {"locator", "longLat"},   {"longitude", "70.25W"},
            {"latitude", "33.45S"},   {"version", "mardo-telemetry " MARDO_VERSION_TEXT}};
}

QString FormText(const SidsRequest& request)
{
    return QString::fromStdString(request.method + " " + request.target + " [" + request.contentType + "] " +
                                  request.body);
}

} // namespace

class ForwardWindowTest : public QObject {
    Q_OBJECT

    XvfbSession xvfb_{ScreenWidth, ScreenHeight};
    QTemporaryDir work_;
    QProcess program_;
    WindowDriver driver_{xvfb_, program_};
    QString window_;

    // The server refuses the frame named here with a 400, and answers 503 to
    // everything while unavailable_ holds.
    std::string refusedHex_;
    std::atomic<bool> unavailable_{false};
    SidsServer sids_{[this](const SidsRequest& request, int) {
        SidsAnswer answer;
        if (unavailable_)
            answer.status = 503;
        else if (request.form.count("frame") && request.form.at("frame") == refusedHex_)
            answer.status = 400;
        return answer;
    }};

    // The log the window opens: two beacons before any time stamp, then
    // beacons of two satellites with NORAD numbers and one without.
    const std::string untimed1_ = Beacon("T1OFK", 112, 1);
    const std::string untimed2_ = Beacon("T1OFK", 112, 2);
    const std::string fileA_ = Beacon("T1OFK", 112, 3);
    const std::string fileB_ = Beacon("T2YRC", 150, 4);
    const std::string fileC_ = Beacon("T1OFK", 150, 5); // refused by the server
    const std::string fileD_ = Beacon("T3TYB", 112, 6);

    QString configFile() const { return work_.filePath("config/mardo-telemetry/conf.ini"); }

    bool writeFile(const QString& path, const QByteArray& bytes) const
    {
        QFile file(path);
        return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
               file.write(bytes) == bytes.size();
    }

    bool writeSettings(const QByteArray& station)
    {
        return writeFile(configFile(),
                         station + NoradLines + "SIDS_URL = " + QByteArray::fromStdString(sids_.url()) + "\r\n");
    }

    void startProgram(const QStringList& arguments)
    {
        // Live recordings go into the working folder, the outbox into XDG_DATA_HOME.
        window_ = driver_.startProgram(arguments, work_.path(),
                                       {{"HOME", work_.path()},
                                        {"XDG_CONFIG_HOME", work_.filePath("config")},
                                        {"XDG_DATA_HOME", work_.filePath("data")}});
        QVERIFY2(!window_.isEmpty(), qPrintable("the main window did not show: " + driver_.programEnd()));
    }

    // Waits until the status line says what wanted accepts; returns what it
    // said last.
    QString waitForStatus(const std::function<bool(const QString&)>& wanted)
    {
        QString said;
        WaitFor(
            [&] {
                const auto geometry = driver_.windowGeometry(window_);
                if (!geometry)
                    return !driver_.programRunning();
                const QPoint point(StatusLinePoint.x(), geometry->height() - ClientHeight + StatusLinePoint.y());
                if (const auto text = driver_.copiedLineText(window_, point))
                    said = *text;
                return wanted(said) || !driver_.programRunning();
            },
            StatusWaitMs);
        return said;
    }

    void expectStatus(const QString& expected)
    {
        const QString said = waitForStatus([&](const QString& text) { return text == expected; });
        QVERIFY2(said == expected, qPrintable("the status line says \"" + said + "\", not \"" + expected + "\""));
    }

    // File > Forward This File: the entry above Exit, the menu's last.
    void forwardThisFile()
    {
        QVERIFY2(!driver_.openFileMenu(window_).isEmpty(), "the File menu did not open");
        QVERIFY(driver_.xdotool({"key", "Up", "Up", "Return"}));
    }

    // The Live menu, the third of the bar, opens with its first entry chosen.
    void openLiveMenu()
    {
        const QString fileMenu = driver_.openFileMenu(window_);
        QVERIFY2(!fileMenu.isEmpty(), "the File menu did not open");
        QVERIFY2(driver_.nextMenu(fileMenu), "the TLM File menu did not open");
        QVERIFY2(driver_.nextMenu(driver_.shownMenu(window_)), "the Live menu did not open");
    }

    // Live > Forward to SatNOGS: the menu's last entry, above its first.
    void toggleForwardToSatnogs()
    {
        openLiveMenu();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(driver_.xdotool({"key", "Up", "Return"}));
    }

    QByteArray settingsText() const { return FileBytes(configFile()); }

    // The request number index (from 0) carries exactly the expected form.
    void expectReport(std::size_t index, const std::map<std::string, std::string>& form)
    {
        const std::vector<SidsRequest> requests = sids_.requests();
        QVERIFY(index < requests.size());
        const SidsRequest& request = requests[index];
        const QString what = QString("report %1: ").arg(index + 1) + FormText(request);
        QVERIFY2(request.method == "POST" && request.target == "/api/telemetry/", qPrintable(what));
        QVERIFY2(request.contentType == "application/x-www-form-urlencoded", qPrintable(what));
        QVERIFY2(request.form == form, qPrintable(what));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work_.isValid());
        const QString besideProgram = QFileInfo(MARDO_PROGRAM).dir().filePath("conf.ini");
        QVERIFY2(!QFile::exists(besideProgram), qPrintable(besideProgram + " would be read instead of the test's"));
        QVERIFY2(xvfb_.start(), "could not start Xvfb on a free display");
        refusedHex_ = UpperHex(fileC_);
    }

    // Without the station's call sign and position, both items say what
    // conf.ini lacks, naming the file read, and send nothing; once it is there, the file goes out.
    void whatConfIniLacksIsSaidInsteadOfSending()
    {
        const std::string log = KissStream(
            {KissFrame(untimed1_), KissFrame(untimed2_), KissBinaryTimeStamp(1797217200123), KissFrame(fileA_),
             KissBinaryTimeStamp(1797217201456), KissFrame(fileB_), KissBinaryTimeStamp(1797217202789),
             KissFrame(fileC_), KissBinaryTimeStamp(1797217203000), KissFrame(fileD_)});
        QVERIFY(writeFile(work_.filePath("pass.kss"), QByteArray::fromStdString(log)));
        QVERIFY(writeSettings({}));
        startProgram({work_.filePath("pass.kss")});
        if (QTest::currentTestFailed())
            return;
        // The run of the log is over once the status line names it.
        const QString opened = waitForStatus([](const QString& text) { return text.endsWith("pass.kss"); });
        QVERIFY2(opened.endsWith("pass.kss"), qPrintable("the log was not opened: " + opened));

        forwardThisFile();
        expectStatus("cannot forward: no STATION_CALLSIGN, STATION_LONGITUDE, STATION_LATITUDE in " + configFile());
        QVERIFY(writeSettings("STATION_CALLSIGN = DL0ABC\r\n"));
        const QByteArray settings = settingsText();
        toggleForwardToSatnogs();
        expectStatus("cannot forward: no STATION_LONGITUDE, STATION_LATITUDE in " + configFile());
        QCOMPARE(settingsText(), settings); // not turned on, so not remembered
        QCOMPARE(sids_.requests().size(), std::size_t{0});
    }

    void forwardThisFileSendsTheLogOnceWithItsReceiveTimes()
    {
        QVERIFY(writeSettings(StationLines));
        forwardThisFile();
        const QString tail = "; 2 beacons not sent: no readable receive time; " + NotForwarded;
        expectStatus("forwarded 2, 0 waiting, 1 refused by the server" + tail);
        QCOMPARE(sids_.requests().size(), std::size_t{3});
        expectReport(0, ExpectedForm("12345", fileA_, "2026-12-14T03:00:00.123Z"));
        expectReport(1, ExpectedForm("23456", fileB_, "2026-12-14T03:00:01.456Z"));
        expectReport(2, ExpectedForm("12345", fileC_, "2026-12-14T03:00:02.789Z"));
        QCOMPARE(sids_.acceptedFrames(), (std::vector<std::string>{UpperHex(fileA_), UpperHex(fileB_)}));

        // Accepted and refused alike are settled: nothing goes out again.
        forwardThisFile();
        expectStatus("forwarded 0, 0 waiting, 0 refused by the server" + tail);
        QCOMPARE(sids_.requests().size(), std::size_t{3});
    }

    void forwardToSatnogsSendsLiveBeaconsWithTheirArrivalTimes()
    {
        toggleForwardToSatnogs();
        QVERIFY2(WaitFor([&] { return settingsText().contains("\r\nFORWARD = YES\r\n"); }),
                 "Forward to SatNOGS was not remembered in conf.ini");

        // Live > Connect to KISS Server…, the menu's first entry.
        KissServer kiss;
        openLiveMenu();
        QVERIFY(driver_.xdotool({"key", "Return"}));
        const QString dialog = driver_.waitForWindow("^Connect to KISS Server$");
        QVERIFY2(!dialog.isEmpty(), "the connect dialog did not show");
        QVERIFY(driver_.xdotool({"windowfocus", "--sync", dialog}));
        // The host is proposed; Tab selects the port, which the typing replaces.
        QVERIFY(driver_.xdotool({"key", "Tab"}));
        QVERIFY(driver_.xdotool({"type", "--delay", "5", QString::number(kiss.port())}));
        QVERIFY(driver_.xdotool({"key", "Return"}));
        QVERIFY2(driver_.windowGone("^Connect to KISS Server$"), "the connect dialog stayed");
        QVERIFY2(kiss.accept(), "the window did not connect");

        const std::string liveA = Beacon("T1OFK", 112, 7);
        const std::string liveB = Beacon("T2YRC", 112, 8);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(kiss.send(KissStream({KissFrame(liveA), KissFrame(Beacon("T3TYB", 150, 9)), KissFrame(liveB)})));
        QVERIFY2(sids_.waitForRequests(5), "the live beacons did not reach the server");
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        const std::vector<SidsRequest> requests = sids_.requests();
        QCOMPARE(requests.size(), std::size_t{5});
        const std::vector<std::pair<std::string, std::string>> expected = {{"12345", liveA}, {"23456", liveB}};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const SidsRequest& request = requests[3 + i];
            const std::string timestamp = request.form.count("timestamp") ? request.form.at("timestamp") : "";
            const QDateTime arrival = QDateTime::fromString(QString::fromStdString(timestamp), Qt::ISODateWithMs);
            QVERIFY2(arrival.isValid() && arrival.timeSpec() == Qt::UTC && timestamp.size() == 24,
                     qPrintable(FormText(request)));
            QVERIFY2(arrival.toMSecsSinceEpoch() >= before && arrival.toMSecsSinceEpoch() <= after,
                     qPrintable("not received between the sending and the report: " + FormText(request)));
            expectReport(3 + i, ExpectedForm(expected[i].first, expected[i].second, timestamp));
        }

        const QString connected = "connected to 127.0.0.1:" + QString::number(kiss.port());
        const QString counts = "; forwarded 2, 0 waiting, 0 refused by the server";
        const QString said =
            waitForStatus([&](const QString& text) { return text.startsWith(connected) && text.endsWith(counts); });
        QVERIFY2(said.startsWith(connected) && said.endsWith(counts), qPrintable("the status line says " + said));

        // While the server is down, a beacon waits in the outbox; the window
        // is then killed, and started again once the server is back.
        unavailable_ = true;
        const std::string kept = Beacon("T1OFK", 150, 10);
        QVERIFY(kiss.send(KissStream({KissFrame(kept)})));
        // The status line says why it waits, and when the next try is.
        const QString why = "; the server did not take a frame: HTTP 503; 1 waiting, next try in ";
        const QString waiting = waitForStatus([&](const QString& text) { return text.contains(why); });
        QVERIFY2(waiting.contains(why) && waiting.endsWith(" s"), qPrintable("the status line says " + waiting));
        program_.kill();
        QVERIFY(program_.waitForFinished(10000));
        kiss.closeClient();
    }

    // With FORWARD = YES remembered, the window sends at its start what the
    // outbox kept, once.
    void whatWaitedGoesOutWhenTheWindowStartsAgain()
    {
        const std::vector<std::string> acceptedBefore = sids_.acceptedFrames();
        unavailable_ = false;
        startProgram({});
        if (QTest::currentTestFailed())
            return;
        std::vector<std::string> expected = acceptedBefore;
        expected.push_back(UpperHex(Beacon("T1OFK", 150, 10)));
        QVERIFY2(WaitFor([&] { return sids_.acceptedFrames().size() > acceptedBefore.size(); }, StatusWaitMs),
                 "what the outbox kept did not go out");
        QCOMPARE(sids_.acceptedFrames(), expected);

        // Forward to SatNOGS off: remembered.
        toggleForwardToSatnogs();
        QVERIFY2(WaitFor([&] { return settingsText().contains("\r\nFORWARD = NO\r\n"); }),
                 "turning forwarding off was not remembered in conf.ini");
        QCOMPARE(sids_.acceptedFrames(), expected);
    }

    void cleanupTestCase()
    {
        XvfbSession::StopProcess(program_);
        xvfb_.stop();
    }
};

QTEST_GUILESS_MAIN(ForwardWindowTest)
#include "forward_window_test.moc"
