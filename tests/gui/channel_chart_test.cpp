// The charts: rows, row labels, label spacing, series, colours and style,
// read back from the plot.

#include "gui_fixture.h"
#include "gui_suite.h"

#include "view/bottom_line.h"
#include "view/channel_charts.h"
#include "view/channel_grid.h"
#include "view/chart_area.h"
#include "view/chart_plot.h"
#include "view/column_strokes.h"
#include "view/record_view.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

using namespace mardo;
using mardo::test::ExpectedValue;
using mardo::test::StartedWindow;

namespace {

// Returns the row labels only while the x axis uses a text ticker; with any other ticker it
// returns an empty map, so a later comparison fails instead of dereferencing a null pointer.
QMap<double, QString> rowTicks(ChartPlot& chart)
{
    auto ticker = qSharedPointerDynamicCast<QCPAxisTickerText>(chart.xAxis->ticker());
    return ticker ? ticker->ticks() : QMap<double, QString>{};
}

} // namespace

// Each private slot is run by QtTest as one test; slots named with a _data suffix fill the rows
// that QFETCH reads in the slot of the same name.
class ChannelChartTest : public QObject {
    Q_OBJECT
private slots:
    // Five records with duplicate, date-only, incomplete and empty receive times check that every
    // record still gets its own row keyed 1 to 5.
    void oneRowPerRecordWithItsTimeOfDay()
    {
        StartedWindow w;
        w.decodeRun({"17.02.2022 09:05:30", "17.02.2022 09:05:30", "17.02.2022", "17.02.2022 23:5", ""});
        ChartPlot& chart = *w.window->chartArea()->chart();
        QCOMPARE(chart.rowCount(), 5);
        // The range pads half a row on each side, so the bars at rows 1 and 5 are drawn whole: 1 -
        // 0.5 = 0.5 and 5 + 0.5 = 5.5.
        QCOMPARE(chart.xAxis->range(), QCPRange(0.5, 5.5));
        // A label is whatever follows the date and its space: a date alone and an empty time give
        // "", and "23:5" is kept as written, not padded.
        const QMap<double, QString> expected{{1, "09:05:30"}, {2, "09:05:30"}, {3, ""}, {4, "23:5"}, {5, ""}};
        QCOMPARE(rowTicks(chart), expected);

        const auto* bars = qobject_cast<QCPBars*>(chart.plottable(0));
        QVERIFY(bars);
        for (int n = 1; n <= 5; ++n) {
            QCOMPARE(bars->data()->at(n - 1)->key, double(n));
            // Each bar's key is its row number and its value is the channel 0 value that the
            // fixture gives record n.
            QCOMPARE(bars->data()->at(n - 1)->value, ExpectedValue(0, n));
        }
    }

