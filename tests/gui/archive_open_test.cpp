// File > "Open Archive…": a satellite's range of the station's archive shown
// as the records of a file, its exports named after the range.

#include "command_fixture.h"
#include "gui_suite.h"

#include "app/archive_commands.h"
#include "app/archive_open_command.h"
#include "app/live_session.h"
#include "archive/archive_store.h"
#include "tests/archive/archive_frames.h"
#include "tests/support/decode_gate.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_parts.h"
#include "view/channel_grid.h"
#include "view/record_line.h"
#include "view/record_view.h"
#include "wait_for_client.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <filesystem>
#include <memory>

using namespace mardo;
using namespace mardo::test;

namespace {

constexpr std::int64_t HourMs = 3'600'000;
// DayMs is 24 × 3,600,000 = 86,400,000 ms.
constexpr std::int64_t DayMs = 24 * HourMs;
// The clock of the tests: 2026-12-14 12:00:00 UTC.
constexpr std::int64_t NowMs = ArchiveDayMs + 12 * HourMs;

// Answers the dialog with choice (none: cancelled), and keeps the satellite it proposed.
class ScriptedArchiveDialog : public ArchiveOpenDialog {
public:
    std::optional<ArchiveChoice> answer;
    QString proposed;

    // Keeps the satellite the window proposed and returns the scripted answer. std::nullopt plays
    // a cancelled dialog.
    std::optional<ArchiveChoice> ask(QWidget* /*parent*/, const QString& satellite) override
    {
        proposed = satellite;
        return answer;
    }
};

// Builds beacon n under the given call as a LogFrame. ms is its receive time, or none.
LogFrame beaconAtMs(int n, std::optional<std::int64_t> ms, const char* call = "T1OFK")
{
    const auto bytes = BeaconOf(n, call).bytes();
    return {std::string(bytes.begin(), bytes.end()), ms};
}

// T1OFK's history: one beacon without a receive time, then 40 and 20 days,
// 3 days and 2 hours before NowMs; two of T2YRC in the last week.
std::vector<LogFrame> t1ofkHistory()
{
    return {beaconAtMs(1, std::nullopt),           beaconAtMs(2, NowMs - 40 * DayMs),
            beaconAtMs(3, NowMs - 20 * DayMs),     beaconAtMs(4, NowMs - 3 * DayMs),
            beaconAtMs(5, NowMs - 2 * HourMs),     beaconAtMs(6, NowMs - 4 * DayMs, "T2YRC"),
            beaconAtMs(7, NowMs - HourMs, "T2YRC")};
}

// Adds all frames to the archive in one call under the source name "history.kss". Each frame keeps
// its bytes and receive time.
void writeHistory(const std::string& path, const std::vector<LogFrame>& frames)
{
    archive::Archive store(path);
    std::vector<archive::ArchiveFrame> kept;
    for (const LogFrame& frame : frames)
        kept.push_back({frame.bytes, frame.ms, {}});
    store.add("history.kss", kept);
}

struct OpenArchiveWindow {
    TempDir data;
    // This initializer uses data, so data must stay declared before archiveFile.
    std::string archiveFile = data.file("archive.sqlite");
    std::unique_ptr<StartedWindow> started;
    ScriptedArchiveDialog* dialog = nullptr;

    explicit OpenArchiveWindow(const std::optional<std::string>& file = std::nullopt)
    {
        if (file)
            archiveFile = *file;
        // MAX_RECORDS=0 is set, and LIVE_PATH points at the temporary folder so live sessions
        // write there.
        started = std::make_unique<StartedWindow>(QByteArray::fromStdString(
            "MAX_RECORDS=0\r\nARCHIVE_FILE = " + archiveFile + "\r\nLIVE_PATH = " + data.path().string() + "\r\n"));
        auto scripted = std::make_unique<ScriptedArchiveDialog>();
        // The raw pointer is taken before ownership moves to the command, so the test can still
        // set answers.
        dialog = scripted.get();
        command().setDialog(std::move(scripted));
        command().setDocumentsFolder(QString::fromStdString(data.file("documents")));
        // The clock is fixed at NowMs, so the last-day, last-week and last-month ranges have fixed
        // bounds.
        command().setClock([] { return NowMs; });
    }

