// File > "Add to Archive": the files of the last run join the archive that
// conf.ini names, on a thread of their own, and the status line sums them up.

#include "command_fixture.h"
#include "gui_suite.h"
#include "wait_for_client.h"

#include "app/archive_commands.h"
#include "app/fetch_command.h"
#include "app/live_archive_tap.h"
#include "app/live_session.h"
#include "archive/archive_store.h"
#include "tests/net/telemetry_pages.h"
#include "tests/support/temp_dir.h"
#include "view/bottom_line.h"
#include "view/status_line.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

using namespace mardo;
using namespace mardo::test;

namespace {

// Starts a window whose conf.ini names archiveFile, followed by any lines in more. The archive
// member points at the window's ArchiveCommands part for the tests to trigger and poll.
struct ArchiveWindow {
    TempDir folder;
    std::unique_ptr<StartedWindow> started;
    ArchiveCommands* archive = nullptr;

    explicit ArchiveWindow(const std::string& archiveFile, const std::string& more = {})
    {
        // more is appended as it stands, so each of its lines must end in "\r\n" itself, as the
        // fetch test does.
        started =
            std::make_unique<StartedWindow>(QByteArray::fromStdString("ARCHIVE_FILE = " + archiveFile + "\r\n" + more));
        archive = &Part<ArchiveCommands>(window());
    }

    MainWindow& window() { return *started->window; }
    QString status() { return window().bottomLine()->statusLine()->text(); }
    void open(const std::vector<std::string>& paths)
    {
        QStringList list;
        for (const std::string& path : paths)
            list << QString::fromStdString(path);
        window().commands().openFiles(list);
        // Waits up to a minute for the decode to finish, so the files opened become the last run
        // before Add to Archive is triggered.
        QTRY_VERIFY_WITH_TIMEOUT(Decoded(window()), 60'000);
    }
};

// Opens the archive read-only and sums the frame counts over every satellite its facts list.
long long storedFrames(const std::string& path)
{
    long long frames = 0;
    archive::Archive store(path, archive::Archive::Access::ReadOnly);
    for (const auto& satellite : store.facts())
        frames += satellite.frames;
    return frames;
}

// Stands in for the live archive: what it was given, and on which threads.
struct NotedStoreCalls {
    // One mutex guards frames, committed and threads, because the store is called from threads
    // other than the test's own.
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> frames;
    long long committed = 0; // frames committed
    std::vector<std::thread::id> threads;
    // Records the calling thread. The live test later checks that none of these is the thread
    // running the test.
    void note()
    {
        const std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
    }
};

// A FrameStore that copies each frame's bytes and, on commit, sets committed to the number of
// frames held so far.
class ThreadNotingStore : public archive::FrameStore {
public:
    explicit ThreadNotingStore(NotedStoreCalls& calls) : calls_(calls) {}
    void frame(const TappedFrame& frame) override
    {
        // note takes and releases the mutex before the lock below is taken, because std::mutex
        // cannot be locked twice by one thread.
        calls_.note();
        const std::lock_guard lock(calls_.mutex);
        calls_.frames.emplace_back(frame.bytes.begin(), frame.bytes.end());
    }
    void commit() override
    {
        calls_.note();
        const std::lock_guard lock(calls_.mutex);
        calls_.committed = static_cast<long long>(calls_.frames.size());
    }

private:
    NotedStoreCalls& calls_;
};

// The tests expect the window's live frame tap to be a LiveArchiveTap, so they can replace how it
// opens its store.
LiveArchiveTap& liveArchiveTap(MainWindow& window)
{
    return *dynamic_cast<LiveArchiveTap*>(window.live().frameTap());
}

} // namespace

class ArchiveCommandsTest : public QObject {
    Q_OBJECT
private slots:
    // Add to Archive is expected right after the SatNOGS fetch in the File menu, with Exit still
    // the last item.
    void addsTheFilesOfTheLastRunOnce()
    {
        TempDir data;
        ArchiveWindow w(data.file("archive.sqlite"));
        const auto* file = w.window().menuBar()->findChild<QMenu*>("MnuFile");
        QVERIFY(file);
        // After the commands that open inputs, the fetch the last of them.
        const QList<QAction*> items = file->actions();
        const auto at = items.indexOf(w.archive->addToArchive());
        QVERIFY(at > 0);
        QCOMPARE(items[at - 1]->objectName(), QString("MnuFetchSatnogs"));
        QCOMPARE(items.back(), w.window().actions().MenuFileExit);

        w.archive->addToArchive()->trigger();
        // With nothing opened yet, the command only reports "no input file".
        QCOMPARE(w.status(), QString("no input file"));

        const std::string pass = data.write("pass.kss", KissLogOf(Beacons(1, 3)));
        w.open({pass});
        w.archive->addToArchive()->trigger();
        // One file of three beacons, none archived before, gives "3 frames, 3 new".
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QString("pass.kss: 3 frames, 3 new -> archive"), 60'000);

        // Two files, one of them added before.
        const std::string more = data.write("more.kss", KissLogOf(Beacons(4, 2, "T2YRC")));
        // pass.kss again (3 frames, already archived) plus more.kss (2 frames) gives 5 frames but
        // only 2 new, so a repeat is counted and not added.
        w.open({pass, more});
        w.archive->addToArchive()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QString("2 files: 5 frames, 2 new -> archive"), 60'000);
        QVERIFY(!w.archive->running());
    }

