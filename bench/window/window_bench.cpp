// The window, offscreen: start-up to the first frame, a decode run from the
// File command to the chart drawn, a typed call-sign character, a channel
// selection's redraw, a browse step, and the chart's replot alone.
// Wall-clock milliseconds.

#include "bench_setup.h"
#include "paint_watch.h"

#include "app/decoder_log_window.h"
#include "app/main_window.h"
#include "app/open_file_dialog.h"
#include "app/overview_commands.h"
#include "app/window_commands.h"
#include "core/channel_limits.h"
#include "core/vector_registers.h"
#include "view/bottom_line.h"
#include "view/channel_grid.h"
#include "view/chart_area.h"
#include "view/chart_interaction.h"
#include "view/chart_plot.h"
#include "view/key_state.h"
#include "view/record_line.h"
#include "view/record_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

extern char** environ;

using namespace mardo;
using namespace mardo::bench;

namespace {

constexpr int Beacons = 1000;

// Shift as the benchmark holds it: down and newly pressed at every query.
class BenchKeys : public KeyStateSource {
public:
    bool shiftDown = false;
    std::int16_t asyncKeyState(int virtualKey) override
    {
        return virtualKey == VirtualKeyShift && shiftDown ? KeyDownAndNewlyPressed : KeyUp;
    }
};

// Chooses the same file every time it is asked.
class FixedAnswerDialog : public OpenFileDialog {
public:
    explicit FixedAnswerDialog(QString path) : path_(std::move(path)) {}
    OpenDialogAnswer ask(QWidget*, const QString&) override { return {true, {path_}}; }

private:
    QString path_;
};

// The records a run keeps: the 1000 beacons of the generated log, or
// WINDOW_BENCH_RECORDS for a log given in WINDOW_BENCH_LOG.
int ExpectedRecords()
{
    bool ok = false;
    const int given = qEnvironmentVariableIntValue("WINDOW_BENCH_RECORDS", &ok);
    return ok ? given : Beacons;
}

// The generated KISS log of 1000 T1OFK beacons: from WINDOW_BENCH_LOG when
// set, else made once into a temporary folder.
QString WindowLog()
{
    static QTemporaryDir folder;
    static QString path;
    if (!path.isEmpty())
        return path;
    if (const QByteArray given = qgetenv("WINDOW_BENCH_LOG"); !given.isEmpty()) {
        path = QFile::decodeName(given);
        return path;
    }
    path = folder.filePath("window-1000.kss");
    const int status =
        QProcess::execute("python3", {QStringLiteral(MARDO_SOURCE_DIR "/bench/window/make_window_log.py"), path,
                                      "--beacons", QString::number(Beacons)});
    if (status != 0)
        path.clear();
    return path;
}

// A started, shown window with the injected keys, the open dialog answering
// the window log, and that log decoded once.
struct ShownWindow {
    QTemporaryDir programDirectory;
    BenchKeys* keys = nullptr;
    std::unique_ptr<MainWindow> window;

    ShownWindow()
    {
        auto owned = std::make_unique<BenchKeys>();
        keys = owned.get();
        // WINDOW_BENCH_MAX_RECORDS=N puts MAX_RECORDS = N into conf.ini.
        if (const QByteArray limit = qgetenv("WINDOW_BENCH_MAX_RECORDS"); !limit.isEmpty()) {
            QFile settings(programDirectory.filePath("conf.ini"));
            if (settings.open(QIODevice::WriteOnly))
                settings.write("MAX_RECORDS = " + limit + "\r\n");
        }
        WindowSetup setup = BenchSetup(programDirectory.path());
        setup.keys = std::move(owned);
        setup.openDialog = std::make_unique<FixedAnswerDialog>(WindowLog());
        window = std::make_unique<MainWindow>(std::move(setup));
        window->show();
        RunEventsUntil([] { return false; }, 200); // let the first frame settle
    }

    ChartPlot& chart() const { return *window->chartArea()->chart(); }

