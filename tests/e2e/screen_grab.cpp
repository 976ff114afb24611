// Pictures of the X screen named by DISPLAY: what a person would see there.
//   screen_grab FILE.png                  the whole screen
//   screen_grab FILE.png X Y W H          that rectangle of it (a window)
//   screen_grab --steady FILE.png X Y W H the rectangle once two pictures of
//                                         it a moment apart are the same but
//                                         for a blinking text cursor; 4 when
//                                         it never is
//   screen_grab --ink FILE.png X Y W H    succeeds (0) when the rectangle
//                                         shows dark pixels (text), else 3
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

constexpr int SteadyPauseMs = 200;
constexpr int SteadyGiveUpMs = 30000;
constexpr int InkPixels = 5;
constexpr int NotInk = 3;
constexpr int NeverSteady = 4;
// A text cursor may blink between two pictures of a window at rest.
constexpr int CursorPixels = 64;

int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

QImage grab(QScreen& screen, const std::optional<QRect>& area)
{
    const QPixmap picture = area ? screen.grabWindow(0, area->x(), area->y(), area->width(), area->height())
                                 : screen.grabWindow(0); // the root window
    return picture.toImage().convertToFormat(QImage::Format_RGB32);
}

int usage()
{
    std::fprintf(stderr, "usage: screen_grab [--steady|--ink] FILE.png [X Y WIDTH HEIGHT]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool steady = !arguments.isEmpty() && arguments.first() == "--steady";
    const bool ink = !arguments.isEmpty() && arguments.first() == "--ink";
    if (steady || ink)
        arguments.removeFirst();
    if (arguments.size() != 1 && arguments.size() != 5)
        return usage();
    std::optional<QRect> area;
    if (arguments.size() == 5) {
        int numbers[4];
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            numbers[i] = arguments.at(i + 1).toInt(&ok);
            if (!ok)
                return usage();
        }
        area = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;

    QImage picture = grab(*screen, area);
    if (steady) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            QThread::msleep(SteadyPauseMs);
            const QImage next = grab(*screen, area);
            if (differingPixels(next, picture) <= CursorPixels)
                break;
            if (clock.elapsed() > SteadyGiveUpMs)
                return NeverSteady;
            picture = next;
        }
    }
    if (picture.isNull() || !picture.save(arguments.first(), "PNG"))
        return 1;
    if (ink) {
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                dark += qGray(picture.pixel(x, y)) < 100;
        return dark > InkPixels ? 0 : NotInk;
    }
    return 0;
}
