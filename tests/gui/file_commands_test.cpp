// "Open Kissfile", "Open SatNOGS CSV" and the satellite change, driven through
// the window's menu actions and Combo1 with the open dialog scripted.

#include "command_fixture.h"
#include "gui_suite.h"

#include "app/file_path_text.h"
#include "app/sorted_path_list.h"
#include "tests/support/satnogs_export_forms.h"
#include "tests/support/temp_dir.h"
#include "view/bottom_line.h"
#include "view/channel_grid.h"
#include "view/chart_interaction.h"
#include "view/record_line.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <utility>

using namespace mardo;
using namespace mardo::test;

namespace {

QString qpath(const std::string& path)
{
    return QString::fromStdString(path);
}

// Text of one channel's value box in the grid.
QString valueText(const MainWindow& window, int channel)
{
    return window.grid()->valueBox(channel)->text();
}

// True only when every box from channel 0 to ChannelCount - 1 is empty, which is how the tests see
// a cleared view.
bool valueBoxesEmpty(const MainWindow& window)
{
    for (int channel = 0; channel < ChannelCount; ++channel)
        if (!valueText(window, channel).isEmpty())
            return false;
    return true;
}

// Every text the status line shows, in order.
QStringList statusTexts(const QSignalSpy& spy)
{
    // The first argument of each textChanged call, so every text the status line showed during a
    // command can be compared.
    QStringList texts;
    for (const QList<QVariant>& call : spy)
        texts << call.at(0).toString();
    return texts;
}

void chooseSatellite(MainWindow& window, int index)
{
    QComboBox* satellites = window.recordLine()->satelliteList();
    satellites->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it is
    // emitted here to start the same decode a pick would start.
    emit satellites->activated(index); // as when the user picks the entry
    QVERIFY(Decoded(window));
}

} // namespace

// Most tests replace the open dialog with ScriptTheOpenDialog and queue answers; each trigger
// takes one answer, and a trigger with none left acts as Cancel.
class FileCommandsTest : public QObject {
    Q_OBJECT

