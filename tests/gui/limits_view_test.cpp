// Limits in the window: value boxes on amber and red, the chart's bands and
// marks, read off the window's pixels; "Set Limits…" rewriting the file; the
// count of records out of limits in the status line.

#include "gui_fixture.h"
#include "gui_suite.h"

#include "app/limits_commands.h"
#include "app/window_commands.h"
#include "view/bottom_line.h"
#include "view/channel_grid.h"
#include "view/chart_area.h"
#include "view/chart_interaction.h"
#include "view/chart_limit_bands.h"
#include "view/chart_plot.h"
#include "view/limit_colours.h"
#include "view/limits_dialog.h"
#include "view/record_view.h"
#include "view/status_line.h"
#include "view/window_colours.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <optional>

using namespace mardo;
using mardo::test::StartedWindow;
using mardo::test::StatusText;

namespace {

// Channel c of record n is c * 1000 + n (gui_fixture.h). Record 1 is out of
// red on channel 1 and out of yellow on channel 2; record 2 out of yellow on
// channel 3; record 3 out of yellow on channel 2 and out of red on channel 3.
// Values equal to a bound are inside it.
const QByteArray Limits = "# limits for the test beacons\n"
                          "5V Bus Voltage = 1002, , ,\n"
                          "3V3 Bus Voltage = , 2002, 2002,   ; exactly 2002\n"
                          "Charging Power = 3000, 3001, 3001, 3002\n"
                          "\n"
                          "[T2YRC]\n"
                          "Charging Power = , , , \n";

// The colour of a value box's background as painted, at its right end,
// where a short value leaves the box empty.
QColor boxColour(const MainWindow& window, int channel)
{
    QLineEdit* box = window.grid()->valueBox(channel);
    const QImage picture = window.grid()->grab().toImage();
    const QPoint inside = box->geometry().topRight() + QPoint(-4, box->height() / 2);
    return picture.pixelColor(inside * picture.devicePixelRatio());
}

// Colours a few steps apart: a smoothed edge.
bool near(const QColor& seen, const QColor& expected)
{
    return std::abs(seen.red() - expected.red()) + std::abs(seen.green() - expected.green()) +
               std::abs(seen.blue() - expected.blue()) <=
           30;
}

QString describe(int series)
{
    return QString("the ring of series %1").arg(series + 1);
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

class LimitsViewTest : public QObject {
    Q_OBJECT

private slots:
    void valueBoxesAreDrawnOnTheirBandsColour()
    {
        StartedWindow w(QByteArray(""), Limits);
        w.decodeRun(3);
        const MainWindow& window = *w.window;

        // Record 1: channel 0 is selected and inside (highlight), 1 red, 2 amber, 3 on a bound.
        QCOMPARE(boxColour(window, 0), ValueHighlight);
        QCOMPARE(boxColour(window, 1), RedBoxBackground);
        QCOMPARE(boxColour(window, 2), YellowBoxBackground);
        QCOMPARE(boxColour(window, 3), ValueNormal);
        QCOMPARE(window.grid()->valueBox(1)->palette().color(QPalette::Text), RedBoxText);
        QCOMPARE(window.grid()->valueBox(1)->toolTip(), QString("1001\nbelow red 1002"));
        QCOMPARE(window.grid()->valueBox(2)->toolTip(), QString("2001\nbelow yellow 2002"));
        QCOMPARE(window.grid()->valueBox(3)->toolTip(), QString("3001"));
        QVERIFY2(StatusText(window).endsWith(", 3 records out of limits (2 red)"), qPrintable(StatusText(window)));

        // Browsing recolours: record 2 is inside on 1 and 2, out of yellow on 3.
        window.bottomLine()->browser()->setValue(2);
        QCOMPARE(boxColour(window, 1), ValueNormal);
        QCOMPARE(boxColour(window, 2), ValueNormal);
        QCOMPARE(boxColour(window, 3), YellowBoxBackground);
        QCOMPARE(window.grid()->valueBox(3)->toolTip(), QString("3002\nabove yellow 3001"));

        // The selected channel out of limits shows its band, not the highlight.
        window.grid()->selector(3)->click();
        QCOMPARE(boxColour(window, 3), YellowBoxBackground);
        window.grid()->selector(0)->click();
        QCOMPARE(boxColour(window, 3), YellowBoxBackground);
    }

    void theBandColoursDifferInBrightness()
    {
        // Relative luminance (sRGB weights on the plain values is enough to
        // order them): red, amber and the boxes' own colours far apart.
        const auto luminance = [](const QColor& c) {
            return 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
        };
        QVERIFY(luminance(YellowBoxBackground) - luminance(RedBoxBackground) > 100);
        QVERIFY(luminance(ValueNormal) - luminance(YellowBoxBackground) > 40);
        QVERIFY(luminance(YellowBand) - luminance(RedBand) > 40);
    }

    void withoutALimitsFileNothingChanges()
    {
        StartedWindow w(QByteArray(""));
        w.decodeRun(3);
        QVERIFY(!w.window->limits().inForce());
        QCOMPARE(boxColour(*w.window, 1), ValueNormal);
        QVERIFY(!StatusText(*w.window).contains("out of limits"));
        QVERIFY(!w.window->view().chartLimitBands().shown());
    }

    void theChartDrawsTheBandsAndMarksThePointsOut()
    {
        StartedWindow w(QByteArray(""), Limits);
        w.decodeRun(3);
        MainWindow& window = *w.window;
        window.chartArea()->styleBox()->setChecked(false); // lines: the bands stay clear of bars
        window.grid()->selector(3)->click();
        ChartPlot& chart = *window.chartArea()->chart();
        chart.replot();
        const ChartLimitBands& bands = window.view().chartLimitBands();
        QVERIFY(bands.shown());
        QCOMPARE(bands.yellowMarks(), 1); // record 2
        QCOMPARE(bands.redMarks(), 1);    // record 3

        const QImage picture = chart.toPixmap().toImage();
        const auto pixel = [&](double key, double value) {
            return picture.pixelColor(static_cast<int>(chart.xAxis->coordToPixel(key)),
                                      static_cast<int>(chart.yAxis->coordToPixel(value)));
        };
        // Between the yellow and the red high bound: amber, away from the line.
        QCOMPARE(pixel(1.05, 3001.6), YellowBand);
        // The marks in the middle of their points.
        QCOMPARE(pixel(3, 3003), RedMark);
        QCOMPARE(pixel(2, 3002), YellowBoxBackground);
        QVERIFY(pixel(1, 3001) != RedMark && pixel(1, 3001) != YellowBoxBackground); // inside: no mark
        picture.save(QString(MARDO_SCREENSHOT_DIR) + "/chart-limits.png");
        // Below the red low bound there is no value: the band reaches the axis.
        if (chart.yAxis->range().lower < 3000)
            QCOMPARE(pixel(1.5, (chart.yAxis->range().lower + 3000) / 2), RedBand);

        // A channel without limits has no bands.
        window.grid()->selector(4)->click();
        QVERIFY(!bands.shown());
        window.grid()->selector(3)->click();
        QVERIFY(bands.shown());
    }

    // A group whose channels have limits of their own: every series' points
    // out of limits are marked where its bars stand, ringed in its colour;
    // each channel's bounds are lines in its colour, and no band covers the
    // others' values.
    void aGroupChartMarksEverySeriesAndLinesItsBounds()
    {
        StartedWindow w(QByteArray(""), Limits);
        w.decodeRun(3);
        MainWindow& window = *w.window;
        ChartPlot& chart = *window.chartArea()->chart();
        const ChartLimitBands& bands = window.view().chartLimitBands();
        window.view().ChartChannelGroup(1, 2, 3); // bars side by side
        chart.replot();
        QVERIFY(!bands.bandBounds());
        // Channel 1: record 1 red. Channel 2: records 1 and 3 yellow. Channel 3: record 2 yellow, record 3 red.
        const int expected[3][2] = {{0, 1}, {2, 0}, {1, 1}};
        for (int series = 0; series < 3; ++series) {
            QCOMPARE(bands.yellowMarks(series), expected[series][0]);
            QCOMPARE(bands.redMarks(series), expected[series][1]);
        }

        const QImage picture = chart.toPixmap().toImage();
        picture.save(QString(MARDO_SCREENSHOT_DIR) + "/chart-group-limits.png");
        const auto at = [&](int series, int row) {
            return QPoint(
                static_cast<int>(std::round(chart.xAxis->coordToPixel(row) + chart.seriesPixelOffset(series))),
                static_cast<int>(chart.yAxis->coordToPixel(chart.valueOf(series, row))));
        };
        struct Mark {
            int series;
            int row;
            QColor fill;
        };
        // The bars of channel 1 start at the axis: only the others' have room below their marks.
        for (const Mark& mark : {Mark{1, 1, YellowBoxBackground}, Mark{1, 3, YellowBoxBackground},
                                 Mark{2, 2, YellowBoxBackground}, Mark{2, 3, RedMark}}) {
            const QPoint centre = at(mark.series, mark.row);
            const QColor colour = chart.seriesColour(mark.series + 1);
            QCOMPARE(picture.pixelColor(centre + QPoint(-2, 0)), mark.fill); // beside the record marker's line
            QVERIFY2(near(picture.pixelColor(centre + QPoint(3, 0)), colour), qPrintable(describe(mark.series)));
            QCOMPARE(picture.pixelColor(centre + QPoint(-3, 8)), colour); // its own bar
        }
        // Inside its limits: no mark, the bar's own colour.
        QCOMPARE(picture.pixelColor(at(2, 1) + QPoint(0, 2)), chart.seriesColour(3));

        // Left of the first bars, nothing but the bound lines: channel 1's
        // red low in its colour, and no band under or over it.
        const int left = static_cast<int>(chart.xAxis->coordToPixel(0.55));
        const int right = static_cast<int>(chart.xAxis->coordToPixel(0.65));
        const auto seen = [&](double value, const QColor& colour) {
            const int y = static_cast<int>(chart.yAxis->coordToPixel(value));
            for (int x = left; x <= right; ++x)
                if (picture.pixelColor(x, y) == colour)
                    return true;
            return false;
        };
        QVERIFY(seen(1002, chart.seriesColour(1)));
        QVERIFY(seen(3002, chart.seriesColour(3)));
        QVERIFY(!seen(1500, RedBand) && !seen(1500, YellowBand));
        QVERIFY(!seen(3002.5, RedBand) && !seen(3002.5, YellowBand));

        // Limits that every charted channel shares are drawn as bands.
        window.limits().saveLimits(1, ChannelBounds{0, 0, 2500, 2500}, true);
        window.limits().saveLimits(2, ChannelBounds{0, 0, 2500, 2500}, true);
        window.limits().saveLimits(3, ChannelBounds{0, 0, 2500, 2500}, false);
        QCOMPARE(bands.bandBounds(), std::optional(ChannelBounds{0, 0, 2500, 2500}));
        chart.replot();
        const QImage shared = chart.toPixmap().toImage();
        QCOMPARE(shared.pixelColor(left, static_cast<int>(chart.yAxis->coordToPixel(2800))), RedBand);
        QCOMPARE(bands.redMarks(2), 3);
        QCOMPARE(bands.redMarks(0) + bands.redMarks(1) + bands.yellowMarks(), 0);
    }

    void setLimitsRewritesTheFileAndTheGridFollows()
    {
        StartedWindow w(QByteArray(""), Limits);
        w.decodeRun(3);
        MainWindow& window = *w.window;
        const QString path = w.programDirectory.filePath("limits.ini");
        QCOMPARE(window.limits().path(), path);
        QVERIFY(window.findChild<ChartExplorer*>("ChartExplorer")
                    ->menu()
                    ->actions()
                    .contains(window.limits().setLimitsAction()));
        QCOMPARE(window.limits().setLimitsAction()->text(), QString("Set Limits\u2026"));

        // Consumed Power of record 1 is 4001: a red low of 4002 for T1OFK only.
        window.grid()->selector(4)->click();
        QCOMPARE(boxColour(window, 4), ValueHighlight);
        window.limits().setLimitsAction()->trigger();
        auto* dialog = window.findChild<LimitsDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->allChoice()->isChecked()); // T1OFK has no line of its own
        QCOMPARE(dialog->boundBox(0)->text(), QString());

        // A bound that is no number is refused, and nothing is written.
        dialog->boundBox(0)->setText("4oo2");
        dialog->accept();
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->problemLabel()->isHidden());
        QCOMPARE(dialog->problemLabel()->text(), QString("Red low: \"4oo2\" is not a number"));
        QCOMPARE(readAll(path), QString::fromLatin1(Limits));

        dialog->boundBox(0)->setText("4002");
        dialog->satelliteChoice()->setChecked(true);
        dialog->accept();
        QCOMPARE(readAll(path), QString::fromLatin1(Limits) + "\n[T1OFK]\nConsumed Power = 4002,,,\n");
        QCOMPARE(boxColour(window, 4), RedBoxBackground);
        QCOMPARE(window.grid()->valueBox(4)->toolTip(), QString("4001\nbelow red 4002"));
        QVERIFY(window.view().chartLimitBands().shown());
        QCOMPARE(StatusText(window), path + " has been written");

        // For all satellites: the common line is rewritten in place, T1OFK's own line still rules.
        window.grid()->selector(1)->click();
        QVERIFY(window.limits().saveLimits(1, ChannelBounds{1000, 1001, 1002, 1003}, true));
        QVERIFY(readAll(path).contains("# limits for the test beacons\n5V Bus Voltage = 1000, 1001, 1002, 1003\n"));
        QCOMPARE(boxColour(window, 1), ValueHighlight); // selected, and 1001 is inside now
        window.grid()->selector(0)->click();
        QCOMPARE(boxColour(window, 1), ValueNormal);
    }

