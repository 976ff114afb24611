// Reading limits files: the time per line stays the same as the file grows,
// whatever it holds (many sections, the same channel again and again, bad
// lines by the million), once the file's sections no longer fit the caches.

#include "core/channel_catalogue.h"
#include "core/channel_limits.h"
#include "core/mardo_satellites.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace mardo;

// A section per satellite in turn, each setting one channel: the same
// channels set again once the eight have come.
std::string sectionsInTurn(int sections)
{
    std::string text;
    for (int i = 0; i < sections; ++i) {
        text.append("[").append(MardoSatellites[static_cast<std::size_t>(i) % MardoSatellites.size()]).append("]\n");
        text.append(ChannelCatalogue[static_cast<std::size_t>(i / 8) % ChannelCount].caption)
            .append(" = 3300, 3500, 4200, 4300\n");
    }
    return text;
}

// Sections that name no satellite, each a name of its own.
std::string sectionsOfOtherNames(int sections)
{
    std::string text;
    for (int i = 0; i < sections; ++i)
        text.append("[S").append(std::to_string(i)).append("]\nBattery Voltage = 3300, 3500, 4200, 4300\n");
    return text;
}

std::string badLines(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text.append("\x1b[2J not a limits line\n");
    return text;
}

template <std::string (*Make)(int)> void parse(benchmark::State& state)
{
    const std::string text = Make(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LimitsFile file = ParseLimits(text, "limits.ini");
        benchmark::DoNotOptimize(file);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(parse<sectionsInTurn>)
    ->Name("ParseLimits/SectionsInTurn")
    ->Arg(2500)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(parse<sectionsOfOtherNames>)
    ->Name("ParseLimits/SectionsOfOtherNames")
    ->Arg(2500)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(parse<badLines>)
    ->Name("ParseLimits/BadLines")
    ->RangeMultiplier(4)
    ->Range(312500, 5000000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