    // The folder a modal file dialog opens in when command starts it; the
    // dialog is closed unanswered.
    static QString folderOfDialog(const std::function<void()>& command)
    {
        QString folder = "no dialog";
        // command() blocks inside the modal dialog's own event loop, and this zero-delay call runs
        // from that loop, reads the folder and rejects the dialog. If no file dialog is the active
        // modal widget, folder keeps "no dialog".
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                folder = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        command();
        return folder;
    }

private slots:
    // A file of the command line: Open Kissfile and Save Chart start in its folder.
    void dialogsStartInTheFolderOfTheLastInput()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        const QString path = qpath(dir.write("pass.kss", KissLogOf(Beacons(5, 3))));
        // Opened as from the command line, not through a dialog; the folder must differ from the
        // current directory, or the check could pass by chance.
        window.commands().openFiles({path});
        QVERIFY(Decoded(window));
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(folder != QDir::currentPath());
        QCOMPARE(folderOfDialog([&] { window.actions().MenuFileOpen->trigger(); }), folder);
        auto* chart = window.findChild<ChartExplorer*>("ChartExplorer");
        QCOMPARE(folderOfDialog([&] { chart->saveAction()->trigger(); }), folder);
    }

    void oneKissLogIsDecoded()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        const QString path = qpath(dir.write("pass.kss", KissLogOf(Beacons(5, 3) + Beacons(20, 1, "T2YRC"))));
        ScriptedDialog& dialog = ScriptTheOpenDialog(window);
        dialog.answers.push_back(Chosen({path}));

        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));

        // The filters arrive as one string joined by ";;".
        QCOMPARE(dialog.filters, QStringList{"Log Files (*.kss *.kiss);;Text Files (*.txt);;All Files (*.*)"});
        QCOMPARE(window.fileList()->paths(), QStringList{path});
        QCOMPARE(window.state().CurrentInputPath, FilePathBytes(path));
        // Only the three T1OFK beacons count; the T2YRC beacon is left out of the shown records.
        QCOMPARE(window.state().RecordCount, 3);
        QCOMPARE(valueText(window, 0), QString("5"));
        QCOMPARE(window.bottomLine()->counter()->text(), QString("#1 / 3"));
        QCOMPARE(StatusText(window), path);
        // The busy pointer must be restored once the decode ends.
        QVERIFY(PointerIsNormal());
    }

    void severalFilesAreDecodedInOrderWithoutRegardToCase()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        const QString b = qpath(dir.write("b.kss", KissLogOf(Beacons(10, 1))));
        const QString c = qpath(dir.write("C.kss", KissLogOf(Beacons(20, 2))));
        const QString a = qpath(dir.write("a.kss", KissLogOf(Beacons(1, 4))));
        ScriptTheOpenDialog(window).answers.push_back(Chosen({b, c, a}));
        QSignalSpy status(window.bottomLine()->statusLine(), &QLineEdit::textChanged);

        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));

        // Chosen as b, C, a but decoded as a, b, C: the order ignores case, since plain byte order
        // would put "C" before "a" and "b".
        QCOMPARE(window.fileList()->paths(), (QStringList{a, b, c}));
        QCOMPARE(statusTexts(status), (QStringList{a, b, c}));
        // Each file starts from no records: the last one's remain.
        QCOMPARE(window.state().CurrentInputPath, FilePathBytes(c));
        // Each file starts from an empty store, so C.kss alone remains: its two beacons, the first
        // numbered 20.
        QCOMPARE(window.state().RecordCount, 2);
        QCOMPARE(valueText(window, 0), QString("20"));
    }

    void cancelDecodesTheLastChoiceAgain()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        const QString a = qpath(dir.write("a.kss", KissLogOf(Beacons(1, 2))));
        const QString b = qpath(dir.write("b.kss", KissLogOf(Beacons(10, 2))));
        ScriptedDialog& dialog = ScriptTheOpenDialog(window);
        dialog.answers.push_back(Chosen({a, b}));
        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));
        QCOMPARE(valueText(window, 0), QString("10"));

        // b is rewritten after the first decode, so a run of the remembered choice must read it
        // again, not reuse the earlier records.
        dir.write("b.kss", KissLogOf(Beacons(30, 4))); // b changed since
        bool emptyWhileOpen = false;
        // Checked while the dialog is open: the store and the value boxes must already be empty.
        dialog.whileOpen = [&] { emptyWhileOpen = window.state().RecordCount == 0 && valueBoxesEmpty(window); };
        QSignalSpy status(window.bottomLine()->statusLine(), &QLineEdit::textChanged);
        window.actions().MenuFileOpen->trigger(); // no answer: cancelled
        QVERIFY(Decoded(window));

        QVERIFY(emptyWhileOpen);
        // After Cancel, a and b are decoded again in order, and b now gives four records starting
        // at 30.
        QCOMPARE(statusTexts(status), (QStringList{a, b}));
        QCOMPARE(window.fileList()->paths(), (QStringList{a, b}));
        QCOMPARE(window.state().RecordCount, 4);
        QCOMPARE(valueText(window, 0), QString("30"));
    }

    void cancelRightAfterStartUpDecodesNothing()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        // No answer is queued, so every open dialog in this test is cancelled.
        ScriptTheOpenDialog(window);

        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));
        window.actions().MnuOpenServerlog->trigger();
        QVERIFY(Decoded(window));
        // With no input file yet, a satellite change has nothing to decode and leaves the status
        // line and decoder log empty.
        chooseSatellite(window, 1); // no input file yet: nothing to decode

        QCOMPARE(window.state().RecordCount, 0);
        QVERIFY(window.state().CurrentInputPath.empty());
        QVERIFY(window.fileList()->paths().isEmpty());
        QVERIFY(valueBoxesEmpty(window));
        QVERIFY(DecoderLogLines(window).isEmpty());
        QVERIFY(StatusText(window).isEmpty());
    }

    void answerLongerThan2048CharactersIsRefused_data()
    {
        QTest::addColumn<int>("answerLength");
        QTest::addColumn<bool>("refused");
        // 2048 is the largest accepted length of the dialog's answer; one more character is
        // refused.
        QTest::newRow("2048 characters fit") << 2048 << false;
        QTest::newRow("2049 characters are too many") << 2049 << true;
    }

    void answerLongerThan2048CharactersIsRefused()
    {
        QFETCH(int, answerLength);
        QFETCH(bool, refused);
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        const QString earlier = qpath(dir.write("earlier.kss", KissLogOf(Beacons(1, 2))));
        ScriptedDialog& dialog = ScriptTheOpenDialog(window);
        dialog.answers.push_back(Chosen({earlier}));
        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));

        // The folder, then each name after one separator: names of 99
        // characters and a last one that makes up the length.
        const QString folder = "/nowhere/many";
        QStringList many;
        // Worked: for 2048, "/nowhere/many" has 13 characters; each added name is "/" plus 95 x's
        // and four digits, 100 in all, while more than 110 remain. Twenty names reach 2013, then a
        // last name of "/" and 34 z's brings the total to 2048.
        int length = static_cast<int>(folder.size());
        while (answerLength - length > 100 + 10) {
            many << folder + "/" + QString(95, 'x') + QString::number(many.size()).rightJustified(4, '0');
            length += 100;
        }
        many << folder + "/" + QString(answerLength - length - 1, 'z');
        QCOMPARE(AnswerLength(many), answerLength);
        dialog.answers.push_back(Chosen(many));
        // Collects each message box that appears, with its text, title and icon, so it does not
        // block the test.
        MessageBoxAnswerer boxes;

        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));

        // Refused: one box, and the earlier list and input path stay. Accepted: the made-up paths
        // do not exist, so reading the first one fails.
        if (refused) {
            QCOMPARE(boxes.shown.size(), std::size_t{1});
            QCOMPARE(boxes.shown[0].text, QString::fromUtf8("Es wurden zu viele Dateien ausgew\u00e4hlt!"));
            QCOMPARE(boxes.shown[0].title, QString("MARDO Telemetry Decoder"));
            QCOMPARE(boxes.shown[0].icon, QMessageBox::NoIcon);
            QCOMPARE(window.fileList()->paths(), QStringList{earlier});
            QCOMPARE(window.state().CurrentInputPath, FilePathBytes(earlier));
        } else {
            QVERIFY(boxes.shown.empty());
            QCOMPARE(window.fileList()->paths().front(), many.front());
            QVERIFY(StatusText(window).startsWith("could not read " + many.front() + ": "));
        }
        // In either case the store ends empty.
        QCOMPARE(window.state().RecordCount, 0);
        QVERIFY(valueBoxesEmpty(window));
    }

    void failingFileEndsTheCommandAndIsNamed()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        const QString a = qpath(dir.write("a.kss", KissLogOf(Beacons(1, 2))));
        // Never written, so reading it fails with the system's error text.
        const QString b = qpath(dir.file("b.kss")); // gone before it is read
        const QString c = qpath(dir.write("c.kss", KissLogOf(Beacons(20, 3))));
        ScriptTheOpenDialog(window).answers.push_back(Chosen({a, b, c}));
        QSignalSpy status(window.bottomLine()->statusLine(), &QLineEdit::textChanged);

        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));

        const QString failure = "could not read " + b + ": No such file or directory";
        // a and b are shown as each starts, then the failure; c is never reached, and the input
        // path stays on b.
        QCOMPARE(statusTexts(status), (QStringList{a, b, failure}));
        QCOMPARE(window.state().CurrentInputPath, FilePathBytes(b));
        QCOMPARE(window.state().RecordCount, 0);
        QVERIFY(PointerIsNormal());
        // After a failure the window is enabled again and the pointer is normal.
        QVERIFY(window.isEnabled());
    }

    void satelliteChangeDecodesWithTheReaderThatReadTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kissLog"); // else a SatNOGS export
        // The reader follows the command that opened the file, not its name: a KISS log named csv
        // is read as KISS, and an export named kss as SatNOGS.
        QTest::newRow("KISS log") << "pass.kss" << true;
        QTest::newRow("KISS log named in capitals") << "DATA.KSS" << true;
        QTest::newRow("KISS log named txt") << "log.txt" << true;
        QTest::newRow("KISS log named csv") << "beacons.csv" << true;
        QTest::newRow("SatNOGS export") << "satnogs-1234.csv" << false;
        QTest::newRow("SatNOGS export named kss") << "export.kss" << false;
        QTest::newRow("SatNOGS export in a folder named kss") << "kss/export.csv" << false;
    }

    void satelliteChangeDecodesWithTheReaderThatReadTheFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, kissLog);
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        // Needed for the row whose path is kss/export.csv.
        std::filesystem::create_directory(dir.path() / "kss");
        const auto beacons = Beacons(1, 2) + Beacons(40, 3, "T2YRC");
        const std::string bytes = kissLog ? KissLogOf(beacons) : SatnogsExportOf(beacons, "\n");
        const std::string path = dir.write(name.toStdString(), bytes);
        ScriptTheOpenDialog(window).answers.push_back(Chosen({qpath(path)}));
        (kissLog ? window.actions().MenuFileOpen : window.actions().MnuOpenServerlog)->trigger();
        QVERIFY(Decoded(window));
        QCOMPARE(window.state().RecordCount, 2);

        chooseSatellite(window, 1);

        QCOMPARE(window.satelliteText(), std::string("T2YRC"));
        QCOMPARE(window.state().RecordCount, 3);
        QCOMPARE(valueText(window, 0), QString("40"));
        QCOMPARE(window.bottomLine()->counter()->text(), QString("#1 / 3"));
        const QString log = DecoderLogLines(window).join('\n');
        // The first line of the decoder log tells which reader ran.
        QVERIFY2(log.startsWith(kissLog ? "kiss frames:" : "records from SatNOGS:"), qPrintable(log));
        QVERIFY(PointerIsNormal());
        // The input's bytes are unchanged after the reads.
        QCOMPARE(ReadBytes(path), bytes); // read, never written
    }

    void typingACallSignDecodesAfterEachKeystroke()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        const std::string path = dir.write("pass.kss", KissLogOf(Beacons(1, 2) + Beacons(40, 3, "T2YRC")));
        ScriptTheOpenDialog(window).answers.push_back(Chosen({qpath(path)}));
        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));
        QLineEdit* text = window.recordLine()->satelliteList()->lineEdit();
        text->selectAll();

        // Each keystroke decodes: "T2YR" matches no beacon and gives 0 records; the final "C"
        // completes T2YRC and gives its 3.
        QTest::keyClicks(text, "T2YR");
        QCOMPARE(window.state().RecordCount, 0);
        QTest::keyClicks(text, "C");
        QCOMPARE(window.state().RecordCount, 3);
        QCOMPARE(valueText(window, 0), QString("40"));
    }

    void exportFormsAreReadAndEachBeaconOnce()
    {
        // Each form is decoded in a fresh window. The store's slots are numbered from 1, and their
        // receive times must equal the form's list, so a beacon given twice in the form appears
        // once.
        for (const ExportForm& form : ExportForms()) {
            StartedWindow w;
            MainWindow& window = *w.window;
            TempDir dir;
            const std::string path = dir.write("export.csv", form.text);
            ScriptTheOpenDialog(window).answers.push_back(Chosen({qpath(path)}));
            window.actions().MnuOpenServerlog->trigger();
            QVERIFY(Decoded(window));
            std::vector<std::string> times;
            for (int n = 1; n <= window.state().RecordCount; ++n)
                times.push_back(window.state().store.slot(n).RxTime);
            QVERIFY2(times == form.receiveTimes, form.name);
            QCOMPARE(window.state().store.slot(1).Values[0], form.batteryVoltages.front());
        }
    }

    void inputFilesAreNeverRewritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("records");
        // An export with LF line ends gives two records; a KISS log opened through the SatNOGS
        // command under All Files gives none.
        QTest::newRow("export with LF line ends")
            << QByteArray::fromStdString(SatnogsExportOf(Beacons(1, 2), "\n")) << 2;
        QTest::newRow("KISS log chosen under All Files")
            << QByteArray::fromStdString(KissLogOf(Beacons(10, 1)) + "\n\n\r\n") << 0;
    }

    void inputFilesAreNeverRewritten()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, records);
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        const std::string path = dir.write("input.dat", bytes.toStdString());
        ScriptedDialog& dialog = ScriptTheOpenDialog(window);
        dialog.answers.push_back(Chosen({qpath(path)}));

        window.actions().MnuOpenServerlog->trigger();
        QVERIFY(Decoded(window));
        QCOMPARE(dialog.filters.front(), QString("Log Files (*.csv);;All Files (*.*)"));
        QCOMPARE(window.state().RecordCount, records);
        // No answer is queued, so this acts as Cancel: the same file is decoded again and must
        // give the same count.
        window.actions().MnuOpenServerlog->trigger(); // cancelled: decoded again
        QVERIFY(Decoded(window));
        QCOMPARE(window.state().RecordCount, records);

        // Neither decode may write the file: its bytes stay as written.
        QCOMPARE(QByteArray::fromStdString(ReadBytes(path)), bytes);
    }

    // "Beacons ignored" belongs to the run that ignored them.
    void statusLineReportsTheLastRunOnly()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        // 1002 T1OFK beacons against a store of 1000 leaves 2 ignored; the 3 T2YRC beacons fit.
        const QString path = qpath(dir.write("pass.kss", KissLogOf(Beacons(1, 1002) + Beacons(40, 3, "T2YRC"))));
        ScriptTheOpenDialog(window).answers.push_back(Chosen({path}));
        const QString ignored = "2 beacons ignored: the store holds 1000 records";

        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));
        QCOMPARE(StatusText(window), ignored);
        // The status line follows the shown satellite's run: the path when nothing was ignored,
        // the ignored note again on switching back.
        chooseSatellite(window, 1); // T2YRC: three records, none ignored
        QCOMPARE(window.state().RecordCount, 3);
        QCOMPARE(StatusText(window), path);
        chooseSatellite(window, 0);
        QCOMPARE(StatusText(window), ignored);
        QLineEdit* text = window.recordLine()->satelliteList()->lineEdit();
        text->selectAll();
        // "X" matches no beacon, so the count drops to 0 and the status shows the path, not the
        // ignored note.
        QTest::keyClicks(text, "X"); // no beacon at all
        QCOMPARE(window.state().RecordCount, 0);
        QCOMPARE(StatusText(window), path);
    }

    // The records of every satellite are kept from the run: a satellite
    // change reads nothing, so it shows them even once the file is gone.
    void satelliteChangeReadsNothingAgain()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        const std::string path = dir.write("pass.kss", KissLogOf(Beacons(1, 2) + Beacons(30, 3, "T2YRC")));
        ScriptTheOpenDialog(window).answers.push_back(Chosen({qpath(path)}));
        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));
        // With the file gone, a satellite change can only show records kept from the earlier run.
        std::filesystem::remove(path);

        chooseSatellite(window, 1);

        // No decode is running: the change read nothing.
        QVERIFY(!window.commands().files().decoding());
        QCOMPARE(StatusText(window), qpath(path));
        QCOMPARE(window.state().RecordCount, 3);
        QCOMPARE(valueText(window, 0), QString("30"));
        QCOMPARE(window.bottomLine()->counter()->text(), QString("#1 / 3"));
        chooseSatellite(window, 0);
        QCOMPARE(window.state().RecordCount, 2);
        QCOMPARE(valueText(window, 0), QString("1"));
        QVERIFY(PointerIsNormal());
    }

    void realOpenDialogOffersTheFiltersAndReturnsTheChoice()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        const QString path = qpath(dir.write("pass.kss", KissLogOf(Beacons(3, 1))));
        QStringList filters;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        QString startFolder;
        QTimer answer;
        // The real file dialog: the timer checks every 5 ms until the modal dialog is up, stops,
        // records what it offers, then fills in and accepts it.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer.stop();
            filters = dialog->nameFilters();
            mode = dialog->fileMode();
            startFolder = dialog->directory().absolutePath();
            // The full path typed into the name box, as a user may do.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setText(path);
            // Accepted through QDialog, as the Open button would.
            static_cast<QDialog*>(dialog)->accept(); // as the Open button does
        });
        answer.start(5);

        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));

        QCOMPARE(filters, (QStringList{"Log Files (*.kss *.kiss)", "Text Files (*.txt)", "All Files (*.*)"}));
        // ExistingFiles lets several existing files be chosen at once.
        QCOMPARE(mode, QFileDialog::ExistingFiles);
        QCOMPARE(window.fileList()->paths(), QStringList{path});
        QCOMPARE(valueText(window, 0), QString("3"));
        const QString folder = QFileInfo(path).absolutePath();
        // No file has been opened yet, so the first dialog does not start in the file's folder.
        QVERIFY(startFolder != folder);

        // The next time it opens where that file was.
        answer.start(5);
        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));
        QCOMPARE(startFolder, folder);
    }
};

QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