    void setLimitsWithoutAFileWritesTheUsersOwn()
    {
        StartedWindow w; // no conf.ini beside the program: the user's config folder
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        w.window->limits().load(w.programDirectory.filePath("limits.ini"));
        w.decodeRun(2);
        QVERIFY(!w.window->limits().inForce());
        QVERIFY(w.window->limits().saveLimits(0, ChannelBounds{2, 3, 4, 5}, true));
        QCOMPARE(readAll(config.filePath("mardo-telemetry/limits.ini")), QString("Battery Voltage = 2, 3, 4, 5\n"));
        QVERIFY(w.window->limits().inForce());
        QCOMPARE(boxColour(*w.window, 0), RedBoxBackground); // 1 is below red 2, and selected
    }

    void aMalformedLineIsNamedInTheStatusLine()
    {
        StartedWindow w(QByteArray(""), "Battery Voltage = 3300, 3500, 4200, 4300\nBattery Temp = cold, 3\n");
        QCOMPARE(StatusText(*w.window),
                 QString("limits.ini:2: \"Battery Temp = cold, 3\" is not four numbers; ignored"));
        QVERIFY(w.window->limits().inForce());
    }

    // A file decoded at start replaces the status line at once: the bad
    // lines, every one named, come with its count.
    void malformedLinesOutliveAFileDecodedAtStart()
    {
        StartedWindow w(QByteArray(""),
                        "Battery Temp = cold, 3\nBattery Voltage = 3300, 3500, 4200, 4300\nNo Such = 1,2,3,4\n");
        const QString bad = "limits.ini:1: \"Battery Temp = cold, 3\" is not four numbers; ignored; "
                            "limits.ini:3: \"No Such = 1,2,3,4\" names no channel of the CSV header; ignored";
        QCOMPARE(StatusText(*w.window), bad);
        w.window->commands().openFiles({MARDO_SAMPLES "/sample.kss"});
        QVERIFY(test::Decoded(*w.window)); // the count comes at the end of the run
        QVERIFY2(StatusText(*w.window).startsWith("/"), qPrintable(StatusText(*w.window)));
        QVERIFY2(StatusText(*w.window).endsWith(bad), qPrintable(StatusText(*w.window)));
        QVERIFY(StatusText(*w.window).contains("records out of limits"));
        // Said once: the next decode counts alone.
        w.window->showStatus("next");
        w.decodeRun(2);
        QVERIFY(!StatusText(*w.window).contains("limits.ini"));
    }

