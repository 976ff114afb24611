// "Write CSV File" and "Write TLM File" from the menu "TLM File", after a file
// has been opened through the File menu.

#include "command_fixture.h"
#include "gui_suite.h"

#include "app/file_path_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "view/bottom_line.h"
#include "view/channel_grid.h"

#include <QAction>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <filesystem>

using namespace mardo;
using namespace mardo::test;

namespace {

// Reads the file as Latin-1 and splits on CR LF, so a file that ends in CR LF yields one empty
// piece at the end: a header and three records give five entries, the last one empty.
QStringList linesOf(const std::string& path)
{
    return QString::fromLatin1(QByteArray::fromStdString(ReadBytes(path))).split("\r\n");
}

// Queues one chosen path for the scripted open dialog and runs File > Open. A failing QVERIFY here
// records the failure and returns from this helper only, so the caller still triggers its export.
void openKissLog(MainWindow& window, const std::string& path)
{
    ScriptTheOpenDialog(window).answers.push_back(Chosen({QString::fromStdString(path)}));
    window.actions().MenuFileOpen->trigger();
    QVERIFY(Decoded(window));
}

// Any extension other than "csv" picks the TLM action, so the data rows need only "csv" and "tlm".
QAction* exportAction(const MainWindow& window, const QString& extension)
{
    return extension == "csv" ? window.actions().WriteCSVFile : window.actions().WriteTLMFile;
}

} // namespace

