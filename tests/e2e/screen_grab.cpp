// Pictures of the X screen named by DISPLAY: what a person would see there.
//   screen_grab FILE.png                  the whole screen
//   screen_grab FILE.png X Y W H          that rectangle of it (a window)
//   screen_grab --steady FILE.png X Y W H the rectangle once two pictures of
//                                         it a moment apart are the same but
//                                         for a blinking text cursor; 4 when
//                                         it never is (in 30 s)
//   screen_grab --changed OLD.png FILE.png X Y W H
//                                         the same, once the rectangle is no
//                                         longer as OLD.png shows it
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
    std::fprintf(stderr, "usage: screen_grab [--steady|--changed OLD.png|--ink] FILE.png [X Y WIDTH HEIGHT]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0).startsWith("--") ? arguments.value(0) : QString();
    if (!mode.isEmpty() && mode != "--steady" && mode != "--changed" && mode != "--ink")
        return usage();
    if (!mode.isEmpty())
        arguments.removeFirst();
    QImage old;
    if (mode == "--changed" && !arguments.isEmpty()) {
        old = QImage(arguments.takeFirst()).convertToFormat(QImage::Format_RGB32);
        if (old.isNull())
            return usage();
    }
    const bool steady = mode == "--steady" || mode == "--changed";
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
    QElapsedTimer clock;
    clock.start();
    while (!old.isNull() && differingPixels(picture, old) <= CursorPixels) {
        if (clock.elapsed() > SteadyGiveUpMs)
            return NeverSteady;
        QThread::msleep(SteadyPauseMs);
        picture = grab(*screen, area);
    }
    if (steady) {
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
    if (mode == "--ink") {
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                dark += qGray(picture.pixel(x, y)) < 100;
        return dark > InkPixels ? 0 : NotInk;
    }
    return 0;
}