    MainWindow& window() { return *started->window; }
    ArchiveOpenCommand& command() { return Part<ArchiveOpenCommand>(window()); }
    void open(std::optional<ArchiveChoice> choice)
    {
        dialog->answer = std::move(choice);
        command().action()->trigger();
        QVERIFY(Decoded(window()));
    }
    std::string documents(const std::string& name) { return data.file("documents/" + name); }
    // The window's own export of what it shows.
    std::string csvExport(const std::string& expectedPath)
    {
        // The old export is removed first, so the bytes read are this export's and not a
        // left-over.
        std::filesystem::remove(expectedPath);
        window().actions().WriteCSVFile->trigger();
        return ReadBytes(expectedPath);
    }
};

ArchiveChoice choiceOf(ArchiveSpan span, const QString& satellite = "T1OFK")
{
    // from and to stay empty. Only the FromTo rows set them.
    return {satellite, span, {}, {}};
}

} // namespace

class ArchiveOpenTest : public QObject {
    Q_OBJECT
private slots:
    void sitsBelowAddToArchive()
    {
        OpenArchiveWindow w;
        const auto* file = w.window().menuBar()->findChild<QMenu*>("MnuFile");
        QVERIFY(file);
        const QList<QAction*> items = file->actions();
        const auto at = items.indexOf(w.command().action());
        QVERIFY(at > 0);
        QCOMPARE(items[at - 1], w.window().actions().MnuFileAddToArchive);
        // The text carries an ellipsis and the mnemonic "&h".
        QCOMPARE(w.command().action()->text(), QString("Open Arc&hive\u2026"));
    }

    // The records equal those of the KISS log of the range's frames, in the
    // window as on the command line; exports and status name the range.
    void showsTheRangeAsTheLogOfItsFrames()
    {
        OpenArchiveWindow w;
        writeHistory(w.archiveFile, t1ofkHistory());
        // T2YRC is selected first, so the test can see the dialog is offered the current satellite
        // and that choosing T1OFK switches the list.
        w.window().recordLine()->satelliteList()->setCurrentText("T2YRC");
        w.open(choiceOf(ArchiveSpan::All, "T1OFK"));
        QCOMPARE(w.dialog->proposed, QString("T2YRC"));
        QCOMPARE(w.window().recordLine()->satelliteList()->currentText(), QString("T1OFK"));
        // Five records are expected: T1OFK's beacons 1 to 5, including the one with no receive
        // time. Both T2YRC beacons are left out.
        QCOMPARE(w.window().state().RecordCount, 5);
        // For All, the range starts at the earliest receive time. NowMs minus 40 days is
        // 2026-11-04, and the untimed frame does not move it.
        QCOMPARE(StatusText(w.window()), QString("archive: 5 records of T1OFK, 2026-11-04 \u2013 2026-12-14"));
        // The export takes the name satellite, first day, last day, in the documents folder.
        const std::string csvPath = w.documents("T1OFK-2026-11-04-2026-12-14.csv");
        const std::string fromArchive = w.csvExport(csvPath);

        // The same frames as a KISS log, opened as a file.
        const std::vector<LogFrame> frames = t1ofkHistory();
        // The first five history frames are T1OFK's. Opened as a file, they must give the same CSV
        // bytes as the archive range.
        const std::string log = w.data.write("t1ofk.kss", KissLogOf(std::vector(frames.begin(), frames.begin() + 5)));
        ScriptTheOpenDialog(w.window()).answers.push_back(Chosen({QString::fromStdString(log)}));
        w.window().actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(w.window()));
        QCOMPARE(w.window().state().RecordCount, 5);
        QCOMPARE(w.csvExport(w.data.file("t1ofk.csv")), fromArchive);

