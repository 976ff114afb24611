// The frame sources on big inputs, against the floor no decoder can beat:
// reading the same file into memory and finding its frame-end bytes with memchr.
//
//   reader_bench [--kiss LOG.kss]... [--satnogs EXPORT.csv]... [benchmark flags]

#include "bench_hosts.h"

#include "core/telemetry_state.h"
#include "sources/input_file.h"
#include "sources/kiss_log_reader.h"
#include "sources/satnogs_csv_reader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace mardo;
using namespace mardo::bench;

constexpr std::size_t ChunkSize = std::size_t{1} << 20;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// All ones into a whole vector register and straight back: compiled code
// would clear the upper halves on its way out (VZEROUPPER), as Qt's code
// on some paths does not.
asm(".text\n"
    "mardo_bench_dirty_zmm:\n"
    "    vpternlogd $0xff, %zmm0, %zmm0, %zmm0\n"
    "    ret\n"
    "mardo_bench_dirty_ymm:\n"
    "    vpcmpeqd %ymm0, %ymm0, %ymm0\n"
    "    ret\n");
extern "C" void mardo_bench_dirty_zmm();
extern "C" void mardo_bench_dirty_ymm();

void dirtyUpperVectorRegisters()
{
    static const int width = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") ? 512 : __builtin_cpu_supports("avx") ? 256 : 0;
    }();
    if (width == 512)
        mardo_bench_dirty_zmm();
    else if (width == 256)
        mardo_bench_dirty_ymm();
}
#else
void dirtyUpperVectorRegisters() {}
#endif

// Leaves the upper halves of the vector registers dirty where the window
// lets its events run: the reader must run as fast as after a clean start.
class DirtyingHost : public QuietHost {
public:
    void letEventsRun() override { dirtyUpperVectorRegisters(); }
};

// Reads the file in chunks into one reused buffer and counts the bytes equal
// to `end` with memchr: the bytes have to be read and looked at, nothing more.
// Read on this thread alone, as the C library reads it: InputFile would read
// ahead on a second thread, and the floor is one thread's read.
std::size_t memchrFloor(const std::string& path, unsigned char end)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    std::vector<char> chunk(ChunkSize);
    std::size_t found = 0;
    while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get())) {
        const char* at = chunk.data();
        const char* const stop = at + got;
        while (const void* hit = std::memchr(at, end, static_cast<std::size_t>(stop - at))) {
            ++found;
            at = static_cast<const char*>(hit) + 1;
        }
    }
    return found;
}

// What one pass over an input does, counted once outside the timing.
struct InputCounts {
    std::int64_t bytes = 0;
    std::int64_t frames = 0; // KISS: frames between two FENDs; SatNOGS: lines
};

InputCounts countKiss(const std::string& path)
{
    InputFile file(path);
    std::vector<char> chunk(ChunkSize);
    InputCounts counts;
    bool afterFend = false;  // a FEND has been seen
    bool pieceBytes = false; // bytes since the last FEND
    while (const std::size_t got = file.read(chunk.data(), chunk.size())) {
        counts.bytes += static_cast<std::int64_t>(got);
        for (std::size_t i = 0; i < got; ++i) {
            if (chunk[i] != '\xC0') {
                pieceBytes = true;
                continue;
            }
            if (afterFend && pieceBytes)
                ++counts.frames;
            afterFend = true;
            pieceBytes = false;
        }
    }
    return counts;
}

InputCounts countSatnogs(const std::string& path)
{
    InputFile file(path);
    std::vector<char> chunk(ChunkSize);
    InputCounts counts;
    char last = '\n';
    while (const std::size_t got = file.read(chunk.data(), chunk.size())) {
        counts.bytes += static_cast<std::int64_t>(got);
        counts.frames += std::count(chunk.data(), chunk.data() + got, '\n');
        last = chunk[got - 1];
    }
    if (last != '\n')
        ++counts.frames; // a last line without line end
    return counts;
}

