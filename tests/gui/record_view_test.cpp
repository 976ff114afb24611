// Record view, browsing, channel selection, the style toggle and the window's
// part as the decoder's host.

#include "gui_fixture.h"
#include "gui_suite.h"

#include "view/bottom_line.h"
#include "view/channel_grid.h"
#include "view/chart_area.h"
#include "view/chart_plot.h"
#include "view/record_line.h"
#include "view/record_view.h"
#include "view/ui_fonts.h"

#include "core/beacon_decoder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>

using namespace mardo;
using mardo::test::DecoderLogLines;
using mardo::test::ExpectedValue;
using mardo::test::RxTimeOf;
using mardo::test::StartedWindow;

namespace {

// Text in a channel's value box on the grid.
QString valueText(const MainWindow& window, int channel)
{
    return window.grid()->valueBox(channel)->text();
}

// Legend texts of the chart's series, in series order.
QStringList legends(ChartPlot& chart)
{
    QStringList names;
    for (int i = 0; i < chart.plottableCount(); ++i)
        names << chart.plottable(i)->name();
    return names;
}

// Captions of the channels' selectors. They serve as expected legends because each series is named
// after its selector.
QStringList captionsOf(const MainWindow& window, const QList<int>& channels)
{
    QStringList captions;
    for (int channel : channels)
        captions << window.grid()->selector(channel)->text();
    return captions;
}

// Background of a value box. The selected channel's box is 255,255,192 and every other box is
// white.
QColor base(const MainWindow& window, int channel)
{
    return window.grid()->valueBox(channel)->palette().color(QPalette::Base);
}

} // namespace

class RecordViewTest : public QObject {
    Q_OBJECT
private slots:
    // After a run of 120 records the view rests on record 1, channel 0 is selected and charted,
    // and the chart holds all 120 rows.
    void endOfRunShowsRecordOneOfN()
    {
        StartedWindow w;
        w.decodeRun(120);
        MainWindow& window = *w.window;
        QCOMPARE(window.bottomLine()->counter()->text(), QString("#1 / 120"));
        QCOMPARE(window.bottomLine()->browser()->maximum(), 120);
        QVERIFY(window.grid()->selector(0)->isChecked());
        QCOMPARE(window.chartArea()->title(), QString("Battery Voltage (mV)"));
        QCOMPARE(valueText(window, 0), QString("1"));
        // Values follow each channel's format: channel 10 has two decimals, and channel 17 has
        // four with no leading zero.
        QCOMPARE(valueText(window, 10), QString("11.00"));
        QCOMPARE(valueText(window, 17), QString(".5000"));
        QCOMPARE(valueText(window, 18), QString("18001"));
        QCOMPARE(window.recordLine()->pathLabel()->text(), QString("CQ    -0 -> T1OFK -0"));
        QCOMPARE(window.recordLine()->obcTimeLabel()->text(), QString("OBC Time: 17.02.2022 10:33:21"));
        QCOMPARE(window.recordLine()->rxTimeLabel()->text(), QString::fromStdString(RxTimeOf(1)));
        QCOMPARE(window.chartArea()->chart()->rowCount(), 120);
    }

    void browsingShowsTheRecordAtThePosition()
    {
        StartedWindow w;
        w.decodeRun(120);
        MainWindow& window = *w.window;
        // Setting the scroll bar's value is enough. The view follows the value change with no
        // separate call.
        window.bottomLine()->browser()->setValue(57);
        QCOMPARE(window.bottomLine()->counter()->text(), QString("#57 / 120"));
        QCOMPARE(valueText(window, 0), QString("57"));
        QCOMPARE(valueText(window, 25), QString("25057"));
        QCOMPARE(valueText(window, 15), QString("72.00"));
        QCOMPARE(window.recordLine()->rxTimeLabel()->text(), QString::fromStdString(RxTimeOf(57)));

        // A click on the scroll bar's right arrow runs the same action.
        QScrollBar* browser = window.bottomLine()->browser();
        // Four pixels in from the right end, at half height, is on the arrow button, which steps
        // the value by one.
        QTest::mouseClick(browser, Qt::LeftButton, {}, QPoint(browser->width() - 4, browser->height() / 2));
        QCOMPARE(window.bottomLine()->counter()->text(), QString("#58 / 120"));
        QCOMPARE(valueText(window, 0), QString("58"));
    }

