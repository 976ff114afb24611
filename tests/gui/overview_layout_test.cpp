// The Overview window on its own: its size, scrolling and place, its
// columns as beacons arrive, and what its cells and notes say.

#include "gui_suite.h"

#include "core/channel_catalogue.h"
#include "core/channel_limits.h"
#include "view/overview_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

using namespace mardo;

namespace {

// Eleven channels: more columns than a small screen holds.
const std::vector<int> ElevenChannels{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 19};

// Builds one row per call sign of MardoSatellites, in that order, each with a zero beacon count
// and empty time and values. The tests that fill rows replace entries by index, so row 0 is the
// first satellite and row 5 the sixth.
std::vector<SatelliteOverview> rowsWithoutBeacons()
{
    std::vector<SatelliteOverview> rows;
    for (const std::string_view callSign : MardoSatellites)
        rows.push_back({std::string(callSign), 0, {}, {}, {}});
    return rows;
}

// Reads the header section sizes from left to right. The tests take them before and after new rows
// arrive to show that no column grew.
QList<int> columnWidths(const QTableWidget& table)
{
    QList<int> widths;
    for (int column = 0; column < table.columnCount(); ++column)
        widths << table.horizontalHeader()->sectionSize(column);
    return widths;
}

} // namespace

class OverviewLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void resizableAndScrollsWhatDoesNotFit()
    {
        QWidget main;
        // The overview gets a main window as its parent. With eleven channel columns its full
        // width is more than it may take, so it must stop at the screen's available width and
        // scroll the rest.
        main.resize(687, 657);
        OverviewWindow overview(ElevenChannels, &main);
        overview.showRows(rowsWithoutBeacons(), nullptr);
        overview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overview));
        const QRect screen = overview.screen()->availableGeometry();
        QVERIFY2(overview.frameGeometry().width() <= screen.width(), qPrintable(QString::number(overview.width())));
        QVERIFY(overview.minimumWidth() < overview.maximumWidth()); // can be resized
        QTableWidget& table = *overview.table();
        // The columns are wider than the window: the rest scrolls.
        QVERIFY(table.horizontalHeader()->length() > table.viewport()->width());
        QVERIFY(table.horizontalScrollBar()->isVisible());
        QVERIFY(table.horizontalScrollBar()->maximum() > 0);
        // The screen has room for the eight rows: they are all shown.
        QVERIFY(table.height() < screen.height() / 2);
        QVERIFY(!table.verticalScrollBar()->isVisible());
    }

    // Widths are fixed when the window first shows rows without beacons, so at that point they
    // must already leave room for the widest values that can arrive later.
    void keepsItsWidthAsBeaconsArrive()
    {
        OverviewWindow overview({0, 3, 4, 17}); // volts, degrees, a count, a fraction
        std::vector<SatelliteOverview> rows = rowsWithoutBeacons();
        overview.showRows(rows, nullptr);
        overview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overview));
        const QList<int> before = columnWidths(*overview.table());
        const int width = overview.width();

        // Row 0 gets a large count, a receive time in the dd.mm.yyyy form and extreme values,
        // among them the largest 32-bit unsigned number. Row 5 gets small values and the
        // year-first form, so both time forms and both ends of each column are measured.
        rows[0] = {"T1OFK", 1234567, "17.02.2022 10:18:49", {4127, -40, 4294967295.0, 3.3423}, {}};
        rows[5] = {"T6NZR", 2, "2022-02-17 10:18:49", {3300, 21, 7, 0.5}, {}};
        overview.showRows(rows, nullptr);
        QCOMPARE(columnWidths(*overview.table()), before);
        QCOMPARE(overview.width(), width);
        // Each cell's text fits its column.
        const QFontMetrics metrics(overview.table()->font());
        for (int column = 0; column < overview.table()->columnCount(); ++column)
            for (const int row : {0, 5})
                QVERIFY2(metrics.horizontalAdvance(overview.table()->item(row, column)->text()) < before[column],
                         qPrintable(overview.table()->item(row, column)->text()));
    }

    // The window is never shown here, so the cell texts, tooltips and alignment must all be set by
    // showRows alone.
    void cellsSayTheirBandAndLineUpTheirNumbers()
    {
        OverviewWindow overview({0, 3});
        std::vector<SatelliteOverview> rows = rowsWithoutBeacons();
        rows[0] = {"T1OFK", 12, "17.02.2022 10:18:49", {3200, 21}, {}};
        LimitsTable limits;
        // Channel 0 gets four bounds. Its value 3200 lies below the lowest one, 3300, so its
        // tooltip names the red band and that bound.
        limits.set("", 0, ChannelBounds{3300, 3500, 4200, 4300});
        overview.showRows(rows, &limits);
        const QTableWidget& table = *overview.table();
        QCOMPARE(table.item(0, OverviewWindow::channelColumn(0))->toolTip(), QString("below red 3300"));
        QCOMPARE(table.item(0, OverviewWindow::channelColumn(1))->toolTip(), QString()); // no limits, no band
        // The dd.mm.yyyy receive time comes out in the year-first form that the Newest column uses
        // for every row.
        QCOMPARE(table.item(0, OverviewWindow::NewestColumn)->text(), QString("2022-02-17 10:18:49"));
        for (const int column : {OverviewWindow::BeaconsColumn, OverviewWindow::channelColumn(0)})
            QVERIFY(table.item(0, column)->textAlignment() & Qt::AlignRight);
    }

    // Each row pairs a receive time as read with the text the Newest column shows. Fractions of a
    // second are dropped, and text that fits neither form is passed through unchanged.
    void newestInOneForm_data()
    {
        QTest::addColumn<QString>("rxTime");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a KISS log's") << "17.02.2022 10:18:49"
                                      << "2022-02-17 10:18:49";
        QTest::newRow("an export's") << "2022-02-17 10:18:49"
                                     << "2022-02-17 10:18:49";
        QTest::newRow("more after the seconds") << "2022-02-17 10:18:49.250"
                                                << "2022-02-17 10:18:49";
        QTest::newRow("unreadable, as it stands") << "17.02.2022"
                                                  << "17.02.2022";
    }
    void newestInOneForm()
    {
        QFETCH(QString, rxTime);
        QFETCH(QString, shown);
        QCOMPARE(OverviewTimeText(rxTime.toStdString()), shown);
    }

    // Parts are trimmed and empty parts are skipped. Unknown captions are quoted in the order they
    // appear, with "names" for one and "name" for more.
    void unknownChannelsAreNamed_data()
    {
        QTest::addColumn<QString>("captions");
        QTest::addColumn<QString>("message");
        QTest::newRow("all known") << "Battery Voltage, MCU Temp" << QString();
        QTest::newRow("an empty part") << "Battery Voltage, ," << QString();
        QTest::newRow("one") << "Battery Voltage, Batery Temp"
                             << "OVERVIEW_CHANNELS in conf.ini: \"Batery Temp\" names no channel of the CSV "
                                "header; left out";
        QTest::newRow("two") << " Foo ,MCU Temp, Bar"
                             << "OVERVIEW_CHANNELS in conf.ini: \"Foo\", \"Bar\" name no channel of the CSV "
                                "header; left out";
    }
    void unknownChannelsAreNamed()
    {
        QFETCH(QString, captions);
        QFETCH(QString, message);
        QCOMPARE(UnknownOverviewChannelsText(captions.toStdString()), message);
    }

    // Expected places on the 0,0,1920×1080 screen given below. The right side is tried first, then
    // the left, then the window is pushed as far right as it fits. The top edge follows the main
    // window's top unless that would run past the bottom.
    void placedBesideTheMainWindow_data()
    {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("place");
        // The main window's right edge is 100 + 687 = 787, and 787 + 600 fits within 1920.
        QTest::newRow("room at the right") << QRect(100, 50, 687, 657) << QSize(600, 300) << QPoint(787, 50);
        // 1200 + 687 = 1887 leaves less than 600 on the right, so x = 1200 − 600 = 600.
        QTest::newRow("room at the left only") << QRect(1200, 50, 687, 657) << QSize(600, 300) << QPoint(600, 50);
        // Neither 1087 + 1000 nor 400 − 1000 fits on the screen, so x = 1920 − 1000 = 920.
        QTest::newRow("no room: as far right as it goes")
            << QRect(400, 50, 687, 657) << QSize(1000, 300) << QPoint(920, 50);
        // A top at y = 900 would put the bottom at 1200, past 1080, so the window is raised to
        // 1080 − 300 = 780.
        QTest::newRow("kept on the screen") << QRect(100, 900, 687, 657) << QSize(600, 300) << QPoint(787, 780);
    }
    void placedBesideTheMainWindow()
    {
        QFETCH(QRect, main);
        QFETCH(QSize, size);
        QFETCH(QPoint, place);
        QCOMPARE(PlaceBeside(main, size, QRect(0, 0, 1920, 1080)), place);
    }
};

QTEST_MAIN(OverviewLayoutTest)
#include "overview_layout_test.moc"
