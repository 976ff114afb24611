// The limits' colours of the real program on a virtual X screen: sample.kss
// given on the command line, samples/limits.ini as the user's limits. The
// main window shows value boxes out of limits in amber and dark red and the
// bands of the charted Battery Voltage behind its bars, over its values only;
// then the Overview
// window, opened with its key, shows the Battery Voltage of each satellite
// on the colour of its limits: amber for T1OFK, T3TYB, T4ATA, T5SNG and
// T7ADM, dark red with white text for T6NZR, white for T2YRC and T8GBS. The
// windows are kept as build/screenshots/limits-window.png and overview.png.

#include "window_driver.h"

#include "view/limit_colours.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace mardo::test;

namespace {

constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;
const QString OverviewName = "^MARDO Constellation$";
// A pixel line of a cell filled with a limits colour holds at least this
// many pixels of it (a cell is some 60 pixels wide, its text takes some).
constexpr int BandPixels = 12;

// Rows of one limits colour, top to bottom, in pixels of the window.
struct Band {
    QColor colour;
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

// The bands of amber and dark red in picture, in order from the top.
std::vector<Band> colourBands(const QImage& picture)
{
    std::vector<Band> bands;
    for (int y = 0; y < picture.height(); ++y) {
        std::optional<Band> line;
        for (const QColor& colour : {mardo::YellowBoxBackground, mardo::RedBoxBackground}) {
            int count = 0;
            int left = picture.width();
            int right = -1;
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) == colour.rgb()) {
                    ++count;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            if (count >= BandPixels)
                line = Band{colour, y, y, left, right};
        }
        if (!line)
            continue;
        if (!bands.empty() && bands.back().colour == line->colour && bands.back().bottom == y - 1) {
            Band& band = bands.back();
            band.bottom = y;
            band.left = std::min(band.left, line->left);
            band.right = std::max(band.right, line->right);
        } else {
            bands.push_back(*line);
        }
    }
    return bands;
}

} // namespace

class LimitsColoursTest : public QObject {
    Q_OBJECT

    XvfbSession xvfb_{ScreenWidth, ScreenHeight};
    QTemporaryDir work_;
    QProcess program_;
    WindowDriver driver_{xvfb_, program_};
    QString window_; // the main window, once shown

    // Ctrl+Shift+O on the main window until the overview shows: a key that
    // lands while the window still decodes its file can come to nothing.
    QString openOverview(const QString& window)
    {
        QString overview;
        WaitFor([&] {
            if (!driver_.xdotool({"windowfocus", "--sync", window}) || !driver_.xdotool({"key", "ctrl+shift+o"}))
                return !driver_.programRunning();
            WaitFor(
                [&] {
                    const auto found = driver_.xdotool({"search", "--onlyvisible", "--name", OverviewName});
                    if (found && !found->isEmpty())
                        overview = found->split('\n').first();
                    return !overview.isEmpty();
                },
                MenuAnswerMs);
            return !overview.isEmpty() || !driver_.programRunning();
        });
        return overview;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(xvfb_.start(), "could not start Xvfb on a free display");
        QVERIFY(work_.isValid());
        QVERIFY(QFile::copy(MARDO_SAMPLE, work_.filePath("sample.kss")));
        QVERIFY(QDir().mkpath(work_.filePath("config/mardo-telemetry")));
        QVERIFY(QFile::copy(MARDO_LIMITS, work_.filePath("config/mardo-telemetry/limits.ini")));
    }

