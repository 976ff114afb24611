// Fetching from SatNOGS DB: 50 pages of 25 frames from a server on
// 127.0.0.1 (the tests' own) into an export file, over one kept-alive
// connection. Goal: under 2 s. The peak of what the fetching thread holds
// through operator new (the answers' bodies, the export lines, the JSON),
// for 50 and for 500 pages, shows that memory grows with the number of pages
// only by the hash of each page asked for (never asked twice); libcurl's own
// buffers (malloc) are of fixed size.

#include "tests/net/telemetry_pages.h"

#include "net/page_links.h"
#include "net/satnogs_fetch.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

// Heap held by the thread that counts, and its peak.
namespace {
thread_local bool counting = false;
thread_local long long heldBytes = 0;
thread_local long long peakBytes = 0;
} // namespace

void* operator new(std::size_t size)
{
    void* const block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    if (counting) {
        heldBytes += static_cast<long long>(malloc_usable_size(block));
        peakBytes = std::max(peakBytes, heldBytes);
    }
    return block;
}
void operator delete(void* block) noexcept
{
    if (block && counting)
        heldBytes -= static_cast<long long>(malloc_usable_size(block));
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}

namespace {

using namespace mardo::test;

void fetchPages(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const auto frames = SampleTelemetry(pages * TelemetryPages::PageSize, MARDO_SAMPLES);
    TelemetryPages served(frames, "bench-key");
    // Answers made beforehand: the server's own work stays out of the figure.
    std::map<std::string, SidsAnswer> answers;
    SidsServer server([&](const SidsRequest& request, int) {
        const auto known = answers.find(request.target);
        return known != answers.end() ? known->second : served.answer(request, server.url());
    });
    const std::string dbUrl = server.url().substr(0, server.url().find("/api/"));
    // Wide enough for 500 pages of frames 30 s apart.
    mardo::net::FetchRequest request{dbUrl, "bench-key", 12345, "2026-12-01T00:00:00Z", "2026-12-14T06:00:00Z"};
    {
        std::string target = mardo::net::TelemetryUrl(request).substr(dbUrl.size());
        for (int page = 1; page <= pages; ++page) {
            SidsRequest asked{"GET", target, "", {}, "", "Token bench-key"};
            answers[target] = served.answer(asked, server.url());
            if (page < pages) {
                const std::string& headers = answers[target].headers; // "Link: <next>; rel=\"next\", ...\r\n"
                const std::string link = headers.substr(6, headers.find("\r\n") - 6);
                target = mardo::net::NextLinkOf({link}).substr(dbUrl.size());
            }
        }
    }
    const std::string path = (std::filesystem::temp_directory_path() / "fetch_bench.csv").string();
    long long fetched = 0;
    long long peak = 0;
    for (auto _ : state) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        heldBytes = peakBytes = 0;
        counting = true;
        const auto result = mardo::net::FetchTelemetry(request, out, {});
        counting = false;
        peak = std::max(peak, peakBytes);
        if (!result.ok() || result.frames != static_cast<long long>(frames.size()))
            state.SkipWithError(("fetch failed: " + result.error).c_str());
        fetched = result.frames;
    }
    std::filesystem::remove(path);
    state.counters["frames"] = static_cast<double>(fetched);
    state.counters["heap_peak_KiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(fetchPages)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
