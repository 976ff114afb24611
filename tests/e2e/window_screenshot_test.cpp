// Starts mardo-telemetry on a virtual X screen of its own, photographs the
// screen and checks that the picture shows the window: its size, its place in
// the centre, its colours. The window's picture is kept as
// build/screenshots/main-window.png, the whole screen beside it as screen.png.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <optional>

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

    QProcess xvfb_;
    QProcess program_;
    QString display_;

    // A display number nobody uses, with Xvfb listening on it.
    bool startXvfb()
    {
        for (int number = 91; number < 140; ++number) {
            const QString socket = QString("/tmp/.X11-unix/X%1").arg(number);
            if (QFileInfo::exists(socket) || QFileInfo::exists(QString("/tmp/.X%1-lock").arg(number)))
                continue;
            xvfb_.start(MARDO_XVFB,
                        {QString(":%1").arg(number), "-screen", "0",
                         QString("%1x%2x24").arg(ScreenWidth).arg(ScreenHeight), "-nolisten", "tcp", "-br"});
            if (!xvfb_.waitForStarted(5000))
                return false;
            for (int wait = 0; wait < 100 && xvfb_.state() == QProcess::Running; ++wait) {
                if (QFileInfo::exists(socket)) {
                    display_ = QString(":%1").arg(number);
                    return true;
                }
                QThread::msleep(50);
            }
            xvfb_.kill(); // another server took the number first: try the next
            xvfb_.waitForFinished();
        }
        return false;
    }

    QProcessEnvironment xEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display_);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        return environment;
    }

    std::optional<QImage> grabScreen(const QString& file)
    {
        QProcess grab;
        grab.setProcessEnvironment(xEnvironment());
        grab.start(MARDO_SCREEN_GRAB, {file});
        if (!grab.waitForFinished(10000) || grab.exitCode() != 0)
            return std::nullopt;
        QImage image(file);
        if (image.isNull())
            return std::nullopt;
        return image.convertToFormat(QImage::Format_RGB32);
    }

  private slots:
    void initTestCase() { QVERIFY2(startXvfb(), "could not start Xvfb on a free display"); }

    void windowAppearsInTheMiddleOfTheScreen()
    {
        program_.setProcessEnvironment(xEnvironment());
        program_.start(MARDO_PROGRAM, {});
        QVERIFY(program_.waitForStarted(5000));

        const QString windowFile = MARDO_SCREENSHOT;
        const QString file = QFileInfo(windowFile).dir().filePath("screen.png");
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));

        // Wait until the window is drawn and stays the same for a moment.
        QImage screen;
        QRect area;
        for (int attempt = 0; attempt < 60 && program_.state() == QProcess::Running; ++attempt) {
            QThread::msleep(250);
            const auto grabbed = grabScreen(file);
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
        QHash<QRgb, int> colours;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ++colours[screen.pixel(x, y) & 0xffffff];
        const QRgb grey = qRgb(240, 240, 240) & 0xffffff;
        QVERIFY(colours.value(grey) > area.width() * area.height() / 4);
        QVERIFY(colours.size() > 20);
        const int menuBar = area.height() - ClientHeight;
        const QPoint chartMiddle = area.topLeft() + QPoint(8 + 8 + 328, menuBar + 264 + 16 + 156);
        QCOMPARE(screen.pixel(chartMiddle) & 0xffffff, qRgb(255, 255, 255) & 0xffffff);
    }

    void cleanupTestCase()
    {
        for (QProcess* process : {&program_, &xvfb_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000)) {
                    process->kill();
                    process->waitForFinished();
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(WindowScreenshotTest)
#include "window_screenshot_test.moc"
