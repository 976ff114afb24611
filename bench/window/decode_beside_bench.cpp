// The window while a big log is decoded beside it, offscreen: the longest
// wait of an event posted to the GUI thread every 5 ms (as input from the
// window system would wait), the first records on screen, the open to rest,
// a satellite change away and back, and the Overview opened at rest.
// Wall-clock milliseconds; the process's CPU time of the open.
//
// decode_beside_bench LOG [SATELLITE_INDEX]: LOG opened with MAX_RECORDS = 0.

#include "bench_setup.h"
#include "paint_watch.h"

#include "app/main_window.h"
#include "app/open_file_dialog.h"
#include "app/overview_commands.h"
#include "app/window_commands.h"
#include "view/bottom_line.h"
#include "view/chart_area.h"
#include "view/chart_plot.h"
#include "view/overview_window.h"
#include "view/record_line.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace mardo;
using namespace mardo::bench;

namespace {

// Answers every ask with the one LOG path, accepted, so the File Open action opens LOG without a
// dialog being shown.
class FixedAnswerDialog : public OpenFileDialog {
public:
    explicit FixedAnswerDialog(QString path) : path_(std::move(path)) {}
    OpenDialogAnswer ask(QWidget*, const QString&) override { return {true, {path_}}; }

private:
    QString path_;
};

// Posted from a thread of its own every 5 ms; the GUI thread notes how long
// each waited before it was handled.
class Probe : public QObject {
public:
    static constexpr QEvent::Type ProbeType = QEvent::User;
    // Carries the clock reading at posting time, so the handler can tell how long the event sat in
    // the GUI thread's queue.
    struct Event : QEvent {
        explicit Event(qint64 at) : QEvent(ProbeType), postedAt(at) {}
        qint64 postedAt;
    };

    explicit Probe(const QElapsedTimer& clock) : clock_(clock) {}

    // The posting thread calls postEvent with this object as receiver, so each Event is handled on
    // the thread the Probe lives on, the GUI thread in main.
    void start()
    {
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                QCoreApplication::postEvent(this, new Event(clock_.nsecsElapsed()));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // Must run before the Probe is destroyed: the thread uses this object, and a joinable
    // std::thread that is destroyed ends the program.
    void stop()
    {
        running_ = false;
        thread_.join();
    }
    void reset() { longest_ = 0; }
    double longestMs() const { return static_cast<double>(longest_) / 1e6; }

    // The wait is the handling time minus postedAt: posted at 10.0 ms and handled at 17.5 ms gives
    // 7.5 ms. Every other event type goes to QObject::event.
    bool event(QEvent* event) override
    {
        if (event->type() != ProbeType)
            return QObject::event(event);
        longest_ = std::max(longest_, clock_.nsecsElapsed() - static_cast<Event*>(event)->postedAt);
        return true;
    }

private:
    // The timer must outlive the Probe; in main it is declared first, so it is destroyed last.
    const QElapsedTimer& clock_;
    // Atomic because the posting thread reads it while the GUI thread clears it. longest_ is only
    // touched on the GUI thread.
    std::atomic<bool> running_{false};
    std::thread thread_;
    qint64 longest_ = 0;
};

// Times the handling of each event the GUI thread takes from its queue: the
// longest one is how long the thread was held at a stretch.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Only the outermost notify is timed; nested ones, such as sendEvent from a handler, count
    // inside it. An outer event of 40 ms that contains a nested one of 30 ms records 40 ms with
    // the outer event's type.
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        if (timer.nsecsElapsed() > longest_) {
            longest_ = timer.nsecsElapsed();
            longestType_ = event->type();
        }
        return handled;
    }
    // Leaves longestType_ as it is; the next event that takes more than zero time replaces it.
    void reset() { longest_ = 0; }
    double longestMs() const { return static_cast<double>(longest_) / 1e6; }
    int longestType() const { return longestType_; }

private:
    int depth_ = 0;
    qint64 longest_ = 0;
    int longestType_ = 0;
};

