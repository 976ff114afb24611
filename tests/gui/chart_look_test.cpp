// What a chart looks like on its own, without the window: the colours of its
// series, a group of many rows, the limit bands and the saved picture.

#include "gui_suite.h"

#include "view/channel_charts.h"
#include "view/channel_grid.h"
#include "view/chart_area.h"
#include "view/chart_limit_bands.h"
#include "view/chart_picture.h"
#include "view/chart_plot.h"
#include "view/column_strokes.h"
#include "view/limit_colours.h"

#include "core/telemetry_state.h"

#include <QCheckBox>
#include <QtTest>

#include <cmath>

using namespace mardo;

// Registers BandSpan with Qt's metatype system so the data-driven band test can carry lists of it
// in its rows and read them back with QFETCH.
Q_DECLARE_METATYPE(mardo::BandSpan)

namespace {

// Used by the "nothing shown" row, where the lowest value is None and the highest is -None.
constexpr double None = ChannelBounds::None;

// A chart of the columns, drawn at a fixed size.
std::unique_ptr<ChartPlot> chartOf(const QVector<QVector<double>>& columns, ChartStyle style = ChartStyle::Bars)
{
    auto chart = std::make_unique<ChartPlot>();
    chart->resize(600, 300);
    chart->setChartStyle(style);
    ChartTable table;
    // value(0) yields an empty column when no columns are given, so rows is 0 instead of an
    // out-of-range access; every column is taken to be as long as the first.
    table.rows = static_cast<int>(columns.value(0).size());
    table.columns = columns;
    // One legend per column, numbered from 1, so column 0 is "series 1".
    for (qsizetype series = 0; series < columns.size(); ++series)
        table.legends << QString("series %1").arg(series + 1);
    chart->showTable(table);
    // Replotted before it is returned, so callers can read its plottables and axes at once.
    chart->replot();
    return chart;
}

// Counts exact colour matches only: anti-aliased or blended edge pixels are not counted, so
// callers compare against the pure series or band colour.
int pixelsOf(const QImage& picture, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += picture.pixelColor(x, y) == colour;
    return count;
}

QImage pictureOf(ChartPlot& chart)
{
    chart.replot();
    // Replots first so the picture shows the latest table and colours; RGB32 makes every pixel
    // opaque, so pixelColor compares equal to plain QColor constants.
    return chart.toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class ChartLookTest : public QObject {
    Q_OBJECT
private slots:
    void singleChartKeepsOneColourAfterAGroup()
    {
        TelemetryState state;
        for (int n = 1; n <= 5; ++n)
            for (int channel = 0; channel < ChannelCount; ++channel)
                state.store.grownSlot(n).Values[static_cast<std::size_t>(channel)] = channel * 100 + n;
        state.RecordCount = 5;
        ChannelGrid grid;
        ChartArea area;
        ChannelCharts charts(state, grid, area);
        // Looks up the chart and its first plottable on each call, so it reads what the latest
        // charting command left.
        const auto firstColour = [&] { return area.chart()->plottable(0)->brush().color(); };

        QVERIFY(charts.chartChannel(0));
        const QColor before = firstColour();
        QVERIFY(charts.chartChannelGroup(10, 11, 12));
        QCOMPARE(firstColour(), GroupColours[0]);
        QVERIFY(charts.chartChannel(0));
        // Charting one channel after a group must bring back the single-chart colour, not keep the
        // group's first colour.
        QCOMPARE(firstColour(), before);
        QCOMPARE(before, SingleChartColour);
    }

    void chartHasNoTooltipOfItsOwn()
    {
        ChartPlot chart;
        QVERIFY(chart.toolTip().isEmpty());
    }

    // A group of many rows is drawn as strokes: each series keeps pixel
    // columns of its own, so equal series are all seen.
    void groupOfManyRowsShowsEverySeries()
    {
        constexpr int Rows = 50000;
        // Three equal series of 50000 rows; row % 7 keeps every value between 10 and 16, so drawn
        // in the same place they would hide each other.
        QVector<QVector<double>> columns(3, QVector<double>(Rows));
        for (int row = 0; row < Rows; ++row)
            for (auto& column : columns)
                column[row] = 10 + row % 7;
        auto chart = chartOf(columns);
        const QList<QColor> colours{GroupColours[0], GroupColours[1], GroupColours[2]};
        // Series are numbered from 1 here, while the colour list counts from 0.
        for (int series = 1; series <= 3; ++series)
            chart->setSeriesColour(series, colours[series - 1]);
        // Shows the chart's own table again after the colours are set, before the picture is
        // taken.
        chart->showTable(chart->table());
        const QImage picture = pictureOf(*chart);
        QList<int> seen;
        for (const QColor& colour : colours)
            seen << pixelsOf(picture, colour);
        for (int series = 0; series < 3; ++series)
            QVERIFY2(seen[series] > 1000,
                     qPrintable(QString("series %1: %2 pixels").arg(series + 1).arg(seen[series])));

        for (int series = 0; series < 3; ++series) {
            const auto* strokes = qobject_cast<const ColumnStrokes*>(chart->plottable(series));
            QVERIFY(strokes);
            for (const ColumnStrokes::Stroke& stroke : strokes->strokes())
                QCOMPARE(((stroke.column % 3) + 3) % 3, series);
        }
    }

    void bandsCoverOnlyTheValuesShown_data()
    {
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<QList<BandSpan>>("bands");
        // Bounds 3300, 3500, 4200, 4300 throughout.
        QTest::newRow("all inside") << 3600.0 << 4100.0 << QList<BandSpan>{};
        // Spans read {from, to, red}: the shown range 3400..4100 reaches only the yellow zone
        // below 3500, so its band is clipped at 3400.
        QTest::newRow("into yellow low") << 3400.0 << 4100.0 << QList<BandSpan>{{3400, 3500, false}};
        // From 3000 to 3600, red runs from 3000 up to 3300 and the whole yellow zone 3300..3500
        // follows.
        QTest::newRow("below red low") << 3000.0 << 3600.0 << QList<BandSpan>{{3000, 3300, true}, {3300, 3500, false}};
        QTest::newRow("above red high") << 4100.0 << 4500.0 << QList<BandSpan>{{4200, 4300, false}, {4300, 4500, true}};
        QTest::newRow("everywhere") << 0.0 << 5000.0
                                    << QList<BandSpan>{{0, 3300, true},
                                                       {3300, 3500, false},
                                                       {4200, 4300, false},
                                                       {4300, 5000, true}};
        // An empty range, lowest above highest, must give no band at all.
        QTest::newRow("nothing shown") << None << -None << QList<BandSpan>{};
    }
    void bandsCoverOnlyTheValuesShown()
    {
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(QList<BandSpan>, bands);
        const ChannelBounds bounds{3300, 3500, 4200, 4300};
        const std::vector<BandSpan> shown = ShownBands(bounds, lowest, highest);
        // The result is turned into a QList so it compares with the expected row value.
        QCOMPARE(QList<BandSpan>(shown.begin(), shown.end()), bands);
    }

    void barsInsideTheirLimitsShowNoBand()
    {
        // Every value lies between 3500 and 4200, inside both limits, so neither band colour may
        // appear.
        auto chart = chartOf({{3600, 3800, 4000, 4100}});
        ChartLimitBands bands(*chart);
        bands.showOne(ChannelBounds{3300, 3500, 4200, 4300});
        QImage picture = pictureOf(*chart);
        QCOMPARE(pixelsOf(picture, RedBand), 0);
        QCOMPARE(pixelsOf(picture, YellowBand), 0);

        // A value below red low: a band from it up to the bound, and no further.
        chart->showTable(ChartTable{4, {{3000, 3800, 4000, 4100}}, {"series 1"}, 0, {}, nullptr});
        picture = pictureOf(*chart);
        const int red = pixelsOf(picture, RedBand);
        // Pixel y grows downward, so 3000 maps lower on screen than 3300 and the difference is the
        // band height in pixels.
        const double bandPixels = chart->yAxis->coordToPixel(3000) - chart->yAxis->coordToPixel(3300);
        QVERIFY(red > 0);
        // Red may fill at most that height, plus two rows for the edges, across the whole plot
        // width; a band reaching past 3300 would exceed it.
        QVERIFY2(red <= (bandPixels + 2) * chart->axisRect()->width(), qPrintable(QString::number(red)));
    }

    void savedPictureHasAMarginAtItsRight()
    {
        auto chart = chartOf({{1, 2, 3}});
        const QImage picture = TitledChartImage(*chart, "T1OFK · series 1").convertToFormat(QImage::Format_RGB32);
        // The saved picture is the chart's width plus the margin, and every pixel in the margin
        // columns must be white.
        QCOMPARE(picture.width(), chart->width() + ChartPictureRightMargin);
        for (int x = picture.width() - ChartPictureRightMargin; x < picture.width(); ++x)
            for (int y = 0; y < picture.height(); ++y)
                QCOMPARE(picture.pixelColor(x, y), QColor(Qt::white));
    }
};

QTEST_MAIN(ChartLookTest)
#include "chart_look_test.moc"
