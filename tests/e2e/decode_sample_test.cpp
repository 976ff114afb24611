// A user's session with the real program on a virtual X screen: File > Open
// Kissfile, the sample log typed into the open dialog, then TLM File > Write
// CSV File. The CSV must be the golden one and the same as mardo-decode's.
// The window after the decode is kept as build/screenshots/decoded-sample.png.

#include "window_driver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <optional>

using namespace mardo::test;

namespace {

constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;
constexpr int ClientHeight = 639;
// Inside the value box of Battery Voltage, in client-area pixels: it is
// emptied when a File command starts and shows a value once the run is over.
const QRect FirstValueInside(147, 27, 43, 13);
// A text cursor may blink between two pictures of a window at rest.
constexpr int CursorPixels = 64;

} // namespace

class DecodeSampleTest : public QObject {
    Q_OBJECT

    XvfbSession xvfb_{ScreenWidth, ScreenHeight};
    QTemporaryDir work_;
    QProcess program_;

    mardo::test::WindowDriver driver_{xvfb_, program_};

    std::optional<QString> xdotool(const QStringList& arguments) { return driver_.xdotool(arguments); }
    QString waitForWindow(const QString& name) { return driver_.waitForWindow(name); }
    bool windowGone(const QString& name) { return driver_.windowGone(name); }
    QString openFileMenu(const QString& window) { return driver_.openFileMenu(window); }

    // TLM File > Write CSV File: the next menu after File opens with it chosen.
    void writeCsvThroughTheMenu(const QString& window)
    {
        const QString fileMenu = openFileMenu(window);
        QVERIFY2(!fileMenu.isEmpty(), "the File menu did not open");
        QVERIFY2(driver_.nextMenu(fileMenu), "the TLM File menu did not open");
        QVERIFY(xdotool({"key", "Return"}));
    }

    // Waits until the window shows a value in the first value box.
    bool waitForAValueOnScreen(const QString& window)
    {
        const QString screenFile = work_.filePath("run-screen.png");
        return WaitFor([&] {
            const auto geometry = windowGeometry(window);
            const auto screen = xvfb_.grabScreen(screenFile);
            if (!geometry || !screen)
                return false;
            const QPoint client(geometry->x(), geometry->bottom() + 1 - ClientHeight);
            const QRect box = FirstValueInside.translated(client);
            return PixelsWhere(*screen, box, [](QRgb pixel) { return qGray(pixel) < 100; }) > 5;
        });
    }

    std::optional<QRect> windowGeometry(const QString& window) { return driver_.windowGeometry(window); }

    // The window once nothing but a blinking text cursor changes any more.
    bool saveWindowPicture(const QString& window, const QString& file)
    {
        const auto geometry = windowGeometry(window);
        if (!geometry)
            return false;
        const QRect area = *geometry;

        const QString screenFile = QFileInfo(file).dir().filePath("decoded-screen.png");
        QImage last;
        for (int attempt = 0; attempt < 40; ++attempt) {
            QThread::msleep(150);
            const auto screen = xvfb_.grabScreen(screenFile);
            if (!screen)
                continue;
            const QImage picture = screen->copy(area);
            if (!last.isNull() && differingPixels(picture, last) <= CursorPixels)
                return picture.save(file, "PNG");
            last = picture;
        }
        return false;
    }

    static int differingPixels(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return a.width() * a.height();
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                count += a.pixel(x, y) != b.pixel(x, y);
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(xvfb_.start(), "could not start Xvfb on a free display");
        QVERIFY(work_.isValid());
        // A copy, so that the repository is never written.
        QVERIFY(QFile::copy(MARDO_SAMPLE, work_.filePath("sample.kss")));
    }

    void sampleOpenedThroughTheFileMenuGivesTheGoldenCsv()
    {
        const QString window = driver_.startProgram({}, work_.path());
        QVERIFY2(!window.isEmpty(), qPrintable("the main window did not show: " + driver_.programEnd()));

        // File > Open Kissfile: the first entry of the menu. Each key waits
        // for what it acts on to show, as a person would.
        QVERIFY2(!openFileMenu(window).isEmpty(), "the File menu did not open");
        QVERIFY(xdotool({"key", "Down", "Return"}));
        const QString dialog = waitForWindow(OpenDialogName);
        QVERIFY2(!dialog.isEmpty(), "the open dialog did not show");
        const QString input = work_.filePath("sample.kss");
        QVERIFY(xdotool({"windowfocus", "--sync", dialog}));
        QVERIFY(xdotool({"type", "--delay", "5", input}));
        QVERIFY(xdotool({"key", "Return"}));
        QVERIFY2(windowGone(OpenDialogName), "the open dialog stayed");
        QVERIFY2(waitForAValueOnScreen(window), "no record came on screen");

        const QString csv = work_.filePath("sample.csv"); // appears whole: written aside, then renamed
        writeCsvThroughTheMenu(window);
        QVERIFY2(WaitFor([&] { return QFile::exists(csv); }), "no CSV was written");

        const QByteArray written = FileBytes(csv);
        QCOMPARE(written, FileBytes(MARDO_GOLDEN_CSV));
        QProcess decoder;
        decoder.start(MARDO_DECODE, {"--csv", "-", input});
        QVERIFY(decoder.waitForFinished(10000));
        QCOMPARE(decoder.exitCode(), 0);
        QCOMPARE(written, decoder.readAllStandardOutput());

        const QString picture = MARDO_SCREENSHOT_DIR "/decoded-sample.png";
        QVERIFY(QDir().mkpath(MARDO_SCREENSHOT_DIR));
        QVERIFY2(saveWindowPicture(window, picture), "no picture of the window");
        qInfo("screenshot: %s", qPrintable(picture));
        QCOMPARE(FileBytes(input), FileBytes(MARDO_SAMPLE));
    }

    // mardo-telemetry FILE: decoded at start, as the dialog would, with a
    // path relative to the working folder.
    void sampleGivenOnTheCommandLineGivesTheGoldenCsv()
    {
        XvfbSession::StopProcess(program_);
        QVERIFY(QFile::copy(MARDO_SAMPLE, work_.filePath("given.kss")));
        const QString window = driver_.startProgram({"given.kss"}, work_.path());
        QVERIFY2(!window.isEmpty(), qPrintable("the main window did not show: " + driver_.programEnd()));
        QVERIFY2(waitForAValueOnScreen(window), "no record came on screen");

        const QString csv = work_.filePath("given.csv");
        writeCsvThroughTheMenu(window);
        QVERIFY2(WaitFor([&] { return QFile::exists(csv); }), "no CSV was written");
        QCOMPARE(FileBytes(csv), FileBytes(MARDO_GOLDEN_CSV));
    }

    void cleanupTestCase()
    {
        XvfbSession::StopProcess(program_);
        xvfb_.stop();
    }
};

QTEST_GUILESS_MAIN(DecodeSampleTest)
#include "decode_sample_test.moc"
