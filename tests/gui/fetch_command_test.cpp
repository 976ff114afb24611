// File > "Fetch from SatNOGS DB…" against a SatNOGS DB inside the test: the
// export lands in the documents folder and is opened, the window answers
// while a page is on its way, Cancel keeps what came, a refused key is told.

#include "gui_fixture.h"
#include "gui_suite.h"

#include "app/fetch_command.h"
#include "app/window_commands.h"
#include "tests/net/telemetry_pages.h"
#include "tests/support/temp_dir.h"
#include "view/bottom_line.h"
#include "view/record_line.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

using namespace mardo;
using namespace mardo::test;

namespace {

constexpr const char* Key = "Gui-Key-9f8E";
constexpr int Wait = 60000; // what a person would wait for at most; met at once normally

// Holds the answer to one request until the test lets it go.
class Gate {
public:
    // A minute at most: a test that failed before opening it must still end.
    void wait()
    {
        std::unique_lock lock(mutex_);
        opened_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    }
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

} // namespace

class FetchCommandTest : public QObject {
    Q_OBJECT

    // conf.ini for the test's server.
    static QByteArray settingsFor(const SidsServer& server)
    {
        const std::string url = server.url().substr(0, server.url().find("/api/"));
        return QByteArray::fromStdString("SATNOGS_DB_URL = " + url + "\r\nSATNOGS_API_KEY = " + Key +
                                         "\r\nNORAD_T1OFK = 12345\r\n");
    }

    // Exports into dir's documents; pause: the waits between attempts.
    static std::function<void(WindowSetup&)> inDocuments(const TempDir& dir,
                                                         std::function<bool(std::chrono::milliseconds)> pause = {})
    {
        return [&dir, pause](WindowSetup& setup) {
            setup.documentsFolder = QString::fromStdString(dir.file("documents"));
            setup.fetchPause = pause;
        };
    }

    // The command of the window.
    static FetchCommand& command(MainWindow& window) { return Part<FetchCommand>(window); }

    // The menu item, then the dialog filled in and confirmed; satellite:
    // chosen in the dialog, else the list's current one.
    void fetchFromTheMenu(MainWindow& window, FetchCommand& fetch, const QString& satellite = {})
    {
        QMenu* file = window.findChild<QMenu*>("MnuFile");
        QAction* item = fetch.action();
        QVERIFY(file->actions().contains(item));
        QCOMPARE(item->text(), QString("&Fetch from SatNOGS DB\u2026"));
        item->trigger();
        QTRY_VERIFY(fetch.dialog() && fetch.dialog()->isVisible());
        if (satellite.isEmpty())
            QCOMPARE(fetch.dialog()->satelliteBox()->currentText(), QString("T1OFK")); // the list's current one
        else
            fetch.dialog()->satelliteBox()->setCurrentText(satellite);
        fetch.dialog()->fromEdit()->setDateTime(QDateTime(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC));
        fetch.dialog()->toEdit()->setDateTime(QDateTime(QDate(2026, 12, 14), QTime(6, 0), Qt::UTC));
        fetch.dialog()->accept();
    }

private slots:
    void theExportIsSavedAndOpenedWhileTheWindowAnswers()
    {
        TempDir dir;
        const auto frames = SampleTelemetry(60, MARDO_SAMPLES);
        TelemetryPages pages(frames, Key);
        Gate secondPage;
        SidsServer server([&](const SidsRequest& request, int number) {
            if (number == 2)
                secondPage.wait();
            return pages.answer(request, server.url());
        });
        StartedWindow started(settingsFor(server), {}, inDocuments(dir));
        MainWindow& window = *started.window;
        FetchCommand& fetch = command(window);
        QSignalSpy finished(&fetch, &FetchCommand::finished);
        fetchFromTheMenu(window, fetch);

        // The first page is shown while the second is held: the window goes on.
        QTRY_VERIFY_WITH_TIMEOUT(fetch.progress() && fetch.progress()->isVisible(), Wait);
        QTRY_COMPARE_WITH_TIMEOUT(fetch.progress()->labelText(), QString("page 1: 25 frames"), Wait);
        QVERIFY(!fetch.action()->isEnabled());
        secondPage.open();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Wait);
        QCOMPARE(finished.at(0).at(0).toString(), QString());
        QVERIFY(Decoded(window));

