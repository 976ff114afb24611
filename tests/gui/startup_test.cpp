// Start-up: the grid, the satellite list, the snapshot canvas and conf.ini.

#include "command_fixture.h"
#include "gui_suite.h"

#include "app/settings_file.h"
#include "app/snapshot_canvas.h"
#include "tests/support/temp_dir.h"
#include "view/bottom_line.h"
#include "view/record_line.h"
#include "view/status_line.h"
#include "view/ui_fonts.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtTest>

using namespace mardo;
using mardo::test::DecoderLogLines;

namespace {

// Starts a window in a program directory that holds conf.ini with `content`
// (no file at all when content is null).
struct StartedWith {
    // Declared before `window` because members are built in declaration order: the window's
    // initializer needs the directory to exist and to hold conf.ini already. The window is also
    // destroyed before the directory.
    QTemporaryDir directory;
    MainWindow window;

    // written() runs inside the window's initializer, so conf.ini is on disk before the window
    // reads its settings.
    explicit StartedWith(const QByteArray& content) : window(StartedWindow::Setup(written(directory, content))) {}
    static QString written(const QTemporaryDir& directory, const QByteArray& content)
    {
        // A null array means no file. An empty non-null array writes a zero-byte file, which keeps
        // the "no file" and "empty file" rows apart.
        if (!content.isNull()) {
            QFile file(directory.filePath("conf.ini"));
            // A short or failed write stops the whole run rather than testing against a
            // half-written file.
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                qFatal("cannot write conf.ini");
        }
        return directory.path();
    }
    // The expected default ImageDirectory: the program directory with native separators and one
    // trailing separator, in the local file-name encoding.
    std::string programPrefix() const
    {
        return QFile::encodeName(QDir::toNativeSeparators(directory.path() + "/")).toStdString();
    }
};

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void windowStartsReadyAndEmpty()
    {
        // A default-constructed byte array is null, so this window starts without any conf.ini.
        StartedWith started(QByteArray{});
        MainWindow& window = started.window;
        QCOMPARE(window.state().RecordCount, 0);

        QComboBox* satellites = window.recordLine()->satelliteList();
        QStringList offered;
        for (int i = 0; i < satellites->count(); ++i)
            offered << satellites->itemText(i);
        // Both the order and the content of the satellite list are fixed; the first entry starts
        // selected.
        QCOMPARE(offered, QStringList({"T1OFK", "T2YRC", "T3TYB", "T4ATA", "T5SNG", "T6NZR", "T7ADM", "T8GBS"}));
        QCOMPARE(satellites->currentText(), QString("T1OFK"));
        QCOMPARE(window.satelliteText(), std::string("T1OFK"));

        QVERIFY(window.snapshotCanvas()->isHidden());
        QVERIFY(window.bottomLine()->counter()->text().isEmpty());
        QVERIFY(DecoderLogLines(window).isEmpty());
    }