void report(benchmark::State& state, const InputCounts& counts, std::int64_t records)
{
    const auto iterations = static_cast<std::int64_t>(state.iterations());
    state.SetBytesProcessed(counts.bytes * iterations);
    state.counters["frames"] = static_cast<double>(counts.frames);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(counts.frames * iterations), benchmark::Counter::kIsRate);
    if (records >= 0) {
        state.counters["records"] = static_cast<double>(records);
        state.counters["records/s"] =
            benchmark::Counter(static_cast<double>(records * iterations), benchmark::Counter::kIsRate);
    }
}

void floorBenchmark(benchmark::State& state, const std::string& path, unsigned char end, InputCounts counts)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(memchrFloor(path, end));
    report(state, counts, -1);
}

using Reader = void (*)(const std::string&, TelemetryState&, DecoderHost&);
using Clock = std::chrono::steady_clock;

// The whole reader, every accepted record streamed to a sink that looks at it,
// as mardo-decode --max-records 0 does before the CSV text. After each pass,
// outside the timing, a pass of the floor over the same file: this machine
// runs in fast and slow spells of seconds (the same pass 95 or 137 ms), so
// "floor share" sets each reader pass against a floor pass of the same spell.
template <class Host>
void readerBenchmark(benchmark::State& state, Reader read, const std::string& path, unsigned char end,
                     InputCounts counts)
{
    TelemetryState telemetry;
    telemetry.recordLimit = 0;
    std::int64_t records = 0;
    double sum = 0;
    telemetry.sink = [&](int, const TelemetryRecord& record) {
        ++records;
        sum += record.Values[0] + static_cast<double>(record.RxTime.size() + record.ObcTime.size());
    };
    Host host;
    Clock::duration readerTime{};
    Clock::duration floorTime{};
    for (auto _ : state) {
        records = 0;
        const Clock::time_point start = Clock::now();
        read(path, telemetry, host);
        readerTime += Clock::now() - start;
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        const Clock::time_point floorStart = Clock::now();
        benchmark::DoNotOptimize(memchrFloor(path, end));
        floorTime += Clock::now() - floorStart;
        state.ResumeTiming();
    }
    report(state, counts, records);
    state.counters["floor share"] =
        std::chrono::duration<double>(floorTime).count() / std::chrono::duration<double>(readerTime).count();
}

void registerKiss(const std::string& name, const std::string& path)
{
    const InputCounts counts = countKiss(path);
    benchmark::RegisterBenchmark(("MemchrFloor/" + name).c_str(), floorBenchmark, path, 0xC0, counts)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("KissReader/" + name).c_str(), readerBenchmark<QuietHost>, Reader{&ReadKissLog}, path,
                                 0xC0, counts)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("KissReaderWithLog/" + name).c_str(), readerBenchmark<LoggingHost>,
                                 Reader{&ReadKissLog}, path, 0xC0, counts)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("KissReaderAfterDirtyAvx/" + name).c_str(), readerBenchmark<DirtyingHost>,
                                 Reader{&ReadKissLog}, path, 0xC0, counts)
        ->Unit(benchmark::kMillisecond);
}

void registerSatnogs(const std::string& name, const std::string& path)
{
    const InputCounts counts = countSatnogs(path);
    benchmark::RegisterBenchmark(("MemchrFloor/" + name).c_str(), floorBenchmark, path, '\n', counts)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("SatnogsReader/" + name).c_str(), readerBenchmark<QuietHost>, Reader{&ReadSatnogsCsv},
                                 path, '\n', counts)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bool any = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string path = argv[i + 1];
        const std::string name = std::filesystem::path(path).filename().string();
        if (option == "--kiss") {
            registerKiss(name, path);
        } else if (option == "--satnogs") {
            registerSatnogs(name, path);
        } else {
            std::fprintf(stderr, "reader_bench: unknown argument '%s'\n", argv[i]);
            return 2;
        }
        any = true;
    }
    if (!any) {
        std::fprintf(stderr, "usage: reader_bench [--kiss LOG.kss]... [--satnogs EXPORT.csv]... [benchmark flags]\n");
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