    void browseRangeFollowsTheLastRun()
    {
        StartedWindow w;
        w.decodeRun(120);
        w.window->bottomLine()->browser()->setValue(100);
        // The later run resets both range and position, even though the bar stood at 100.
        w.decodeRun(3);
        QCOMPARE(w.window->bottomLine()->browser()->maximum(), 3);
        QCOMPARE(w.window->bottomLine()->counter()->text(), QString("#1 / 3"));
        QCOMPARE(valueText(*w.window, 0), QString("1"));
    }

    void runWithoutRecordsLeavesAnEmptyView()
    {
        StartedWindow w;
        // Five records with the position at 4, so any leftover content would show if the empty run
        // failed to clear it.
        w.decodeRun(5);
        MainWindow& window = *w.window;
        window.bottomLine()->browser()->setValue(4);

        // A run that accepts nothing: another satellite's beacons only.
        window.state().beginFile();
        w.decode(mardo::test::BeaconOf(1, "T2YRC"), RxTimeOf(1));
        // refreshView redraws from the state, whose RecordCount is now 0.
        window.refreshView();

        QCOMPARE(window.state().RecordCount, 0);
        QCOMPARE(window.bottomLine()->counter()->text(), QString("#0 / 0"));
        // The counter reads 0 of 0 while the bar's maximum stays at 1, not 0.
        QCOMPARE(window.bottomLine()->browser()->maximum(), 1);
        for (int channel : {0, 10, 17, 32})
            QVERIFY(valueText(window, channel).isEmpty());
        QVERIFY(window.recordLine()->pathLabel()->text().isEmpty());
        QVERIFY(window.recordLine()->obcTimeLabel()->text().isEmpty());
        QVERIFY(window.recordLine()->rxTimeLabel()->text().isEmpty());
        QCOMPARE(window.chartArea()->chart()->rowCount(), 0);
        QCOMPARE(window.chartArea()->chart()->plottableCount(), 0);

        // Browsing cannot reach the slots of the earlier run either.
        window.view().ShowRecord(3);
        QVERIFY(valueText(window, 0).isEmpty());
    }

