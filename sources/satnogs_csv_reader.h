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
// separator and the AX.25 frame in hexadecimal up to the next "|" (exports
// add the observation and the observer) or the line end. Lines are
// decoded from the last to the first, so record 1 is the last beacon of the
// file; a line whose beacon frame was already decoded from a line further
// down (the same bytes, heard by another station) is left out, which takes a
// digest of every distinct beacon frame in memory. Frames of 112 and 150 bytes go to the
// beacon decoder. The file is read from its end in pieces, never held whole,
// and never written; an over-long line is skipped while it is read, only its
// start held.
//
// The log gets the number of lines and of lines left without copies, which
// costs a first pass over the file; the progress counts the entries down.
// Hosts that want no log get neither. The host is told the counts at the end.
//
// A file that cannot be opened is handled as an empty one (log, busy pointer
// reset, view refreshed) and then reported by throwing FileError(Read); so is
// a read error, a file that gets shorter while it is read, or more distinct
// frames than memory holds, after what was decoded up to there.
void ReadSatnogsCsv(const std::string& path, TelemetryState& state, DecoderHost& host);
// The same on a source that is open already (standard input spooled to a
// file); name stands for it in failures.
void ReadSatnogsCsv(ByteSource& source, const std::string& name, TelemetryState& state, DecoderHost& host);

} // namespace mardo
