#pragma once

#include "telemetry_state.h"

#include <cstdint>
#include <span>

namespace mardo {

class DecoderHost;

// A byte sequence whose first element has the index firstIndex.
struct IndexedBytes {
    std::span<const std::uint8_t> bytes;
    std::int32_t firstIndex = 0;
};

inline constexpr const char* StartAfterEndMessage = "Start record can not be greater then End record...!";

// Little-endian integer from bytes start..end of seq; the last byte carries the
// sign unless isUnsigned. end <= 0 means the last index. A start beyond end or
// below 0 shows StartAfterEndMessage (through host, when given) and gives -1;
// an index outside the sequence gives 0.
double AssembleLittleEndian(const IndexedBytes& seq, std::int32_t start, std::int32_t end, bool isUnsigned,
                            DecoderHost* host = nullptr);

// Fields of the frame buffer; an offset whose field leaves the buffer reads 0.
double ReadU16LE(const FrameBuffer& frame, std::int16_t offset);
double ReadI32LE(const FrameBuffer& frame, std::int16_t offset);
double ReadU32LE(const FrameBuffer& frame, std::int16_t offset);

} // namespace mardo