    // Each row gives a channel index and the expected chart title, with the unit in parentheses
    // when the channel has one.
    void selectingAChannelTitlesHighlightsAndCharts_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("title");
        QTest::newRow("with unit") << 0 << "Battery Voltage (mV)";
        QTest::newRow("without unit") << 16 << "Sat Time";
        QTest::newRow("temperature") << 13 << "Temp Solar #4 (C)";
        QTest::newRow("last") << 32 << "MPPT #3 Curr In (mA)";
    }
    void selectingAChannelTitlesHighlightsAndCharts()
    {
        QFETCH(int, channel);
        QFETCH(QString, title);
        StartedWindow w;
        w.decodeRun(4);
        MainWindow& window = *w.window;
        window.show();
        // A real mouse click, which is why the window is shown first.
        QTest::mouseClick(window.grid()->selector(channel), Qt::LeftButton);

        QCOMPARE(window.view().SelectedChannel(), channel);
        QCOMPARE(window.chartArea()->title(), title);
        QVERIFY(window.grid()->selector(channel)->isChecked());
        // The selectors are exclusive: channel 0, checked at the start, is cleared unless it is
        // the one clicked.
        QVERIFY(channel == 0 || !window.grid()->selector(0)->isChecked());
        // Only the clicked channel's box is highlighted.
        for (int other = 0; other < ChannelCount; ++other)
            QCOMPARE(base(window, other), other == channel ? QColor(255, 255, 192) : QColor(255, 255, 255));
        QCOMPARE(legends(*window.chartArea()->chart()), captionsOf(window, {channel}));
        // Shift, then the right button, read once each.
        QCOMPARE(w.keys->queries, (std::vector<int>{16, 2, 16, 2}));
    }

    // shift and rightButton are the 16-bit key states that w.keys returns. -32767 has the top and
    // bottom bits set, -32768 only the top bit, and 1 only the bottom bit. Only rows with -32767
    // in either state expect a group chart.
    void groupModifierChartsThreeChannels_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("rightButton");
        QTest::addColumn<QList<int>>("charted");
        // Groups as these rows expect them: 11 and 12 chart 10–12, 13 and 14 chart 12–14, 21 and
        // 23 chart 21–23, and 25 charts 23–25. Channels 10 and 15 chart alone.
        QTest::newRow("12 with Shift") << 12 << -32767 << 0 << QList<int>{10, 11, 12};
        QTest::newRow("11 with Shift") << 11 << -32767 << 0 << QList<int>{10, 11, 12};
        QTest::newRow("13 with the right button") << 13 << 0 << -32767 << QList<int>{12, 13, 14};
        QTest::newRow("14") << 14 << -32767 << 0 << QList<int>{12, 13, 14};
        QTest::newRow("21") << 21 << -32767 << 0 << QList<int>{21, 22, 23};
        QTest::newRow("23 charts the first of its groups") << 23 << -32767 << 0 << QList<int>{21, 22, 23};
        QTest::newRow("25") << 25 << -32767 << -32767 << QList<int>{23, 24, 25};
        QTest::newRow("press already reported") << 12 << -32768 << -32768 << QList<int>{12};
        QTest::newRow("keys up") << 24 << 0 << 0 << QList<int>{24};
        QTest::newRow("only the low bit") << 24 << 1 << 1 << QList<int>{24};
        QTest::newRow("10 has no group") << 10 << -32767 << 0 << QList<int>{10};
        QTest::newRow("15 has no group") << 15 << -32767 << 0 << QList<int>{15};
    }
    void groupModifierChartsThreeChannels()
    {
        QFETCH(int, channel);
        QFETCH(int, shift);
        QFETCH(int, rightButton);
        QFETCH(QList<int>, charted);
        StartedWindow w;
        w.decodeRun(6);
        MainWindow& window = *w.window;
        w.keys->shift = static_cast<std::int16_t>(shift);
        w.keys->rightButton = static_cast<std::int16_t>(rightButton);
        // Option1_Click is called directly, with the key states set beforehand, instead of through
        // a mouse click.
        window.view().Option1_Click(channel);

        ChartPlot& chart = *window.chartArea()->chart();
        QCOMPARE(legends(chart), captionsOf(window, charted));
        // Each series is drawn as bars over all six records, and its last bar holds record 6's
        // value for that channel.
        for (int series = 0; series < charted.size(); ++series) {
            const auto* bars = qobject_cast<QCPBars*>(chart.plottable(series));
            QVERIFY(bars);
            QCOMPARE(bars->data()->size(), 6);
            QCOMPARE(bars->data()->at(5)->value, ExpectedValue(charted[series], 6));
        }
        // The frame names the selected channel, whatever the chart shows.
        QCOMPARE(window.chartArea()->title(),
                 captionsOf(window, {channel}).first() + " (" + window.grid()->unitLabel(channel)->text() + ")");
    }

    // The user keeps their place: grid, labels, counter and the TLM report
    // name one record after a chart is drawn.
    void chartOperationsKeepTheRecordAtTheBrowsePosition()
    {
        StartedWindow w;
        w.decodeRun(9);
        MainWindow& window = *w.window;
        window.bottomLine()->browser()->setValue(5);
        // The position is set to 5 of 9 first, and after each chart operation the record shown
        // must still be 5.
        const auto showsRecordFive = [&] {
            QCOMPARE(window.bottomLine()->counter()->text(), QString("#5 / 9"));
            QCOMPARE(valueText(window, 0), QString("5"));
            QCOMPARE(valueText(window, 3), QString::number(ExpectedValue(3, 5)));
            QCOMPARE(window.recordLine()->rxTimeLabel()->text(), QString::fromStdString(RxTimeOf(5)));
        };
        window.view().Option1_Click(3);
        showsRecordFive();
        // KeyDownAndNewlyPressed makes the next selection chart channel 22's group of three.
        w.keys->shift = KeyDownAndNewlyPressed;
        window.view().Option1_Click(22);
        QCOMPARE(window.chartArea()->chart()->seriesCount(), 3);
        showsRecordFive();
        window.chartArea()->styleBox()->toggle();
        showsRecordFive();
    }

    // The widest value each channel can show (the extremes of its field in
    // both beacon layouts) fits its box, measured with the box's font, and
    // stands whole in the box's tooltip too.
    void widestValuesFitTheirBoxes()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Builds a beacon of the given length with every byte from index 25 to the end set to
        // 0xFF, and the listed signed fields set to the most negative 32-bit value. This drives
        // each field to its largest or smallest value.
        const auto extremes = [](int length, std::initializer_list<int> signedFields) {
            mardo::test::BeaconBuilder beacon(length);
            for (int index = 25; index <= length; ++index)
                beacon.at(index) = 0xFF; // 65535 and 4294967295
            for (int index : signedFields)
                beacon.put32(index, 0x80000000u); // -2097152 degrees
            return beacon;
        };
        window.state().beginFile();
        // The 112-byte beacon goes through the normal decode and becomes record 1.
        w.decode(extremes(112, {45, 49, 53, 57, 61, 65}), RxTimeOf(1));
        // The 150-byte beacon is laid into the frame by hand, with its receive time set first, and
        // BeaconLayout150 stores it as record 2.
        window.state().RxTimeText = RxTimeOf(2);
        extremes(150, {65, 69, 73, 77, 81}).copyTo(window.state().frame);
        BeaconLayout150(window.state(), window);
        window.refreshView();
        QCOMPARE(window.state().RecordCount, 2);

        QStringList shown;
        for (int n : {1, 2}) {
            window.view().ShowRecord(n);
            for (int channel = 0; channel < ChannelCount; ++channel) {
                QLineEdit* box = window.grid()->valueBox(channel);
                const QString text = box->text();
                shown << text;
                const QString where = QString("record %1 channel %2 \"%3\"").arg(n).arg(channel).arg(text);
                // The text's width must stay strictly under the room that LineEditTextRoom reports
                // for the box.
                QVERIFY2(QFontMetrics(box->font()).horizontalAdvance(text) < LineEditTextRoom(*box), qPrintable(where));
                // Nor does the box scroll to show the last digit.
                box->end(false);
                // grab renders the box, so its layout is current when the position check runs.
                // After moving the cursor to the end, the character at the left edge must still be
                // position 0.
                box->grab();
                QVERIFY2(box->cursorPositionAt(QPoint(4, box->height() / 2)) == 0, qPrintable(where));
                QCOMPARE(box->toolTip(), text);
            }
        }
        // Each of these strings must appear among the texts shown, so every extreme really reached
        // some box.
        for (const char* widest : {"4294967295", "-2097152.00", "65535", "65.535", "4.0000"})
            QVERIFY2(shown.contains(widest), widest);
        QVERIFY(window.grid()->valueBox(16)->font().pixelSize() >= 9); // still readable
    }

    void styleToggleRedrawsTheSelectedChannel()
    {
        StartedWindow w;
        w.decodeRun(6);
        MainWindow& window = *w.window;
        ChartPlot& chart = *window.chartArea()->chart();
        QCheckBox* style = window.chartArea()->styleBox();

        // With Shift newly pressed, clicking 11 charts the group 10, 11 and 12.
        w.keys->shift = KeyDownAndNewlyPressed;
        window.view().Option1_Click(11); // group 10, 11, 12 in bars
        QCOMPARE(chart.plottableCount(), 3);
        // Shift is released, so the redraws that follow show the selected channel alone.
        w.keys->shift = KeyUp;

        // Unchecking the box switches to lines and redraws only channel 11, as one graph with a
        // 2-pixel pen whose first point is record 1's value.
        style->setChecked(false);
        QCOMPARE(chart.plottableCount(), 1);
        QCOMPARE(legends(chart), QStringList({"Temp Solar #2"}));
        const auto* line = qobject_cast<QCPGraph*>(chart.plottable(0));
        QVERIFY(line);
        QCOMPARE(line->pen().width(), 2);
        QCOMPARE(line->data()->at(0)->value, ExpectedValue(11, 1));

        // Checking the box again draws bars with a 1-pixel pen.
        style->setChecked(true);
        QVERIFY(qobject_cast<QCPBars*>(chart.plottable(0)));
        QCOMPARE(chart.plottable(0)->pen().width(), 1);
    }

    void withoutRecordsTheToggleChangesOnlyTheCheckBox()
    {
        StartedWindow w;
        w.decodeRun(6);
        MainWindow& window = *w.window;
        window.bottomLine()->browser()->setValue(4);
        // RecordCount is set to 0 directly, while the chart and the store still hold six records.
        window.state().RecordCount = 0; // a File command starting over

        // The toggle must leave the chart as bars over six rows and the value boxes on record 4.
        window.chartArea()->styleBox()->setChecked(false);
        ChartPlot& chart = *window.chartArea()->chart();
        QCOMPARE(chart.rowCount(), 6);
        QVERIFY(qobject_cast<QCPBars*>(chart.plottable(0)));
        QCOMPARE(valueText(window, 0), QString("4"));

        // Nor does a group chart start half-drawn.
        window.view().ChartChannelGroup(21, 22, 23);
        QCOMPARE(legends(chart), QStringList({"Battery Voltage"}));
        QCOMPARE(valueText(window, 0), QString("4"));
    }

    void valuesUseTheRegionalDecimalSeparator()
    {
        // The German locale, which uses a comma separator, is the default while the window starts
        // and decodes. It is set back to C right away so later tests read points.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        StartedWindow w;
        w.decodeRun(2);
        QLocale::setDefault(QLocale::c());
        // Channel 17 keeps its form without a leading zero; only the separator changes.
        QCOMPARE(valueText(*w.window, 10), QString("11,00"));
        QCOMPARE(valueText(*w.window, 17), QString(",5000"));
    }

    void satelliteTextComesFromComboOne()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        window.show();
        QComboBox* satellites = window.recordLine()->satelliteList();
        // Counts the record line's satelliteChanged emissions.
        QSignalSpy changes(window.recordLine(), &RecordLine::satelliteChanged);

        // Selecting all first makes the typing replace the current call sign.
        satellites->lineEdit()->selectAll();
        QTest::keyClicks(satellites->lineEdit(), "T2YRC");
        QCOMPARE(window.satelliteText(), std::string("T2YRC"));
        QCOMPARE(changes.count(), 5); // one per keystroke

        window.state().beginFile();
        // The filter uses the typed text: the T1OFK beacon is dropped, and the T2YRC one is stored
        // in slot 1 with beacon 2's value.
        w.decode(mardo::test::BeaconOf(1, "T1OFK"), RxTimeOf(1));
        w.decode(mardo::test::BeaconOf(2, "T2YRC"), RxTimeOf(2));
        QCOMPARE(window.state().RecordCount, 1);
        QCOMPARE(window.state().store.slot(1).Values[0], ExpectedValue(0, 2));
    }

    void hostCallsReachTheirControls()
    {
        StartedWindow w;
        MainWindow& window = *w.window;

        // The log keeps the lines as they come; File > Decoder Log shows them.
        window.appendLog("first line\r\n");
        // A busy state around a line does not hold that line back from the log.
        window.setBusy(true);
        window.appendLog("second line\r\n");
        window.setBusy(false);
        // The trailing CR LF is dropped from each line.
        QCOMPARE(DecoderLogLines(window), QStringList({"first line", "second line"}));
        window.appendLog("third line\r\n");
        QCOMPARE(DecoderLogLines(window), QStringList({"first line", "second line", "third line"}));
        // clearLog also removes a line that was never shown.
        window.appendLog("never shown\r\n");
        window.clearLog();
        QVERIFY(DecoderLogLines(window).isEmpty());

        window.showProgress("200");
        QCOMPARE(window.bottomLine()->counter()->text(), QString("200"));

        // The message gives the ignored count and the store's capacity of 1000 records.
        window.reportIgnoredBeacons(3);
        QCOMPARE(window.bottomLine()->statusLine()->text(), QString("3 beacons ignored: the store holds 1000 records"));

        // Two busy calls need only one release. The wait cursor is set once, not stacked, so a
        // single setBusy(false) clears it.
        window.setBusy(true);
        window.setBusy(true);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        window.setBusy(false);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The real key state: every press of Shift or the right button between
    // two selections is seen, also when the key is down at both.
    void groupModifierSeesEveryPress_data()
    {
        QTest::addColumn<bool>("rightButton");  // else Shift
        QTest::addColumn<QString>("steps");     // press, release, or a channel to click
        QTest::addColumn<QList<int>>("series"); // series charted by each click
        // Each scenario runs once with Shift and once with the right button. In steps, a number
        // clicks that channel's selector, and series lists the series count after each click: 3
        // for a group chart, 1 for a single channel.
        for (const bool right : {false, true}) {
            const char* key = right ? "right button: " : "Shift: ";
            const auto name = [key](const char* what) { return QByteArray(key) + what; };
            QTest::newRow(name("press, select")) << right << "press 22" << QList<int>{3};
            QTest::newRow(name("release, press, select again"))
                << right << "press 22 release press 24" << QList<int>{3, 3};
            // Holding the key through two selections charts a group only for the first one.
            QTest::newRow(name("keep holding, select again")) << right << "press 22 24" << QList<int>{3, 1};
            // A press released before the click leaves a single-channel chart.
            QTest::newRow(name("pressed and released before the selection"))
                << right << "press release 22" << QList<int>{1};
            // A release with no press before it changes nothing, so both clicks chart one series.
            QTest::newRow(name("never pressed")) << right << "22 release 24" << QList<int>{1, 1};
        }
    }

    void groupModifierSeesEveryPress()
    {
        QFETCH(bool, rightButton);
        QFETCH(QString, steps);
        QFETCH(QList<int>, series);
        QTemporaryDir programDirectory;
        WindowSetup setup = StartedWindow::Setup(programDirectory.path());
        // Resetting keys makes the window read the window system's real key state, so it sees the
        // presses sent below.
        setup.keys.reset(); // the window system's key state
        MainWindow window(std::move(setup));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Three records are stored through BeaconLayout112 directly, each with its receive time
        // set first.
        window.state().beginFile();
        for (int n = 1; n <= 3; ++n) {
            window.state().RxTimeText = RxTimeOf(n);
            mardo::test::BeaconOf(n).copyTo(window.state().frame);
            BeaconLayout112(window.state(), window);
        }
        window.refreshView();

        // Presses and releases go to the client area rather than a selector, so they reach the
        // window without choosing a channel.
        QWidget* target = window.clientArea();
        bool down = false;
        QList<int> charted;
        for (const QString& step : steps.split(' ')) {
            if (step == "press" || step == "release") {
                down = step == "press";
                if (rightButton && down)
                    QTest::mousePress(target, Qt::RightButton, {}, QPoint(5, 5));
                else if (rightButton)
                    QTest::mouseRelease(target, Qt::RightButton, {}, QPoint(5, 5));
                else if (down)
                    QTest::keyPress(target, Qt::Key_Shift);
                else
                    QTest::keyRelease(target, Qt::Key_Shift);
                continue;
            }
            // While Shift is held, clicks carry the Shift modifier as a real click would. A held
            // right button adds no modifier.
            const Qt::KeyboardModifiers modifiers = down && !rightButton ? Qt::ShiftModifier : Qt::NoModifier;
            QTest::mouseClick(window.grid()->selector(step.toInt()), Qt::LeftButton, modifiers, QPoint(5, 5));
            // Records the series count after each click: 3 for a group, 1 for a single channel.
            charted << window.chartArea()->chart()->seriesCount();
        }
        // A right button still down at the end is released, so no press outlasts the row.
        if (rightButton && down)
            QTest::mouseRelease(target, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(charted, series);
    }
};

QTEST_MAIN(RecordViewTest)
#include "record_view_test.moc"
