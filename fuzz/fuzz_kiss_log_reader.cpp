// Arbitrary bytes as a KISS log, read once in one piece and once in chunks
// of one to four bytes: frames and escapes cut by a chunk boundary must give
// the same log and the same records.
#include "fuzz_host.h"

#include "sources/byte_source.h"
#include "sources/kiss_stream.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

void decode(std::string_view bytes, std::size_t chunkSize, mardo::TelemetryState& state, mardo::fuzz::FuzzHost& host)
{
    // As ReadKissLog starts a file.
    state.beginFile();
    state.RxTimeText.clear();
    mardo::MemorySource source(bytes);
    std::vector<char> chunk(chunkSize);
    mardo::DecodeKissStream(source, chunk, state, host);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Kept across inputs, as in the program; every file starts from RecordCount 0.
    static mardo::TelemetryState whole;
    static mardo::TelemetryState chunked;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    mardo::fuzz::FuzzHost wholeHost;
    decode(bytes, size + 1, whole, wholeHost);
    mardo::fuzz::RequireSaneState(whole);

    mardo::fuzz::FuzzHost chunkedHost;
    decode(bytes, 1 + size % 4, chunked, chunkedHost);
    mardo::fuzz::RequireSameResult(whole, wholeHost, chunked, chunkedHost);
    return 0;
}