    void boundsAreCheckedFieldByField_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("problem");
        QTest::newRow("all empty") << QStringList{"", "", "", ""} << QString();
        QTest::newRow("good") << QStringList{" 3300", "+3500", "4200.5 ", ""} << QString();
        QTest::newRow("not a number") << QStringList{"abc", "", "", ""} << "Red low: \"abc\" is not a number";
        QTest::newRow("decimal comma") << QStringList{"3,9", "", "", ""} << "Red low: \"3,9\" is not a number";
        QTest::newRow("trailing signs") << QStringList{"", "", "4200 mV", ""}
                                        << "Yellow high: \"4200 mV\" is not a number";
        QTest::newRow("no infinity") << QStringList{"", "", "", "inf"} << "Red high: \"inf\" is not a number";
        QTest::newRow("out of order") << QStringList{"3300", "3100", "", ""}
                                      << "Yellow low: 3100 is below red low 3300";
        QTest::newRow("out of order past a gap")
            << QStringList{"", "3500", "", "3400"} << "Red high: 3400 is below yellow low 3500";
        QTest::newRow("equal bounds") << QStringList{"3300", "3300", "3300", "3300"} << QString();
    }
    void boundsAreCheckedFieldByField()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, problem);
        ChannelBounds bounds;
        QCOMPARE(BoundsProblem({typed[0], typed[1], typed[2], typed[3]}, bounds), problem);
        if (problem.isEmpty() && typed[1] == "+3500")
            QCOMPARE(bounds, (ChannelBounds{3300, 3500, 4200.5, ChannelBounds::None}));
    }

    void captionsCarryTheUnit()
    {
        QCOMPARE(BoundCaption(0, "mV"), QString("Red low (mV):"));
        QCOMPARE(BoundCaption(3, ""), QString("Red high:"));
        LimitsDialog dialog({{0, {}, false}}, 0, "T1OFK");
        QCOMPARE(dialog.boundCaption(2)->text(), QString("Yellow high (mV):"));
        QCOMPARE(dialog.windowTitle(), QString("Set Limits: Battery Voltage"));
        QVERIFY(dialog.channelChoice()->isHidden()); // one channel: nothing to choose
    }

    void groupChartLetsTheUserChooseTheChannel()
    {
        StartedWindow w(QByteArray(""), "Temp Solar #1 = -20, , , 60\n[T1OFK]\nTemp Solar #3 = , , 40,\n");
        w.decodeRun(3);
        MainWindow& window = *w.window;
        w.keys->shift = KeyDownAndNewlyPressed;
        window.grid()->selector(11)->click(); // Temp Solar #2 and its neighbours
        w.keys->shift = KeyUp;
        QVERIFY(window.view().chartedGroup());
        window.limits().setLimitsAction()->trigger();
        auto* dialog = window.findChild<LimitsDialog*>();
        QVERIFY(dialog);
        QVERIFY(!dialog->channelChoice()->isHidden());
        QStringList offered;
        for (int i = 0; i < dialog->channelChoice()->count(); ++i)
            offered << dialog->channelChoice()->itemText(i);
        QCOMPARE(offered, (QStringList{"Temp Solar #1", "Temp Solar #2", "Temp Solar #3"}));
        QCOMPARE(dialog->channelChoice()->currentText(), QString("Temp Solar #2"));
        QCOMPARE(dialog->windowTitle(), QString("Set Limits: Temp Solar #2"));
        QCOMPARE(dialog->boundCaption(0)->text(), QString("Red low (C):"));

        // Another channel: its bounds and its satellite choice, its name in the title.
        dialog->channelChoice()->setCurrentIndex(2);
        QCOMPARE(dialog->windowTitle(), QString("Set Limits: Temp Solar #3"));
        QCOMPARE(dialog->boundBox(2)->text(), QString("40"));
        QVERIFY(dialog->satelliteChoice()->isChecked());
        dialog->channelChoice()->setCurrentIndex(0);
        QCOMPARE(dialog->boundBox(0)->text(), QString("-20"));
        QVERIFY(dialog->allChoice()->isChecked());
        dialog->boundBox(3)->setText("50");
        dialog->accept();
        QCOMPARE(readAll(window.limits().path()),
                 QString("Temp Solar #1 = -20,,, 50\n[T1OFK]\nTemp Solar #3 = , , 40,\n"));
    }
};

QTEST_MAIN(LimitsViewTest)
#include "limits_view_test.moc"