// Each test builds its own StartedWindow and TempDir, so no window, file or folder is shared
// between tests.
class ExportCommandsTest : public QObject {
    Q_OBJECT
private slots:
    // Shared data table: each *_data slot that calls it runs its test once for CSV and once for
    // TLM.
    void bothExports_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("CSV") << "csv";
        QTest::newRow("TLM") << "tlm";
    }

    void withoutAnInputFileNothingIsWritten_data() { bothExports_data(); }
    // With no file opened, either export only puts "no input file" on the status line.
    void withoutAnInputFileNothingIsWritten()
    {
        QFETCH(QString, extension);
        StartedWindow w;
        exportAction(*w.window, extension)->trigger();
        QCOMPARE(StatusText(*w.window), QString("no input file"));
    }

    // The T2YRC beacon is not among the rows: only the three records that the count of 3 + 2
    // expects are written.
    void csvHoldsEveryRecordOfTheLastFile()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        const std::string input = dir.write("pass.kss", KissLogOf(Beacons(5, 3) + Beacons(9, 1, "T2YRC")));
        openKissLog(window, input);

        window.actions().WriteCSVFile->trigger();

        // The export goes beside the input with the extension swapped: pass.kss becomes pass.csv.
        const std::string csv = dir.file("pass.csv");
        QCOMPARE(StatusText(window), FilePathText(csv) + " has been written");
        const QStringList lines = linesOf(csv);
        QCOMPARE(lines.size(), 3 + 2); // header, three records, nothing after the last CR LF
        QVERIFY(lines[0].startsWith("time;Battery Voltage;5V Bus Voltage;"));
        QVERIFY(lines[0].endsWith(";MPPT #3 Curr In;"));
        // Rows follow the log's order: the first row is beacon 5 and the third is beacon 7.
        // QVERIFY2 prints the row on failure.
        QVERIFY2(lines[1].startsWith(QString::fromStdString(RxTimeOf(5)) + ";5;1005;2005;"), qPrintable(lines[1]));
        QVERIFY2(lines[3].startsWith(QString::fromStdString(RxTimeOf(7)) + ";7;1007;"), qPrintable(lines[3]));
        QVERIFY(lines[4].isEmpty());
    }

    void withoutARecordLimitEveryBeaconIsBrowsedAndWritten()
    {
        // "MAX_RECORDS = 0" in the settings text lifts the record limit, so all 1500 beacons are
        // kept with no "ignored" note.
        StartedWindow w("MAX_RECORDS = 0\r\n");
        MainWindow& window = *w.window;
        TempDir dir;
        const std::string input = dir.write("pass.kss", KissLogOf(Beacons(1, 1500)));
        openKissLog(window, input);
        QCOMPARE(window.state().RecordCount, 1500);
        QVERIFY2(!StatusText(window).contains("ignored"), qPrintable(StatusText(window)));

        // The browser's maximum equals the record count; moving it to 1500 shows the last beacon,
        // whose channel 1 box reads 2500.
        QScrollBar* browser = window.bottomLine()->browser();
        QCOMPARE(browser->maximum(), 1500);
        browser->setValue(1500);
        QCOMPARE(window.grid()->valueBox(1)->text(), QString("2500"));

        window.actions().WriteCSVFile->trigger();
        QCOMPARE(StatusText(window), FilePathText(dir.file("pass.csv")) + " has been written");

        // The command-line decoder, given the same no-limit option and "-" to write CSV to
        // standard output, must give the very bytes the window wrote. A wait of -1 has no timeout.
        QProcess decoder;
        decoder.start(MARDO_DECODE, {"--max-records", "0", "--quiet", "--csv", "-", QString::fromStdString(input)});
        QVERIFY(decoder.waitForFinished(-1));
        QCOMPARE(decoder.exitCode(), 0);
        const QByteArray expected = decoder.readAllStandardOutput();
        // 1500 rows, the header and the empty piece after the last CR LF.
        QCOMPARE(linesOf(dir.file("pass.csv")).size(), 1500 + 2);
        QVERIFY(QByteArray::fromStdString(ReadBytes(dir.file("pass.csv"))) == expected);
    }

    void tlmReportPrintsTheRecordOnScreen()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        const std::string input = dir.write("pass.kss", KissLogOf(Beacons(5, 3)));
        openKissLog(window, input);
        // Value 2 selects the second record, beacon 6, hence "6 mV" in the report.
        window.bottomLine()->browser()->setValue(2);

        window.actions().WriteTLMFile->trigger();

        const std::string tlm = dir.file("pass.tlm");
        QCOMPARE(StatusText(window), FilePathText(tlm) + " has been written");
        const QStringList lines = linesOf(tlm);
        // The report's fourth line holds the satellite's name.
        QCOMPARE(lines[3], QString("T1OFK"));
        QCOMPARE(lines[5], QString("Battery Voltage     : 6 mV"));
        QCOMPARE(lines[15], QString("Temp Solar #1       : 16.00 C"));
    }

    // A file of the export's name that is not an earlier export (a SatNOGS
    // export downloaded beside the log, say) is kept; the export goes beside
    // it and the status line says where. That one is then an earlier export.
    void aForeignFileOfTheExportsNameIsKept_data() { bothExports_data(); }
    void aForeignFileOfTheExportsNameIsKept()
    {
        QFETCH(QString, extension);
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        openKissLog(window, dir.write("pass.kss", KissLogOf(Beacons(2, 1))));
        const std::string ext = extension.toStdString();
        // A header unlike the export's own, standing in for a file the export must not overwrite.
        const std::string foreign = "timestamp|frame|observer\r\n";
        dir.write("pass." + ext, foreign);
        const std::string decoded = dir.file("pass-decoded." + ext);

        // The second run must write the same pass-decoded name again rather than pick a new one;
        // the folder listing at the end shows that no third file appeared.
        for (int run = 0; run < 2; ++run) {
            exportAction(window, extension)->trigger();
            QCOMPARE(StatusText(window), FilePathText(decoded) + " has been written");
        }
        QCOMPARE(ReadBytes(dir.file("pass." + ext)), foreign);
        QVERIFY(linesOf(decoded)[0].startsWith(extension == "csv" ? "time;Battery Voltage;" : "MARDO Telemetry"));
        std::vector<std::string> names{"pass-decoded." + ext, "pass.kss", "pass." + ext};
        std::sort(names.begin(), names.end());
        QCOMPARE(NamesIn(dir.path()), names);
    }

    void unwritableExportIsNamedOnTheStatusLine_data() { bothExports_data(); }
    void unwritableExportIsNamedOnTheStatusLine()
    {
        QFETCH(QString, extension);
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        // The input's folder is removed after the decode, so the export's target folder no longer
        // exists and the system's error text ends the status line.
        std::filesystem::create_directory(dir.path() / "gone");
        openKissLog(window, dir.write("gone/pass.kss", KissLogOf(Beacons(1, 1))));
        std::filesystem::remove_all(dir.path() / "gone");

        exportAction(window, extension)->trigger();

        QCOMPARE(StatusText(window), "could not write " +
                                         FilePathText(dir.file("gone/pass." + extension.toStdString())) +
                                         ": No such file or directory");
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because a Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(ExportCommandsTest)
#include "export_commands_test.moc"