    // Runs "Open Kissfile" ("Open SatNOGS CSV" for a .csv given in
    // WINDOW_BENCH_LOG) and waits for the chart; false when it never came.
    bool openAndDraw(ChartDrawnWatch& watch)
    {
        watch.arm();
        if (WindowLog().endsWith(".csv"))
            window->commands().openSatnogsFiles();
        else
            window->commands().openKissFiles();
        return RunEventsUntil([&] { return watch.drawn(); });
    }

    // The same, as the start of a benchmark, which is skipped when it fails.
    bool openAndDraw(ChartDrawnWatch& watch, benchmark::State& state)
    {
        if (openAndDraw(watch))
            return true;
        state.SkipWithError("the log was not charted");
        return false;
    }
};

// What a timed decode run waits for.
enum class RunEnd { ChartDrawn, WindowAtRest };

// "Open Kissfile" once per iteration with the hidden log emptied before each
// (untimed), through to the chart drawn or on to the window at rest; then
// every beacon must have been kept. False when a run failed and the
// benchmark is skipped.
bool TimeDecodeRuns(ShownWindow& shown, benchmark::State& state, RunEnd end)
{
    ChartDrawnWatch watch(shown.chart());
    for (auto _ : state) {
        state.PauseTiming();
        shown.window->clearLog();
        state.ResumeTiming();
        if (!shown.openAndDraw(watch, state))
            return false;
        if (end == RunEnd::WindowAtRest)
            RunEventsUntilIdle();
    }
    if (shown.window->state().RecordCount != ExpectedRecords())
        state.SkipWithError("the run did not keep every beacon");
    return true;
}

void StartUpFreshProcess(benchmark::State& state)
{
    const std::string helper = (QCoreApplication::applicationDirPath() + "/window_first_frame").toStdString();
    for (auto _ : state) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        char* argv[] = {const_cast<char*>(helper.c_str()), nullptr};
        timespec before{};
        clock_gettime(CLOCK_MONOTONIC, &before);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, helper.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        std::string output;
        char buffer[256];
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, static_cast<std::size_t>(got));
        close(pipeEnds[0]);
        int status = 0;
        if (spawned == 0)
            waitpid(child, &status, 0);
        long long mainEntry = 0;
        long long firstFrame = 0;
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(output.c_str(), "%lld %lld", &mainEntry, &firstFrame) != 2) {
            state.SkipWithError("the start-up helper did not report a frame");
            return;
        }
        const long long start = static_cast<long long>(before.tv_sec) * 1000000000LL + before.tv_nsec;
        state.SetIterationTime(static_cast<double>(firstFrame - start) / 1e9);
        state.counters["from_main_ms"] = static_cast<double>(firstFrame - mainEntry) / 1e6;
    }
}
BENCHMARK(StartUpFreshProcess)->UseManualTime()->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond);

// A second window in a warm process: construction, start-up, show, first paint.
void StartUpInProcess(benchmark::State& state)
{
    QTemporaryDir programDirectory;
    for (auto _ : state) {
        auto window = std::make_unique<MainWindow>(BenchSetup(programDirectory.path()));
        bool shown = false;
        {
            PaintWatch painted(*window);
            window->show();
            shown = RunEventsUntil([&] { return painted.painted(); });
        }
        QCoreApplication::processEvents(); // the flush after the paint
        state.PauseTiming();
        window.reset(); // closing is no part of starting
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the window was never painted");
            return;
        }
    }
}
BENCHMARK(StartUpInProcess)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);

