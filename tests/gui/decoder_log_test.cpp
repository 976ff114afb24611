// The decoder's log: kept as bytes, read by line, and shown in the
// "Decoder Log" window of the File menu.

#include "command_fixture.h"
#include "gui_suite.h"

#include "app/decoder_log.h"
#include "app/decoder_log_window.h"
#include "sources/kiss_log_reader.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"
#include "view/record_line.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QtTest>

#include <algorithm>
#include <string>

using namespace mardo;
using namespace mardo::test;

namespace {

std::string frameLine(int n)
{
    // A frame line ending in CRLF; the log's line() gives it back without those two bytes.
    return std::to_string(n) + " | len:  | 113\r\n";
}

} // namespace

class DecoderLogTest : public QObject {
    Q_OBJECT
private slots:
    // Enough lines for several blocks, then more after the lines were read,
    // and an unfinished last line.
    void linesAreFoundAcrossBlocksAndAppends()
    {
        DecoderLog log;
        std::string all;
        constexpr int Lines = 150000; // about 3 MB
        for (int n = 0; n < Lines; ++n) {
            log.append(frameLine(n));
            all += frameLine(n);
        }
        QCOMPARE(log.lineCount(), std::size_t{Lines});
        for (int n : {0, 1, 52000, 70000, Lines - 1})
            QCOMPARE(log.line(static_cast<std::size_t>(n)), frameLine(n).substr(0, frameLine(n).size() - 2));

        // A line split over two appends must join into one, and text after the last CRLF still
        // counts as a line.
        log.append("kiss frames: ");
        log.append("12\r\n");
        log.append("unfinished");
        all += "kiss frames: 12\r\nunfinished";
        QCOMPARE(log.lineCount(), std::size_t{Lines + 2});
        QCOMPARE(log.line(Lines), std::string_view("kiss frames: 12"));
        QCOMPARE(log.line(Lines + 1), std::string_view("unfinished"));
        QCOMPARE(log.text(), all);

        const auto before = log.revision();
        log.clear();
        // Clearing must change the revision even though nothing new was appended.
        QVERIFY(log.revision() != before);
        QCOMPARE(log.lineCount(), std::size_t{0});
        QVERIFY(log.text().empty());
    }

    // A flood of frames: the newest lines stay within the budget, a first
    // line counts those that went, and an open log window follows.
    void keepsTheNewestLinesWithinItsBudget()
    {
        constexpr std::size_t Budget = 4000;
        DecoderLog log(Budget);
        DecoderLogWindow window(log);
        // Frame lines run 17 to 20 bytes, so 2000 of them are about ten times the 4000-byte
        // budget.
        constexpr int Lines = 2000; // about 40 kB
        std::size_t peak = 0;
        for (int n = 0; n < Lines; ++n) {
            log.append(frameLine(n));
            peak = std::max(peak, log.text().size());
            // The window catches up every 97 lines, so it follows the log while older lines are
            // being dropped.
            if (n % 97 == 0)
                window.catchUp();
        }
        window.catchUp();
        // The text may pass the budget only by a small slack of 64 bytes at any point.
        QVERIFY2(peak <= Budget + 64, qPrintable(QString::number(peak)));

        const std::size_t kept = log.lineCount() - 1;
        QVERIFY(kept > 100);
        QCOMPARE(log.droppedLines() + kept, std::uint64_t{Lines});
        QCOMPARE(log.line(0), std::to_string(log.droppedLines()) + " earlier lines dropped");
        for (std::size_t k = 1; k <= kept; ++k) {
            const std::string expected = frameLine(static_cast<int>(Lines - kept - 1 + k));
            QCOMPARE(log.line(k), std::string_view(expected).substr(0, expected.size() - 2));
        }
        // The stored text starts with the dropped-lines notice, a CRLF, and then the oldest kept
        // frame.
        QVERIFY(log.text().starts_with(std::string(log.line(0)) + "\r\n" + frameLine(Lines - static_cast<int>(kept))));
        QCOMPARE(window.lines()->model()->rowCount(), static_cast<int>(log.lineCount()));
        QCOMPARE(window.lines()->model()->index(0, 0).data().toString(),
                 QString::fromStdString(std::string(log.line(0))));

        log.clear();
        QCOMPARE(log.lineCount(), std::size_t{0});
        // Clearing resets the dropped count as well as the lines.
        QCOMPARE(log.droppedLines(), std::uint64_t{0});
    }

