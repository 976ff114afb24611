#pragma once

#include "core/decoder_host.h"
#include "core/telemetry_state.h"

#include <string>
#include <string_view>
#include <vector>

namespace mardo {

// The lines of a SatNOGS export: each ends at CR LF or at LF alone (a lone CR
// stays part of the line); a last line without line end counts, the empty
// text after the final line end does not. The views point into text.
std::vector<std::string_view> SplitSatnogsLines(std::string_view text);

// Drops each line that repeats the line kept before it (exact comparison);
// repeats with another line between them stay. Reports the number of the line
// it compares (2, 3, ...) through host.showProgress at every 100th line only:
// a progress text per line would slow a window down more than the work itself.
std::vector<std::string_view> DropRepeatedLines(std::vector<std::string_view> lines, DecoderHost& host);

// The part of ReadSatnogsCsv between reading the file and refreshing the
// view: the two log lines, then every line from the last to the first. The
// fuzz harness feeds it memory.
void DecodeSatnogsText(std::string_view text, TelemetryState& state, DecoderHost& host);

// Decodes one SatNOGS export: per line a 19-character receive time, one
// separator and the AX.25 frame in hexadecimal. Lines are decoded from the
// last to the first, so record 1 is the last beacon of the file. Frames of
// 112 and 150 bytes go to the beacon decoder. The file is never written.
//
// A file that cannot be read, or that is too large to hold in memory with its
// line list, is handled as an empty one (log, busy pointer reset, view
// refreshed) and then reported by throwing FileError(Read).
void ReadSatnogsCsv(const std::string& path, TelemetryState& state, DecoderHost& host);

} // namespace mardo
