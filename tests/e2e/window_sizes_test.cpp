// The main window on the screens of real desks, 1920x1080 and 1280x800,
// under a window manager (openbox), as a user meets it: at its default size
// it looks exactly as it does on the tests' bare screen; maximised by the
// window manager the chart takes the room and the grid and the bottom line
// keep their size; the size is remembered for the next start, maximised or
// not; and the Overview of many channels stays on the screen.

#include "window_driver.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

using namespace mardo::test;

namespace {

constexpr int ClientWidth = 687;
constexpr int ClientHeight = 639;
// The grid and the satellite's line above the chart, and the bottom line
// (browser and status line) below it, in client-area pixels.
constexpr int TopPartHeight = 260;
constexpr int BottomLineHeight = 30;
const QRgb White = qRgb(255, 255, 255) & RGB_MASK;
const QString OverviewName = "^MARDO Constellation$";
// More channels than fit beside each other on a small screen.
const QByteArray ElevenChannels =
    "OVERVIEW_CHANNELS = Battery Voltage, Battery Temp, MCU Temp, Number of Resets, 3V3 Bus Voltage, "
    "Temp Solar #1, Temp Solar #2, Temp Solar #3, Temp Solar #4, Temp Solar #5, Temp Solar #6\n";

} // namespace

class WindowSizesTest : public QObject {
    Q_OBJECT

    // One screen of the table, with its window manager and the program.
    struct Desk {
        explicit Desk(QSize size) : screen(size), xvfb(size.width(), size.height()), driver(xvfb, program) {}
        ~Desk()
        {
            XvfbSession::StopProcess(program);
            XvfbSession::StopProcess(manager);
            xvfb.stop();
        }
        QSize screen;
        XvfbSession xvfb;
        QProcess manager;
        QProcess program;
        WindowDriver driver;
        QTemporaryDir work;
        QString window;

        bool runTool(const QString& tool, const QStringList& arguments) const
        {
            QProcess run;
            run.setProcessEnvironment(xvfb.environment());
            run.start(tool, arguments);
            return run.waitForFinished(10000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
        }

        bool startManager()
        {
            manager.setProcessEnvironment(xvfb.environment());
            manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            manager.setStandardOutputFile(QProcess::nullDevice());
            manager.start(MARDO_OPENBOX, {"--sm-disable"});
            // wmctrl answers once a window manager has taken the screen.
            return manager.waitForStarted(5000) && WaitFor([&] { return runTool(MARDO_WMCTRL, {"-m"}); });
        }

        // The program with the desk's own settings folder; its main window.
        bool start()
        {
            window = driver.startProgram({}, work.path(),
                                         {{"XDG_CONFIG_HOME", work.filePath("config")},
                                          {"XDG_DATA_HOME", work.filePath("data")},
                                          {"HOME", work.path()}});
            return !window.isEmpty();
        }

        // Where the window's inside is on the screen. Under a window manager
        // xdotool names the frame's corner; xwininfo the window's own.
        std::optional<QRect> geometry() const
        {
            QProcess info;
            info.setProcessEnvironment(xvfb.environment());
            info.start(MARDO_XWININFO, {"-id", window});
            if (!info.waitForFinished(10000) || info.exitCode() != 0)
                return std::nullopt;
            QHash<QString, int> values;
            for (const QString& line : QString::fromLocal8Bit(info.readAllStandardOutput()).split('\n'))
                values[line.section(':', 0, 0).trimmed()] = line.section(':', 1).trimmed().toInt();
            return QRect(values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"],
                         values["Height"]);
        }

        QSize size() const
        {
            const auto place = geometry();
            return place ? place->size() : QSize();
        }

        // The main window once it has the size wanted says it has and is drawn
        // at rest: two pictures a moment apart alike.
        QImage pictureWhen(const std::function<bool(QSize)>& wanted) const
        {
            QImage last;
            QImage picture;
            WaitFor([&] {
                const auto geometry = this->geometry();
                if (!geometry || !wanted(geometry->size()))
                    return !driver.programRunning();
                const auto screenPicture = xvfb.grabScreen(work.filePath("screen.png"));
                if (!screenPicture)
                    return false;
                last = picture;
                picture = screenPicture->copy(*geometry);
                return picture == last && picture.size() == geometry->size();
            });
            return picture == last ? picture : QImage();
        }

        // Ends the program as the user does, by the window manager's close.
        bool close() { return runTool(MARDO_WMCTRL, {"-i", "-c", window}) && program.waitForFinished(20000); }
    };

    static bool IsDefaultSize(QSize size)
    {
        return size.width() == ClientWidth && size.height() > ClientHeight + 10 && size.height() < ClientHeight + 40;
    }

    // The window's part of rows top to top + height, left ClientWidth columns.
    static QImage Band(const QImage& window, int top, int height) { return window.copy(0, top, ClientWidth, height); }

private slots:
    void theWindowOnRealScreens_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("1280x800") << QSize(1280, 800);
    }

