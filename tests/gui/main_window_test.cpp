// The main window's frame, layout, menus, hidden controls and the about box.

#include "gui_fixture.h"
#include "gui_suite.h"

#include "app/about_box.h"
#include "app/snapshot_canvas.h"
#include "app/sorted_path_list.h"
#include "view/bottom_line.h"
#include "view/channel_grid.h"
#include "view/chart_area.h"
#include "view/chart_plot.h"
#include "view/decimal_separator.h"
#include "view/record_line.h"
#include "view/ui_fonts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace mardo;
using mardo::test::StartedWindow;

namespace {

// The smallest rectangle of the pixels where two pictures of one size differ.
QRect DifferingArea(const QImage& a, const QImage& b)
{
    // Starts as a null rectangle, and uniting a null QRect with another gives the other, so the
    // first differing pixel sets the area and later ones widen it. Pictures that match everywhere
    // leave it null, with width and height 0. Only a's size is scanned, so b must be at least as
    // large. Example: pixels differing at (3,4) and (7,2) give QRect(3,2,5,3).
    QRect area;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

// Where text's ink lies when drawn alone in font, nothing cutting it.
QRect InkOf(const QFont& font, const QString& text)
{
    // A 400 by 60 white canvas with the baseline at y 40 and the text starting at x 10; text wider
    // than about 390 px, or rising more than 40 px above the baseline, would be clipped, and the
    // measured ink would come out smaller than it really is.
    QImage blank(400, 60, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // The copy shares its data with blank until the painter writes to it; Qt's implicit sharing
    // then detaches it, so blank stays all white for the comparison.
    QImage drawn = blank;
    QPainter painter(&drawn);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, 40, text);
    // Ending the painter first makes sure every stroke is in drawn before the pixels are compared;
    // anti-aliased grey pixels differ from white too and count as ink.
    painter.end();
    return DifferingArea(blank, drawn);
}

// Where text shows in the value box: the box drawn with it against the box drawn empty.
QRect ShownIn(QLineEdit& box, const QString& text)
{
    // Clearing first makes the reference grab hold the frame and background but no text, so the
    // difference is the text alone, in the box's own coordinates, since grab() covers the widget's
    // whole rect.
    box.clear();
    const QImage empty = box.grab().toImage();
    box.setText(text);
    return DifferingArea(empty, box.grab().toImage());
}

} // namespace

// Each slot builds its own StartedWindow, so no test sees window state that another left behind.
class MainWindowTest : public QObject {
    Q_OBJECT

    // Geometry of a widget in client-area pixels.
    static QRect inClient(const MainWindow& window, const QWidget* widget)
    {
        // Maps the widget's top-left corner into the client area and keeps its size; mapTo needs
        // the client area to be one of the widget's ancestors.
        return QRect(widget->mapTo(window.clientArea(), QPoint(0, 0)), widget->size());
    }

private slots:
    void defaultSizeWindowWithItsCaption()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        // The window must be shown and exposed before its client area and palette reflect the real
        // on-screen window.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(window.windowTitle(), QString("MARDO-x Telemetry Beacon Decoder (QX0ZZ)   "));
        QCOMPARE(window.clientArea()->size(), QSize(687, 639));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QCOMPARE(window.clientArea()->palette().color(QPalette::Window), QColor(240, 240, 240));
    }

