// Arbitrary text as a SatNOGS export: lines of any length and content, line
// ends of every kind, repeats. Read once in one piece and once in pieces of
// one to eight bytes, as the export is read from its end: lines and line
// ends cut by a piece boundary must give the same log, records and frame
// buffer.
#include "fuzz_host.h"

#include "sources/satnogs_csv_reader.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Kept across inputs, as in the program.
    static mardo::TelemetryState whole;
    static mardo::TelemetryState pieces;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    mardo::fuzz::FuzzHost wholeHost;
    whole.beginFile(); // as ReadSatnogsCsv starts a file
    mardo::DecodeSatnogsText(text, whole, wholeHost, size + 1);
    mardo::fuzz::RequireSaneState(whole);

    mardo::fuzz::FuzzHost piecesHost;
    pieces.beginFile();
    mardo::DecodeSatnogsText(text, pieces, piecesHost, 1 + size % 8);
    mardo::fuzz::RequireSameResult(whole, wholeHost, pieces, piecesHost);
    return 0;
}