    // The row names give the expected spacing as rows per label, with a budget of 50 labels for
    // one channel and 40 for a group, rounded half to even: 175 / 50 = 3.5 gives 4, 125 / 50 = 2.5
    // gives 2, and 60 / 40 = 1.5 gives 2.
    void rowLabelSpacing_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("every"); // 0: automatic
        QTest::newRow("single 100: automatic") << false << 100 << 0;
        QTest::newRow("single 101: 2.02") << false << 101 << 2;
        QTest::newRow("single 125: 2.5 to even") << false << 125 << 2;
        QTest::newRow("single 175: 3.5 to even") << false << 175 << 4;
        QTest::newRow("single 1000") << false << 1000 << 20;
        QTest::newRow("group 40: automatic") << true << 40 << 0;
        QTest::newRow("group 41: 1.025") << true << 41 << 1;
        QTest::newRow("group 60: 1.5 to even") << true << 60 << 2;
        QTest::newRow("group 100: 2.5 to even") << true << 100 << 2;
        QTest::newRow("group 1000") << true << 1000 << 25;
    }
    void rowLabelSpacing()
    {
        QFETCH(bool, group);
        QFETCH(int, rows);
        QFETCH(int, every);
        StartedWindow w;
        w.decodeRun(rows);
        // A group of three channels uses the smaller budget, so 41 rows already need spacing 1,
        // where one channel stays automatic up to 100.
        if (group)
            w.window->view().ChartChannelGroup(21, 22, 23);
        ChartPlot& chart = *w.window->chartArea()->chart();
        QCOMPARE(chart.rowCount(), rows);
        // labelSpacing() is the chosen rule (0 while automatic), and drawnLabelSpacing() is the
        // step actually used, which must be at least 1 in every case.
        QCOMPARE(chart.labelSpacing(), every);

        // A label and a tick every N rows from row 1, and no others.
        const int step = chart.drawnLabelSpacing();
        QVERIFY(step >= 1);
        if (every > 0)
            QCOMPARE(step, every);
        const QMap<double, QString> ticks = rowTicks(chart);
        int expectedRow = 1;
        // The ticks are walked in key order, and each one must sit at 1, 1 + step, 1 + 2·step and
        // so on; its text drops the first 11 characters of RxTimeOf, the ten-character date and
        // its space.
        for (auto tick = ticks.cbegin(); tick != ticks.cend(); ++tick, expectedRow += step) {
            QCOMPARE(tick.key(), double(expectedRow));
            QCOMPARE(tick.value(), QString::fromStdString(mardo::test::RxTimeOf(expectedRow).substr(11)));
        }
        // After the loop, expectedRow is one step past the last tick, so the last label lies
        // within the last step of rows. For 101 rows at step 2, the ticks run 1 to 101,
        // expectedRow ends at 103, and 103 - 2 = 101 <= 101.
        QVERIFY(expectedRow > rows && expectedRow - step <= rows);
    }

    // With automatic spacing, the labels, counted at one font height each, must fit in the chart's
    // width, and there must be at least ten of them for 100 rows.
    void automaticLabelsDoNotCrowdTheAxis()
    {
        StartedWindow w;
        w.decodeRun(100);
        ChartPlot& chart = *w.window->chartArea()->chart();
        const int labels = static_cast<int>(rowTicks(chart).size());
        const int pitch = QFontMetrics(chart.xAxis->tickLabelFont()).height();
        QVERIFY2(labels * pitch <= chart.width(), qPrintable(QString::number(labels)));
        QVERIFY(labels >= 10);

        // Decoding three rows into the same window must rebuild the ticker, giving one label per
        // row.
        w.decodeRun(3);
        QCOMPARE(rowTicks(chart).size(), 3);
    }

    void groupChartInTheGroupColours()
    {
        StartedWindow w;
        w.decodeRun(4);
        w.window->view().ChartChannelGroup(23, 24, 25);
        ChartPlot& chart = *w.window->chartArea()->chart();
        QCOMPARE(chart.plottableCount(), 3);
        const QStringList expectedLegends{"Photo Diodel #3", "Photo Diodel #4", "Photo Diodel #5"};
        const QList<QColor> expectedColours{QColor(70, 130, 180), QColor(34, 139, 34), QColor(176, 48, 96)};
        for (int series = 0; series < 3; ++series) {
            const auto* bars = qobject_cast<QCPBars*>(chart.plottable(series));
            QVERIFY(bars);
            QCOMPARE(bars->name(), expectedLegends[series]);
            QCOMPARE(bars->brush().color(), expectedColours[series]);
            // Index 3 is the fourth row, so each series shows the value of its own channel (23, 24
            // or 25) at record 4.
            QCOMPARE(bars->data()->at(3)->value, ExpectedValue(23 + series, 4));
        }
        QVERIFY(chart.legend->visible());
        QCOMPARE(chart.legend->itemCount(), 3);
    }

    void groupChartKeepsTheStyleOfTheLastSingleChart()
    {
        StartedWindow w;
        w.decodeRun(4);
        MainWindow& window = *w.window;
        window.chartArea()->styleBox()->setChecked(false); // single chart in lines
        window.view().ChartChannelGroup(10, 11, 12);
        ChartPlot& chart = *window.chartArea()->chart();
        QCOMPARE(chart.plottableCount(), 3);
        for (int series = 0; series < 3; ++series) {
            const auto* line = qobject_cast<QCPGraph*>(chart.plottable(series));
            QVERIFY(line);
            // In line style, each series takes the colour at its own index in GroupColours.
            QCOMPARE(line->pen().color(), GroupColours.at(static_cast<std::size_t>(series)));
        }
        // Still drawn as lines even with the box checked again behind the chart's back.
        {
            // The blocker suppresses the box's signals while it is rechecked, so the chart is
            // never told; the next group chart must still use lines, which shows the style comes
            // from the chart's own state and not from the box.
            const QSignalBlocker quiet(window.chartArea()->styleBox());
            window.chartArea()->styleBox()->setChecked(true);
        }
        window.view().ChartChannelGroup(21, 22, 23);
        QVERIFY(qobject_cast<QCPGraph*>(chart.plottable(0)));
    }

    // ShowRecord(2) is called before each chart call, and the first value box must still read "6",
    // so charting shows the record at the browse position, not the one last shown.
    void chartShowsTheRecordAtTheBrowsePosition()
    {
        StartedWindow w;
        w.decodeRun(8);
        MainWindow& window = *w.window;
        window.bottomLine()->browser()->setValue(6);
        window.view().ShowRecord(2);
        window.view().ChartChannel(5);
        QCOMPARE(window.grid()->valueBox(0)->text(), QString("6"));
        window.view().ShowRecord(2);
        window.view().ChartChannelGroup(12, 13, 14);
        QCOMPARE(window.grid()->valueBox(0)->text(), QString("6"));
    }

    void linesAreSmoothAndOfOneWidth()
    {
        StartedWindow w;
        w.decodeRun(4);
        MainWindow& window = *w.window;
        window.chartArea()->styleBox()->setChecked(false);
        window.view().ChartChannelGroup(21, 22, 23);
        ChartPlot& chart = *window.chartArea()->chart();
        QCOMPARE(chart.plottableCount(), 3);
        for (int series = 0; series < 3; ++series) {
            QCOMPARE(chart.plottable(series)->pen().widthF(), chart.plottable(0)->pen().widthF());
            QVERIFY(chart.plottable(series)->antialiased());
        }
        // Besides each plottable's own flag, the plot must not exclude plottables from
        // antialiasing as a whole, or the lines would still be drawn jagged.
        QVERIFY(!chart.notAntialiasedElements().testFlag(QCP::aePlottables));
    }

    // The check box "B" lies over the chart's lower right corner.
    void lastRowLabelStaysClearOfTheStyleBox_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("6 rows") << 6;
        QTest::newRow("1000 rows") << 1000;
    }

    void lastRowLabelStaysClearOfTheStyleBox()
    {
        QFETCH(int, rows);
        StartedWindow w;
        // The window is shown and exposed so the chart and the style box have real geometry;
        // without that, the pixel positions compared below mean nothing.
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        w.decodeRun(rows);
        ChartPlot& chart = *w.window->chartArea()->chart();
        // An immediate replot lays out the axes, so coordToPixel maps keys to the widget as it is
        // drawn.
        chart.replot(QCustomPlot::rpImmediateRefresh);
        const double lastLabelled = rowTicks(chart).lastKey();
        const int halfLabel = QFontMetrics(chart.xAxis->tickLabelFont()).height() / 2;
        // chart.x() moves the tick's pixel from chart coordinates into the coordinates the style
        // box's x() uses. The label is taken to reach half a font height past its tick along the
        // axis.
        const int labelRight = chart.x() + static_cast<int>(chart.xAxis->coordToPixel(lastLabelled)) + halfLabel;
        QVERIFY2(labelRight < w.window->chartArea()->styleBox()->x(), qPrintable(QString::number(labelRight)));

        // On the time axis the last label's date lies along the axis; a
        // view that ends on a round minute has its last label at the end.
        chart.setChartAxis(ChartAxis::Time);
        constexpr double At10_01 = 1645092060; // 17.02.2022 10:01:00 UTC
        // This is a two-minute view that ends exactly on 10:01:00, so the last tick must fall on
        // the right edge, the worst case for hitting the box.
        chart.xAxis->setRange(At10_01 - 120, At10_01);
        chart.replot(QCustomPlot::rpImmediateRefresh);
        const QVector<double> times = chart.xAxis->tickVector();
        const QVector<QString> labels = chart.xAxis->tickVectorLabels();
        QCOMPARE(times.last(), At10_01);
        int widest = 0;
        // A time label can span several lines, so its extent along the axis is its widest line,
        // and half of that lies right of the tick.
        for (const QString& line : labels.last().split('\n'))
            widest = std::max(widest, QFontMetrics(chart.xAxis->tickLabelFont()).horizontalAdvance(line));
        const int timeLabelRight = chart.x() + static_cast<int>(chart.xAxis->coordToPixel(times.last())) + widest / 2;
        QVERIFY2(timeLabelRight < w.window->chartArea()->styleBox()->x(),
                 qPrintable(labels.last() + " to x " + QString::number(timeLabelRight)));
    }

    void barsOfManyRowsAreOneStrokePerPixelColumn()
    {
        // 100,000 rows alternating 1000 and 1010 mV, with a dip to 100 in
        // row 1 and a peak of 5000 in row 50,000.
        StartedWindow w("MAX_RECORDS = 0\r\n");
        MainWindow& window = *w.window;
        constexpr int Rows = 100000;
        constexpr int PeakRow = 50000;
        // All 100,000 records are decoded between beginFile() and a single refreshView(), so the
        // chart is built once from the full set.
        window.state().beginFile();
        for (int n = 1; n <= Rows; ++n) {
            // The multiplication binds before the addition: odd rows give 1000 + 10 = 1010 and
            // even rows give 1000, except the dip at row 1 and the peak at row 50,000.
            const int value = n == 1 ? 100 : n == PeakRow ? 5000 : 1000 + n % 2 * 10;
            w.decode(mardo::test::BeaconBuilder(BeaconLength112).put16(25, static_cast<std::uint16_t>(value)),
                     "17.02.2022 10:00:00");
        }
        window.refreshView();

        ChartPlot& chart = *window.chartArea()->chart();
        QCOMPARE(chart.rowCount(), Rows);
        // 2000 = 100000 / 50, the same one-channel budget as the row-label data, so 100000 / 2000
        // = 50 labels.
        QCOMPARE(chart.labelSpacing(), 2000); // the row rule holds at any count
        QCOMPARE(rowTicks(chart).size(), Rows / 2000);
        QCOMPARE(chart.plottableCount(), 1);
        // At this row count the bars come as a single ColumnStrokes plottable, and its rowCount()
        // must still cover every row.
        auto* strokes = dynamic_cast<ColumnStrokes*>(chart.plottable(0));
        QVERIFY(strokes);
        QCOMPARE(strokes->rowCount(), Rows);

        // The picture is rendered first, and the strokes are read from the plottable after it.
        const QImage picture = chart.toPixmap().toImage();
        // A row's column is the floor of its pixel coordinate, the same rounding the strokes must
        // use.
        const auto columnOf = [&](int row) { return static_cast<int>(std::floor(chart.xAxis->coordToPixel(row))); };
        const int first = columnOf(1);
        const int peak = columnOf(PeakRow);
        const std::vector<ColumnStrokes::Stroke> drawn = strokes->strokes();
        // There is exactly one stroke per column, from row 1's column to the last row's column,
        // with no column skipped.
        QCOMPARE(static_cast<int>(drawn.size()), columnOf(Rows) - first + 1);
        // Fewer than 10,000 strokes means each column averages more than ten rows, so every column
        // holds both odd and even rows, giving extremes of 1000 and 1010.
        QVERIFY(drawn.size() > 100 && drawn.size() < Rows / 10);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const ColumnStrokes::Stroke& stroke = drawn[i];
            QCOMPARE(stroke.column, first + static_cast<int>(i));
            // Only the first column holds row 1's dip to 100, and only the peak's column reaches
            // 5000.
            QCOMPARE(stroke.lowest, i == 0 ? 100.0 : 1000.0);
            QCOMPARE(stroke.highest, stroke.column == peak ? 5000.0 : 1010.0);
        }

        // Drawn from zero: the peak's column is coloured at 3000 mV, its
        // neighbours are not; the columns inside the axes are coloured at 500 mV.
        const QRgb colour = strokes->brush().color().rgb();
        const auto pixel = [&](int x, int y) { return picture.pixelColor(x, y).rgb(); };
        const int at3000 = static_cast<int>(chart.yAxis->coordToPixel(3000));
        const int at500 = static_cast<int>(chart.yAxis->coordToPixel(500));
        // 3000 mV lies above every value but the peak, so only the peak's column is coloured
        // there; two columns away on either side it is not.
        QCOMPARE(pixel(peak, at3000), colour);
        QVERIFY(pixel(peak - 2, at3000) != colour);
        QVERIFY(pixel(peak + 2, at3000) != colour);
        // 500 mV lies below every column's lowest except the dip, so colour there shows the
        // strokes are filled from zero and not only between each column's extremes.
        for (int column : {first + 1, peak - 1, columnOf(Rows) - 1})
            QCOMPARE(pixel(column, at500), colour);

        // Lines keep one graph of every row, sampled by the plot.
        window.chartArea()->styleBox()->setChecked(false);
        // Unchecking the box swaps the strokes for a QCPGraph holding every row; thinning is left
        // to its adaptive sampling.
        const auto* line = qobject_cast<QCPGraph*>(chart.plottable(0));
        QVERIFY(line);
        QCOMPARE(line->data()->size(), Rows);
        QVERIFY(line->adaptiveSampling());
    }

    // Zoomed in on the row axis, the rows in view carry their labels as
    // densely as room allows and stand as bars as wide as a row leaves,
    // whatever the whole count (above StrokedBarsAbove the full view is strokes).
    void zoomedRowsAreLabelledBars_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("inView");
        QTest::newRow("1000 rows, 12 in view") << 1000 << 12;
        QTest::newRow("5000 rows, 10 in view") << 5000 << 10;
        QTest::newRow("5000 rows, 85 in view") << 5000 << 85;
    }
    void zoomedRowsAreLabelledBars()
    {
        QFETCH(int, rows);
        QFETCH(int, inView);
        StartedWindow w("MAX_RECORDS = 0\r\n");
        w.decodeRun(rows);
        ChartPlot& chart = *w.window->chartArea()->chart();
        QCOMPARE(chart.rowCount(), rows);
        // The view ends seven rows before the last, so it is not pinned to the end of the data,
        // and it holds inView rows with half-row margins.
        const int last = rows - 7;
        chart.xAxis->setRange(last - inView + 0.5, last + 0.5);
        const QImage picture = chart.toPixmap().toImage();

        const QMap<double, QString> ticks = rowTicks(chart);
        int labels = 0;
        for (auto tick = ticks.cbegin(); tick != ticks.cend(); ++tick) {
            // The ticker may hold labels for rows outside the view; only those in range are
            // counted and checked.
            if (!chart.xAxis->range().contains(tick.key()))
                continue;
            ++labels;
            const int row = static_cast<int>(tick.key());
            QCOMPARE(tick.value(), QString::fromStdString(mardo::test::RxTimeOf(row).substr(11)));
        }
        const int pitch = QFontMetrics(chart.xAxis->tickLabelFont()).height();
        // The labels in view must fit in the axis rect at one font height each. Up to 12 rows
        // every row is labelled; beyond that at least a third are, so 85 rows need at least 29
        // labels.
        QVERIFY2(labels * pitch <= chart.axisRect()->width(), qPrintable(QString::number(labels)));
        if (inView <= 12)
            QCOMPARE(labels, inView); // every row labelled
        else
            QVERIFY2(labels * 3 >= inView, qPrintable(QString::number(labels)));

        // A bar in the middle of the view, measured across at half its height.
        const QRgb colour = chart.plottable(0)->brush().color().rgb();
        const int row = last - inView / 2;
        // The bar is measured at half its expected height, clear of both its base and its top.
        const int y = static_cast<int>(chart.yAxis->coordToPixel(ExpectedValue(0, row) / 2));
        const int centre = static_cast<int>(chart.xAxis->coordToPixel(row));
        QCOMPARE(picture.pixelColor(centre, y).rgb(), colour);
        int left = centre;
        int right = centre;
        // The scan walks outward along the row while the pixels keep the bar's colour, which gives
        // the drawn width in pixels.
        while (picture.pixelColor(left - 1, y).rgb() == colour)
            --left;
        while (picture.pixelColor(right + 1, y).rgb() == colour)
            ++right;
        const double pixelsPerRow = chart.xAxis->coordToPixel(1) - chart.xAxis->coordToPixel(0);
        // A bar must be at least 2 pixels wide and at least half a row's pixel width, but narrower
        // than a whole row, so neighbouring bars show a gap.
        QVERIFY2(right - left + 1 >= std::max(2.0, pixelsPerRow / 2),
                 qPrintable(QString("%1 px of %2 per row").arg(right - left + 1).arg(pixelsPerRow)));
        QVERIFY(right - left + 1 < pixelsPerRow); // bars of neighbouring rows stand apart
    }

    // On the time axis the stems of a group's three series at one receive
    // time stand side by side: every series' colour shows at each record.
    void groupStemsOnTheTimeAxisAllShow()
    {
        StartedWindow w;
        w.decodeRun(3);
        w.window->view().ChartChannelGroup(21, 22, 23);
        ChartPlot& chart = *w.window->chartArea()->chart();
        chart.setChartAxis(ChartAxis::Time);
        QCOMPARE(chart.plottableCount(), 3);
        const QImage picture = chart.toPixmap().toImage();
        const int y = static_cast<int>(chart.yAxis->coordToPixel(10000)); // below every value
        for (int row = 1; row <= 3; ++row) {
            // keyOfRow gives the record's key on the time axis; the three series are looked for
            // within 6 pixels either side of it, since their stems sit side by side.
            const int x = static_cast<int>(std::round(chart.xAxis->coordToPixel(chart.keyOfRow(row))));
            for (int series = 1; series <= 3; ++series) {
                bool shown = false;
                for (int dx = -6; dx <= 6 && !shown; ++dx)
                    shown = picture.pixelColor(x + dx, y) == chart.seriesColour(series);
                QVERIFY2(shown, qPrintable(QString("series %1 at record %2").arg(series).arg(row)));
            }
        }
    }

    // Before anything is decoded, the chart shows a hint and no tick labels; decoding three rows
    // clears the hint and brings the labels back.
    void emptyChartShowsAHintInsteadOfAxes()
    {
        StartedWindow w;
        ChartPlot& chart = *w.window->chartArea()->chart();
        QVERIFY(chart.hint().contains("File menu"));
        QVERIFY(!chart.xAxis->tickLabels() && !chart.yAxis->tickLabels());

        w.decodeRun(3);
        QVERIFY(chart.hint().isEmpty());
        QVERIFY(chart.xAxis->tickLabels() && chart.yAxis->tickLabels());

        // A run of zero records gives a different hint and hides the value labels again.
        w.decodeRun(0);
        QVERIFY(chart.hint().contains("Decoder Log"));
        QVERIFY(!chart.yAxis->tickLabels());
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(ChannelChartTest)
#include "channel_chart_test.moc"
