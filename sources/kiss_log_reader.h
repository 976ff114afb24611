#pragma once

#include "byte_source.h"

#include "core/decoder_host.h"
#include "core/telemetry_state.h"

#include <string>

namespace mardo {

// Decodes one KISS log: frames between FEND bytes, escapes undone; type 9
// frames set the receive time (a text stamp of any length; records keep its
// first characters), data frames of 113 and 151 bytes (type byte
// included) go to the beacon decoder. Every data frame gets a log line, when
// host.wantsLog(). The file is streamed in chunks, so its size is not limited
// by memory; only a host that wants the log makes it read the file twice, for
// the count of FEND bytes that the log starts with. The host is told what the
// file held (frames, time stamps, bytes after the last frame) at its end.
//
// Throws FileError(Read) when the file cannot be opened or read; the records
// decoded before stay, the view is not refreshed, the busy pointer is reset.
void ReadKissLog(const std::string& path, TelemetryState& state, DecoderHost& host);
// The same on a source that is open already (standard input); only a host
// that wants the log makes it rewind the source.
void ReadKissLog(ByteSource& source, TelemetryState& state, DecoderHost& host);

} // namespace mardo
