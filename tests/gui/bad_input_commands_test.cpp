// Bad inputs and unwritable outputs through the window's commands. Each row
// opens one input through the File menu and names what the user gets: the
// status line, the records in the store, and what the satellite change, both
// exports and the snapshot say and write afterwards. After every command no
// file that was there before has changed, no message box has come up, the
// pointer is normal and the window still decodes a good file.

#include "command_fixture.h"
#include "effective_user.h"
#include "gui_suite.h"
#include "program_search_path.h"

#include "app/file_path_text.h"
#include "export/csv_export.h"
#include "tests/support/input_guard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "view/bottom_line.h"
#include "view/record_line.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <sstream>

using namespace mardo;
using namespace mardo::test;
namespace fs = std::filesystem;

namespace {

// 50 × 2^20 bytes, that is 52,428,800 bytes.
constexpr std::size_t FiftyMegabytes = std::size_t{50} << 20;

// Chooses the File menu command that opens the input: MenuFileOpen for Kiss, MnuOpenServerlog for
// Satnogs.
enum class Reader { Kiss, Satnogs };

// Makes the files of a row in its folder and returns the input's name in it.
using Setup = std::function<std::string(const TempDir&)>;

// A row travels through QTest as a QVariant, which is why every member has a default value.
struct Row {
    Reader reader = Reader::Kiss;
    Setup setup;
    QString imageFolder = "shots"; // where snapshots go, inside the row's folder ("." itself)
    bool unprivileged = false;     // the commands run as nobody, so permissions bite
    // Texts with %1 standing for the row's folder.
    QString opened;           // the status line after the open
    QString csv;              // ... after "Write CSV File"
    QString tlm;              // ... after "Write TLM File"
    QString snapshot;         // ... after the snapshot
    std::vector<int> records; // the beacons in the store, in order
    QStringList written;      // the files the commands add to the folder
};

} // namespace

// The macro stands outside any namespace so addColumn<Row> and QFETCH can carry a Row.
Q_DECLARE_METATYPE(Row)

namespace {

Setup file(const std::string& name, const std::string& bytes)
{
    // The bytes are captured when the row is made, unlike largeFile, which builds them only when
    // the row runs.
    return [=](const TempDir& dir) {
        dir.write(name, bytes);
        return name;
    };
}

// A large file, made only when its row runs.
Setup largeFile(const std::string& name, const std::function<std::string()>& bytes)
{
    return [=](const TempDir& dir) {
        dir.write(name, bytes());
        return name;
    };
}

Setup folder(const std::string& name)
{
    // Makes a directory under the input's name, so reading it fails with "Is a directory".
    return [=](const TempDir& dir) {
        fs::create_directory(dir.path() / name);
        return name;
    };
}

Setup withPermissions(fs::perms permissions, const std::string& path, const Setup& then)
{
    // The file is made first and its permissions changed after, since creating it under the new
    // permissions could fail.
    return [=](const TempDir& dir) {
        const std::string input = then(dir);
        fs::permissions(dir.path() / path, permissions);
        return input;
    };
}

std::vector<int> range(int first, int last)
{
    // Both ends are included: range(1, 1000) gives the 1000 values 1 to 1000.
    std::vector<int> values(static_cast<std::size_t>(last - first + 1));
    std::iota(values.begin(), values.end(), first);
    return values;
}

std::vector<int> recordsOf(MainWindow& window)
{
    std::vector<int> beacons;
    // Slots are numbered from 1 to RecordCount. Channel 0 of each slot holds the beacon number.
    for (int n = 1; n <= window.state().RecordCount; ++n)
        beacons.push_back(static_cast<int>(window.state().store.slot(n).Values[0]));
    return beacons;
}

// Channel 0 of each record line of a CSV export.
std::vector<int> csvRecords(const std::string& path)
{
    std::vector<int> beacons;
    std::istringstream lines(ReadBytes(path));
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        const std::size_t first = line.find(';');
        // Takes the number after the first ';' of each line. std::stoi throws on a line that does
        // not start with digits there.
        beacons.push_back(std::stoi(line.substr(first + 1)));
    }
    return beacons;
}

QStringList namesIn(const fs::path& folder)
{
    QStringList names;
    // Names are relative to the folder and include entries of subfolders. Sorting lets lists be
    // compared regardless of listing order.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names << QString::fromStdString(fs::relative(entry.path(), folder).string());
    names.sort();
    return names;
}