    // ARCHIVE_FILE names a 3000-byte text file. The status must name it as no archive, and its
    // bytes must stay exactly as they were.
    void aFileThatIsNoArchiveIsNamedAndKept()
    {
        TempDir data;
        const std::string notes = data.write("notes.txt", std::string(3000, 'x'));
        ArchiveWindow w(notes);
        w.open({data.write("pass.kss", KissLogOf(Beacons(1, 3)))});
        w.archive->addToArchive()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w.status().startsWith(QString::fromStdString(notes + " is damaged or is no archive")),
                                 60'000);
        QCOMPARE(QString::fromStdString(ReadBytes(notes)), QString(3000, 'x'));
    }

    // Rows without an ARCHIVE line, with "yes", and with "No". Only "No" keeps a finished fetch
    // out of the archive.
    void aFetchJoinsUnlessConfIniSaysNo_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("joins");
        QTest::newRow("by default") << QString() << true;
        QTest::newRow("ARCHIVE = yes") << QString("ARCHIVE = yes\r\n") << true;
        QTest::newRow("ARCHIVE = No") << QString("ARCHIVE = No\r\n") << false;
    }
    void aFetchJoinsUnlessConfIniSaysNo()
    {
        QFETCH(QString, setting);
        QFETCH(bool, joins);
        TempDir data;
        const auto frames = SampleTelemetry(30, MARDO_SAMPLES);
        TelemetryPages pages(frames, "key");
        SidsServer server([&](const SidsRequest& request, int) { return pages.answer(request, server.url()); });
        const std::string archiveFile = data.file("archive.sqlite");
        // The database URL is the server URL cut before "/api/", so the window adds the API part
        // itself.
        const std::string url = server.url().substr(0, server.url().find("/api/"));
        ArchiveWindow w(archiveFile, setting.toStdString() + "SATNOGS_DB_URL = " + url +
                                         "\r\nSATNOGS_API_KEY = key\r\nNORAD_T1OFK = 12345\r\n");
        FetchCommand* fetch = w.window().findChild<FetchCommand*>();
        QVERIFY(fetch);
        QSignalSpy finished(fetch, &FetchCommand::finished);
        // Asks for T1OFK over one day and six hours in UTC. The NORAD line in conf.ini gives the
        // satellite its number for the query.
        fetch->start("T1OFK", QDateTime(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC),
                     QDateTime(QDate(2026, 12, 14), QTime(6, 0), Qt::UTC));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60'000);
        // An empty first argument of finished means the fetch ended without an error text.
        QCOMPARE(finished.at(0).at(0).toString(), QString());
        if (!joins) {
            QVERIFY(!w.archive->running());
            // With ARCHIVE = No the archive file is never created.
            QVERIFY(!std::filesystem::exists(archiveFile));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!w.archive->running(), 60'000);
        QVERIFY(storedFrames(archiveFile) > 0);
        // Quietly: the status line still tells of the fetch's export.
        QVERIFY(!w.status().endsWith(" -> archive"));
        // Added again by hand: every frame a copy.
        w.archive->addToArchive()->trigger();
        // Adding the same fetched frames again by hand gives "0 new".
        QTRY_VERIFY_WITH_TIMEOUT(w.status().endsWith(" 0 new -> archive"), 60'000);
    }

    void aLiveSessionJoinsAsItArrives()
    {
        TempDir data;
        const std::string archiveFile = data.file("archive.sqlite");
        ArchiveWindow w(archiveFile);
        KissServer kiss;
        auto dialog = std::make_unique<ScriptedConnectDialog>();
        dialog->answer = KissServerAddress{"127.0.0.1", kiss.port()};
        w.window().live().setConnectDialog(std::move(dialog));
        w.window().actions().MnuLiveConnect->trigger();
        // Once the window's client has connected, the test server can push frames.
        QVERIFY(WaitForClient(kiss));
        // Beacons, a time stamp of the peer and another station's frame.
        QVERIFY(kiss.send(
            KissStream({KissDataFrame(BeaconOf(1).bytes()), KissBinaryTimeStamp(1797217200000),
                        KissDataFrame(BeaconOf(2, "T2YRC").bytes()), KissDataFrame(BeaconOf(3, "DL1ABC").bytes())})));
        // Two frames are expected: beacon 1 and the T2YRC beacon. The time stamp and the frame
        // under the third call are not stored.
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(archiveFile) && storedFrames(archiveFile) == 2, 60'000);
        // Beacon 1 repeats and beacon 4 is new, so the count rises from 2 to 3.
        QVERIFY(kiss.send(KissStream({KissDataFrame(BeaconOf(1).bytes()), KissDataFrame(BeaconOf(4).bytes())})));
        QTRY_COMPARE_WITH_TIMEOUT(storedFrames(archiveFile), 3LL, 60'000);
        w.window().actions().MnuLiveDisconnect->trigger();
        archive::Archive store(archiveFile, archive::Archive::Access::ReadOnly);
        QCOMPARE(store.facts().front().copies, 0LL); // the same session brought the first beacon twice
    }

    // The archive of a live session is written beside the window: every
    // frame is in it once the session is over, none was written by the
    // window's thread; a failure reaches the status line.
    void aLiveSessionIsWrittenBesideTheWindow()
    {
        TempDir data;
        ArchiveWindow w(data.file("archive.sqlite"));
        NotedStoreCalls calls;
        std::string openedSource;
        // Replaces how the tap opens its store. The opener notes its own thread and keeps the
        // source name it was given.
        liveArchiveTap(w.window()).setStoreOpener([&](const std::string&, const std::string& source) {
            calls.note();
            openedSource = source;
            return std::make_unique<ThreadNotingStore>(calls);
        });
        KissServer kiss;
        auto dialog = std::make_unique<ScriptedConnectDialog>();
        dialog->answer = KissServerAddress{"127.0.0.1", kiss.port()};
        w.window().live().setConnectDialog(std::move(dialog));
        w.window().actions().MnuLiveConnect->trigger();
        QVERIFY(WaitForClient(kiss));
        std::vector<std::vector<std::uint8_t>> sent;
        // Sends 200 beacons, each in its own KISS stream, and keeps their bytes to compare with
        // what the store received.
        for (int n = 1; n <= 200; ++n) {
            sent.push_back(BeaconOf(n).bytes());
            QVERIFY(kiss.send(KissStream({KissDataFrame(sent.back())})));
        }
        QTRY_COMPARE(w.window().live().framesReceived(), 200LL);
        // The store's calls are compared right after the disconnect, so by then every frame must
        // have reached the store and been committed.
        w.window().actions().MnuLiveDisconnect->trigger();
        QCOMPARE(calls.frames, sent);
        QCOMPARE(calls.committed, 200LL);
        // The source of a live session is "live host:port".
        QCOMPARE(openedSource, "live 127.0.0.1:" + std::to_string(kiss.port()));
        for (const std::thread::id thread : calls.threads)
            QVERIFY(thread != std::this_thread::get_id());

        // The second session's opener throws ArchiveError. The session must still connect and
        // report the error on the status line.
        liveArchiveTap(w.window())
            .setStoreOpener([](const std::string&, const std::string&) -> std::unique_ptr<archive::FrameStore> {
                throw archive::ArchiveError("the archive is locked");
            });
        // Spies on every status change, since later texts may replace the error message. Any one
        // match is enough.
        QSignalSpy statuses(w.window().bottomLine()->statusLine(), &QLineEdit::textChanged);
        w.window().actions().MnuLiveConnect->trigger();
        QVERIFY(WaitForClient(kiss));
        QTRY_VERIFY(std::any_of(statuses.begin(), statuses.end(), [](const QList<QVariant>& shown) {
            return shown.at(0).toString() == "the archive is locked; the session goes on without the archive";
        }));
        w.window().actions().MnuLiveDisconnect->trigger();
    }
};

QTEST_MAIN(ArchiveCommandsTest)
#include "archive_commands_test.moc"
