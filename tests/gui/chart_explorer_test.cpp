// Exploring the chart: wheel, drag, click, hover and keys sent to the plot,
// the axis ranges and the browse position read back; the time axis, the
// statistics in the legend and the saved pictures.

#include "gui_fixture.h"
#include "gui_suite.h"

#include "view/bottom_line.h"
#include "view/channel_grid.h"
#include "view/chart_area.h"
#include "view/chart_interaction.h"
#include "view/chart_picture.h"
#include "view/chart_plot.h"
#include "view/chart_rules.h"
#include "view/chart_statistics.h"
#include "view/column_strokes.h"
#include "view/record_view.h"
#include "view/summary_graph.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <numeric>

using namespace mardo;
using mardo::test::ExpectedValue;
using mardo::test::StartedWindow;

namespace {

// A plot of 640 x 300 pixels showing rows 12346 to 987654 of a million rows
// of pseudo-random values, with a value missing every 50,000 rows.
QVector<double> MillionRowPlot(QCustomPlot& plot)
{
    plot.resize(640, 300);
    plot.setViewport(plot.rect());
    QVector<double> values;
    std::uint32_t random = 12345;
    for (int i = 0; i < 1000000; ++i) {
        random = random * 1664525u + 1013904223u;
        values << (i % 50000 == 7 ? NAN : static_cast<double>(random >> 8) / (1 << 24) * 100 - 20);
    }
    plot.xAxis->setRange(12345.3, 987654.7);
    return values;
}

// Each pixel column's lowest and highest value of the rows in view, row by
// row through the axis; row i sits at keys[i].
std::vector<ColumnStrokes::Stroke> ExtremesByColumn(const QCustomPlot& plot, const QVector<double>& keys,
                                                    const QVector<double>& values)
{
    std::vector<ColumnStrokes::Stroke> result;
    const QCPRange view = plot.xAxis->range();
    for (qsizetype row = 0; row < values.size(); ++row) {
        if (std::isnan(values[row]) || !view.contains(keys[row]))
            continue;
        const int column = static_cast<int>(std::floor(plot.xAxis->coordToPixel(keys[row])));
        if (!result.empty() && result.back().column == column) {
            result.back().lowest = std::min(result.back().lowest, values[row]);
            result.back().highest = std::max(result.back().highest, values[row]);
        } else {
            result.push_back({column, values[row], values[row]});
        }
    }
    return result;
}

QVector<double> RowKeys(qsizetype rows)
{
    QVector<double> keys(rows);
    std::iota(keys.begin(), keys.end(), 1.0);
    return keys;
}

// The points the line would draw, read out.
class SampledLine : public SummaryGraph {
public:
    using SummaryGraph::SummaryGraph;
    QVector<QCPGraphData> lineData() const
    {
        QVector<QCPGraphData> points;
        getOptimizedLineData(&points, data()->constBegin(), data()->constEnd());
        return points;
    }
};

ChartPlot& chartOf(StartedWindow& w)
{
    // Shown, the chart has its size; a replot lays the axes out in it, so
    // pixels map to keys.
    w.window->show();
    ChartPlot& chart = *w.window->chartArea()->chart();
    chart.replot();
    return chart;
}

// Zoom, pan, hover and the chart's menu, found by name as a tool would.
ChartExplorer* explorerOf(StartedWindow& w)
{
    return w.window->findChild<ChartExplorer*>("ChartExplorer");
}

QPointF pointAt(ChartPlot& chart, double key, double value)
{
    return {chart.xAxis->coordToPixel(key), chart.yAxis->coordToPixel(value)};
}

QPointF middleOf(ChartPlot& chart, double key)
{
    return {chart.xAxis->coordToPixel(key), chart.axisRect()->rect().center().y() * 1.0};
}

// The same on the time axis, chosen from the context menu.
ChartPlot& timeChartOf(StartedWindow& w)
{
    ChartPlot& chart = chartOf(w);
    explorerOf(w)->timeAction()->trigger();
    chart.replot();
    return chart;
}

void wheel(ChartPlot& chart, QPointF at, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(at, chart.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&chart, &event);
}

void mouse(ChartPlot& chart, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, chart.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &event);
}

