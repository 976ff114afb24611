#pragma once

#include "byte_source.h"

#include "core/decoder_host.h"
#include "core/telemetry_state.h"

#include <span>

namespace mardo {

// The part of ReadKissLog between opening the file and refreshing the view:
// the "kiss frames" log line, then every frame between two FEND bytes, read
// from source in chunks of chunk.size() bytes (at least one). Frames and
// escapes may be cut anywhere by the chunks. The fuzz harness feeds it
// memory in small chunks.
void DecodeKissStream(ByteSource& source, std::span<char> chunk, TelemetryState& state, DecoderHost& host);

} // namespace mardo
