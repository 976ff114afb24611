// Starts mardo-telemetry on a virtual X screen of its own, photographs the
// screen and checks that the picture shows the window: its size, its place in
// the centre, its colours. The window's picture is kept as
// build/screenshots/main-window.png, the whole screen beside it as screen.png.

#include "window_driver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QThread>

#include <optional>

using namespace mardo::test;

namespace {

constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;
constexpr int ClientWidth = 687;
constexpr int ClientHeight = 639;
const QRgb Black = qRgb(0, 0, 0);

// The smallest rectangle holding every pixel that is not the black root window.
QRect drawnArea(const QImage& screen)
{
    QRect area;
    for (int y = 0; y < screen.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if ((line[x] & 0xffffff) != (Black & 0xffffff))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

} // namespace

class WindowScreenshotTest : public QObject {
    Q_OBJECT

    XvfbSession xvfb_{ScreenWidth, ScreenHeight};
    QProcess program_;
    WindowDriver driver_{xvfb_, program_};
    QString window_;

private slots:
    void initTestCase() { QVERIFY2(xvfb_.start(), "could not start Xvfb on a free display"); }

    void windowAppearsInTheMiddleOfTheScreen()
    {
        window_ = driver_.startProgram({});
        QVERIFY2(!window_.isEmpty(), qPrintable("the main window did not show: " + driver_.programEnd()));

        const QString windowFile = MARDO_SCREENSHOT;
        const QString file = QFileInfo(windowFile).dir().filePath("screen.png");
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));

        // Wait until the window is drawn and stays the same for a moment.
        QImage screen;
        QRect area;
        for (int attempt = 0; attempt < 60 && program_.state() == QProcess::Running; ++attempt) {
            QThread::msleep(250);
            const auto grabbed = xvfb_.grabScreen(file);
            if (!grabbed)
                continue;
            const QRect drawn = drawnArea(*grabbed);
            if (drawn.width() >= ClientWidth && *grabbed == screen)
                break;
            screen = *grabbed;
            area = drawn;
        }
        QVERIFY2(program_.state() == QProcess::Running, "the program ended");
        QVERIFY2(!screen.isNull(), "no picture of the screen");
        QVERIFY(screen.copy(area).save(windowFile, "PNG"));
        qInfo("screenshot: %s, window at %d,%d size %dx%d", qPrintable(windowFile), area.x(), area.y(), area.width(),
              area.height());

        // The client area's width; its height plus a menu bar.
        QCOMPARE(area.width(), ClientWidth);
        QVERIFY2(area.height() > ClientHeight + 10 && area.height() < ClientHeight + 40,
                 qPrintable(QString::number(area.height())));
        QVERIFY(qAbs(area.center().x() - ScreenWidth / 2) <= 1);
        QVERIFY(qAbs(area.center().y() - ScreenHeight / 2) <= 1);

        // Much of the window's grey, with text, frames and the white chart.
        QVERIFY(PixelsOf(screen, area, QColor(240, 240, 240)) > area.width() * area.height() / 4);
        QSet<QRgb> colours;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                colours.insert(screen.pixel(x, y) & RGB_MASK);
        QVERIFY(colours.size() > 20);
        const int menuBar = area.height() - ClientHeight;
        const QPoint chartMiddle = area.topLeft() + QPoint(8 + 8 + 328, menuBar + 264 + 16 + 156);
        QCOMPARE(screen.pixel(chartMiddle) & 0xffffff, qRgb(255, 255, 255) & 0xffffff);
    }

    // Made larger, the window gives the room to the chart: white where the
    // default window ends.
    void aLargerWindowGivesTheChartTheRoom()
    {
        QVERIFY(!window_.isEmpty());
        QVERIFY(driver_.xdotool({"windowsize", window_, "1000", "740"}));
        QVERIFY(WaitFor([&] {
            const auto geometry = driver_.windowGeometry(window_);
            return geometry && geometry->size() == QSize(1000, 740);
        }));
        const QString file = QFileInfo(QString(MARDO_SCREENSHOT)).dir().filePath("grown.png");
        // Right of where the chart ended, level with its middle.
        QPoint beyond;
        const bool grown = WaitFor([&] {
            const auto geometry = driver_.windowGeometry(window_);
            const auto screen = xvfb_.grabScreen(file);
            if (!geometry || !screen)
                return false;
            beyond = geometry->topLeft() + QPoint(ClientWidth + 100, geometry->height() / 2);
            return (screen->pixel(beyond) & 0xffffff) == (qRgb(255, 255, 255) & 0xffffff);
        });
        QVERIFY2(grown, "the chart did not take the room of the larger window");
    }

    void cleanupTestCase()
    {
        XvfbSession::StopProcess(program_);
        xvfb_.stop();
    }
};

QTEST_GUILESS_MAIN(WindowScreenshotTest)
#include "window_screenshot_test.moc"
