// Arbitrary bytes as a live KISS stream. Fed in pieces of random sizes they
// must give the same records and log as fed at once; fed in pieces that
// arrive at different times, with a recording made meanwhile, the recording
// must read back to the records of that live run, receive times included.
#include "fuzz_host.h"

#include "export/kiss_recording.h"
#include "sources/kiss_log_reader.h"
#include "sources/kiss_stream_reader.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint64_t FirstArrival = 1645092672345; // 2022-02-17 10:11:12.345 UTC

// One decoding: its records as comparable text, values bit for bit.
struct Run {
    mardo::TelemetryState state;
    mardo::fuzz::FuzzHost host;
    std::vector<std::string> records;

    Run()
    {
        state.recordLimit = 0;
        state.sink = [this](int, const mardo::TelemetryRecord& record) {
            std::string text = record.RxTime + "|" + record.PathText + "|" + record.ObcTime + "|";
            const auto* values = reinterpret_cast<const char*>(record.Values.data());
            text.append(values, sizeof record.Values);
            records.push_back(std::move(text));
        };
    }
};

// Piece sizes and arrival steps drawn from the bytes themselves, so that
// every input is cut its own way and the same way each time it runs.
std::mt19937_64 cutterFor(std::string_view bytes)
{
    return std::mt19937_64(std::hash<std::string_view>{}(bytes));
}

void feedInPieces(mardo::KissStreamReader& reader, std::string_view bytes, std::mt19937_64& cutter, bool arrivalsMove)
{
    std::uint64_t arrival = FirstArrival;
    const std::size_t largest = 1 + cutter() % 64;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = std::min(bytes.size() - at, 1 + static_cast<std::size_t>(cutter() % largest));
        reader.feed(bytes.data() + at, size, arrival);
        at += size;
        if (arrivalsMove)
            arrival += cutter() % 3 == 0 ? 0 : cutter() % 100000; // some pieces arrive together
    }
}

const std::string& recordingPath()
{
    static const std::string path = [] {
        const std::filesystem::path folder = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        return (folder / ("mardo-fuzz-live-" + std::to_string(::getpid()) + ".kss")).string();
    }();
    return path;
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::mt19937_64 cutter = cutterFor(bytes);

    Run whole;
    {
        mardo::KissStreamReader reader(whole.state, whole.host);
        reader.feed(bytes.data(), bytes.size(), FirstArrival);
    }
    mardo::fuzz::RequireSaneState(whole.state);

    Run pieces;
    {
        mardo::KissStreamReader reader(pieces.state, pieces.host);
        feedInPieces(reader, bytes, cutter, false);
    }
    require(pieces.records == whole.records);
    require(pieces.host.log == whole.host.log);
    require(pieces.state.RxTimeText == whole.state.RxTimeText);

    const std::string& path = recordingPath();
    std::filesystem::remove(path);
    Run live;
    {
        mardo::KissRecording recording(path);
        mardo::KissStreamReader reader(live.state, live.host, &recording);
        feedInPieces(reader, bytes, cutter, true);
        recording.close();
    }
    require(live.records.size() == whole.records.size());

    Run replay;
    mardo::ReadKissLog(path, replay.state, replay.host);
    std::filesystem::remove(path);
    require(replay.records == live.records);
    return 0;
}
