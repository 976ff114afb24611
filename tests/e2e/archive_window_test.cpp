// The station's archive opened in the real window on a virtual X screen: the
// sample added by mardo-decode --to-archive, then File > Open Archive… with
// the range "All" chosen by keys. The status line (read as a person would:
// selected and copied) names the records and days, and TLM File > Write CSV
// File writes CALL-FROM-TO.csv in the documents folder, the same as
// mardo-decode --from-archive.

#include "window_driver.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace mardo::test;

namespace {

constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;
constexpr int ClientHeight = 639;
// On the status line, in client-area pixels.
const QPoint StatusLinePoint(200, 617);
constexpr int StatusWaitMs = 60000;

} // namespace

class ArchiveWindowTest : public QObject {
    Q_OBJECT

    XvfbSession xvfb_{ScreenWidth, ScreenHeight};
    QTemporaryDir work_;
    QProcess program_;
    WindowDriver driver_{xvfb_, program_};
    QString window_;

    QString archiveFile() const { return work_.filePath("data/mardo-telemetry/archive.sqlite"); }

    // mardo-decode with arguments on the test's archive; its standard output.
    QByteArray decode(const QStringList& arguments)
    {
        QProcess decoder;
        decoder.setWorkingDirectory(work_.path());
        decoder.start(MARDO_DECODE, QStringList{"--archive", archiveFile()} + arguments);
        if (!decoder.waitForFinished(60000) || decoder.exitStatus() != QProcess::NormalExit || decoder.exitCode() != 0)
            qFatal("mardo-decode %s failed: %s", qPrintable(arguments.join(' ')),
                   decoder.readAllStandardError().constData());
        return decoder.readAllStandardOutput();
    }

    QString waitForStatus(const QString& expected)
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
                return said == expected || !driver_.programRunning();
            },
            StatusWaitMs);
        return said;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(xvfb_.start(), "could not start Xvfb on a free display");
        QVERIFY(work_.isValid());
        QVERIFY(QFile::copy(MARDO_SAMPLE, work_.filePath("sample.kss")));
    }

    void openArchiveShowsTheRangeAndExportsIt()
    {
        decode({"--to-archive", "sample.kss"});
        // What the window must show: the records and days of T1OFK's history.
        const QByteArray expectedCsv = decode({"--from-archive", "--satellite", "T1OFK", "--csv", "-"});
        const int records = static_cast<int>(expectedCsv.count('\n')) - 1;
        QVERIFY(records > 0);
        QString first;
        QString last;
        for (const QString& line : QString::fromUtf8(decode({"--archive-info"})).split('\n'))
            if (line.startsWith("T1OFK: ")) {
                // "T1OFK: N frames, N beacons, FIRST TIME - LAST TIME UTC, N copies"
                const QStringList words = line.split(' ');
                first = words.at(5);
                last = words.at(8);
            }
        QVERIFY2(!first.isEmpty(), "the archive holds no T1OFK frame with a receive time");

        window_ =
            driver_.startProgram({}, work_.path(), {{"HOME", work_.path()}, {"XDG_DATA_HOME", work_.filePath("data")}});
        QVERIFY2(!window_.isEmpty(), qPrintable("the main window did not show: " + driver_.programEnd()));

        // File > Open Archive… by its mnemonic; the range "All", the entry
        // above the last, by its mnemonic and keys.
        QVERIFY2(!driver_.openFileMenu(window_).isEmpty(), "the File menu did not open");
        QVERIFY(driver_.xdotool({"key", "h"}));
        const QString dialog = driver_.waitForWindow("Open Archive");
        QVERIFY2(!dialog.isEmpty(), "the Open Archive dialog did not show");
        QVERIFY(driver_.xdotool({"windowfocus", "--sync", dialog}));
        QVERIFY(driver_.xdotool({"key", "alt+r", "End", "Up", "Return"}));
        QVERIFY2(driver_.windowGone("Open Archive"), "the Open Archive dialog stayed");

        QLocale english(QLocale::English);
        english.setNumberOptions(QLocale::DefaultNumberOptions);
        const QString expected = "archive: " + english.toString(records) + " records of T1OFK, " + first +
                                 QString::fromUtf8(" \u2013 ") + last;
        const QString said = waitForStatus(expected);
        QVERIFY2(said == expected, qPrintable("the status line says \"" + said + "\", not \"" + expected + "\""));

        // TLM File > Write CSV File.
        const QString fileMenu = driver_.openFileMenu(window_);
        QVERIFY2(!fileMenu.isEmpty(), "the File menu did not open");
        QVERIFY2(driver_.nextMenu(fileMenu), "the TLM File menu did not open");
        QVERIFY(driver_.xdotool({"key", "Return"}));
        const QString csv = QDir(work_.filePath("Documents")).filePath("T1OFK-" + first + "-" + last + ".csv");
        QVERIFY2(WaitFor([&] { return QFile::exists(csv); }), qPrintable("no " + csv + " was written"));
        QCOMPARE(FileBytes(csv), expectedCsv);
    }

    void cleanupTestCase()
    {
        XvfbSession::StopProcess(program_);
        xvfb_.stop();
    }
};

QTEST_GUILESS_MAIN(ArchiveWindowTest)
#include "archive_window_test.moc"
