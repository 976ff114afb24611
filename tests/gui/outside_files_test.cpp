// Files from outside the open dialog: the command line of mardo-telemetry and
// files dropped on the window. Both decode as a choice in the dialog would.

#include "gui_fixture.h"
#include "gui_suite.h"

#include "app/command_line.h"
#include "app/file_path_text.h"
#include "app/window_commands.h"
#include "tests/support/temp_dir.h"
#include "view/bottom_line.h"
#include "view/channel_grid.h"

#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

#include <filesystem>

using namespace mardo;
using namespace mardo::test;

namespace {

// Records of T1OFK in the two samples.
constexpr int KissSampleRecords = 20;
// Both counts are compared with RecordCount after a decode, so they must change whenever the
// sample files in MARDO_SAMPLES change.
constexpr int SatnogsSampleRecords = 24;

// Reads a sample from the MARDO_SAMPLES directory as raw bytes, so a test can write it under any
// name into its temporary directory.
std::string sampleBytes(const char* name)
{
    return ReadBytes(std::string(MARDO_SAMPLES) + "/" + name);
}

QString currentInput(MainWindow& window)
{
    return FilePathText(window.state().CurrentInputPath);
}

// Drags urls over target and drops them there, as a file manager would.
// Returns whether the drag was taken.
bool dropOn(QWidget* target, const QList<QUrl>& urls)
{
    // Both events point at this mime data on the stack, so it must outlive both sendEvent calls,
    // which deliver synchronously.
    QMimeData data;
    data.setUrls(urls);
    const QPoint centre = target->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A widget that refuses the enter event would never get the drop, so the drop is not sent and
    // the refusal is reported as false.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

// Each slot builds its own StartedWindow and TempDir, so no window state or files pass from one
// test to the next.
class OutsideFilesTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the arguments after the program name, the files parsing must yield, and
    // whether parsing must report a usage error.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("usageError");
        QTest::newRow("files") << QStringList{"b.kss", "a.csv"} << QStringList{"b.kss", "a.csv"} << false;
        QTest::newRow("none") << QStringList{} << QStringList{} << false;
        QTest::newRow("after --, a file may start with -")
            << QStringList{"--", "-pass.kss", "--help"} << QStringList{"-pass.kss", "--help"} << false;
        QTest::newRow("a lone - is a file name") << QStringList{"-"} << QStringList{"-"} << false;
        // An unknown option fails the whole parse, so no file list is compared for this row even
        // though a.kss comes first.
        QTest::newRow("unknown option") << QStringList{"a.kss", "--satellite"} << QStringList{} << true;
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        QFETCH(bool, usageError);
        const ProgramArguments parsed = ParseProgramArguments(arguments);
        // A non-empty error string is how ParseProgramArguments reports a usage error; the files
        // are compared only when there is none.
        QCOMPARE(!parsed.error.isEmpty(), usageError);
        if (!usageError)
            QCOMPARE(parsed.files, files);
    }

    void terminalAnswers()
    {
        // TerminalAnswer takes an argc and argv pair, so the program name is put in front and the
        // vector's data is passed as char**.
        const auto answer = [](std::vector<const char*> arguments) {
            arguments.insert(arguments.begin(), "mardo-telemetry");
            return TerminalAnswer(static_cast<int>(arguments.size()), const_cast<char**>(arguments.data()));
        };
        QCOMPARE(answer({"--version"}), std::optional<QString>("mardo-telemetry 0.3\n"));
        // With --version followed by --help, the answer is the usage text, not the version line.
        QVERIFY(answer({"--version", "--help"})->startsWith("Usage: mardo-telemetry [FILE...]"));
        // After "--", "--version" is a file name, so no terminal answer is given.
        QCOMPARE(answer({"pass.kss", "--", "--version"}), std::nullopt);
        QCOMPARE(answer({"pass.kss"}), std::nullopt);
    }