        const std::string saved = dir.file("documents/satnogs-T1OFK-20261213T000000-20261214T060000.csv");
        QCOMPARE(ReadBytes(saved), ExportOf(frames));
        QVERIFY(!std::filesystem::exists(saved + ".partial"));
        QCOMPARE(window.state().CurrentInputPath, saved);
        QCOMPARE(server.requests().front().target,
                 std::string("/api/telemetry/?satellite=12345&start=2026-12-13T00:00:00Z&end=2026-12-14T06:00:00Z"));
        const int records = window.state().RecordCount;
        QVERIFY(records > 0);

        // The same records as the export written here gives through "Open SatNOGS CSV".
        const std::string written = dir.write("written.csv", ExportOf(frames));
        window.commands().openFiles({QString::fromStdString(written)});
        QVERIFY(Decoded(window));
        QCOMPARE(window.state().RecordCount, records);
        QVERIFY(ReadBytes(saved).find(Key) == std::string::npos);
        QVERIFY(StatusText(window).indexOf(Key) < 0);
        QVERIFY(fetch.action()->isEnabled());
    }

    // Fetched for another satellite than the one shown: the fetched one is
    // shown, and the summary stays readable after the decode.
    void theFetchedSatelliteIsShownWithTheSummary()
    {
        TempDir dir;
        const auto frames = SampleTelemetry(30, MARDO_SAMPLES);
        TelemetryPages pages(frames, Key);
        SidsServer server([&](const SidsRequest& request, int) { return pages.answer(request, server.url()); });
        StartedWindow started(settingsFor(server), {}, inDocuments(dir));
        MainWindow& window = *started.window;
        QComboBox* list = window.recordLine()->satelliteList();
        list->setCurrentIndex(list->findText("T2YRC"));
        QVERIFY(list->currentIndex() >= 0);
        FetchCommand& fetch = command(window);
        QSignalSpy finished(&fetch, &FetchCommand::finished);
        fetchFromTheMenu(window, fetch, "T1OFK");
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Wait);
        QVERIFY(Decoded(window));
        QCOMPARE(list->currentText(), QString("T1OFK"));
        QVERIFY(window.state().RecordCount > 0);
        const QString saved =
            QString::fromStdString(dir.file("documents/satnogs-T1OFK-20261213T000000-20261214T060000.csv"));
        const QString summary = "T1OFK: 30 frames fetched -> " + saved;
        QCOMPARE(StatusText(window), summary);
        QVERIFY(window.messages().newest() == summary);
    }

    // Nothing in the range: no file, nothing opened, the view kept.
    void anEmptyRangeKeepsWhatIsShown()
    {
        TempDir dir;
        TelemetryPages pages({}, Key);
        SidsServer server([&](const SidsRequest& request, int) { return pages.answer(request, server.url()); });
        StartedWindow started(settingsFor(server), {}, inDocuments(dir));
        MainWindow& window = *started.window;
        const std::string shown = dir.write("shown.csv", ExportOf(SampleTelemetry(3, MARDO_SAMPLES)));
        window.commands().openFiles({QString::fromStdString(shown)});
        QVERIFY(Decoded(window));
        const int records = window.state().RecordCount;
        FetchCommand& fetch = command(window);
        QSignalSpy finished(&fetch, &FetchCommand::finished);
        fetchFromTheMenu(window, fetch);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Wait);
        QCOMPARE(StatusText(window), QString("no frames of T1OFK from 2026-12-13 00:00:00 to 2026-12-14 06:00:00"));
        QVERIFY(std::filesystem::is_empty(dir.file("documents")));
        QCOMPARE(window.state().CurrentInputPath, shown);
        QCOMPARE(window.state().RecordCount, records);
    }

    // A server that does not answer: each wait is shown as it begins, and
    // a fetch that got nothing leaves no partial file.
    void eachRetryIsShownAndNothingIsLeft()
    {
        TempDir dir;
        SidsServer server([](const SidsRequest&, int) {
            return SidsAnswer{SidsAnswer::Kind::Answer, 503, "", {}, "{}"};
        });
        Gate secondWait;
        std::atomic<int> waits{0};
        StartedWindow started(settingsFor(server), {}, inDocuments(dir, [&](std::chrono::milliseconds) {
                                  if (++waits == 2)
                                      secondWait.wait();
                                  return true;
                              }));
        MainWindow& window = *started.window;
        FetchCommand& fetch = command(window);
        QSignalSpy finished(&fetch, &FetchCommand::finished);
        fetchFromTheMenu(window, fetch);
        QTRY_COMPARE_WITH_TIMEOUT(fetch.progress() ? fetch.progress()->labelText() : QString(),
                                  QString("no answer, trying again in 2 s (2 of 5)"), Wait);
        secondWait.open();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Wait);
        QVERIFY(StatusText(window).startsWith("T1OFK: no answer from "));
        QVERIFY(!StatusText(window).contains("kept"));
        QVERIFY(std::filesystem::is_empty(dir.file("documents")));
    }

    void cancelKeepsWhatCame_data()
    {
        QTest::addColumn<bool>("throttled");
        QTest::newRow("while a page is held back") << false;
        // The wait is said, and Cancel ends it at once.
        QTest::newRow("while waiting as the server asks") << true;
    }

    void cancelKeepsWhatCame()
    {
        QFETCH(bool, throttled);
        TempDir dir;
        const auto frames = SampleTelemetry(60, MARDO_SAMPLES);
        TelemetryPages pages(frames, Key);
        SidsServer server([&](const SidsRequest& request, int number) {
            if (number != 2)
                return pages.answer(request, server.url());
            return throttled ? SidsAnswer{SidsAnswer::Kind::Answer, 429, "Retry-After: 60\r\n", {}, "{}"}
                             : SidsAnswer{SidsAnswer::Kind::Hold, 0, "", {}, ""};
        });
        StartedWindow started(settingsFor(server), {}, inDocuments(dir));
        MainWindow& window = *started.window;
        FetchCommand& fetch = command(window);
        QSignalSpy finished(&fetch, &FetchCommand::finished);
        fetchFromTheMenu(window, fetch);
        // Page 1 is shown until the wait is said.
        const QString shown = throttled ? "SatNOGS DB asks to wait 60 s" : "page 1: 25 frames";
        QTRY_VERIFY_WITH_TIMEOUT(fetch.progress() && fetch.progress()->labelText() == shown, Wait);
        QVERIFY(server.waitForRequests(2));
        QPushButton* cancel = fetch.progress()->findChild<QPushButton*>();
        QVERIFY(cancel && cancel->text() == "Cancel");
        cancel->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Wait);
        QCOMPARE(finished.at(0).at(0).toString(), QString("stopped"));
        const std::string saved = dir.file("documents/satnogs-T1OFK-20261213T000000-20261214T060000.csv");
        QVERIFY(!std::filesystem::exists(saved));
        QCOMPARE(ReadBytes(saved + ".partial"), ExportOf(frames, 25));
        QVERIFY(StatusText(window).contains("the fetch was stopped"));
        QVERIFY(window.state().CurrentInputPath.empty());
    }

    void aRefusedKeyIsTold()
    {
        TempDir dir;
        SidsServer server([](const SidsRequest&, int) {
            return SidsAnswer{SidsAnswer::Kind::Answer, 401, "", {}, "{}"};
        });
        StartedWindow started(settingsFor(server), {}, inDocuments(dir));
        MainWindow& window = *started.window;
        FetchCommand& fetch = command(window);
        QSignalSpy finished(&fetch, &FetchCommand::finished);
        fetchFromTheMenu(window, fetch);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Wait);
        QVERIFY(StatusText(window).startsWith("T1OFK: the server refused the API key"));
        QVERIFY(StatusText(window).indexOf(Key) < 0);
    }
};

QTEST_MAIN(FetchCommandTest)
#include "fetch_command_test.moc"