// User plus system time of the whole process, every thread included. The microsecond sums may pass
// one million, which the division absorbs.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double msSince(const QElapsedTimer& clock, qint64 from)
{
    return static_cast<double>(clock.nsecsElapsed() - from) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QuietOffscreenNotices();
    TimedApplication app(argc, argv);
    // Checked after the application is built, because QApplication takes its own options out of
    // argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: decode_beside_bench LOG [SATELLITE_INDEX]\n");
        return 2;
    }
    const QString log = QString::fromLocal8Bit(argv[1]);
    // Defaults to index 1; atoi gives 0 for text that is not a number.
    const int other = argc > 2 ? std::atoi(argv[2]) : 1;

    QTemporaryDir program;
    QFile settings(program.filePath("conf.ini"));
    // The settings file goes into the program folder before the window is made from that folder;
    // the process exits with 1 if it cannot be written.
    if (!settings.open(QIODevice::WriteOnly) || settings.write("MAX_RECORDS = 0\r\n") < 0)
        return 1;
    settings.close();
    WindowSetup setup = BenchSetup(program.path());
    setup.openDialog = std::make_unique<FixedAnswerDialog>(log);
    MainWindow window(std::move(setup));
    window.show();
    // The condition never holds, so this always runs the loop for the full 300 ms and lets the
    // first frame settle before timing.
    RunEventsUntil([] { return false; }, 300);

    QElapsedTimer clock;
    clock.start();
    Probe probe(clock);
    ChartDrawnWatch chart(*window.chartArea()->chart());
    chart.arm();
    probe.start();
    // Clears what start-up held the thread for, so only the open and the steps after it count.
    app.reset();
    const double cpuBefore = cpuSeconds();
    const qint64 opened = clock.nsecsElapsed();
    window.actions().MenuFileOpen->trigger();
    const bool firstDrawn = RunEventsUntil([&] { return chart.drawn(); }, 60'000);
    const double firstRecords = msSince(clock, opened);
    // Drawing comes first; the wait then goes on until decoding ends (up to 120 s) and on to idle,
    // which gives the figure for the open to rest.
    RunEventsUntil([&] { return !window.commands().files().decoding(); }, 120'000);
    RunEventsUntilIdle();
    const double toRest = msSince(clock, opened);
    // Includes the probe thread's posting, since getrusage counts all threads.
    const double cpu = cpuSeconds() - cpuBefore;
    const double longestDuringOpen = probe.longestMs();
    const double longestHeld = app.longestMs();
    const int longestHeldType = app.longestType();
    const int records = window.state().RecordCount;

    // A satellite change away and back, each to the counter painted.
    QComboBox* satellites = window.recordLine()->satelliteList();
    PaintWatch counter(*window.bottomLine()->counter());
    double change[2] = {};
    // Turn 0 moves to other and turn 1 back to index 0. setCurrentIndex does not emit activated,
    // so the signal is emitted by hand. The wait's result is not checked, so a timeout reads as
    // about 5000 ms.
    for (int i = 0; i < 2; ++i) {
        const int index = i == 0 ? other : 0;
        counter.arm();
        const qint64 at = clock.nsecsElapsed();
        satellites->setCurrentIndex(index);
        emit satellites->activated(index);
        RunEventsUntil([&] { return counter.painted(); });
        change[i] = msSince(clock, at);
    }
    // Reads RecordCount right after the signal returns, without running the loop, then goes back
    // to index 0.
    const int otherRecords = [&] {
        satellites->setCurrentIndex(other);
        emit satellites->activated(other);
        const int count = window.state().RecordCount;
        satellites->setCurrentIndex(0);
        emit satellites->activated(0);
        return count;
    }();

    // The Overview at rest, to its window painted.
    const qint64 overviewAt = clock.nsecsElapsed();
    window.actions().MnuOverview->trigger();
    QWidget* overview = window.overview().overviewWindow();
    // Attached after the trigger, before the event loop runs again.
    PaintWatch overviewPaint(*overview);
    RunEventsUntil([&] { return overviewPaint.painted(); }, 10'000);
    RunEventsUntilIdle();
    const double overviewOpen = msSince(clock, overviewAt);
    // Joins the posting thread before the figures are printed.
    probe.stop();

    std::printf("log: %s\n", argv[1]);
    std::printf("records of %s: %d, of %s: %d\n", qPrintable(satellites->itemText(0)), records,
                qPrintable(satellites->itemText(other)), otherRecords);
    std::printf("first records on screen: %.1f ms%s\n", firstRecords, firstDrawn ? "" : " (never drawn)");
    std::printf("open to rest: %.1f ms\n", toRest);
    std::printf("CPU of the open (all threads): %.1f ms\n", cpu * 1000);
    std::printf("longest wait of a posted event during the open: %.1f ms\n", longestDuringOpen);
    std::printf("longest handling of one event during the open: %.1f ms (event type %d)\n", longestHeld,
                longestHeldType);
    std::printf("satellite change away: %.1f ms, back: %.1f ms\n", change[0], change[1]);
    std::printf("Overview open at rest: %.1f ms\n", overviewOpen);
    // reset is never called after the open, so this figure also covers the satellite changes and
    // the Overview.
    std::printf("longest wait of a posted event over the whole run: %.1f ms\n", probe.longestMs());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB.
    std::printf("largest resident size: %.1f MiB; one record takes %zu bytes\n",
                static_cast<double>(usage.ru_maxrss) / 1024, sizeof(TelemetryRecord));
    return 0;
}