// "Open Kissfile" on a log of 1000 beacons, through to the bar chart drawn.
// Arg 0: every run starts with the hidden log empty, as the first run of a
// session; 1: the log keeps what the earlier runs wrote (the KISS reader only
// appends to it), as when one file is opened again and again.
void DecodeRunToChart(benchmark::State& state)
{
    ShownWindow shown;
    if (WindowLog().isEmpty()) {
        state.SkipWithError("no window log");
        return;
    }
    const bool freshLog = state.range(0) == 0;
    ChartDrawnWatch watch(shown.chart());
    for (auto _ : state) {
        if (freshLog) {
            state.PauseTiming();
            shown.window->clearLog();
            state.ResumeTiming();
        }
        if (!shown.openAndDraw(watch)) {
            state.SkipWithError("the chart was never drawn");
            return;
        }
    }
    if (shown.window->state().RecordCount != ExpectedRecords() || shown.chart().rowCount() != ExpectedRecords())
        state.SkipWithError("the run did not chart every beacon");
    shown.window->actions().MnuDecoderLog->trigger();
    const auto* log = shown.window->findChild<DecoderLogWindow*>("DecoderLog");
    state.counters["log_lines"] = static_cast<double>(log->lines()->model()->rowCount());
}
BENCHMARK(DecodeRunToChart)
    ->ArgName("log_kept")
    ->DenseRange(0, 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

// "Open Kissfile" as above with the hidden log emptied before each run, the
// Overview window closed (arg 0) or open (arg 1): what the overview of all
// satellites adds to a run.
void DecodeRunWithOverview(benchmark::State& state)
{
    ShownWindow shown;
    if (WindowLog().isEmpty()) {
        state.SkipWithError("no window log");
        return;
    }
    const bool overviewOpen = state.range(0) == 1;
    if (overviewOpen)
        shown.window->overview().showOverview();
    if (!TimeDecodeRuns(shown, state, RunEnd::ChartDrawn))
        return;
    if ((shown.window->overview().overviewWindow() != nullptr) != overviewOpen)
        state.SkipWithError("the overview is not as asked");
}
BENCHMARK(DecodeRunWithOverview)
    ->ArgName("overview")
    ->DenseRange(0, 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

// "Open Kissfile" through to the window at rest: the chart drawn and every
// step the run leaves for later done. The first open of the process is the
// one a user waits for after starting the window with a big log.
void DecodeRunToIdle(benchmark::State& state)
{
    ShownWindow shown;
    if (WindowLog().isEmpty()) {
        state.SkipWithError("no window log");
        return;
    }
    TimeDecodeRuns(shown, state, RunEnd::WindowAtRest);
}
BENCHMARK(DecodeRunToIdle)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);

// A character typed into the satellite's call sign: the last file decoded
// again for the new text, through to the counter painted. Arg 0: "X" after
// the call sign, a satellite without beacons; 1: Backspace back to T1OFK,
// through to the chart drawn too.
void SatelliteKeystroke(benchmark::State& state)
{
    ShownWindow shown;
    ChartDrawnWatch watch(shown.chart());
    if (!shown.openAndDraw(watch, state))
        return;
    const bool back = state.range(0) == 1;
    QLineEdit* callSign = shown.window->recordLine()->satelliteList()->lineEdit();
    callSign->setFocus();
    callSign->end(false);
    PaintWatch counter(*shown.window->bottomLine()->counter());
    const auto type = [&](Qt::Key key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(callSign, &press);
        QCoreApplication::sendEvent(callSign, &release);
    };
    for (auto _ : state) {
        if (back) {
            state.PauseTiming();
            type(Qt::Key_X, "X");
            RunEventsUntil([&] { return false; }, 20);
            state.ResumeTiming();
        }
        counter.arm();
        watch.arm();
        back ? type(Qt::Key_Backspace, {}) : type(Qt::Key_X, "X");
        if (!RunEventsUntil([&] { return counter.painted() && (!back || watch.drawn()); })) {
            state.SkipWithError("the view was never brought up to date");
            return;
        }
        if (!back) {
            state.PauseTiming();
            type(Qt::Key_Backspace, {});
            RunEventsUntil([&] { return false; }, 20);
            state.ResumeTiming();
        }
    }
    if (shown.window->satelliteText() != "T1OFK" || shown.window->state().RecordCount == 0)
        state.SkipWithError("the call sign did not come back to T1OFK");
}
BENCHMARK(SatelliteKeystroke)
    ->ArgName("typed_x_backspace")
    ->DenseRange(0, 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

// Selecting a channel with 1000 records: arg 0 single bars, 1 single lines,
// 2 a group of three (bars).
void ChannelSelection(benchmark::State& state)
{
    ShownWindow shown;
    ChartDrawnWatch watch(shown.chart());
    if (!shown.openAndDraw(watch, state))
        return;
    const bool group = state.range(0) == 2;
    shown.window->chartArea()->styleBox()->setChecked(state.range(0) != 1);
    RunEventsUntil([] { return false; }, 50);
    shown.keys->shiftDown = group;
    // Channels to click by turns, so each selection charts other values.
    const int channels[2] = {group ? 11 : 3, group ? 22 : 21};
    int turn = 0;
    for (auto _ : state) {
        watch.arm();
        shown.window->grid()->selector(channels[turn++ % 2])->click();
        if (!RunEventsUntil([&] { return watch.drawn(); })) {
            state.SkipWithError("the chart was never drawn");
            return;
        }
    }
    if (shown.chart().seriesCount() != (group ? 3 : 1) || shown.chart().rowCount() != ExpectedRecords())
        state.SkipWithError("the selection did not chart what it should");
}
BENCHMARK(ChannelSelection)
    ->ArgName("single_bars_lines_group")
    ->DenseRange(0, 2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

// One step of the browsing scroll bar, through to the counter painted.
void BrowseStep(benchmark::State& state)
{
    ShownWindow shown;
    ChartDrawnWatch watch(shown.chart());
    if (!shown.openAndDraw(watch, state))
        return;
    QScrollBar* browser = shown.window->bottomLine()->browser();
    PaintWatch counter(*shown.window->bottomLine()->counter());
    for (auto _ : state) {
        counter.arm();
        browser->setValue(browser->value() % ExpectedRecords() + 1);
        if (!RunEventsUntil([&] { return counter.painted(); })) {
            state.SkipWithError("the counter was never painted");
            return;
        }
    }
}
BENCHMARK(BrowseStep)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);

// One record into the grid and the grid painted at once: without limits
// (arg 0), and with limits on every channel that put about half the values of
// each record out of yellow or red (arg 1). The difference is the colouring.
void ShowRecordColoured(benchmark::State& state)
{
    ShownWindow shown;
    ChartDrawnWatch watch(shown.chart());
    if (!shown.openAndDraw(watch, state))
        return;
    LimitsTable limits;
    const TelemetryState& telemetry = shown.window->state();
    for (int channel = 0; channel < ChannelCount; ++channel) {
        // Bounds around the channel's value in record 1: neighbouring records fall on either side.
        const double value = telemetry.store.slot(1).Values[static_cast<std::size_t>(channel)];
        limits.set("", channel, ChannelBounds{value - 2, value - 1, value + 1, value + 2});
    }
    const SatelliteLimits& bounds = limits.common();
    shown.window->view().setLimits(state.range(0) == 1 ? &bounds : nullptr);
    int n = 1;
    for (auto _ : state) {
        n = n % telemetry.RecordCount + 1;
        shown.window->view().ShowRecord(n);
        shown.window->grid()->repaint();
    }
    shown.window->view().setLimits(nullptr);
}
BENCHMARK(ShowRecordColoured)
    ->ArgName("limits")
    ->DenseRange(0, 1)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5);

// The chart's own redraw of what it shows, painted at once: arg as in
// ChannelSelection.
void ChartReplot(benchmark::State& state)
{
    ShownWindow shown;
    ChartDrawnWatch watch(shown.chart());
    if (!shown.openAndDraw(watch, state))
        return;
    shown.window->chartArea()->styleBox()->setChecked(state.range(0) != 1);
    shown.keys->shiftDown = state.range(0) == 2;
    watch.arm();
    shown.window->grid()->selector(state.range(0) == 2 ? 11 : 3)->click();
    RunEventsUntil([&] { return watch.drawn(); });
    for (auto _ : state)
        shown.chart().replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(ChartReplot)
    ->ArgName("single_bars_lines_group")
    ->DenseRange(0, 2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

// Charts channel 3 (single, bars or lines) or the group of 10 to 12 (bars) and
// waits for it: the start of the exploring benchmarks. Charts 3 and 4 are the
// single bars and lines on the time axis.
bool ChartForExploring(ShownWindow& shown, ChartDrawnWatch& watch, int chart)
{
    const bool time = chart >= 3;
    if (time)
        chart -= 3;
    shown.window->chartArea()->styleBox()->setChecked(chart != 1);
    RunEventsUntil([] { return false; }, 50);
    shown.keys->shiftDown = chart == 2;
    watch.arm();
    shown.window->grid()->selector(chart == 2 ? 11 : 3)->click();
    shown.keys->shiftDown = false;
    if (!RunEventsUntil([&] { return watch.drawn(); }) || shown.chart().seriesCount() != (chart == 2 ? 3 : 1))
        return false;
    if (!time)
        return true;
    watch.arm();
    shown.chart().setChartAxis(ChartAxis::Time);
    return RunEventsUntil([&] { return watch.drawn(); }) && shown.chart().chartAxis() == ChartAxis::Time;
}

void SendMouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// One frame of exploring the chart, from the event to the chart painted.
// Args: the action (0 a wheel notch, in and out by turns; 1 a drag step of
// 40 pixels, left and right by turns; 2 a hover move from one record to
// another) and the chart (0 single bars, 1 single lines, 2 group of three;
// 3 and 4 single bars and lines on the time axis).
void ChartExplore(benchmark::State& state)
{
    ShownWindow shown;
    ChartDrawnWatch watch(shown.chart());
    if (!shown.openAndDraw(watch, state))
        return;
    if (!ChartForExploring(shown, watch, static_cast<int>(state.range(1)))) {
        state.SkipWithError("the chart to explore was not drawn");
        return;
    }
    ChartPlot& chart = shown.chart();
    const QRect area = chart.axisRect()->rect();
    const QPointF middle = area.center();
    const QPointF left = middle - QPointF(area.width() / 5.0, 0);
    const QPointF right = middle + QPointF(area.width() / 5.0, 0);
    const long action = static_cast<long>(state.range(0));
    if (action == 1)
        SendMouse(chart, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    int turn = 0;
    for (auto _ : state) {
        const bool odd = turn++ % 2 != 0;
        if (action == 0) {
            QWheelEvent wheel(middle, chart.mapToGlobal(middle), QPoint(), QPoint(0, odd ? -120 : 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&chart, &wheel);
            chart.replot(QCustomPlot::rpImmediateRefresh);
        } else if (action == 1) {
            SendMouse(chart, QEvent::MouseMove, odd ? middle : middle - QPointF(40, 0), Qt::NoButton, Qt::LeftButton);
            chart.replot(QCustomPlot::rpImmediateRefresh);
        } else {
            SendMouse(chart, QEvent::MouseMove, odd ? left : right, Qt::NoButton, Qt::NoButton);
            chart.repaint();
        }
    }
    if (action == 1)
        SendMouse(chart, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
    if (action == 2 && shown.window->findChild<ChartExplorer*>("ChartExplorer")->hoveredRow() == 0)
        state.SkipWithError("nothing was hovered");
}
BENCHMARK(ChartExplore)
    ->ArgNames({"zoom_pan_hover", "single_bars_lines_group_timebars_timelines"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

// The context menu's "Time" on a chart just drawn, to the time chart
// painted; first arg as the chart of ChartExplore. A run's receive times are
// read at its first switch and kept for its later charts: the second arg 1
// starts a run anew before each switch (the first switch of a run), 0 does
// not (any later switch).
void AxisSwitch(benchmark::State& state)
{
    ShownWindow shown;
    ChartDrawnWatch watch(shown.chart());
    if (!shown.openAndDraw(watch, state))
        return;
    const int chart = static_cast<int>(state.range(0));
    const bool firstOfRun = state.range(1) == 1;
    ChartExplorer& explorer = *shown.window->findChild<ChartExplorer*>("ChartExplorer");
    for (auto _ : state) {
        state.PauseTiming();
        explorer.rowsAction()->trigger();
        if (firstOfRun)
            shown.window->refreshView();
        if (!ChartForExploring(shown, watch, chart)) {
            state.SkipWithError("the chart was not drawn");
            return;
        }
        state.ResumeTiming();
        explorer.timeAction()->trigger();
        shown.chart().replot(QCustomPlot::rpImmediateRefresh);
    }
    if (shown.chart().chartAxis() != ChartAxis::Time || shown.chart().plottableCount() == 0)
        state.SkipWithError("no time chart");
}
BENCHMARK(AxisSwitch)
    ->ArgNames({"single_bars_lines_group", "first_of_run"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietOffscreenNotices();
    QApplication app(argc, argv);
    ClearUpperVectorRegisters(); // as the window's own start does
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
