// The export texts and files: the CSV of 1000 records and the TLM report.

#include "core/channel_catalogue.h"
#include "core/date_time_text.h"
#include "core/number_text.h"
#include "core/telemetry_state.h"
#include "export/csv_export.h"
#include "export/tlm_report.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace mardo;

// Slots are numbered 1 to Records, matching RecordCount.
constexpr int Records = 1000;

// Records as the decoder leaves them after a few orbits of one satellite:
// whole numbers for most channels, 1/1024 steps for the solar panel
// temperatures, 2^-30 steps for the free memory, thousandths for the MPPT
// currents of the long beacons.
void fillStore(TelemetryState& state)
{
    // A fixed seed gives every run the same records.
    std::mt19937 random(2022);
    // A whole number from -spread to spread: spread 15 gives one of 31 values.
    auto noise = [&](int spread) {
        return static_cast<double>(static_cast<int>(random() % (2 * spread + 1)) - spread);
    };
    double seconds = 0;
    for (int n = 1; n <= Records; ++n) {
        // Records lie 8 to 39 seconds apart.
        seconds += 8 + random() % 32;
        // The positive half of a sine with a 5700-second period, zero in the other half.
        const double sun = std::fmax(0.0, std::sin(2 * 3.141592653589793 * seconds / 5700));
        // About four records in ten are long beacons.
        const bool longBeacon = random() % 10 < 4;
        TelemetryRecord& r = state.store.slot(n);
        r = TelemetryRecord{};
        r.Values = {3900 + std::floor(250 * sun) + noise(15),
                    5010 + noise(20),
                    3305 + noise(10),
                    std::floor(1800 * sun) + 15 + noise(15),
                    640 + noise(40),
                    40 + std::floor(240 * sun) + noise(10),
                    95 + noise(8),
                    60 + noise(6),
                    22 + std::floor(8 * sun),
                    18 + std::floor(4 * sun)};
        // Channels 10 to 15 are rounded down to a multiple of 1/1024.
        for (int c = 10; c <= 15; ++c)
            r.Values[static_cast<std::size_t>(c)] =
                std::floor((-35 + 95 * sun * (0.6 + 0.08 * (c - 10))) * 1024 + noise(1024)) / 1024;
        const double time = 1645092000 + std::floor(seconds);
        r.Values[16] = time;
        // 536870912 steps of 2^-30 span half a unit, so this value lies from 3 up to 3.5.
        r.Values[17] = (3 * 1073741824.0 + static_cast<double>(random() % 536870912)) / 1073741824.0;
        r.Values[18] = random() % 7 == 0 ? 3 : 0;
        r.Values[19] = 7;
        // Zero for long beacons, otherwise 259200 plus the seconds elapsed.
        r.Values[20] = longBeacon ? 0 : 259200 + std::floor(seconds);
        for (int c = 21; c <= 25; ++c)
            r.Values[static_cast<std::size_t>(c)] =
                std::floor(2400 * sun * std::fabs(std::sin(seconds + c))) + noise(10) + 10;
        r.Values[26] = 2;
        if (longBeacon) {
            // Long beacons zero channel 15 and fill channels 27 to 32 in pairs: a whole number,
            // then a value masked to 16 bits and divided by 1000.
            r.Values[15] = 0;
            for (int c = 27; c <= 31; c += 2) {
                r.Values[static_cast<std::size_t>(c)] = std::floor(4500 * sun) + 20 + noise(20);
                r.Values[static_cast<std::size_t>(c + 1)] =
                    static_cast<double>(static_cast<int>(350000 * sun + 500 + noise(499)) & 0xFFFF) / 1000;
            }
        }
        r.PathText = "CQ    -0 -> T1OFK -0";
        r.ObcTime = DateTimeText(UnixSecondsToDateTime(time));
        // The receive time is one second after the on-board time.
        r.RxTime = DateTimeText(UnixSecondsToDateTime(time + 1));
    }
    state.RecordCount = Records;
}

const TelemetryState& store()
{
    // A function-local static: built once on first use and shared by every benchmark.
    static const TelemetryState state = [] {
        TelemetryState s;
        fillStore(s);
        return s;
    }();
    return state;
}

std::string scratchFile(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void CsvText(benchmark::State& state)
{
    const TelemetryState& records = store();
    std::string text; // reused, as the CSV writers reuse their buffer
    for (auto _ : state) {
        text.clear();
        text += CsvHeaderLine();
        for (int n = 1; n <= records.RecordCount; ++n)
            AppendCsvRecordLine(text, records.store.slot(n), '.');
        benchmark::DoNotOptimize(text.data());
    }
    // The byte count uses the last text's size, which is the same in every iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(CsvText)->Name("CsvText/1000records")->Unit(benchmark::kMicrosecond);

// The same through the file: temporary file, flush to disk, rename.
void CsvFile(benchmark::State& state)
{
    const TelemetryState& records = store();
    const std::string path = scratchFile("mardo-bench-export.csv");
    for (auto _ : state)
        WriteCsvExport(path, records, '.');
    // The file is removed once timing ends, so runs leave no scratch file behind.
    std::filesystem::remove(path);
}
BENCHMARK(CsvFile)->Name("CsvFile/1000records")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The number text alone, over every value of the records: most of the CSV's time.
void NumberText(benchmark::State& state)
{
    const TelemetryState& records = store();
    // A buffer of the maximum length the number writer may produce.
    char text[GeneralNumberTextMaxLength];
    for (auto _ : state)
        for (int n = 1; n <= records.RecordCount; ++n)
            for (double value : records.store.slot(n).Values)
                benchmark::DoNotOptimize(WriteGeneralNumberText(text, value, '.'));
    // Items per iteration are every channel value of every record.
    state.SetItemsProcessed(state.iterations() * records.RecordCount * ChannelCount);
}
BENCHMARK(NumberText)->Name("GeneralNumberText/33000values")->Unit(benchmark::kMicrosecond);

void TlmText(benchmark::State& state)
{
    // One record from the middle of the set.
    const TelemetryRecord& record = store().store.slot(500);
    for (auto _ : state) {
        std::string text = TlmReportText("T1OFK", RecordValueTexts(record, '.'));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(TlmText)->Name("TlmReportText")->Unit(benchmark::kMicrosecond);

void TlmFile(benchmark::State& state)
{
    const TelemetryRecord& record = store().store.slot(500);
    const std::string path = scratchFile("mardo-bench-report.tlm");
    for (auto _ : state)
        WriteTlmReport(path, "T1OFK", RecordValueTexts(record, '.'), {});
    std::filesystem::remove(path);
}
BENCHMARK(TlmFile)->Name("TlmReportFile")->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// Supplies main(), which runs every benchmark registered above.
BENCHMARK_MAIN();
