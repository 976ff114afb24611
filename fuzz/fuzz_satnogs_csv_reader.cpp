// Arbitrary text as a SatNOGS export: lines of any length and content, line
// ends of every kind, repeats.
#include "fuzz_host.h"

#include "sources/satnogs_csv_reader.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static mardo::TelemetryState state; // kept across inputs, as in the program
    mardo::fuzz::FuzzHost host;
    state.beginFile(); // as ReadSatnogsCsv starts a file
    mardo::DecodeSatnogsText(std::string_view(reinterpret_cast<const char*>(data), size), state, host);
    mardo::fuzz::RequireSaneState(state);
    return 0;
}