    // Larger than the default, the chart takes the room; the size is kept in
    // a file of its own for the next window.
    void theChartTakesTheRoomOfALargerWindow()
    {
        // XDG_CONFIG_HOME points at a temporary folder, so the window size this test saves goes
        // there and is deleted with it; the old value is put back at the end.
        QTemporaryDir config;
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QSize grownSize;
        QRect grid;
        QRect chart;
        QRect bottom;
        {
            StartedWindow w;
            MainWindow& window = *w.window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            grid = inClient(window, window.grid());
            chart = inClient(window, window.chartArea());
            bottom = inClient(window, window.bottomLine());
            const QRect plot = inClient(window, window.chartArea()->chart());
            // The maximum must exceed a full-HD screen so the window can really be enlarged.
            QVERIFY(window.maximumSize().width() > 1920 && window.maximumSize().height() > 1080);
            // The window system applies the resize later, hence the polling compare: 300 by 200
            // more frame gives a client area of 687+300 by 639+200, that is 987 by 839.
            window.resize(window.size() + QSize(300, 200));
            QTRY_COMPARE(window.clientArea()->size(), QSize(987, 839));
            // The grid keeps its place and size, the chart area and its plot take all 300 by 200
            // extra pixels, and the bottom line only moves down by 200.
            QCOMPARE(inClient(window, window.grid()), grid);
            QCOMPARE(inClient(window, window.chartArea()), chart.adjusted(0, 0, 300, 200));
            QCOMPARE(inClient(window, window.chartArea()->chart()), plot.adjusted(0, 0, 300, 200));
            QCOMPARE(inClient(window, window.bottomLine()), bottom.translated(0, 200));
            grownSize = window.size();
            window.close();
        }
        // Only the window file is written; no conf.ini appears as a side effect.
        QVERIFY(QFile::exists(config.filePath("mardo-telemetry/window.ini")));
        QVERIFY(!QFile::exists(config.filePath("mardo-telemetry/conf.ini")));
        {
            StartedWindow again;
            // A new window reads the kept file and opens at the grown size.
            QCOMPARE(again.window->size(), grownSize);
        }
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    // Sixteen fixed names plus three per channel; for channel 5 those are Option1_5, Text1_5 and
    // Label2_5. A missing name is printed as the failure message.
    void everyControlCarriesItsName()
    {
        StartedWindow w;
        QStringList names{"Combo1", "HScroll1", "Text2",  "Text4",  "Text5",  "List3",  "Frame1",   "Frame2",
                          "Check1", "Command1", "Label1", "Label4", "Label5", "Label6", "Picture2", "MSChart1"};
        for (int i = 0; i < ChannelCount; ++i)
            names << QString("Option1_%1").arg(i) << QString("Text1_%1").arg(i) << QString("Label2_%1").arg(i);
        for (const QString& name : names)
            QVERIFY2(w.window->findChild<QWidget*>(name), qPrintable(name));
        for (const char* name : {"MenuFileOpen", "MnuOpenServerlog", "MnuDecoderLog", "MenuFileExit", "WriteCSVFile",
                                 "WriteTLMFile", "MnuInfo"})
            QVERIFY2(w.window->findChild<QAction*>(name), name);
    }

    // Origins are in the grid's own pixels: columns at x 8, 232 and 456, 224 apart, rows 16 px
    // apart. Channel 13 stands left of 12, and after row y 144 the next filled row is y 176, one
    // row left empty.
    void gridLinesStandWhereTheLayoutPutsThem_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QPoint>("origin"); // inside Frame2, pixels
        QTest::newRow("0, first row, column 1") << 0 << QPoint(8, 16);
        QTest::newRow("2, first row, column 3") << 2 << QPoint(456, 16);
        QTest::newRow("13 left of 12") << 13 << QPoint(8, 80);
        QTest::newRow("12 in the middle") << 12 << QPoint(232, 80);
        QTest::newRow("14") << 14 << QPoint(456, 80);
        QTest::newRow("26, last of the ordered rows") << 26 << QPoint(456, 144);
        QTest::newRow("29 at the left, after the empty row") << 29 << QPoint(8, 176);
        QTest::newRow("27 at the right") << 27 << QPoint(456, 176);
        QTest::newRow("32 at the left of the last row") << 32 << QPoint(8, 192);
        QTest::newRow("30 at the right of the last row") << 30 << QPoint(456, 192);
    }
    void gridLinesStandWhereTheLayoutPutsThem()
    {
        QFETCH(int, channel);
        QFETCH(QPoint, origin);
        StartedWindow w;
        const ChannelGrid& grid = *w.window->grid();
        QCOMPARE(grid.geometry(), QRect(8, 8, 673, 225));
        QCOMPARE(grid.title(), QString("Beacon"));
        QCOMPARE(grid.captionColour(), QColor(128, 128, 128));
        QVERIFY(grid.font().bold());
        // Inside a line the value box starts 128 px and the unit 184 px right of the selector; for
        // channel 14 at (456,80) the unit label spans x 640 to 664, inside the grid's 673 px
        // width.
        QCOMPARE(grid.selector(channel)->geometry(), QRect(origin, QSize(121, 17)));
        QCOMPARE(grid.valueBox(channel)->geometry(), QRect(origin + QPoint(128, 0), QSize(49, 19)));
        QCOMPARE(grid.unitLabel(channel)->geometry(), QRect(origin + QPoint(184, 0), QSize(25, 17)));
    }

