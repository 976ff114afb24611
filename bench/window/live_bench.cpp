// Live reception under a flood: a local KISS server pushes T1OFK beacons at a
// steady rate (10,000 frames/s unless LIVE_BENCH_RATE says otherwise) for
// LIVE_BENCH_SECONDS (10), with the window connected, its store full after a
// tenth of a second and the oldest record leaving for each new one. Meanwhile
// an input event is posted every 20 ms; the figures are how long each waited
// until the window handled it, how often the chart was redrawn, and whether
// the window kept up with the frames.
//
// LIVE_BENCH_FLOOD=1 floods instead: frames of one byte as fast as the
// socket takes them for LIVE_BENCH_SECONDS, the decoder log growing by a line
// per frame; the figures add the window's memory, which the log's budget
// must hold under 200 MB, and how long input events waited meanwhile.
//
// LIVE_BENCH_SATELLITES=8 sends the beacons of the eight satellites in turn
// instead of T1OFK's alone, and LIVE_BENCH_MAX_RECORDS sets MAX_RECORDS (0:
// every record kept): the memory of N records of eight satellites beside
// that of N records of one.

#include "bench_setup.h"

#include "app/connect_dialog.h"
#include "app/decoder_log.h"
#include "app/live_session.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "core/mardo_satellites.h"
#include "tests/support/beacon_builder.h"
#include "view/bottom_line.h"
#include "view/chart_area.h"
#include "view/chart_plot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace mardo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int TickMs = 10;
constexpr int ProbeMs = 20;

int environmentNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// 1000 different beacons as KISS frames of one length each (no byte needs
// an escape), one after the other, of the first `satellites` satellites in turn.
constexpr std::size_t FrameBytes = 1 + 1 + 112 + 1;

std::string beaconRun(int satellites)
{
    std::string run;
    for (int n = 0; n < 1000; ++n) {
        test::BeaconBuilder beacon(112, MardoSatellites[static_cast<std::size_t>(n % satellites)]);
        for (int at = 25; at <= 112; ++at)
            beacon.at(at) = static_cast<std::uint8_t>((n * 7 + at * 13) % 0xC0);
        run += '\xC0';
        run += '\0'; // a data frame
        for (const std::uint8_t byte : beacon.bytes()) {
            if (byte == 0xC0)
                run += "\xDB\xDC";
            else if (byte == 0xDB)
                run += "\xDB\xDD";
            else
                run += static_cast<char>(byte);
        }
        run += '\xC0';
    }
    if (run.size() != 1000 * FrameBytes)
        std::abort(); // a byte needed an escape: the frames would not line up
    return run;
}

// Sends `total` frames at `rate` frames/s in 10 ms ticks to the first client.
void serve(int listener, int rate, long long total, int satellites, std::atomic<bool>& sent, std::atomic<bool>& finish)
{
    const int client = ::accept(listener, nullptr, nullptr);
    const std::string run = beaconRun(satellites);
    const long long perTick = std::max(1, rate * TickMs / 1000);
    const auto start = Clock::now();
    long long done = 0;
    for (long long tick = 0; done < total; ++tick) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(tick * TickMs));
        for (long long i = 0; i < perTick && done < total; ++i, ++done) {
            const std::size_t at = static_cast<std::size_t>(done % 1000) * FrameBytes;
            if (::send(client, run.data() + at, FrameBytes, MSG_NOSIGNAL) != static_cast<ssize_t>(FrameBytes))
                done = total;
        }
    }
    sent = true;
    while (!finish)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(client);
}