    void searchIgnoresCaseAndWrapsRound()
    {
        DecoderLog log;
        for (const char* line :
             {"kiss frames: 3\r\n", "0 | len:  | 113\r\n", "9 | len:  | 20 skipped\r\n", "0 | len:  | 151\r\n"})
            log.append(line);
        // Lines are 0 "kiss frames", 1 and 3 with "len" and 2 with "len" and "skipped"; the search
        // starts after the given line and returns the line count when nothing matches.
        QCOMPARE(log.find("LEN", 0), std::size_t{1});
        QCOMPARE(log.find("len", 1), std::size_t{2});
        QCOMPARE(log.find("len", 3), std::size_t{1});           // round to the top
        QCOMPARE(log.find("len", 1, true), std::size_t{3});     // backwards, round to the bottom
        // The only match is the starting line, which is tried last, after the wrap.
        QCOMPARE(log.find("Skipped", 2), std::size_t{2});       // the line itself, last
        QCOMPARE(log.find("no such text", 0), log.lineCount()); // none
    }

    void fileMenuShowsTheLogOfTheLastRun()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        TempDir dir;
        // Three T1OFK beacons, then two T2YRC beacons numbered 40 and 41.
        const std::string path = dir.write("pass.kss", KissLogOf(Beacons(1, 3) + Beacons(40, 2, "T2YRC")));
        ScriptTheOpenDialog(window).answers.push_back(Chosen({QString::fromStdString(path)}));
        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));
        // The lines the reader logs for the file, counted apart from the window.
        const auto loggedLines = [&](const std::string& satellite) {
            TelemetryState state;
            RecordingHost host;
            host.satellite = satellite;
            ReadKissLog(path, state, host);
            // Reads the file again outside the window and counts the newline-ended lines its host
            // logged, as the expected row count.
            return static_cast<int>(std::count(host.log.begin(), host.log.end(), '\n'));
        };
        QVERIFY(loggedLines("T1OFK") > 5);

        window.actions().MnuDecoderLog->trigger();
        DecoderLogWindow* shown = window.findChild<DecoderLogWindow*>("DecoderLog");
        QVERIFY(shown);
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->windowTitle(), QString("Decoder Log"));
        QListView* lines = shown->lines();
        QCOMPARE(lines->editTriggers(), QAbstractItemView::NoEditTriggers);
        const auto rowText = [&](int row) { return lines->model()->index(row, 0).data().toString(); };
        QCOMPARE(lines->model()->rowCount(), loggedLines("T1OFK"));
        QVERIFY2(rowText(0).startsWith("kiss frames: "), qPrintable(rowText(0)));

        // Searching by typing and Return, letter case ignored.
        QTest::keyClicks(shown->searchBox(), "LEN:");
        QTest::keyClick(shown->searchBox(), Qt::Key_Return);
        const int first = lines->currentIndex().row();
        // Row 0 is the "kiss frames" line, which has no "len:", so the first match lies below it.
        QVERIFY(first > 0);
        QVERIFY(rowText(first).contains("len:"));
        // The result counts lines from 1, so row first is reported as line first + 1.
        QVERIFY(shown->searchResult()->text().startsWith(QString("line %1 of ").arg(first + 1)));
        shown->searchBox()->setText("no such text");
        shown->findNext();
        QCOMPARE(shown->searchResult()->text(), QString("not found"));
        // A failed search leaves the current row where it was.
        QCOMPARE(lines->currentIndex().row(), first);

        // Another run while it is open: it shows that run's log.
        QComboBox* satellites = window.recordLine()->satelliteList();
        satellites->setCurrentIndex(1);
        // Choosing the second satellite runs a new decode, which keeps the two T2YRC records.
        emit satellites->activated(1);
        QVERIFY(Decoded(window));
        QCOMPARE(window.state().RecordCount, 2);
        QCOMPARE(lines->model()->rowCount(), loggedLines("T2YRC"));
        QVERIFY(rowText(0).startsWith("kiss frames: "));

        // Asked for again: the same window, not a second one.
        window.actions().MnuDecoderLog->trigger();
        // Triggering the action again must reuse the open window, not create a second one.
        QCOMPARE(window.findChildren<DecoderLogWindow*>().size(), 1);
    }
};

QTEST_MAIN(DecoderLogTest)
#include "decoder_log_test.moc"
