// Forwarding speed against the SiDS server of the tests on 127.0.0.1 (HTTP):
//   live      frames offered at a steady rate as live reception does: are
//             they all sent, on one kept-alive connection, and how far do
//             sending and the outbox fall behind?
//   capacity  a burst of frames offered at once: frames sent per second.
//   backlog   the same steady rate with 100,000 frames waiting in the outbox
//             (the server answering 503, so nothing leaves), beside an empty
//             outbox: what offer() costs reception, what counts() costs the
//             status line, and what the writer thread pays to put one frame
//             on the disk (a synced transaction).
//   beside    a big file queued by another program (backlog frames, in one
//             transaction, then in transactions of 500 as a file run does)
//             while live frames are written at the rate: the longest a
//             live write waits for the outbox.
// forward_bench [seconds=10] [rate=100] [backlog=100000] [folder=/tmp]

#include "net/forwarding.h"

#include "core/wall_clock.h"
#include "tests/net/sids_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace mardo;
using Clock = std::chrono::steady_clock;

namespace {

net::QueuedBeacon frame(long long n)
{
    std::string bytes(112, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[20 + i] = static_cast<char>((n >> (8 * i)) & 0xff);
    return {12345, bytes, 1797217200000 + n};
}

net::ForwardSettings station(const test::SidsServer& server)
{
    net::ForwardSettings settings;
    settings.callsign = "DL0ABC";
    settings.longitude = 13.4;
    settings.latitude = 52.5;
    settings.sidsUrl = server.url();
    return settings;
}

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

struct Paced {
    std::vector<double> offerMicros; // time spent in offer()
    long long maxBehind = 0;         // offered and not yet sent; -1: not measured
};

// Offers rate frames a second for seconds, from number first on; samples how
// far behind the forwarder is after each offer.
template <class Behind>
Paced offerPaced(net::LiveForwarder& forwarder, int seconds, int rate, long long first, Behind behind)
{
    Paced result;
    const auto start = Clock::now();
    const long long total = static_cast<long long>(seconds) * rate;
    for (long long i = 0; i < total; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1'000'000 / rate));
        const auto before = Clock::now();
        forwarder.offer(frame(first + i));
        result.offerMicros.push_back(micros(Clock::now() - before));
        if (i % 10 == 0)
            result.maxBehind = std::max(result.maxBehind, behind(i + 1));
    }
    return result;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<std::size_t>(p * (values.size() - 1))];
}

void printOffers(const char* what, const Paced& paced)
{
    std::printf("%-34s offer() median %.1f us, p99 %.1f us, max %.1f us", what, percentile(paced.offerMicros, 0.5),
                percentile(paced.offerMicros, 0.99), percentile(paced.offerMicros, 1.0));
    if (paced.maxBehind >= 0)
        std::printf("; at most %lld frames offered and not yet sent", paced.maxBehind);
    std::printf("\n");
}