    void settingsFileLines_data()
    {
        QTest::addColumn<QByteArray>("content");     // null: no conf.ini
        QTest::addColumn<QString>("imageDirectory"); // empty: the program directory and a separator
        QTest::addColumn<bool>("buttonShown");

        QTest::newRow("no file") << QByteArray() << "" << true;
        QTest::newRow("empty file") << QByteArray("") << "" << true;
        // SCREENSHOT shows the button only when its value is "yes" in any case, with surrounding
        // spaces ignored. Any other value, including an empty one, hides it. Without the key the
        // button stays shown.
        QTest::newRow("yes in lower case shows") << QByteArray("SCREENSHOT=yes\r\n") << "" << true;
        QTest::newRow("no hides") << QByteArray("SCREENSHOT=no\r\n") << "" << false;
        QTest::newRow("Y hides") << QByteArray("SCREENSHOT=Y\r\n") << "" << false;
        QTest::newRow("nothing hides") << QByteArray("SCREENSHOT=\r\n") << "" << false;
        QTest::newRow("key in any case, spaces around") << QByteArray("  screenShot =  YES  \r\n") << "" << true;
        QTest::newRow("last line wins") << QByteArray("SCREENSHOT=YES\r\nSCREENSHOT=NO\r\n") << "" << false;
        // Keys match in any case, but the value keeps its case and backslashes.
        QTest::newRow("path keeps its case") << QByteArray("IMAGE_PATH=d:\\Shots\\\r\n") << "d:\\Shots\\" << true;
        // The trailing space after the path is trimmed, and bare LF line ends work as well as
        // CRLF.
        QTest::newRow("LF line ends") << QByteArray("IMAGE_PATH = /srv/Shots/ \nSCREENSHOT=no\n") << "/srv/Shots/"
                                      << false;
        QTest::newRow("no separator added") << QByteArray("IMAGE_PATH=/srv/shots") << "/srv/shots" << true;
        QTest::newRow("value keeps further =") << QByteArray("IMAGE_PATH=/a=b/\r\n") << "/a=b/" << true;
        // A line without "=" leaves both defaults unchanged.
        QTest::newRow("line without = skipped") << QByteArray("IMAGE_PATH\r\nSCREENSHOT\r\n") << "" << true;
        QTest::newRow("comment") << QByteArray("#IMAGE_PATH=/x/\r\n#SCREENSHOT=NO\r\n") << "" << true;
        // Leading spaces are trimmed, yet the key that remains, "#SCREENSHOT", matches nothing.
        QTest::newRow("# after spaces is no comment but no key either")
            << QByteArray("  #SCREENSHOT=NO\r\n") << "" << true;
        // Only spaces are trimmed from the key, so a leading tab leaves it unmatched.
        QTest::newRow("tab spoils the key") << QByteArray("\tSCREENSHOT=NO\r\n") << "" << true;
        QTest::newRow("unknown and empty keys skipped") << QByteArray("COLOUR=red\r\n=NO\r\n") << "" << true;
        QTest::newRow("empty lines between")
            << QByteArray("IMAGE_PATH=/a/\r\n\r\n\r\nIMAGE_PATH=/b/\r\n") << "/b/" << true;
    }
    void settingsFileLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, imageDirectory);
        QFETCH(bool, buttonShown);
        StartedWith started(content);
        // An empty imageDirectory column stands for the default, the program folder plus
        // separator.
        const std::string expected = imageDirectory.isEmpty() ? started.programPrefix() : imageDirectory.toStdString();
        QCOMPARE(started.window.settings().ImageDirectory, expected);
        // isHidden is used because this window is never shown; isVisible would be false in every
        // row.
        QCOMPARE(!started.window.bottomLine()->snapshotButton()->isHidden(), buttonShown);
    }

    void recordLimitFromSettings_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no conf.ini
        QTest::addColumn<int>("beacons");        // in the file opened
        QTest::addColumn<int>("records");        // kept
        QTest::addColumn<QString>("ignored");    // the status; empty: nothing ignored

        // With no usable MAX_RECORDS the limit is the store's 1000, and the status counts the
        // overflow, for example 1002 - 1000 = 2 beacons ignored.
        QTest::newRow("missing key: the store of 1000")
            << QByteArray() << 1002 << 1000 << "2 beacons ignored: the store holds 1000 records";
        QTest::newRow("other keys only") << QByteArray("SCREENSHOT=NO\r\n") << 1001 << 1000
                                         << "1 beacon ignored: the store holds 1000 records";
        // When MAX_RECORDS is the limit, the status names the setting and reminds that 0 keeps
        // all.
        QTest::newRow("MAX_RECORDS = 1") << QByteArray("MAX_RECORDS = 1\r\n") << 3 << 1
                                         << "2 beacons ignored: MAX_RECORDS = 1 keeps 1 (0 keeps all)";
        QTest::newRow("more than the store") << QByteArray("max_records=1200\n") << 1203 << 1200
                                             << "3 beacons ignored: MAX_RECORDS = 1200 keeps 1200 (0 keeps all)";
        // 0 removes the limit, so all 1002 beacons are kept and no status mentions ignoring.
        QTest::newRow("0 keeps every beacon") << QByteArray("MAX_RECORDS=0\r\n") << 1002 << 1002 << "";
        // A negative or non-numeric value leaves the default in place instead of lowering the
        // limit.
        QTest::newRow("negative changes nothing")
            << QByteArray("MAX_RECORDS=-1\r\n") << 1001 << 1000 << "1 beacon ignored: the store holds 1000 records";
        QTest::newRow("not a number changes nothing") << QByteArray("MAX_RECORDS=5x\r\nMAX_RECORDS=\r\n") << 1001
                                                      << 1000 << "1 beacon ignored: the store holds 1000 records";
        // The later line replaces the earlier 0, so 2 beacons with a limit of 2 leave nothing
        // ignored.
        QTest::newRow("last line wins") << QByteArray("MAX_RECORDS=0\r\nMAX_RECORDS=2\r\n") << 2 << 2 << "";
    }
    void recordLimitFromSettings()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, beacons);
        QFETCH(int, records);
        QFETCH(QString, ignored);
        StartedWith started(content);
        MainWindow& window = started.window;
        test::TempDir dir;
        const std::string input = dir.write("pass.kss", test::KissLogOf(test::Beacons(1, beacons)));
        // The open dialog is scripted before the menu action, so triggering it opens the file
        // without user input.
        test::ScriptTheOpenDialog(window).answers.push_back(test::Chosen({QString::fromStdString(input)}));
        window.actions().MenuFileOpen->trigger();
        QVERIFY(test::Decoded(window));

        QCOMPARE(window.state().RecordCount, records);
        // The browser's range must follow the kept records, not the beacons in the file.
        QCOMPARE(window.bottomLine()->browser()->maximum(), records);
        const QString status = window.bottomLine()->statusLine()->text();
        if (ignored.isEmpty()) {
            QVERIFY2(!status.contains("ignored"), qPrintable(status));
        } else {
            QCOMPARE(status, ignored);
            // Whole on the status line, with room for a six-digit limit.
            const StatusLine& line = *window.bottomLine()->statusLine();
            QCOMPARE(line.shownText(), status);
            QString widest = status;
            // Every digit run becomes 999999, for example "2 beacons ignored: the store holds 1000
            // records" becomes "999999 beacons ignored: the store holds 999999 records". The wider
            // text must still fit the line edit.
            widest.replace(QRegularExpression("\\d+"), "999999");
            QVERIFY2(line.fontMetrics().horizontalAdvance(widest) < LineEditTextRoom(line), qPrintable(widest));
        }
    }

    void defaultImageDirectoryEndsWithOneSeparator()
    {
        StartedWith started(QByteArray{});
        const std::string& directory = started.window.settings().ImageDirectory;
        // More than one character is needed for the index size() - 2 below to exist.
        QVERIFY(directory.size() > 1);
        QCOMPARE(directory.back(), static_cast<char>(QDir::separator().toLatin1()));
        // The separator is not doubled, as it would be if one were appended to a path already
        // ending in one.
        QVERIFY(directory[directory.size() - 2] != directory.back());
    }

    void settingsTextIsReadWithoutAWindow()
    {
        // The same rules straight on the text, with a CR inside a line kept.
        StartupSettings settings;
        // The preset value must be overwritten, showing the text replaces rather than merges. The
        // final line has no line end yet still applies, and "No" in mixed case hides the button.
        settings.ImageDirectory = "/start/";
        ApplySettingsText("IMAGE_PATH=/x\ry/\r\nscreenshot=No", settings);
        QCOMPARE(settings.ImageDirectory, std::string("/x\ry/"));
        QVERIFY(!settings.screenshotButtonVisible);
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