void open(MainWindow& window, Reader reader, const std::string& path)
{
    ScriptTheOpenDialog(window).answers.push_back(Chosen({FilePathText(path)}));
    (reader == Reader::Kiss ? window.actions().MenuFileOpen : window.actions().MnuOpenServerlog)->trigger();
    // A failed QVERIFY here only returns from this helper, so callers check
    // QTest::currentTestFailed afterwards.
    QVERIFY(Decoded(window));
}

// Lets TempDir remove what the commands were not allowed to touch.
struct Unlocked {
    const TempDir& dir;
    // Adds owner rights to each directory as it is reached, before the iterator descends into it.
    // Errors are ignored.
    ~Unlocked()
    {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path(), ignored))
            if (entry.is_directory())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
};

} // namespace

class BadInputCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void badInputThroughTheWindow_data()
    {
        QTest::addColumn<Row>("row");
        const std::string time = "2022-02-17 10:00:00|";
        // The literal is split so the hex escape before "e" ends where it should, because a hex
        // escape would otherwise take the "e" as a further digit.
        const std::string odd = "Pass 'one' \"two\"; $(touch pwned) Gr\xC3\xBC\xC3\x9F"
                                "e";
        const QString oddText = QString::fromUtf8(odd);
        // Expects CSV and TLM beside the input and the snapshot under shots. written lists the BMP
        // but no PNG.
        const auto kissWritten = [](const QString& stem) {
            Row row;
            row.csv = "%1/" + stem + ".csv has been written";
            row.tlm = "%1/" + stem + ".tlm has been written";
            row.snapshot = "%1/shots/" + stem + ".png converted and saved";
            row.written = {stem + ".csv", stem + ".tlm", "shots/" + stem + ".bmp"};
            return row;
        };
        // The SatNOGS CSV export is named "-decoded.csv", so it differs from a .csv input of the
        // same stem.
        const auto satnogsWritten = [](const QString& stem) {
            Row row;
            row.reader = Reader::Satnogs;
            row.csv = "%1/" + stem + "-decoded.csv has been written";
            row.tlm = "%1/" + stem + ".tlm has been written";
            row.snapshot = "%1/shots/" + stem + ".png converted and saved";
            row.written = {stem + "-decoded.csv", stem + ".tlm", "shots/" + stem + ".bmp"};
            return row;
        };
        // The row of a decode that ends with all its outputs written.
        const auto row = [](Row outputs, Setup setup, QString opened, std::vector<int> records) {
            outputs.setup = std::move(setup);
            outputs.opened = std::move(opened);
            outputs.records = std::move(records);
            return outputs;
        };

        // Empty inputs still decode, with no records, and every output is written.
        QTest::newRow("empty KISS log") << row(kissWritten("empty"), file("empty.kss", ""), "%1/empty.kss", {});
        QTest::newRow("empty SatNOGS export")
            << row(satnogsWritten("empty"), file("empty.csv", ""), "%1/empty.csv", {});
        QTest::newRow("random bytes as KISS log")
            << row(kissWritten("noise"), file("noise.kss", RandomBytes(1 << 16)), "%1/noise.kss", {});
        QTest::newRow("random bytes as SatNOGS export")
            << row(satnogsWritten("noise"), file("noise.csv", RandomBytes(1 << 16)), "%1/noise.csv", {});
        QTest::newRow("KISS log without FEND")
            << row(kissWritten("plain"),
                   file("plain.kss", KissDataFrame(BeaconOf(1).bytes()) + KissDataFrame(BeaconOf(2).bytes())),
                   "%1/plain.kss", {});
        QTest::newRow("KISS log of FEND bytes only")
            << row(kissWritten("fends"), file("fends.kss", std::string(4096, Fend)), "%1/fends.kss", {});
        QTest::newRow("300-byte frame among beacons")
            << row(kissWritten("long"),
                   file("long.kss", KissLogOf(Beacons(1, 2)) + std::string(300, '\x11') + F + KissLogOf(Beacons(3, 2))),
                   "%1/long.kss", {1, 2, 3, 4});
        QTest::newRow("FESC as the last byte")
            << row(kissWritten("fesc"), file("fesc.kss", KissLogOf(Beacons(1, 2)) + "\xDB"), "%1/fesc.kss", {1, 2});
        QTest::newRow("50 MB KISS log of one line")
            << row(kissWritten("huge"), largeFile("huge.kss", [] { return std::string(FiftyMegabytes, 'A'); }),
                   "%1/huge.kss", {});
        QTest::newRow("50 MB SatNOGS export of one line") << row(
            satnogsWritten("huge"), largeFile("huge.csv", [time] { return time + std::string(FiftyMegabytes, 'A'); }),
            "%1/huge.csv", {});
        QTest::newRow("10,000 hex digits among good lines")
            << row(satnogsWritten("long"),
                   file("long.csv", SatnogsExportOf(Beacons(2, 1)) + time + std::string(10000, 'C') + "\r\n" +
                                        SatnogsExportOf(Beacons(1, 1))),
                   "%1/long.csv", {1, 2});
        QTest::newRow("non-hex characters among good lines")
            << row(satnogsWritten("text"),
                   file("text.csv", SatnogsExportOf(Beacons(2, 1)) + time + "no frame; \xC4\xD6\xDC $(x) \"'\r\n" +
                                        "time,frame\r\n\x01\x02\x03\r\n" + SatnogsExportOf(Beacons(1, 1))),
                   "%1/text.csv", {1, 2});
        QTest::newRow("folder as KISS log")
            << row(kissWritten("pass"), folder("pass.kss"), "could not read %1/pass.kss: Is a directory", {});
        QTest::newRow("folder as SatNOGS export")
            << row(satnogsWritten("pass"), folder("pass.csv"), "could not read %1/pass.csv: Is a directory", {});
        // The file's rights are removed after it is written. Only a user without root rights is
        // refused the read.
        Row locked = row(kissWritten("locked"),
                         withPermissions(fs::perms::none, "locked.kss", file("locked.kss", KissLogOf(Beacons(1, 2)))),
                         "could not read %1/locked.kss: Permission denied", {});
        locked.unprivileged = true;
        QTest::newRow("KISS log without read permission") << locked;
        QTest::newRow("path with blanks, quotes, ;, $(...) and non-ASCII letters") << row(
            kissWritten(oddText), file(odd + ".kss", KissLogOf(Beacons(1, 2))), "%1/" + oddText + ".kss", {1, 2});
        // The input's folder is made read-only and also holds the snapshots. All three writes must
        // fail with "Permission denied", and the earlier pass.csv must stay as it was.
        QTest::newRow("output folder without write permission")
            << Row{.reader = Reader::Kiss,
                   .setup =
                       [](const TempDir& dir) {
                           fs::create_directory(dir.path() / "pass");
                           dir.write("pass/pass.csv", CsvHeaderLine() + "the export of yesterday;\r\n");
                           dir.write("pass/pass.kss", KissLogOf(Beacons(1, 2)));
                           fs::permissions(dir.path() / "pass", ReadOnlyFolder);
                           return std::string("pass/pass.kss");
                       },
                   .imageFolder = "pass",
                   .unprivileged = true,
                   .opened = "%1/pass/pass.kss",
                   .csv = "could not write %1/pass/pass.csv: Permission denied",
                   .tlm = "could not write %1/pass/pass.tlm: Permission denied",
                   .snapshot = "could not write %1/pass/pass.bmp: Permission denied",
                   .records = {1, 2},
                   .written = {}};
        QTest::newRow("SatNOGS export whose CSV would be the input itself")
            << row(satnogsWritten("satnogs-1234"), file("satnogs-1234.csv", SatnogsExportOf(Beacons(1, 2))),
                   "%1/satnogs-1234.csv", {1, 2});
        // The input is pass.bmp in the snapshot folder itself, so the snapshot takes the
        // "-snapshot" names, while the CSV and TLM keep "pass".
        QTest::newRow("KISS log whose snapshot would be the input itself")
            << Row{.reader = Reader::Kiss,
                   .setup = file("pass.bmp", KissLogOf(Beacons(1, 2))),
                   .imageFolder = ".",
                   .unprivileged = false,
                   .opened = "%1/pass.bmp",
                   .csv = "%1/pass.csv has been written",
                   .tlm = "%1/pass.tlm has been written",
                   .snapshot = "%1/pass-snapshot.png converted and saved",
                   .records = {1, 2},
                   .written = {"pass-snapshot.bmp", "pass.csv", "pass.tlm"}};
        // The store holds 1000 records, so 5000 beacons keep beacons 1 to 1000 and report the
        // other 4000 as ignored.
        const QString ignored = "4000 beacons ignored: the store holds 1000 records";
        QTest::newRow("5,000 beacons in a KISS log")
            << row(kissWritten("many"), largeFile("many.kss", [] { return KissLogOf(Beacons(1, 5000)); }), ignored,
                   range(1, 1000));
        QTest::newRow("5,000 beacons in a SatNOGS export")
            << row(satnogsWritten("many"), largeFile("many.csv", [] { return SatnogsExportOf(Beacons(1, 5000)); }),
                   ignored, range(1, 1000));
    }

    void badInputThroughTheWindow()
    {
        QFETCH(Row, row);
        TempDir dir;
        // Declared after dir, so it is destroyed first and restores the rights before TempDir
        // removes the folder.
        const Unlocked unlocked{dir};
        const QString folderText = FilePathText(dir.path().string());
        // Only texts containing "%1" get the folder, so plain texts pass through unchanged.
        const auto expected = [&](const QString& text) { return text.contains("%1") ? text.arg(folderText) : text; };
        const std::string input = dir.file(row.setup(dir));
        // "." means the row's folder itself.
        const fs::path images = row.imageFolder == "." ? dir.path() : dir.path() / row.imageFolder.toStdString();
        fs::create_directories(images);
        if (row.unprivileged) {
            // The commands may write beside the input and into the picture folder.
            fs::permissions(dir.path(), fs::perms::all);
            if (row.imageFolder == "shots")
                fs::permissions(images, fs::perms::all);
        }
        // The listing is taken after setup, so any later difference comes from the commands alone.
        const QStringList before = namesIn(dir.path());
        TempDir tools;
        // Puts the converter folder made in tools on the program search path, so the snapshot can
        // start its converter.
        const ProgramSearchPath converter(StandInConverterFolder(tools));

        StartedWindow w;
        MainWindow& window = *w.window;
        // The trailing slash is needed, because the folder is joined to the snapshot name as a
        // plain prefix.
        window.settings().ImageDirectory = images.string() + "/";
        window.show();
        MessageBoxAnswerer boxes;
        InputGuard guard;
        guard.watch(dir.path());
        // Runs one command as the row's user, then checks as root what it left.
        bool permissionsBite = true;
        // permissionsBite turns false only when an unprivileged row cannot become nobody. The
        // action is then skipped, and the test skips after the open.
        const auto run = [&](const char* command, const std::function<void()>& act) {
            {
                // The user switch ends with this block, so the checks below run as the test's own
                // user.
                const EffectiveUser user(row.unprivileged);
                permissionsBite = !row.unprivileged || EffectiveUser::permissionsBite();
                if (permissionsBite)
                    act();
            }
            QVERIFY2(guard.changed().empty(), qPrintable(QString(command) + " changed an input"));
            QVERIFY2(boxes.shown.empty(), command);
            QVERIFY2(PointerIsNormal(), command);
            QVERIFY2(window.isEnabled(), command);
        };

        run("open", [&] { open(window, row.reader, input); });
        // A failed QVERIFY inside run only leaves the lambda, so each step checks the failure flag
        // before going on.
        if (QTest::currentTestFailed())
            return;
        if (!permissionsBite)
            QSKIP("running as root and cannot become nobody: file permissions do not bite");
        QCOMPARE(StatusText(window), expected(row.opened));
        QCOMPARE(recordsOf(window), row.records);

        // The same satellite chosen again decodes the file again.
        QComboBox* satellites = window.recordLine()->satelliteList();
        // Re-activating the current satellite decodes the file again, giving the same records and
        // this run's own status text.
        run("satellite change", [&] { emit satellites->activated(satellites->currentIndex()); });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(recordsOf(window), row.records);
        QCOMPARE(StatusText(window), expected(row.opened)); // this run's report, not a left-over

        run("CSV export", [&] { window.actions().WriteCSVFile->trigger(); });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(StatusText(window), expected(row.csv));

        run("TLM report", [&] { window.actions().WriteTLMFile->trigger(); });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(StatusText(window), expected(row.tlm));

        run("snapshot", [&] { window.bottomLine()->snapshotButton()->click(); });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(StatusText(window), expected(row.snapshot));

        // The folder must hold exactly the earlier names plus the row's outputs, so no temporary
        // file may remain.
        QStringList after = before + row.written;
        after.sort();
        QCOMPARE(namesIn(dir.path()), after); // nothing else, no temporary file
        for (const QString& name : row.written)
            if (name.endsWith(".csv"))
                QCOMPARE(csvRecords(dir.file(name.toStdString())), row.records);

        // The window still decodes a good file.
        TempDir good;
        // A good file in a fresh folder must decode to beacons 7 and 8, with its path alone as the
        // status.
        open(window, Reader::Kiss, good.write("good.kss", KissLogOf(Beacons(7, 2))));
        QCOMPARE(recordsOf(window), (std::vector<int>{7, 8}));
        QCOMPARE(StatusText(window), FilePathText(good.file("good.kss")));
    }
};

QTEST_MAIN(BadInputCommandsTest)
#include "bad_input_commands_test.moc"