        // The TLM report beside the CSV export.
        w.open(choiceOf(ArchiveSpan::All, "T1OFK"));
        w.window().actions().WriteTLMFile->trigger();
        QVERIFY(std::filesystem::exists(w.documents("T1OFK-2026-11-04-2026-12-14.tlm")));
    }

    void aSatelliteChangeOpensTheSameRangeForIt()
    {
        OpenArchiveWindow w;
        writeHistory(w.archiveFile, t1ofkHistory());
        w.open(choiceOf(ArchiveSpan::LastWeek));
        QCOMPARE(w.window().state().RecordCount, 2);

        QComboBox* list = w.window().recordLine()->satelliteList();
        const int t2yrc = list->findText("T2YRC");
        list->setCurrentIndex(t2yrc);
        // activated is emitted by hand after setting the index, as a user's pick would, and is
        // expected to open the same last-week range for T2YRC.
        emit list->activated(t2yrc);
        QVERIFY(Decoded(w.window()));
        QCOMPARE(w.window().state().RecordCount, 2);
        QCOMPARE(StatusText(w.window()), QString("archive: 2 records of T2YRC, 2026-12-07 \u2013 2026-12-14"));
        QVERIFY(!w.csvExport(w.documents("T2YRC-2026-12-07-2026-12-14.csv")).empty());
    }

    void eachRangeHoldsItsFrames_data()
    {
        QTest::addColumn<int>("span");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("days");
        // Frames counted back from NowMs. The last day holds only beacon 5 (2 h), the last week
        // adds beacon 4 (3 d), and the last month adds beacon 3 (20 d).
        QTest::newRow("24 hours") << int(ArchiveSpan::LastDay) << 1 << "2026-12-13 \u2013 2026-12-14";
        QTest::newRow("7 days") << int(ArchiveSpan::LastWeek) << 2 << "2026-12-07 \u2013 2026-12-14";
        QTest::newRow("30 days") << int(ArchiveSpan::LastMonth) << 3 << "2026-11-14 \u2013 2026-12-14";
        // With the frame that has no receive time.
        QTest::newRow("all") << int(ArchiveSpan::All) << 5 << "2026-11-04 \u2013 2026-12-14";
        // From included, to left out: the beacon 3 days back is at 12:00.
        QTest::newRow("from-to") << int(ArchiveSpan::FromTo) << 1 << "2026-11-20 \u2013 2026-12-11";
    }
    void eachRangeHoldsItsFrames()
    {
        QFETCH(int, span);
        QFETCH(int, records);
        QFETCH(QString, days);
        OpenArchiveWindow w;
        writeHistory(w.archiveFile, t1ofkHistory());
        ArchiveChoice asked = choiceOf(static_cast<ArchiveSpan>(span));
        // from and to are set on every row, yet only the FromTo row's expected count and days
        // depend on them.
        asked.from = QDateTime(QDate(2026, 11, 20), QTime(0, 0), Qt::UTC);
        asked.to = QDateTime(QDate(2026, 12, 11), QTime(12, 0), Qt::UTC);
        w.open(asked);
        QCOMPARE(w.window().state().RecordCount, records);
        QCOMPARE(StatusText(w.window()),
                 QString("archive: %1 record%2 of T1OFK, %3").arg(records).arg(records == 1 ? "" : "s").arg(days));
    }

    void thousandsAreSeparated()
    {
        OpenArchiveWindow w;
        std::vector<LogFrame> frames;
        // 1234 beacons one second apart, starting a day back, so all of them fall in the last
        // week.
        for (int n = 1; n <= 1234; ++n)
            frames.push_back(beaconAtMs(n, NowMs - DayMs + n * 1000));
        writeHistory(w.archiveFile, frames);
        w.open(choiceOf(ArchiveSpan::LastWeek));
        QCOMPARE(StatusText(w.window()), QString("archive: 1,234 records of T1OFK, 2026-12-07 \u2013 2026-12-14"));
    }

    // The pass's records after the range's; the exports keep its name.
    void aLivePassJoinsTheRecordsShown()
    {
        OpenArchiveWindow w;
        writeHistory(w.archiveFile, t1ofkHistory());
        w.open(choiceOf(ArchiveSpan::All));
        // Channel 0 of the first record shows beacon number 1.
        const QString firstValue = w.window().grid()->valueBox(0)->text();
        QCOMPARE(firstValue, QString("1"));
        KissServer kiss;
        auto dialog = std::make_unique<ScriptedConnectDialog>();
        dialog->answer = KissServerAddress{"127.0.0.1", kiss.port()};
        w.window().live().setConnectDialog(std::move(dialog));
        w.window().actions().MnuLiveConnect->trigger();
        QVERIFY(WaitForClient(kiss));
        QVERIFY(kiss.send(KissStream({KissDataFrame(BeaconOf(10).bytes()), KissDataFrame(BeaconOf(11).bytes())})));
        // The range's five records plus the two live beacons make 7.
        QVERIFY(WaitUntil([&] { return w.window().state().RecordCount == 7; }));
        w.window().actions().MnuLiveDisconnect->trigger();
        // The input path stays the range's name in the documents folder, without an extension, so
        // exports after the pass keep that name.
        QCOMPARE(w.window().state().CurrentInputPath, w.documents("T1OFK-2026-11-04-2026-12-14"));
        w.window().view().ShowRecord(1);
        QCOMPARE(w.window().grid()->valueBox(0)->text(), firstValue);
        // Record 7 is the last live beacon, number 11, while record 1 is still the archive's
        // first.
        w.window().view().ShowRecord(7);
        QCOMPARE(w.window().grid()->valueBox(0)->text(), QString("11"));
    }

    // A cancelled dialog changes nothing; a cancelled read keeps what it decoded.
    void aCancelledOpen()
    {
        OpenArchiveWindow w;
        writeHistory(w.archiveFile, t1ofkHistory());
        w.open(choiceOf(ArchiveSpan::All));
        const QString status = StatusText(w.window());
        // std::nullopt cancels the dialog. The count and status must be those of the earlier open.
        w.open(std::nullopt);
        QCOMPARE(w.window().state().RecordCount, 5);
        QCOMPARE(StatusText(w.window()), status);

        std::vector<LogFrame> frames;
        for (int n = 1; n <= 20'000; ++n)
            frames.push_back(beaconAtMs(n, NowMs - DayMs + n * 1000));
        // These frames are added to the same archive, so a full last-week read would give 20,000 +
        // 2 (beacons 4 and 5) = 20,002 records.
        writeHistory(w.archiveFile, frames);
        DecodeGate gate;
        // The read pauses at the gate, so the cancel arrives in the middle of the read.
        w.window().commands().files().worker().thread().setReadPause(gate.pause());
        w.dialog->answer = choiceOf(ArchiveSpan::LastWeek);
        w.command().action()->trigger();
        QVERIFY(WaitUntil([&] { return gate.held(); }));
        w.window().commands().cancelDecode();
        QVERIFY(Decoded(w.window()));
        QVERIFY2(StatusText(w.window()).startsWith("stopped at "), qPrintable(StatusText(w.window())));
        QVERIFY(w.window().state().RecordCount > 0);
        // Some records but fewer than 20,002 show the read stopped partway and kept what it had
        // decoded.
        QVERIFY(w.window().state().RecordCount < 20'002);
    }

    // Named on the status line, the file left as it is, the view kept.
    void anArchiveThatIsNone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        // The null QByteArray marks the row whose archive file is never written.
        QTest::newRow("missing") << QByteArray() << "there is no archive ";
        QTest::newRow("not an archive") << QByteArray(3000, 'x') << " is damaged or is no archive";
    }
    void anArchiveThatIsNone()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        TempDir other;
        // The archive lies in another TempDir, away from the window's own data folder.
        const std::string file = other.file("archive.sqlite");
        if (!content.isNull())
            other.write("archive.sqlite", content.toStdString());
        OpenArchiveWindow w(file);
        const std::string pass = w.data.write("pass.kss", KissLogOf(Beacons(1, 3)));
        ScriptTheOpenDialog(w.window()).answers.push_back(Chosen({QString::fromStdString(pass)}));
        w.window().actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(w.window()));

        // The archive open fails. The status must name the file, and the view of pass.kss must
        // stay: 3 records and the same input path.
        w.open(choiceOf(ArchiveSpan::All));
        const QString status = StatusText(w.window());
        QVERIFY2(status.contains(says) && status.contains(QString::fromStdString(file)), qPrintable(status));
        QCOMPARE(w.window().state().RecordCount, 3);
        QCOMPARE(w.window().state().CurrentInputPath, pass);
        // A missing archive must not be created, and a non-archive must keep its bytes exactly.
        QCOMPARE(std::filesystem::exists(file), !content.isNull());
        if (!content.isNull())
            QCOMPARE(QByteArray::fromStdString(ReadBytes(file)), content);
    }
};

QTEST_MAIN(ArchiveOpenTest)
#include "archive_open_test.moc"