// Waits until done() or the deadline; the time it took.
template <class Done> double waitSeconds(Done done, double limitSeconds = 120)
{
    const auto start = Clock::now();
    while (!done() && Clock::now() - start < std::chrono::duration<double>(limitSeconds))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 100;
    const long long backlog = argc > 3 ? std::atoll(argv[3]) : 100000;
    const std::filesystem::path folder =
        std::filesystem::path(argc > 4 ? argv[4] : "/tmp") / ("forward-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);

    { // live
        test::SidsServer server([](const test::SidsRequest&, int) { return test::SidsAnswer{}; });
        const net::ForwardSettings settings = station(server);
        net::LiveForwarder forwarder(settings, (folder / "live").string(), {});
        const long long total = static_cast<long long>(seconds) * rate;
        const Paced paced = offerPaced(forwarder, seconds, rate, 0,
                                       [&](long long offered) { return offered - forwarder.counts().forwarded; });
        const double drain = waitSeconds([&] { return forwarder.counts().forwarded >= total; });
        forwarder.stop();
        std::printf("live: %lld frames at %d/s over %d s: %lld accepted, %zu requests on %d connection(s); "
                    "the last sent %.3f s after the last offer\n",
                    total, rate, seconds, forwarder.counts().forwarded, server.requests().size(), server.connections(),
                    drain);
        printOffers("live, empty outbox:", paced);
    }
    { // capacity
        test::SidsServer server([](const test::SidsRequest&, int) { return test::SidsAnswer{}; });
        const net::ForwardSettings settings = station(server);
        net::LiveForwarder forwarder(settings, (folder / "capacity").string(), {});
        const long long burst = 3000;
        const auto start = Clock::now();
        for (long long i = 0; i < burst; ++i)
            forwarder.offer(frame(i));
        waitSeconds([&] { return forwarder.counts().forwarded >= burst; });
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        forwarder.stop();
        std::printf("capacity: %lld frames offered at once, sent in %.2f s: %.0f frames/s, %d connection(s)\n",
                    forwarder.counts().forwarded, took, forwarder.counts().forwarded / took, server.connections());
    }
    for (const long long waiting : {0LL, backlog}) { // backlog
        test::SidsServer server([](const test::SidsRequest&, int) {
            return test::SidsAnswer{test::SidsAnswer::Kind::Answer, 503, "", {}};
        });
        const net::ForwardSettings settings = station(server);
        const std::string box = (folder / ("backlog-" + std::to_string(waiting))).string();
        if (waiting > 0) {
            net::Outbox outbox(box, WallClockMs());
            std::vector<net::QueuedBeacon> frames;
            for (long long i = 0; i < waiting; ++i)
                frames.push_back(frame(1'000'000 + i));
            const auto start = Clock::now();
            outbox.add(frames);
            std::printf("backlog: %lld frames queued in one transaction in %.2f s\n", waiting,
                        std::chrono::duration<double>(Clock::now() - start).count());
        }
        const auto opening = Clock::now();
        net::LiveForwarder forwarder(settings, box, {});
        const double openSeconds = std::chrono::duration<double>(Clock::now() - opening).count();
        Paced paced = offerPaced(forwarder, seconds, rate, 0, [](long long) { return 0LL; });
        const auto countStart = Clock::now();
        const net::ForwardCounts counts = forwarder.counts();
        const double countMicros = micros(Clock::now() - countStart);
        forwarder.stop();
        char what[64];
        std::snprintf(what, sizeof what, "%lld waiting before:", waiting);
        paced.maxBehind = -1;
        printOffers(what, paced);
        // What the writer thread does with each batch: one synced transaction.
        std::vector<double> addMicros;
        {
            net::Outbox outbox(box, WallClockMs());
            for (long long i = 0; i < 300; ++i) {
                const auto before = Clock::now();
                outbox.add({frame(5'000'000 + i)});
                addMicros.push_back(micros(Clock::now() - before));
            }
        }
        std::printf("%-34s outbox opened in %.3f s; %lld waiting at the end; counts() %.0f us; one frame "
                    "added and synced: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                    "", openSeconds, counts.waiting, countMicros, percentile(addMicros, 0.5) / 1000,
                    percentile(addMicros, 0.99) / 1000, percentile(addMicros, 1.0) / 1000);
    }
    for (const std::size_t batch : {static_cast<std::size_t>(backlog), std::size_t{500}}) { // beside
        const std::string box = (folder / ("beside-" + std::to_string(batch))).string();
        net::Outbox live(box, WallClockMs());
        std::atomic<bool> fileDone{false};
        double fileSeconds = 0;
        std::thread file([&] {
            net::Outbox other(box, WallClockMs()); // another program's connection
            const auto start = Clock::now();
            std::vector<net::QueuedBeacon> frames;
            for (long long i = 0; i < backlog; ++i) {
                frames.push_back(frame(10'000'000 + i));
                if (frames.size() == batch || i + 1 == backlog) {
                    other.add(frames);
                    frames.clear();
                }
            }
            fileSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            fileDone = true;
        });
        std::vector<double> waits;
        long long failed = 0;
        for (long long i = 0; !fileDone; ++i) {
            const auto before = Clock::now();
            try {
                live.add({frame(20'000'000 + i)});
            } catch (const std::exception&) {
                ++failed; // the busy timeout ran out
            }
            waits.push_back(micros(Clock::now() - before));
            std::this_thread::sleep_until(before + std::chrono::microseconds(1'000'000 / rate));
        }
        file.join();
        std::printf("beside: %lld file frames in transactions of %zu, queued in %.2f s; %zu live writes meanwhile: "
                    "median %.2f ms, p99 %.2f ms, longest %.2f ms, %lld failed\n",
                    backlog, batch, fileSeconds, waits.size(), percentile(waits, 0.5) / 1000,
                    percentile(waits, 0.99) / 1000, percentile(waits, 1.0) / 1000, failed);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