    void mainWindowShowsTheColoursOfItsLimits()
    {
        window_ = driver_.startProgram({"sample.kss"}, work_.path(), {{"XDG_CONFIG_HOME", work_.filePath("config")}});
        QVERIFY2(!window_.isEmpty(), qPrintable("the main window did not show: " + driver_.programEnd()));

        // The grid is the window's upper part, the chart its lower half. The
        // first record has boxes out of limits (3V3 Bus Voltage below its
        // yellow bound); Battery Voltage is charted, the amber bands beside
        // the tops of its bars. Its values (3949 to 4159 mV) lie at most
        // 9 mV beyond red: the bars standing from zero show no red band
        // below them.
        QImage picture;
        int boxes = 0;
        int redBand = 0;
        int yellowBand = 0;
        const QString screenFile = work_.filePath("screen.png");
        const bool shown = WaitFor([&] {
            const auto geometry = driver_.windowGeometry(window_);
            const auto screen = xvfb_.grabScreen(screenFile);
            if (!geometry || !screen)
                return false;
            picture = screen->copy(*geometry);
            const QRect grid(0, 0, picture.width(), picture.height() * 2 / 5);
            const QRect chart(0, picture.height() / 2, picture.width(), picture.height() / 2);
            boxes =
                PixelsOf(picture, grid, mardo::YellowBoxBackground) + PixelsOf(picture, grid, mardo::RedBoxBackground);
            redBand = PixelsOf(picture, chart, mardo::RedBand);
            yellowBand = PixelsOf(picture, chart, mardo::YellowBand);
            return boxes >= 200 && redBand < 1000 && yellowBand >= 100;
        });
        QVERIFY(QDir().mkpath(MARDO_SCREENSHOT_DIR));
        picture.save(MARDO_SCREENSHOT_DIR "/limits-window.png", "PNG");
        QVERIFY2(shown, qPrintable(QString("out-of-limits box pixels %1, red band %2, amber band %3")
                                       .arg(boxes)
                                       .arg(redBand)
                                       .arg(yellowBand)));
    }

    void batteryVoltagesShowTheColoursOfTheirLimits()
    {
        QVERIFY(!window_.isEmpty());
        const QString overview = openOverview(window_);
        QVERIFY2(!overview.isEmpty(), qPrintable("the overview did not show: " + driver_.programEnd()));

        // Waits for the rows of the whole file: six coloured cells.
        QImage picture;
        std::vector<Band> bands;
        const QString screenFile = work_.filePath("screen.png");
        const bool shown = WaitFor([&] {
            const auto geometry = driver_.windowGeometry(overview);
            const auto screen = xvfb_.grabScreen(screenFile);
            if (!geometry || !screen)
                return false;
            picture = screen->copy(*geometry);
            bands = colourBands(picture);
            return bands.size() == 6;
        });
        QVERIFY(QDir().mkpath(MARDO_SCREENSHOT_DIR));
        picture.save(MARDO_SCREENSHOT_DIR "/overview.png", "PNG");
        QVERIFY2(shown, qPrintable(QString("%1 coloured bands on the overview, not 6").arg(bands.size())));

        // Rows 0, 2, 3, 4, 5 and 6: one row's height apart but for the
        // white T2YRC between the first two; red for T6NZR alone.
        const QColor expected[] = {mardo::YellowBoxBackground, mardo::YellowBoxBackground, mardo::YellowBoxBackground,
                                   mardo::YellowBoxBackground, mardo::RedBoxBackground,    mardo::YellowBoxBackground};
        const int pitch = bands[2].top - bands[1].top;
        QVERIFY(pitch > 5);
        const int rowOf[] = {0, 2, 3, 4, 5, 6};
        for (std::size_t i = 0; i < bands.size(); ++i) {
            QCOMPARE(bands[i].colour, expected[i]);
            QCOMPARE(bands[i].top - bands[0].top, rowOf[i] * pitch);
            // All in the Battery Voltage column.
            QVERIFY(std::abs(bands[i].left - bands[0].left) <= 1);
            QVERIFY(std::abs(bands[i].right - bands[0].right) <= 1);
        }
        const auto cellOf = [&](int row) {
            return QRect(bands[0].left, bands[0].top + row * pitch, bands[0].right - bands[0].left + 1,
                         bands[0].bottom - bands[0].top + 1);
        };
        // T6NZR's value in white on red; T2YRC's and T8GBS's cells white.
        QVERIFY(PixelsOf(picture, cellOf(5), mardo::RedBoxText) > 5);
        for (const int inside : {1, 7}) {
            const QRect cell = cellOf(inside);
            QVERIFY2(PixelsOf(picture, cell, Qt::white) > cell.width() * cell.height() / 2,
                     qPrintable(QString("row %1 is not white").arg(inside)));
        }
    }

    void cleanupTestCase()
    {
        XvfbSession::StopProcess(program_);
        xvfb_.stop();
    }
};

QTEST_GUILESS_MAIN(LimitsColoursTest)
#include "limits_colours_test.moc"