    void gridShowsCaptionsAndUnits_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("unit");
        QTest::newRow("0") << 0 << "Battery Voltage"
                           << "mV";
        QTest::newRow("8") << 8 << "MCU Temp"
                           << "";
        QTest::newRow("10") << 10 << "Temp Solar #1"
                            << "C";
        QTest::newRow("16") << 16 << "Sat Time"
                            << "";
        QTest::newRow("17") << 17 << "Free memory"
                            << "GB";
        QTest::newRow("20") << 20 << "Uptime"
                            << "s";
        QTest::newRow("21") << 21 << "Photo Diodel #1"
                            << "mV";
        QTest::newRow("26") << 26 << "Cmd Resets"
                            << "";
        QTest::newRow("32") << 32 << "MPPT #3 Curr In"
                            << "mA";
    }
    void gridShowsCaptionsAndUnits()
    {
        QFETCH(int, channel);
        QFETCH(QString, caption);
        QFETCH(QString, unit);
        StartedWindow w;
        QCOMPARE(w.window->grid()->selector(channel)->text(), caption);
        QCOMPARE(w.window->grid()->unitLabel(channel)->text(), unit);
        // Value boxes cannot be edited, and their base is the same grey as the client area's
        // background.
        QVERIFY(w.window->grid()->valueBox(channel)->isReadOnly());
        QCOMPARE(w.window->grid()->valueBox(channel)->palette().color(QPalette::Base), QColor(240, 240, 240));
    }

    // Every value box shows the widest value of its channel whole, in digits
    // as tall as the capital letters of the captions beside them.
    void valueDigitsAreAsTallAsCaptionLettersAndFitTheirBoxes()
    {
        // Only A to Z are kept, so the height measured is that of capital letters; a caption with
        // no capitals gives an empty string, a null rectangle of height 0, and fails the check of
        // at least 7 px.
        StartedWindow w;
        const ChannelGrid& grid = *w.window->grid();
        for (int channel = 0; channel < ChannelCount; ++channel) {
            QLineEdit& box = *grid.valueBox(channel);
            QString capitals = grid.selector(channel)->text();
            capitals.remove(QRegularExpression("[^A-Z]"));
            const int letterHeight = InkOf(grid.selector(channel)->font(), capitals).height();
            QVERIFY(letterHeight >= 7);
            // Three checks per text: shown as wide as when drawn freely (so not cut), inside the
            // box less 2 px on each side (for a 49 by 19 box that is QRect(2,2,45,15)), and
            // exactly as tall as the caption capitals.
            for (const QString& widest : WidestValueTexts(channel)) {
                const QRect shown = ShownIn(box, widest);
                const QString where = QString("channel %1, %2: shown %3 px wide, %4 px tall")
                                          .arg(channel)
                                          .arg(widest)
                                          .arg(shown.width())
                                          .arg(shown.height());
                QVERIFY2(shown.width() == InkOf(box.font(), widest).width(), qPrintable(where + ", cut"));
                QVERIFY2(box.rect().adjusted(2, 2, -2, -2).contains(shown), qPrintable(where + ", on the frame"));
                QVERIFY2(shown.height() == letterHeight,
                         qPrintable(where + QString(", the captions' letters %1 px").arg(letterHeight)));
            }
        }
    }

    // Each channel lists its widest texts with '.' as the decimal point; the test swaps in the
    // separator DecimalSeparator() returns, so with ',' the text "65.535" is expected as "65,535".
    void widestValueTextsOfTheFields_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QStringList>("widest");
        QTest::newRow("16-bit count") << 0 << QStringList{"0", "65535"};
        QTest::newRow("solar temperature") << 10 << QStringList{"-2097152.00", "2097152.00"};
        QTest::newRow("32-bit count") << 16 << QStringList{"0", "4294967295"};
        QTest::newRow("free memory") << 17 << QStringList{".0000", "4.0000"};
        QTest::newRow("32 bits in one beacon, 16 in the other") << 19 << QStringList{"0", "4294967295"};
        QTest::newRow("MPPT current in amperes") << 28 << QStringList{"0", "65.535"};
    }
    void widestValueTextsOfTheFields()
    {
        QFETCH(int, channel);
        QFETCH(QStringList, widest);
        widest.replaceInStrings(".", QString(QChar::fromLatin1(DecimalSeparator())));
        QCOMPARE(WidestValueTexts(channel), widest);
    }

    // All positions are in client-area pixels: the record line at y 240, the chart area from y 264
    // and the bottom line at y 608, each 8 px from the left like the grid.
    void recordChartAndBottomLinesAreInPlace()
    {
        StartedWindow w;
        const MainWindow& window = *w.window;
        const RecordLine& line = *window.recordLine();
        QCOMPARE(inClient(window, line.pathLabel()), QRect(8, 240, 137, 17));
        QCOMPARE(inClient(window, line.obcTimeLabel()), QRect(152, 240, 201, 17));
        QCOMPARE(inClient(window, line.rxCaptionLabel()), QRect(368, 240, 57, 17));
        QCOMPARE(line.rxCaptionLabel()->text(), QString("RX Time:"));
        QCOMPARE(inClient(window, line.rxTimeLabel()), QRect(432, 240, 129, 17));
        QCOMPARE(inClient(window, line.satelliteList()), QRect(576, 240, 105, 21));
        QVERIFY(line.satelliteList()->isEditable());
        QCOMPARE(line.pathLabel()->palette().color(QPalette::WindowText), QColor(0, 0, 192));
        QVERIFY(line.pathLabel()->font().bold());

        const ChartArea& area = *window.chartArea();
        QCOMPARE(inClient(window, &area), QRect(8, 264, 673, 337));
        QVERIFY(area.title().isEmpty());
        QVERIFY(area.font().bold());
        QCOMPARE(area.font().pixelSize(), 13);
        // The plot and the style box are placed relative to the chart area, not to the client
        // area.
        QCOMPARE(area.chart()->geometry(), QRect(8, 16, 657, 313));
        QCOMPARE(area.styleBox()->geometry(), QRect(632, 312, 25, 17));
        QCOMPARE(area.styleBox()->text(), QString("B"));
        QVERIFY(area.styleBox()->isChecked());

        const BottomLine& bottom = *window.bottomLine();
        QCOMPARE(inClient(window, bottom.snapshotButton()), QRect(8, 608, 33, 21));
        QCOMPARE(bottom.snapshotButton()->text(), QString("S"));
        QCOMPARE(inClient(window, bottom.statusLine()), QRect(48, 608, 457, 19));
        QVERIFY(bottom.statusLine()->isReadOnly());
        QCOMPARE(bottom.statusLine()->palette().color(QPalette::Text), QColor(128, 128, 128));
        QCOMPARE(inClient(window, bottom.counter()), QRect(520, 608, 65, 19));
        QVERIFY(bottom.counter()->alignment().testFlag(Qt::AlignRight));
        QCOMPARE(inClient(window, bottom.browser()), QRect(592, 608, 89, 25));
        // The browser starts at 1 with minimum 1, before any record is loaded.
        QCOMPARE(bottom.browser()->minimum(), 1);
        QCOMPARE(bottom.browser()->value(), 1);
    }

    // The counter shows its whole text, at any count: at the store's default
    // size in its own place, beyond it in a smaller face or a wider box that
    // takes room from the status line's end, never overlapping it.
    void counterShowsEveryCountWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepsItsPlace");
        QTest::newRow("a few records") << "#1 / 3" << true;
        QTest::newRow("the default store") << "#1000 / 1000" << true;
        QTest::newRow("a long log, first record") << "#1 / 1305295" << false;
        QTest::newRow("a long log, last record") << "#1305295 / 1305295" << false;
        QTest::newRow("eight digits") << "#12345678 / 12345678" << false;
        QTest::newRow("reading progress") << "1305295" << true;
    }
    void counterShowsEveryCountWhole()
    {
        QFETCH(QString, text);
        QFETCH(bool, keepsItsPlace);
        StartedWindow w;
        MainWindow& window = *w.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const BottomLine& bottom = *window.bottomLine();
        QLineEdit* counter = bottom.counter();
        counter->setText(text);
        // The text's advance plus one spare pixel must fit the room LineEditTextRoom reports, so
        // nothing of the text is cut.
        QVERIFY2(counter->fontMetrics().horizontalAdvance(text) + 1 <= LineEditTextRoom(*counter),
                 qPrintable(QString("%1 needs %2 px, has %3")
                                .arg(text)
                                .arg(counter->fontMetrics().horizontalAdvance(text))
                                .arg(LineEditTextRoom(*counter))));
        QVERIFY(counter->font().pixelSize() >= 9);
        // QRect::right is left plus width minus one, so the default box gives 520 + 65 − 1 = 584;
        // a wider counter grows only to the left.
        QCOMPARE(inClient(window, counter).right(), 584); // its right edge stays by the scroll bar
        // Whatever room the counter takes, the status line ends before the counter begins, so the
        // two never overlap.
        QVERIFY(inClient(window, bottom.statusLine()).right() < inClient(window, counter).left());
        if (keepsItsPlace)
            QCOMPARE(inClient(window, counter), QRect(520, 608, 65, 19));

        // Back to a short count: the layout of a small file again.
        counter->setText("#2 / 3");
        // Once a short count comes back, any wider box or smaller face is undone: the default
        // geometry of both boxes and the window's font return.
        QCOMPARE(inClient(window, counter), QRect(520, 608, 65, 19));
        QCOMPARE(inClient(window, bottom.statusLine()), QRect(48, 608, 457, 19));
        QCOMPARE(counter->font(), WindowFont());
    }

    // A long status text keeps its beginning and its end; the folders of its
    // path give way in the middle.
    void longStatusTextsLoseTheMiddleOfThePath()
    {
        StartedWindow w;
        StatusLine* status = w.window->bottomLine()->statusLine();
        // The path is far wider than the 457 px status line, so eliding has to happen.
        const QString folders = "/home/ham/radio/ground-station-logs/2022/february/mardo/passes/over/the/pole";
        const QString text = "could not write " + folders + "/pass.csv: Permission denied";
        status->setText(text);
        const QString shown = status->shownText();
        QVERIFY2(shown.startsWith("could not write /home/"), qPrintable(shown));
        QVERIFY2(shown.endsWith("/pass.csv: Permission denied"), qPrintable(shown));
        // U+2026, the horizontal ellipsis, marks where the middle folders were left out.
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(status->fontMetrics().horizontalAdvance(shown) < LineEditTextRoom(*status));
        // Only the text shown is shortened; text() and the tooltip keep the whole message.
        QCOMPARE(status->text(), text); // the text itself stays whole
        QCOMPARE(status->toolTip(), text);

        status->setText("/tmp/pass.kss");
        QCOMPARE(status->shownText(), QString("/tmp/pass.kss"));
        QCOMPARE(status->toolTip(), QString("/tmp/pass.kss"));

        // No path to shorten: the beginning shows.
        const QString words = QString("beacons ignored ").repeated(20);
        // Twenty repeats with no slash give no path to shorten, so the text is cut from its end
        // and the beginning stays.
        status->setText(words);
        QVERIFY(status->shownText().startsWith("beacons ignored beacons"));
        QVERIFY(status->fontMetrics().horizontalAdvance(status->shownText()) < LineEditTextRoom(*status));
    }

    void workingControlsStayOutOfSight()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect client = window.clientArea()->rect();
        // The file list and Text5 stay hidden and lie outside the client rectangle, so they never
        // cover the visible layout.
        for (QWidget* hidden : {static_cast<QWidget*>(window.fileList()), window.findChild<QWidget*>("Text5")}) {
            QVERIFY(!hidden->isVisible());
            QVERIFY(!client.intersects(hidden->geometry()));
        }
        QVERIFY(!window.snapshotCanvas()->isVisible());
        // The snapshot canvas is hidden yet spans the whole client area, and its picture has the
        // client area's size.
        QCOMPARE(window.snapshotCanvas()->geometry(), client);
        QCOMPARE(window.snapshotCanvas()->picture().size(), client.size());

        window.showMinimized();
        // Events are processed so the minimize takes effect before the window is restored; the
        // canvas must still match the client area after the round trip.
        QCoreApplication::processEvents();
        window.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.snapshotCanvas()->geometry(), window.clientArea()->rect());
    }

    void fileListSortsPathsWithoutRegardToCase()
    {
        StartedWindow w;
        SortedPathList& list = *w.window->fileList();
        // Paths are added out of order; the list orders them ignoring case, so "/Logs/0.kss" comes
        // first ('0' before 'a') and "C" falls after "b".
        for (const char* path : {"/logs/b.kss", "/logs/C.kss", "/logs/a.kss", "/Logs/0.kss"})
            list.addPath(path);
        QCOMPARE(list.paths(), QStringList({"/Logs/0.kss", "/logs/a.kss", "/logs/b.kss", "/logs/C.kss"}));
        list.clear();
        QVERIFY(list.paths().isEmpty());
    }

    void menusOfferTheCommands()
    {
        StartedWindow w;
        QMenuBar* bar = w.window->menuBar();
        QStringList titles;
        // The bar's titles, mnemonics included, in the order the entries stand.
        for (QAction* entry : bar->actions())
            titles << entry->text();
        // Each with its mnemonic, the usual shortcuts shown beside their items.
        QCOMPARE(titles, QStringList({"&File", "&TLM File", "&Live", "O&verview", "&Info"}));
        // Alt and a letter reaches one entry only: on the bar, and in each menu.
        const auto mnemonicsDiffer = [](const QList<QAction*>& entries) {
            // For each entry, the letter after the first '&' is lowered and collected; separators
            // and texts without '&' are skipped, and a letter seen twice makes the result false.
            // "&File" gives 'f', "O&verview" gives 'v'.
            QSet<QChar> letters;
            for (const QAction* entry : entries) {
                const qsizetype at = entry->text().indexOf('&');
                if (entry->isSeparator() || at < 0)
                    continue;
                const QChar letter = entry->text().at(at + 1).toLower();
                if (letters.contains(letter))
                    return false;
                letters.insert(letter);
            }
            return true;
        };
        QVERIFY(mnemonicsDiffer(bar->actions()));
        for (QAction* entry : bar->actions())
            if (entry->menu())
                QVERIFY2(mnemonicsDiffer(entry->menu()->actions()), qPrintable(entry->text()));

        // The program's menus whole: a greyed item is marked "(off)", a checkable one "[ ]".
        const auto captions = [](QMenu* menu) {
            // Each item's text, then a tab and its shortcut if it has one, then " (off)" when
            // disabled and " [ ]" when checkable, whatever its checked state; a disabled
            // Disconnect reads "&Disconnect (off)".
            QStringList texts;
            for (QAction* action : menu->actions())
                texts << action->text() + (action->shortcut().isEmpty() ? "" : "\t" + action->shortcut().toString()) +
                             (action->isEnabled() ? "" : " (off)") + (action->isCheckable() ? " [ ]" : "");
            return texts;
        };
        // Entries 0 to 2 are the File, TLM File and Live menus, by the bar order checked above.
        QCOMPARE(captions(bar->actions().at(0)->menu()),
                 QStringList({"&Open Kissfile\tCtrl+O", "Open &SatNOGS CSV", "&Fetch from SatNOGS DB\u2026",
                              "Add to &Archive", "Open Arc&hive\u2026", "&Decoder Log", "&Messages",
                              "Fo&rward This File", "E&xit\tCtrl+Q"}));
        QCOMPARE(captions(bar->actions().at(1)->menu()), QStringList({"Write &CSV File", "Write &TLM File"}));
        QCOMPARE(captions(bar->actions().at(2)->menu()),
                 QStringList({"&Connect to KISS Server\u2026", "&Disconnect (off)", "Forward to Sat&NOGS [ ]"}));
        QCOMPARE(w.window->actions().MnuOverview->shortcut(), QKeySequence("Ctrl+Shift+O"));
        // Overview and Info are commands on the menu bar itself, not menus.
        QCOMPARE(bar->actions().at(3), w.window->actions().MnuOverview);
        QCOMPARE(bar->actions().at(4), w.window->actions().MnuInfo);
        QVERIFY(!w.window->actions().MnuInfo->menu());
    }

    void infoShowsOneModelessAboutBox()
    {
        StartedWindow w;
        MainWindow& window = *w.window;
        window.show();
        w.window->actions().MnuInfo->trigger();
        // Triggered twice, yet only one box exists: the second Info does not add another.
        w.window->actions().MnuInfo->trigger();
        QCOMPARE(window.findChildren<AboutBox*>().size(), 1);

        AboutBox* box = window.findChild<AboutBox*>("Info");
        QVERIFY(box && box->isVisible());
        QVERIFY(!box->isModal());
        QCOMPARE(box->windowTitle(), QString("Info"));
        QCOMPARE(box->size(), QSize(563, 365));
        QCOMPARE(box->findChild<QLabel*>("Label2")->text(), QString("Version 0.3    (17 Feb 2022)"));
        QCOMPARE(box->findChild<QLabel*>("Label8")->text(), QString("QX0ZZ"));
        const QString disclaimer = box->findChild<QLabel*>("Label11")->text();
        // The disclaimer equals its own upper-case form, so it is written in capitals throughout.
        QCOMPARE(disclaimer, disclaimer.toUpper());
        QVERIFY(disclaimer.startsWith("THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS ALL WARRANTIES"));
        QVERIFY(!box->findChild<QLabel*>("Image1")->pixmap().isNull());
        // The licences as LICENSE names them, on a line shown whole.
        const auto* licences = box->findChild<QLabel*>("Label10");
        QVERIFY(licences->text().contains("ISC") && licences->text().contains("GPL-3+"));
        // The licence line's advance fits the label's width, so it shows whole.
        QVERIFY(licences->fontMetrics().horizontalAdvance(licences->text()) <= licences->width());
        // The field names in the size of the other plain lines, whole.
        for (const char* name : {"Label6", "Label7"}) {
            const auto* label = box->findChild<QLabel*>(name);
            // Both field names match the pixel size of Label3, fit their labels, and end left of
            // where Label4 starts.
            QCOMPARE(label->font().pixelSize(), box->findChild<QLabel*>("Label3")->font().pixelSize());
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
            QVERIFY(label->geometry().right() < box->findChild<QLabel*>("Label4")->x());
        }

        // Closed, it goes; the next Info makes a new one.
        box->close();
        // The closed box may not be gone at once, so the check polls until no child named Info
        // remains.
        QTRY_VERIFY(!window.findChild<AboutBox*>("Info"));
        window.actions().MnuInfo->trigger();
        QVERIFY(window.findChild<AboutBox*>("Info") && window.findChild<AboutBox*>("Info")->isVisible());
        // After the new Info there is again exactly one box.
        QCOMPARE(window.findChildren<AboutBox*>().size(), 1);
    }
};

// Creates the application and runs each private slot as a test, feeding every _data slot's rows to
// the slot of the same name; the moc include is needed because the Q_OBJECT class is defined in
// this file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