    // Name order without regard to case, each file's reader by its extension
    // or its first bytes: the window ends with the last file's records.
    void filesDecodeInTheDialogsOrder()
    {
        TempDir dir;
        const std::string kiss = dir.write("a.kss", sampleBytes("sample.kss"));
        const std::string export_ = dir.write("B-export", sampleBytes("satnogs-sample.csv"));
        StartedWindow started;
        MainWindow& window = *started.window;

        // The paths are passed in reverse name order; sorting without case puts a.kss first, so
        // the export decodes last and its path, count and status remain.
        window.commands().openFiles({QString::fromStdString(export_), QString::fromStdString(kiss)});
        QVERIFY(Decoded(window));
        QCOMPARE(currentInput(window), QString::fromStdString(export_)); // 'a' < 'B' without case
        QCOMPARE(window.state().RecordCount, SatnogsSampleRecords);      // read as an export
        QCOMPARE(StatusText(window), QString::fromStdString(export_));

        // A log without extension is known by its FEND.
        const std::string unnamed = dir.write("capture", sampleBytes("sample.kss"));
        window.commands().openFiles({QString::fromStdString(unnamed)});
        QVERIFY(Decoded(window));
        QCOMPARE(window.state().RecordCount, KissSampleRecords);
        // Text in the first value box shows the records reached the grid, not only the record
        // count.
        QVERIFY(!window.grid()->valueBox(0)->text().isEmpty());
    }

    void filesThatCannotBeRead()
    {
        TempDir dir;
        const QString notes = QString::fromStdString(dir.write("notes", "no telemetry here\n"));
        const QString missing = QString::fromStdString(dir.file("missing"));
        const QString later = QString::fromStdString(dir.write("zz.kss", sampleBytes("sample.kss")));
        StartedWindow started;
        MainWindow& window = *started.window;

        // notes sorts before zz.kss, so it is read first and fails; the run stops there, zz.kss is
        // never decoded and zero records remain.
        window.commands().openFiles({later, notes});
        QVERIFY(Decoded(window));
        QCOMPARE(StatusText(window), "could not read " + notes + ": neither a KISS log nor a SatNOGS export");
        QCOMPARE(window.state().RecordCount, 0); // the run ends there, as in the dialog

        window.commands().openFiles({missing});
        QVERIFY(Decoded(window));
        // The reason after the colon comes from the file system, so only the prefix is checked;
        // QVERIFY2 prints the actual text on failure.
        QVERIFY2(StatusText(window).startsWith("could not read " + missing + ": "), qPrintable(StatusText(window)));
        QCOMPARE(window.state().RecordCount, 0);

        // A folder, whatever its name, is named as one.
        for (const char* name : {"passes", "pass.kss"}) {
            const QString folder = QString::fromStdString(dir.file(name));
            // mkdir fails if the folder already exists, so each name in the loop must be new
            // within dir.
            QVERIFY(QDir().mkdir(folder));
            // Both folder names sort before zz.kss, so the folder is met first and ends the run
            // even when its name has a reader's extension.
            window.commands().openFiles({later, folder});
            QVERIFY(Decoded(window));
            QCOMPARE(StatusText(window), folder + " is a folder");
            QCOMPARE(window.state().RecordCount, 0);
        }
    }

    // On the window or on one of its text boxes, which take drops themselves.
    void droppedFilesDecode_data()
    {
        // An empty target stands for the main window; other values are object names looked up with
        // findChild.
        QTest::addColumn<QString>("target");
        QTest::newRow("window") << QString();
        QTest::newRow("a value box") << QString("Text1_0");
        QTest::newRow("the status line") << QString("Text4");
    }

    void droppedFilesDecode()
    {
        QFETCH(QString, target);
        TempDir dir;
        const std::string kiss = dir.write("pass.kss", sampleBytes("sample.kss"));
        StartedWindow started;
        MainWindow& window = *started.window;
        window.show();
        QWidget* on = target.isEmpty() ? &window : window.findChild<QWidget*>(target);
        QVERIFY(on != nullptr);

        QVERIFY(dropOn(on, {QUrl::fromLocalFile(QString::fromStdString(kiss))}));
        // QTRY_COMPARE keeps the event loop running while it polls, since the decode after a drop
        // may finish after the drop event returns.
        QTRY_COMPARE(window.state().RecordCount, KissSampleRecords);
        QCOMPARE(currentInput(window), QString::fromStdString(kiss));
    }

    void aDragWithoutLocalFilesIsRefused()
    {
        StartedWindow started;
        MainWindow& window = *started.window;
        window.show();
        // A URL that is not a local file is refused at drag enter, so dropOn returns false.
        QVERIFY(!dropOn(&window, {QUrl("https://example.org/pass.kss")}));
        // An empty URL list is refused too, even by a value box that takes drops itself.
        QVERIFY(!dropOn(window.findChild<QWidget*>("Text1_0"), {}));
        QVERIFY(window.state().CurrentInputPath.empty());
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(OutsideFilesTest)
#include "outside_files_test.moc"