// Frames of one byte (a type byte alone) for seconds, as fast as the socket
// takes them; sentFrames counts them.
void flood(int listener, int seconds, std::atomic<long long>& sentFrames, std::atomic<bool>& sent,
           std::atomic<bool>& finish)
{
    const int client = ::accept(listener, nullptr, nullptr);
    std::string run;
    for (int i = 0; i < 32768; ++i)
        run += std::string("\0\xC0", 2);
    // The first frame needs its opening FEND; every later one shares the previous frame's.
    const bool opened = ::send(client, "\xC0", 1, MSG_NOSIGNAL) == 1;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (opened && Clock::now() < end) {
        if (::send(client, run.data(), run.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(run.size()))
            break;
        sentFrames += 32768;
    }
    sent = true;
    while (!finish)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(client);
}

// A line of /proc/self/status in MB, e.g. VmRSS or VmHWM (the peak).
double memoryMb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// Notes when each posted probe is handled.
class ProbeTarget : public QObject {
public:
    std::vector<double> waits; // milliseconds
    std::vector<Clock::time_point> posted;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F35) {
            const auto wait = Clock::now() - posted.at(waits.size());
            waits.push_back(std::chrono::duration<double, std::milli>(wait).count());
            return true;
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rate = environmentNumber("LIVE_BENCH_RATE", 10000);
    const int seconds = environmentNumber("LIVE_BENCH_SECONDS", 10);
    const bool flooding = qEnvironmentVariableIntValue("LIVE_BENCH_FLOOD") != 0;
    const int satellites = std::min<int>(environmentNumber("LIVE_BENCH_SATELLITES", 1), MardoSatellites.size());
    const QByteArray maxRecords = qgetenv("LIVE_BENCH_MAX_RECORDS");
    long long total = static_cast<long long>(rate) * seconds;

    QTemporaryDir programDirectory;
    QFile settings(programDirectory.filePath("conf.ini"));
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write("LIVE_PATH = " + QFile::encodeName(programDirectory.path()) + "\r\n" +
                       (maxRecords.isEmpty() ? QByteArray() : "MAX_RECORDS = " + maxRecords + "\r\n")) < 0)
        return 1;
    settings.close();
    MainWindow window(BenchSetup(programDirectory.path()));
    window.show();

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    std::atomic<bool> sent = false;
    std::atomic<bool> finish = false;
    std::atomic<long long> floodFrames = 0;
    std::thread server =
        flooding ? std::thread(flood, listener, seconds, std::ref(floodFrames), std::ref(sent), std::ref(finish))
                 : std::thread(serve, listener, rate, total, satellites, std::ref(sent), std::ref(finish));
    const double startMb = memoryMb("VmRSS");

    ProbeTarget probe;
    QLineEdit* counter = window.bottomLine()->counter();
    counter->installEventFilter(&probe);
    int replots = 0;
    double longestGapMs = 0;
    Clock::time_point lastReplot;
    QObject::connect(window.chartArea()->chart(), &QCustomPlot::afterReplot, [&] {
        const auto now = Clock::now();
        if (replots++ > 0)
            longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - lastReplot).count());
        lastReplot = now;
    });

    LiveSession& live = *window.findChild<LiveSession*>("LiveSession");
    live.start({"127.0.0.1", ntohs(address.sin_port)});
    const auto start = Clock::now();
    Clock::time_point sendEnd;
    long long framesAtSendEnd = 0;
    QTimer probes;
    probes.setInterval(ProbeMs);
    QObject::connect(&probes, &QTimer::timeout, [&] {
        if (sent && sendEnd == Clock::time_point{}) {
            sendEnd = Clock::now();
            if (flooding)
                total = floodFrames;
            framesAtSendEnd = live.framesReceived();
        }
        if (sendEnd != Clock::time_point{}) {
            if (live.framesReceived() >= total || Clock::now() - sendEnd > std::chrono::seconds(30))
                app.quit();
            return;
        }
        probe.posted.push_back(Clock::now());
        QCoreApplication::postEvent(counter, new QKeyEvent(QEvent::KeyPress, Qt::Key_F35, Qt::NoModifier));
    });
    probes.start();
    app.exec();
    const auto end = Clock::now();
    finish = true;
    server.join();
    ::close(listener);

    const double sendSeconds = std::chrono::duration<double>(sendEnd - start).count();
    const double allSeconds = std::chrono::duration<double>(end - start).count();
    const std::string pace =
        flooding ? "of one byte, as fast as the socket took them," : "at " + std::to_string(rate) + " frames/s";
    std::printf("frames sent: %lld %s over %d s; received by the window: %lld (%lld when the server "
                "finished, %.2f s after the start), all after %.2f s\n",
                total, pace.c_str(), seconds, live.framesReceived(), framesAtSendEnd, sendSeconds, allSeconds);
    std::printf("satellites: %d; records held of the one shown: %d, dropped: %lld\n", satellites,
                window.state().RecordCount, window.state().droppedRecords);
    std::printf("input events: %zu handled of %zu posted; wait median %.2f ms, 99th percentile %.2f ms, "
                "longest %.2f ms\n",
                probe.waits.size(), probe.posted.size(), percentile(probe.waits, 0.5), percentile(probe.waits, 0.99),
                percentile(probe.waits, 1.0));
    std::printf("chart redraws: %d (%.1f per second), longest gap between two: %.1f ms\n", replots,
                replots / allSeconds, longestGapMs);
    // The decoder log's own bound shows in the memory figures.
    std::printf("memory: %.0f MB when connecting, peak %.0f MB, %.0f MB at the end\n", startMb, memoryMb("VmHWM"),
                memoryMb("VmRSS"));
    live.disconnectCommand();
    return live.framesReceived() == total ? 0 : 1;
}
