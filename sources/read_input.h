#pragma once

#include "byte_source.h"
#include "input_format.h"

#include "core/decoder_host.h"
#include "core/telemetry_state.h"

#include <string>

namespace mardo {

// One input through the reader of its format: ReadKissLog or ReadSatnogsCsv,
// with their failures.
void ReadInput(InputFormat format, const std::string& path, TelemetryState& state, DecoderHost& host);
// The same on a source that is open already; name stands for it in the log.
void ReadInput(InputFormat format, ByteSource& source, const std::string& name, TelemetryState& state,
               DecoderHost& host);

} // namespace mardo
