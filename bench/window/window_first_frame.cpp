// Starts the window as the program does, waits for its first frame to be
// painted and flushed, prints two CLOCK_MONOTONIC readings in nanoseconds
// (entry into main, first frame) and exits. The benchmark starts it once per
// measurement and times it from before the process was created.

#include "bench_setup.h"
#include "paint_watch.h"

#include "app/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

long long MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The first paint of any widget of the window; the frame is flushed by the
// time the queued call after it runs.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget& window) : window_(window) {}
    long long at = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_) {
            seen_ = true;
            QTimer::singleShot(0, [this] {
                at = MonotonicNanoseconds();
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget& window_;
    bool seen_ = false;
};

} // namespace

int main(int argc, char* argv[])
{
    const long long mainEntry = MonotonicNanoseconds();
    mardo::bench::QuietOffscreenNotices();
    QApplication app(argc, argv);
    QApplication::setApplicationName("mardo-telemetry");

    // An empty program folder: no conf.ini, as on a first start.
    QTemporaryDir programDirectory;
    mardo::MainWindow window(mardo::BenchSetup(programDirectory.path()));
    FirstPaint firstPaint(window);
    app.installEventFilter(&firstPaint);
    window.show();
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    if (QApplication::exec() != 0 || firstPaint.at == 0) {
        std::fputs("no frame was painted\n", stderr);
        return 1;
    }
    std::printf("%lld %lld\n", mainEntry, firstPaint.at);
    return 0;
}
