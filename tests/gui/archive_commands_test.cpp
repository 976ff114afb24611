// File > "Add to Archive": the files of the last run join the archive that
// conf.ini names, on a thread of their own, and the status line sums them up.

#include "command_fixture.h"
#include "gui_suite.h"

#include "app/archive_commands.h"
#include "tests/support/temp_dir.h"
#include "view/bottom_line.h"
#include "view/status_line.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <memory>

using namespace mardo;
using namespace mardo::test;

namespace {

struct ArchiveWindow {
    TempDir folder;
    std::unique_ptr<StartedWindow> started;
    std::unique_ptr<ArchiveCommands> archive;

    explicit ArchiveWindow(const std::string& archiveFile)
    {
        started = std::make_unique<StartedWindow>(QByteArray::fromStdString("ARCHIVE_FILE = " + archiveFile + "\r\n"));
        archive =
            std::make_unique<ArchiveCommands>(window(), started->programDirectory.filePath("conf.ini").toStdString());
    }
    ~ArchiveWindow() { archive.reset(); }

    MainWindow& window() { return *started->window; }
    QString status() { return window().bottomLine()->statusLine()->text(); }
    void open(const std::vector<std::string>& paths)
    {
        QStringList list;
        for (const std::string& path : paths)
            list << QString::fromStdString(path);
        window().commands().openFiles(list);
    }
};

} // namespace

class ArchiveCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void addsTheFilesOfTheLastRunOnce()
    {
        TempDir data;
        ArchiveWindow w(data.file("archive.sqlite"));
        const auto* file = w.window().menuBar()->findChild<QMenu*>("MnuFile");
        QVERIFY(file && file->actions().contains(w.archive->addToArchive()));

        w.archive->addToArchive()->trigger();
        QCOMPARE(w.status(), QString("no input file"));

        const std::string pass = data.write("pass.kss", KissLogOf(Beacons(1, 3)));
        w.open({pass});
        w.archive->addToArchive()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QString("pass.kss: 3 frames, 3 new -> archive"), 60'000);

        // Two files, one of them added before.
        const std::string more = data.write("more.kss", KissLogOf(Beacons(4, 2, "T2YRC")));
        w.open({pass, more});
        w.archive->addToArchive()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QString("2 files: 5 frames, 2 new -> archive"), 60'000);
        QVERIFY(!w.archive->running());
    }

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
};

QTEST_MAIN(ArchiveCommandsTest)
#include "archive_commands_test.moc"
