#pragma once

#include "backward_line_reader.h"

#include "core/decoder_host.h"
#include "core/telemetry_state.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace mardo {

// The part of ReadSatnogsCsv between opening the file and refreshing the
// view, on bytes in memory read in pieces of pieceSize: the fuzz harness
// feeds it.
void DecodeSatnogsText(std::string_view text, TelemetryState& state, DecoderHost& host,
                       std::size_t pieceSize = BackwardLineReader::DefaultPieceSize);

// Decodes one SatNOGS export: per line a 19-character receive time, one
// separator and the AX.25 frame in hexadecimal. Lines are decoded from the
// last to the first, so record 1 is the last beacon of the file; a line that
// repeats the line before it is left out. Frames of 112 and 150 bytes go to
// the beacon decoder. The file is read from its end in pieces, never held
// whole, and never written.
//
// The log gets the number of lines and of lines left without repeats, which
// costs a first pass over the file; the progress counts the entries down.
// Hosts that want no log get neither.
//
// A file that cannot be opened is handled as an empty one (log, busy pointer
// reset, view refreshed) and then reported by throwing FileError(Read); so is
// a read error, a file that gets shorter while it is read, or a line too long
// for memory, after what was decoded up to there.
void ReadSatnogsCsv(const std::string& path, TelemetryState& state, DecoderHost& host);

} // namespace mardo