void click(ChartPlot& chart, QPointF at)
{
    mouse(chart, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(chart, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void hover(ChartPlot& chart, QPointF at)
{
    mouse(chart, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}

void key(QWidget& widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// The receive times of the time-axis tests: a gap of three days, a text that
// names no time, records out of order.
const QStringList GappedTimes{"17.02.2022 10:00:00", "17.02.2022 10:00:10", "not a time",
                              "2022-02-20 10:00:00", "20.02.2022 10:00:20", "17.02.2022 10:00:05"};
const double Feb17 = 1645092000; // 17.02.2022 10:00:00 UTC
const double Feb20 = Feb17 + 3 * 86400;

// The streams of a PDF file, inflated where they are compressed.
QList<QByteArray> PdfStreams(const QByteArray& pdf)
{
    QList<QByteArray> streams;
    static const QRegularExpression stream(R"(<<(.*?)>>\s*stream\r?\n)",
                                           QRegularExpression::DotMatchesEverythingOption);
    for (QRegularExpressionMatchIterator it = stream.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype begin = match.capturedEnd();
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (end < 0)
            break;
        QByteArray bytes = pdf.mid(begin, end - begin);
        if (match.captured(1).contains("/FlateDecode")) {
            // qUncompress takes zlib's data after a 4-byte size, which it grows as it must.
            bytes = qUncompress(QByteArray::fromHex("00010000") + bytes);
        }
        streams << bytes;
    }
    return streams;
}

// The texts a PDF file draws, one per text object: its glyphs read back to
// characters through each font's map to Unicode.
QStringList PdfTexts(const QByteArray& pdf)
{
    const QList<QByteArray> streams = PdfStreams(pdf);
    // Every font's glyph-to-character map ("<first> <last> <char>" or
    // "<first> <last> [<char> ...]" lines); the texts are tried with each.
    QList<QHash<int, QChar>> maps;
    static const QRegularExpression range(
        R"(<([0-9a-fA-F]{4})> <([0-9a-fA-F]{4})> (?:<([0-9a-fA-F]{4})>|\[([^\]]*)\]))");
    static const QRegularExpression hex4("<([0-9a-fA-F]{4})>");
    for (const QByteArray& stream : streams) {
        if (!stream.contains("beginbfrange"))
            continue;
        QHash<int, QChar> map;
        for (QRegularExpressionMatchIterator it = range.globalMatch(QString::fromLatin1(stream)); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const int first = match.captured(1).toInt(nullptr, 16);
            const int last = match.captured(2).toInt(nullptr, 16);
            if (!match.captured(3).isEmpty()) {
                for (int glyph = first; glyph <= last; ++glyph)
                    map[glyph] = QChar(match.captured(3).toInt(nullptr, 16) + glyph - first);
                continue;
            }
            int glyph = first;
            for (QRegularExpressionMatchIterator c = hex4.globalMatch(match.captured(4)); c.hasNext();)
                map[glyph++] = QChar(c.next().captured(1).toInt(nullptr, 16));
        }
        maps << map;
    }
    QStringList texts;
    static const QRegularExpression textObject(R"(\bBT\b(.*?)\bET\b)", QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression glyphs(R"(<([0-9a-fA-F]+)>\s*Tj)");
    for (const QByteArray& stream : streams) {
        for (QRegularExpressionMatchIterator it = textObject.globalMatch(QString::fromLatin1(stream)); it.hasNext();) {
            const QString object = it.next().captured(1);
            for (const QHash<int, QChar>& map : maps) {
                QString text;
                for (QRegularExpressionMatchIterator g = glyphs.globalMatch(object); g.hasNext();) {
                    const QString hex = g.next().captured(1);
                    for (qsizetype at = 0; at + 4 <= hex.size(); at += 4)
                        text += map.value(hex.mid(at, 4).toInt(nullptr, 16), QChar('?'));
                }
                // A glyph maps back to the lowest character drawn with it: a space to a tab.
                texts << text.replace('\t', ' ');
            }
        }
    }
    return texts;
}

// The width of text's ink when drawn alone in font.
int InkWidth(const QFont& font, const QString& text)
{
    QImage image(QFontMetrics(font).horizontalAdvance(text) + 40, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 40, text);
    painter.end();
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right - left + 1;
}

} // namespace

class ChartExplorerTest : public QObject {
    Q_OBJECT
private slots:
    void wheelZoomsAroundThePointerAndDoubleClickRestores()
    {
        StartedWindow w;
        w.decodeRun(100);
        ChartPlot& chart = chartOf(w);
        const QCPRange fullRows = chart.xAxis->range();
        const QCPRange fullValues = chart.yAxis->range();
        QCOMPARE(fullRows, QCPRange(0.5, 100.5));

        const QPointF at = middleOf(chart, 30);
        wheel(chart, at, 2);
        QVERIFY(chart.xAxis->range().size() < fullRows.size() * 0.7);
        QVERIFY(std::abs(chart.xAxis->pixelToCoord(at.x()) - 30) < 1e-6); // the row under the pointer stays
        QCOMPARE(chart.yAxis->range(), fullValues);
        const QCPRange zoomedRows = chart.xAxis->range();
        wheel(chart, at, 2, Qt::ControlModifier);
        QCOMPARE(chart.xAxis->range(), zoomedRows);
        QVERIFY(chart.yAxis->range().size() < fullValues.size() * 0.7);

        // Never closer than two rows.
        wheel(chart, at, 40);
        QVERIFY(chart.xAxis->range().size() >= 2 - 1e-9);

        // A double click as the window system delivers it: a click, then the
        // double click. The click browses at once; the double click resets
        // the view and takes the browsing back.
        QCOMPARE(w.window->bottomLine()->counter()->text(), QString("#1 / 100"));
        click(chart, at);
        QCOMPARE(w.window->bottomLine()->counter()->text(), QString("#30 / 100"));
        mouse(chart, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        mouse(chart, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(chart.xAxis->range(), fullRows);
        QCOMPARE(chart.yAxis->range(), fullValues);
        QCOMPARE(w.window->bottomLine()->counter()->text(), QString("#1 / 100"));
        QCOMPARE(w.window->grid()->valueBox(0)->text(), QString::number(ExpectedValue(0, 1)));

        wheel(chart, at, 3);
        key(chart, Qt::Key_Escape);
        QCOMPARE(chart.xAxis->range(), fullRows);
    }

    void dragPansBothAxes()
    {
        StartedWindow w;
        w.decodeRun(100);
        ChartPlot& chart = chartOf(w);
        wheel(chart, middleOf(chart, 50), 3);
        chart.replot();
        const QCPRange rows = chart.xAxis->range();
        const QCPRange values = chart.yAxis->range();
        const QPointF from = middleOf(chart, 50);
        const QPointF to = from + QPointF(-60, 40);
        const double rowsPerPixel = rows.size() / chart.axisRect()->width();

        mouse(chart, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(chart, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(chart, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QVERIFY(std::abs(chart.xAxis->range().lower - (rows.lower + 60 * rowsPerPixel)) < 1e-6);
        QVERIFY(std::abs(chart.xAxis->range().size() - rows.size()) < 1e-6);
        QVERIFY(chart.yAxis->range().lower > values.lower);
        // A drag is no click: the browse position stays.
        QCOMPARE(w.window->bottomLine()->browser()->value(), 1);
    }

    void clickBrowsesToTheRecordAndTheMarkerFollows()
    {
        StartedWindow w;
        w.decodeRun(20);
        ChartPlot& chart = chartOf(w);
        ChartExplorer& explorer = *explorerOf(w);
        QScrollBar& browser = *w.window->bottomLine()->browser();
        QCOMPARE(explorer.markedKey(), 1.0);

        click(chart, pointAt(chart, 7, ExpectedValue(0, 7) / 2));
        QCOMPARE(browser.value(), 7);
        QCOMPARE(w.window->bottomLine()->counter()->text(), QString("#7 / 20"));
        QCOMPARE(w.window->grid()->valueBox(0)->text(), QString::number(ExpectedValue(0, 7)));
        QCOMPARE(explorer.markedKey(), 7.0);

        browser.setValue(12);
        QCOMPARE(explorer.markedKey(), 12.0);
        // A new chart keeps the mark on the record on screen.
        w.window->view().ChartChannelGroup(21, 22, 23);
        QCOMPARE(explorer.markedKey(), 12.0);
        // A click outside the plot area browses nowhere.
        click(chart, QPointF(2, 2));
        QCOMPARE(browser.value(), 12);
    }

    void browseKeysOnTheChartAsOnTheScrollBar()
    {
        StartedWindow w;
        w.decodeRun(30);
        ChartPlot& chart = chartOf(w);
        QScrollBar& browser = *w.window->bottomLine()->browser();
        QVERIFY(chart.focusPolicy() & Qt::TabFocus);
        QVERIFY(browser.focusPolicy() & Qt::TabFocus);
        const struct {
            int key;
            int expected;
        } steps[] = {{Qt::Key_Right, 2},     {Qt::Key_End, 30},      {Qt::Key_Left, 29},     {Qt::Key_Home, 1},
                     {Qt::Key_PageDown, 11}, {Qt::Key_PageDown, 21}, {Qt::Key_PageDown, 30}, {Qt::Key_PageUp, 20}};
        for (const auto& step : steps) {
            key(chart, step.key);
            QCOMPARE(browser.value(), step.expected);
        }
        // The scroll bar's own keys step the same way.
        key(browser, Qt::Key_PageUp);
        QCOMPARE(browser.value(), 10);
        key(browser, Qt::Key_Right);
        QCOMPARE(browser.value(), 11);
        QCOMPARE(w.window->bottomLine()->counter()->text(), QString("#11 / 30"));
    }

    void hoverLabelsTheNearestRecord()
    {
        StartedWindow w;
        w.decodeRun(10);
        ChartPlot& chart = chartOf(w);
        ChartExplorer& explorer = *explorerOf(w);
        hover(chart, middleOf(chart, 4.2));
        QCOMPARE(explorer.hoveredRow(), 4);
        QCOMPARE(
            explorer.hoverText(),
            QString("#4  %1\n%2 mV").arg(QString::fromStdString(mardo::test::RxTimeOf(4))).arg(ExpectedValue(0, 4)));
        QCOMPARE(chart.yAxis->label(), QString("mV"));

        // Group charts: the three values, written as the grid writes them.
        w.window->view().ChartChannelGroup(10, 11, 12);
        chart.replot();
        hover(chart, middleOf(chart, 2));
        const QStringList lines = explorer.hoverText().split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[1], QString("Temp Solar #1  %1.00 C").arg(ExpectedValue(10, 2)));
        QCOMPARE(lines[3], QString("Temp Solar #3  %1.00 C").arg(ExpectedValue(12, 2)));
        QCOMPARE(chart.yAxis->label(), QString("C"));

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&chart, &leave);
        QCOMPARE(explorer.hoverText(), QString());
        QVERIFY(chart.toolTip().isEmpty());
    }

    void timeAxisPlacesRecordsAtTheirReceiveTimes()
    {
        StartedWindow w;
        w.decodeRun(GappedTimes);
        ChartPlot& chart = timeChartOf(w);
        ChartExplorer& explorer = *explorerOf(w);
        QCOMPARE(chart.chartAxis(), ChartAxis::Time);
        QVERIFY(qSharedPointerDynamicCast<QCPAxisTickerDateTime>(chart.xAxis->ticker()));
        QCOMPARE(chart.leftOutOfTime(), 1);

        // In time order, the unreadable record 3 left out, the gap kept.
        const auto* stems = qobject_cast<QCPGraph*>(chart.plottable(0));
        QVERIFY(stems);
        QCOMPARE(stems->lineStyle(), QCPGraph::lsImpulse);
        const QList<std::pair<double, int>> expected{
            {Feb17, 1}, {Feb17 + 5, 6}, {Feb17 + 10, 2}, {Feb20, 4}, {Feb20 + 20, 5}};
        QCOMPARE(stems->dataCount(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(stems->data()->at(i)->key, expected[i].first);
            QCOMPARE(stems->data()->at(i)->value, ExpectedValue(0, expected[i].second));
        }
        QVERIFY(chart.xAxis->range().contains(Feb17) && chart.xAxis->range().contains(Feb20 + 20));

        // Hover, click and the mark work on times; record 3 has no place.
        wheel(chart, middleOf(chart, Feb20 + 10), 25);
        chart.replot();
        hover(chart, middleOf(chart, Feb20 + 19));
        QVERIFY2(explorer.hoverText().startsWith("#5  20.02.2022 10:00:20"), qPrintable(explorer.hoverText()));
        click(chart, middleOf(chart, Feb20 + 1));
        QCOMPARE(w.window->bottomLine()->browser()->value(), 4);
        QCOMPARE(explorer.markedKey(), Feb20);
        w.window->bottomLine()->browser()->setValue(3);
        QVERIFY(std::isnan(explorer.markedKey()));

        // Lines break in the gap.
        w.window->chartArea()->styleBox()->setChecked(false);
        const auto* line = qobject_cast<QCPGraph*>(chart.plottable(0));
        QVERIFY(line && line->lineStyle() == QCPGraph::lsLine);
        QCOMPARE(line->dataCount(), 6);
        QVERIFY(std::isnan(line->data()->at(3)->value));

        // Back to rows: the chart of one row per record.
        explorer.rowsAction()->trigger();
        QCOMPARE(chart.chartAxis(), ChartAxis::Rows);
        QCOMPARE(chart.leftOutOfTime(), 0);
        QCOMPARE(chart.xAxis->range(), QCPRange(0.5, 6.5));
        QVERIFY(qSharedPointerDynamicCast<QCPAxisTickerText>(chart.xAxis->ticker()));
    }

    // The times read for a run's charts are not those of the next run, even
    // one of as many records.
    void nextRunChartsItsOwnReceiveTimes()
    {
        StartedWindow w;
        w.decodeRun(GappedTimes);
        ChartPlot& chart = timeChartOf(w);
        QCOMPARE(chart.keyOfRow(4), Feb20);
        QStringList later = GappedTimes;
        later[3] = "2022-02-21 10:00:00";
        w.decodeRun(later);
        QCOMPARE(chart.chartAxis(), ChartAxis::Time);
        QCOMPARE(chart.keyOfRow(4), Feb20 + 86400);
    }

    void confIniChoosesTheStartAxis_data()
    {
        QTest::addColumn<QByteArray>("confIni");
        QTest::addColumn<bool>("time");
        QTest::newRow("no key") << QByteArray("") << false;
        QTest::newRow("TIME") << QByteArray("CHART_AXIS = TIME\r\n") << true;
        QTest::newRow("time, any case") << QByteArray("chart_axis=time\n") << true;
        QTest::newRow("ROWS") << QByteArray("CHART_AXIS = TIME\r\nCHART_AXIS = ROWS\r\n") << false;
        QTest::newRow("unknown value changes nothing") << QByteArray("CHART_AXIS = TIME\nCHART_AXIS = DAYS\n") << true;
    }
    void confIniChoosesTheStartAxis()
    {
        QFETCH(QByteArray, confIni);
        QFETCH(bool, time);
        StartedWindow w(confIni);
        w.decodeRun(GappedTimes);
        ChartPlot& chart = chartOf(w);
        QCOMPARE(chart.chartAxis(), time ? ChartAxis::Time : ChartAxis::Rows);
        QCOMPARE(chart.xAxis->range().contains(Feb20), time);
    }

    // Every figure of the legend is readable at the window's size: the
    // series stand side by side where they fit, else one per line.
    void legendFiguresFitTheChart_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("group");
        QTest::newRow("one series") << 1000 << false;
        QTest::newRow("three series of five-digit values") << 1000 << true;
        QTest::newRow("three series of a few records") << 3 << true;
    }
    void legendFiguresFitTheChart()
    {
        QFETCH(int, records);
        QFETCH(bool, group);
        StartedWindow w;
        w.decodeRun(records);
        if (group)
            w.window->view().ChartChannelGroup(21, 22, 23);
        ChartPlot& chart = chartOf(w);
        chart.xAxis->setRange(1.3, records + 0.3); // figures of a part, with decimals in the mean
        chart.replot();
        QCOMPARE(chart.legend->itemCount(), group ? 3 : 1);
        for (int i = 0; i < chart.legend->itemCount(); ++i) {
            auto* item = qobject_cast<StatisticsLegendItem*>(chart.legend->item(i));
            QVERIFY(item);
            QVERIFY(item->statistics().contains("mean "));
            // What the item asks for: icon, name and figures in their fonts.
            const int needed = static_cast<const QCPLayoutElement*>(item)->minimumOuterSizeHint().width();
            const QRect drawn = item->outerRect();
            QVERIFY2(drawn.width() >= needed && drawn.right() < chart.width(),
                     qPrintable(QString("%1: needs %2 px, has %3 to x %4 of %5")
                                    .arg(item->statistics())
                                    .arg(needed)
                                    .arg(drawn.width())
                                    .arg(drawn.right())
                                    .arg(chart.width())));
        }
        // The plot keeps most of the chart's height.
        QVERIFY(chart.axisRect()->height() > chart.height() / 2);
    }

    void legendStatisticsFollowTheView()
    {
        StartedWindow w;
        w.decodeRun(10); // channel 0 holds 1 to 10
        ChartPlot& chart = chartOf(w);
        auto* item = qobject_cast<StatisticsLegendItem*>(chart.legend->item(0));
        QVERIFY(item);
        QCOMPARE(chart.plottable(0)->name(), QString("Battery Voltage"));
        QCOMPARE(item->statistics(), QString("min 1  max 10  mean 5.50"));

        chart.xAxis->setRange(2.6, 6.4); // rows 3 to 6 in view
        QCOMPARE(item->statistics(), QString("min 3  max 6  mean 4.50"));
        const SeriesStatistics& figures = chart.statistics(0);
        QCOMPARE(figures.count, 4);

        chart.xAxis->setRange(20, 30);
        QCOMPARE(item->statistics(), QString("no value in view"));

        // Group: each series its own, in the channel's format.
        w.window->view().ChartChannelGroup(10, 11, 12);
        chart.xAxis->setRange(0.5, 2.5);
        auto* third = qobject_cast<StatisticsLegendItem*>(chart.legend->item(2));
        QVERIFY(third);
        QCOMPARE(third->statistics(), QString("min 13.00  max 14.00  mean 13.50"));

        // On the time axis: the records whose times lie in view.
        w.decodeRun(GappedTimes);
        explorerOf(w)->timeAction()->trigger();
        chart.xAxis->setRange(Feb17 - 1, Feb17 + 6); // records 1 and 6
        QCOMPARE(chart.statistics(0).count, 2);
        QCOMPARE(chart.statistics(0).mean, (ExpectedValue(0, 1) + ExpectedValue(0, 6)) / 2);
    }

    // The picture of the README: three passes over two days on the time
    // axis, zoomed to the last two, a record hovered.
    void zoomedTimeChartPicture()
    {
        QStringList rxTimes;
        const QDateTime passes[] = {QDateTime(QDate(2022, 2, 17), QTime(9, 12, 0), QTimeZone::utc()),
                                    QDateTime(QDate(2022, 2, 17), QTime(20, 40, 0), QTimeZone::utc()),
                                    QDateTime(QDate(2022, 2, 18), QTime(10, 5, 0), QTimeZone::utc())};
        for (const QDateTime& start : passes)
            for (int beacon = 0; beacon < 40; ++beacon)
                rxTimes << start.addSecs(beacon * 15).toString("dd.MM.yyyy HH:mm:ss");
        StartedWindow w;
        w.decodeRun(rxTimes);
        ChartPlot& chart = timeChartOf(w);
        ChartExplorer& explorer = *explorerOf(w);
        wheel(chart, middleOf(chart, passes[2].toSecsSinceEpoch()), 2);
        chart.replot();
        click(chart, middleOf(chart, passes[1].addSecs(20 * 15).toSecsSinceEpoch()));
        QCOMPARE(w.window->bottomLine()->browser()->value(), 61);
        const double hovered = passes[2].addSecs(25 * 15).toSecsSinceEpoch();
        hover(chart, pointAt(chart, hovered, ExpectedValue(0, 106) * 0.8));
        QCOMPARE(explorer.hoveredRow(), 106);
        QVERIFY(chart.xAxis->range().contains(passes[1].toSecsSinceEpoch()));
        QVERIFY(!chart.xAxis->range().contains(passes[0].toSecsSinceEpoch()));

        const QString file = QStringLiteral(MARDO_SCREENSHOT_DIR "/chart-time-axis.png");
        QVERIFY(QDir().mkpath(MARDO_SCREENSHOT_DIR));
        const QImage picture = w.window->grab().toImage();
        QVERIFY(picture.save(file, "PNG"));
        // The label is in the picture: its pale fill beside the hovered point
        // (to its left, this near the right edge).
        const QPoint inLabel = w.window->chartArea()->chart()->mapTo(
            w.window, pointAt(chart, hovered, ExpectedValue(0, 106) * 0.8).toPoint() + QPoint(-20, 0));
        const QColor fill = picture.pixelColor(inLabel);
        QVERIFY2(fill.red() == 255 && fill.green() == 255 && fill.blue() >= 238 && fill.blue() <= 245,
                 qPrintable(fill.name()));
    }

    void statisticsOfValues()
    {
        const QVector<double> values{4, NAN, -2, 7, INFINITY, 1};
        const SeriesStatistics all = StatisticsOf(values, 0, values.size());
        QCOMPARE(all.count, 4);
        QCOMPARE(all.minimum, -2.0);
        QCOMPARE(all.maximum, 7.0);
        QCOMPARE(all.mean, 2.5);
        const SeriesStatistics part = StatisticsOf(values, 2, 4);
        QCOMPARE(part.count, 2);
        QCOMPARE(part.mean, 2.5);
        QCOMPARE(StatisticsOf(values, 4, 5).count, 0);
        QCOMPARE(StatisticsOf(values, -3, 100).count, 4);

        // The block summary gives the figures of every row between.
        QVector<double> many;
        for (int i = 0; i < 10000; ++i)
            many << (i % 97 == 0 ? NAN : std::sin(i * 0.37) * 1000 + i % 13);
        BlockSummary summary;
        summary.build(many);
        const std::pair<qsizetype, qsizetype> ranges[] = {{0, 10000},   {3, 9999},   {255, 257},
                                                          {1000, 1513}, {511, 1280}, {9000, 20000}};
        for (const auto& [first, last] : ranges) {
            const SeriesStatistics expected = StatisticsOf(many, first, last);
            const SeriesStatistics got = summary.over(many, first, last);
            QCOMPARE(got.count, expected.count);
            QCOMPARE(got.minimum, expected.minimum);
            QCOMPARE(got.maximum, expected.maximum);
            QVERIFY(std::abs(got.mean - expected.mean) < 1e-9);
        }
    }

    // Bars of many blocks of rows a pixel column: every column's stroke
    // spans the extremes of exactly its rows.
    void strokesOfAMillionRowsKeepEveryExtreme()
    {
        QCustomPlot plot;
        const QVector<double> values = MillionRowPlot(plot);
        auto* strokes = new ColumnStrokes(plot.xAxis, plot.yAxis);
        strokes->setData(1, values);
        plot.replot();

        const std::vector<ColumnStrokes::Stroke> expected = ExtremesByColumn(plot, RowKeys(values.size()), values);
        const std::vector<ColumnStrokes::Stroke> drawn = strokes->strokes();
        QCOMPARE(drawn.size(), expected.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            QCOMPARE(drawn[i].column, expected[i].column);
            QCOMPARE(drawn[i].lowest, expected[i].lowest);
            QCOMPARE(drawn[i].highest, expected[i].highest);
        }
    }

    // The line of as many rows, at row numbers or at times in passes of ten
    // minutes a day apart: the points it draws in each pixel column reach that
    // column's extremes and no further, it is broken between columns a gap
    // apart, and it comes in from the row before the view and goes on to the
    // row after it.
    void lineOfAMillionRowsKeepsEveryExtreme_data()
    {
        QTest::addColumn<bool>("timed");
        QTest::newRow("rows") << false;
        QTest::newRow("times with gaps") << true;
    }

    void lineOfAMillionRowsKeepsEveryExtreme()
    {
        QFETCH(bool, timed);
        QCustomPlot plot;
        const QVector<double> values = MillionRowPlot(plot);
        QVector<double> keys = RowKeys(values.size());
        const double gap = 600;
        if (timed) {
            for (qsizetype row = 0; row < keys.size(); ++row)
                keys[row] = 1.7e9 + static_cast<double>(row / 600 * 86400 + row % 600);
            plot.xAxis->setRange(keys[12345] - 0.5, keys[987653] + 0.5);
        }
        auto* line = new SampledLine(plot.xAxis, plot.yAxis);
        line->setData(keys, values, true);
        const auto summary = BlockSummary::builtOn(values);
        if (timed)
            line->setKeyedRows(keys, values, summary, gap);
        else
            line->setRows(values, summary);
        line->setAdaptiveSampling(true);
        plot.replot();

        const QVector<QCPGraphData> points = line->lineData();
        QVERIFY(points.size() < 6 * plot.axisRect()->width());
        QCOMPARE(points.first().key, keys[12344]);
        QCOMPARE(points.first().value, values[12344]);
        QCOMPARE(points.last().key, keys[987654]);
        QCOMPARE(points.last().value, values[987654]);
        std::vector<ColumnStrokes::Stroke> drawn;
        std::vector<int> brokenBefore; // columns the line does not join to the one before
        bool broken = false;
        for (qsizetype i = 1; i + 1 < points.size(); ++i) {
            const double value = points[i].value;
            if (std::isnan(value)) {
                broken = true;
                continue;
            }
            const int column = static_cast<int>(std::floor(plot.xAxis->coordToPixel(points[i].key)));
            if (!drawn.empty() && drawn.back().column == column) {
                QVERIFY(!broken);
                drawn.back().lowest = std::min(drawn.back().lowest, value);
                drawn.back().highest = std::max(drawn.back().highest, value);
            } else {
                if (broken)
                    brokenBefore.push_back(column);
                drawn.push_back({column, value, value});
            }
            broken = false;
        }
        const std::vector<ColumnStrokes::Stroke> expected = ExtremesByColumn(plot, keys, values);
        QCOMPARE(drawn.size(), expected.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            QCOMPARE(drawn[i].column, expected[i].column);
            QCOMPARE(drawn[i].lowest, expected[i].lowest);
            QCOMPARE(drawn[i].highest, expected[i].highest);
        }

        // Expected breaks: between neighbouring columns whose rows lie more
        // than a gap apart.
        std::vector<int> gapsBefore;
        if (timed) {
            int column = -1;
            double columnLastKey = NAN;
            for (qsizetype row = 12345; row <= 987653; ++row) {
                const int at = static_cast<int>(std::floor(plot.xAxis->coordToPixel(keys[row])));
                if (at != column && column >= 0 && keys[row] - columnLastKey > gap)
                    gapsBefore.push_back(at);
                column = at;
                columnLastKey = keys[row];
            }
            QVERIFY(!gapsBefore.empty());
        }
        QCOMPARE(brokenBefore, gapsBefore);
    }

    // Save Chart proposes the input's name and the channel's caption.
    void saveChartProposesInputAndChannel_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("stem");
        QTest::newRow("a pass") << "/home/ham/pass.kss"
                                << "Battery Voltage" << false << "pass-battery-voltage";
        QTest::newRow("up to the first dot") << "C:\\logs\\pass.2022.kss"
                                             << "5V Bus Voltage" << false << "pass-5v-bus-voltage";
        QTest::newRow("a run of signs is one dash") << "pass.kss"
                                                    << "Temp Solar #1" << false << "pass-temp-solar-1";
        QTest::newRow("a group") << "pass.csv"
                                 << "Photo Diodel #1" << true << "pass-photo-diodel-1-group";
        QTest::newRow("no input") << ""
                                  << "Sat Time" << false << "sat-time";
    }
    void saveChartProposesInputAndChannel()
    {
        QFETCH(QString, input);
        QFETCH(QString, caption);
        QFETCH(bool, group);
        QFETCH(QString, stem);
        QCOMPARE(QString::fromStdString(ChartFileStem(input.toStdString(), caption.toStdString(), group)), stem);
    }
    void saveChartProposalInTheWindow()
    {
        StartedWindow w;
        w.decodeRun(3);
        w.window->state().CurrentInputPath = "/tmp/pass.kss";
        QCOMPARE(explorerOf(w)->proposedFileName(), QString("pass-battery-voltage.png"));
        w.window->view().ChartChannelGroup(21, 22, 23);
        QCOMPARE(explorerOf(w)->proposedFileName(), QString("pass-photo-diodel-1-group.png"));
    }

    void savesPngAndPdfAndCopies()
    {
        StartedWindow w;
        w.decodeRun(10);
        ChartPlot& chart = chartOf(w);
        ChartExplorer& explorer = *explorerOf(w);
        QTemporaryDir folder;
        const QString png = folder.filePath("chart.png");
        QVERIFY(explorer.saveChart(png));
        const QSize picture = chart.size() + QSize(ChartPictureRightMargin, ChartTitleBandHeight());
        QCOMPARE(QImage(png).size(), picture);
        QCOMPARE(w.window->bottomLine()->statusLine()->text(), png + " has been written");

        const QString pdf = folder.filePath("chart.PDF");
        QVERIFY(explorer.saveChart(pdf));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        // Vectors: no picture of the plot inside.
        const QByteArray document = file.readAll();
        QVERIFY(!document.contains("/Subtype /Image"));
        // One page as large as the chart under its title.
        const QRegularExpressionMatch page =
            QRegularExpression(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])").match(QString::fromLatin1(document));
        QVERIFY(page.hasMatch());
        QCOMPARE(page.captured(1).toDouble(), double(picture.width()));
        QCOMPARE(page.captured(2).toDouble(), double(picture.height()));

        const QString nowhere = folder.filePath("missing/chart.png");
        QVERIFY(!explorer.saveChart(nowhere));
        QCOMPARE(w.window->bottomLine()->statusLine()->text(),
                 "could not write " + nowhere + ": No such file or directory");

        explorer.copyChart();
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 QImage(png).convertToFormat(QImage::Format_RGB32));
        QCOMPARE(w.window->bottomLine()->statusLine()->text(), QString("chart copied"));

        // Ctrl+C on the chart with the focus copies it too.
        QGuiApplication::clipboard()->clear();
        w.window->show();
        QVERIFY(QTest::qWaitForWindowActive(w.window));
        w.window->chartArea()->chart()->setFocus();
        QTRY_VERIFY(w.window->chartArea()->chart()->hasFocus());
        QTest::keyClick(w.window->chartArea()->chart(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QImage(png).size());
        QCOMPARE(explorer.copyAction()->shortcut(), QKeySequence(QKeySequence::Copy));

        const QStringList menu{"Rows", "Time", "", "&Save Chart…", "&Copy Chart", "", "Set Limits…"};
        QStringList texts;
        for (QAction* action : explorer.menu()->actions())
            texts << action->text();
        QCOMPARE(texts, menu);
    }

    void pictureTitleNamesSatelliteChannelsAndInput_data()
    {
        QTest::addColumn<QString>("satellite");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("title");
        QTest::newRow("one channel") << "T1OFK" << QStringList{"Battery Voltage"} << "/home/ham/pass.kss"
                                     << "T1OFK · Battery Voltage · pass.kss";
        QTest::newRow("a group shares its words")
            << "T1OFK" << QStringList{"Temp Solar #1", "Temp Solar #2", "Temp Solar #3"} << "pass.csv"
            << "T1OFK · Temp Solar #1, #2, #3 · pass.csv";
        QTest::newRow("captions apart") << "T1OFK" << QStringList{"Uptime", "Sat Time"} << "a/b.kss"
                                        << "T1OFK · Uptime, Sat Time · b.kss";
        QTest::newRow("no input") << "T1OFK" << QStringList{"Sat Time"} << ""
                                  << "T1OFK · Sat Time";
        QTest::newRow("no satellite, no channel") << "  " << QStringList{} << "pass.kss"
                                                  << "pass.kss";
    }
    void pictureTitleNamesSatelliteChannelsAndInput()
    {
        QFETCH(QString, satellite);
        QFETCH(QStringList, captions);
        QFETCH(QString, input);
        QFETCH(QString, title);
        QCOMPARE(ChartTitle(satellite, captions, input), title);
    }

    // The saved picture is the chart whole under a band with its title line,
    // the PDF the same with the title as text.
    void savedChartCarriesItsTitleLine()
    {
        StartedWindow w;
        w.decodeRun(10);
        w.window->state().CurrentInputPath = "/home/ham/pass.kss";
        ChartPlot& chart = chartOf(w);
        ChartExplorer& explorer = *explorerOf(w);
        const QString title = "T1OFK · Battery Voltage · pass.kss";
        QCOMPARE(explorer.pictureTitle(), title);
        w.window->view().ChartChannelGroup(21, 22, 23);
        QCOMPARE(explorer.pictureTitle(), "T1OFK · Photo Diodel #1, #2, #3 · pass.kss");
        w.window->view().ChartChannel(0);
        QCOMPARE(explorer.pictureTitle(), title);

        QTemporaryDir folder;
        const QString png = folder.filePath("chart.png");
        QVERIFY(explorer.saveChart(png));
        const QImage picture = QImage(png).convertToFormat(QImage::Format_RGB32);
        const QImage drawn = chart.toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
        const int band = picture.height() - drawn.height();
        QVERIFY2(band >= QFontMetrics(ChartTitleFont()).height(), qPrintable(QString::number(band)));
        QCOMPARE(picture.copy(0, band, drawn.width(), drawn.height()), drawn);
        // The line drawn in the band is the title, whole and centred.
        QRect ink;
        for (int y = 0; y < band; ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(ink.isValid());
        QVERIFY(ink.top() > 0 && ink.bottom() < band - 1);
        // Drawn at another fraction of a pixel, a line's ink may differ by one.
        QVERIFY2(qAbs(ink.width() - InkWidth(ChartTitleFont(), title)) <= 1, qPrintable(QString::number(ink.width())));
        QVERIFY(qAbs(ink.center().x() - picture.width() / 2) <= 2);

        const QString pdf = folder.filePath("chart.pdf");
        QVERIFY(explorer.saveChart(pdf));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList texts = PdfTexts(file.readAll());
        QVERIFY2(texts.contains(title), qPrintable(texts.join(" | ")));
    }

    // A chart is saved as every export is: never over the input, never over
    // a file that is no earlier chart, and through a temporary file.
    void saveChartGuardsWhatItWouldReplace()
    {
        StartedWindow w;
        w.decodeRun(10);
        ChartExplorer& explorer = *w.window->findChild<ChartExplorer*>("ChartExplorer");
        QTemporaryDir folder;
        const QString input = folder.filePath("pass.csv");
        const QByteArray satnogs = "timestamp|frame|observer\r\n";
        for (const QString& name : {input, folder.filePath("notes.png")}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(satnogs);
        }
        w.window->state().CurrentInputPath = QFile::encodeName(input).toStdString();
        const auto status = [&] { return w.window->bottomLine()->statusLine()->text(); };
        const auto bytesOf = [](const QString& name) {
            QFile file(name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };

        QVERIFY(!explorer.saveChart(input));
        QCOMPARE(status(), "could not write " + input + ": it is an input file");
        QCOMPARE(bytesOf(input), satnogs);

        QVERIFY(explorer.saveChart(folder.filePath("notes.png")));
        QCOMPARE(status(), folder.filePath("notes-decoded.png") + " has been written");
        QCOMPARE(bytesOf(folder.filePath("notes.png")), satnogs);
        QVERIFY(!QImage(folder.filePath("notes-decoded.png")).isNull());

        // An earlier chart is replaced.
        QVERIFY(explorer.saveChart(folder.filePath("notes-decoded.png")));
        QCOMPARE(status(), folder.filePath("notes-decoded.png") + " has been written");
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"notes-decoded.png", "notes.png", "pass.csv"}));
    }
};

QTEST_MAIN(ChartExplorerTest)
#include "chart_explorer_test.moc"