    void theWindowOnRealScreens()
    {
        QFETCH(QSize, screen);
        Desk desk(screen);
        QVERIFY(desk.work.isValid());
        QVERIFY2(desk.xvfb.start(), "could not start Xvfb on a free display");
        QVERIFY(QDir().mkpath(desk.work.filePath("config/mardo-telemetry")));
        QFile settings(desk.work.filePath("config/mardo-telemetry/conf.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write(ElevenChannels) == ElevenChannels.size());
        settings.close();

        // Today's window: on the bare screen, at its default size.
        QVERIFY2(desk.start(), qPrintable("the main window did not show: " + desk.driver.programEnd()));
        const QImage bare = desk.pictureWhen(IsDefaultSize);
        QVERIFY2(
            !bare.isNull(),
            qPrintable(QString("not at the default size: %1x%2").arg(desk.size().width()).arg(desk.size().height())));
        XvfbSession::StopProcess(desk.program);
        QVERIFY(QFile::remove(desk.work.filePath("config/mardo-telemetry/window.ini")) ||
                !QFile::exists(desk.work.filePath("config/mardo-telemetry/window.ini")));

        // Under the window manager the same, pixel for pixel.
        QVERIFY2(desk.startManager(), "openbox did not take the screen");
        QVERIFY2(desk.start(), qPrintable("the main window did not show: " + desk.driver.programEnd()));
        const QImage managed = desk.pictureWhen(IsDefaultSize);
        QVERIFY2(!managed.isNull(), "the managed window is not at the default size");
        QVERIFY2(managed == bare, "the window at its default size differs from the bare screen's");
        const int menuBar = managed.height() - ClientHeight;

        // Maximised: the window fills the screen's width and most of its height.
        QVERIFY(desk.runTool(MARDO_WMCTRL, {"-i", "-r", desk.window, "-b", "add,maximized_vert,maximized_horz"}));
        const auto fillsScreen = [&](QSize size) {
            return size.width() > screen.width() - 20 && size.height() > screen.height() - 80;
        };
        const QImage maximised = desk.pictureWhen(fillsScreen);
        QVERIFY2(!maximised.isNull(),
                 qPrintable(QString("not maximised: %1x%2").arg(desk.size().width()).arg(desk.size().height())));
        // The grid keeps its size and place, the bottom line its size at the bottom.
        QVERIFY2(Band(maximised, 0, menuBar + TopPartHeight) == Band(managed, 0, menuBar + TopPartHeight),
                 "the grid changed");
        QVERIFY2(Band(maximised, maximised.height() - BottomLineHeight, BottomLineHeight) ==
                     Band(managed, managed.height() - BottomLineHeight, BottomLineHeight),
                 "the bottom line changed");
        // The chart takes the room: white right of the default window and
        // below its chart.
        const QPoint right(ClientWidth + 100, menuBar + TopPartHeight + 150);
        const QPoint below(ClientWidth / 2, managed.height() + 50);
        QCOMPARE(maximised.pixel(right) & RGB_MASK, White);
        QCOMPARE(maximised.pixel(below) & RGB_MASK, White);

        // The Overview of eleven channels stays on the screen.
        QVERIFY(desk.driver.xdotool({"key", "--window", desk.window, "ctrl+shift+o"}));
        const QString overview = desk.driver.waitForWindow(OverviewName);
        QVERIFY2(!overview.isEmpty(), "the Overview did not show");
        const QRect onScreen(QPoint(0, 0), screen);
        QVERIFY(WaitFor([&] {
            const auto geometry = desk.driver.windowGeometry(overview);
            return geometry && geometry->width() > 200;
        }));
        const auto overviewGeometry = desk.driver.windowGeometry(overview);
        QVERIFY2(overviewGeometry && onScreen.contains(*overviewGeometry),
                 qPrintable(QString("the Overview is at %1,%2 %3x%4")
                                .arg(overviewGeometry->x())
                                .arg(overviewGeometry->y())
                                .arg(overviewGeometry->width())
                                .arg(overviewGeometry->height())));

        // Closed maximised, it starts maximised.
        const QSize maximisedSize = maximised.size();
        QVERIFY2(desk.close(), "the window did not close");
        QVERIFY2(desk.start(), qPrintable("the main window did not show again: " + desk.driver.programEnd()));
        QVERIFY2(!desk.pictureWhen([&](QSize size) { return size == maximisedSize; }).isNull(),
                 "the window did not start maximised");

        // Restored and made larger by hand, it starts at that size.
        QVERIFY(desk.runTool(MARDO_WMCTRL, {"-i", "-r", desk.window, "-b", "remove,maximized_vert,maximized_horz"}));
        QVERIFY(!desk.pictureWhen(IsDefaultSize).isNull());
        const QSize larger(900, 700);
        QVERIFY(desk.driver.xdotool({"windowsize", desk.window, "900", "700"}));
        QVERIFY(!desk.pictureWhen([&](QSize size) { return size == larger; }).isNull());
        QVERIFY2(desk.close(), "the window did not close");
        QVERIFY2(desk.start(), qPrintable("the main window did not show again: " + desk.driver.programEnd()));
        QVERIFY2(!desk.pictureWhen([&](QSize size) { return size == larger; }).isNull(),
                 qPrintable(QString("the window started at %1x%2, not 900x700")
                                .arg(desk.size().width())
                                .arg(desk.size().height())));
    }
};

QTEST_GUILESS_MAIN(WindowSizesTest)
#include "window_sizes_test.moc"
