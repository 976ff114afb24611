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

// Fields of the frame buffer, as the beacon layouts read them; an offset whose
// field leaves the buffer reads 0. They give exactly what AssembleLittleEndian
// gives for the same bytes, but assemble integers. Inline, so that a constant
// offset costs no bounds test.
inline bool FieldInsideFrame(const FrameBuffer& frame, std::int16_t offset, int width)
{
    return offset >= 0 && offset + width <= static_cast<int>(frame.size());
}

inline std::uint32_t LittleEndian32(const FrameBuffer& frame, std::int16_t offset)
{
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint32_t>(frame[at]) | static_cast<std::uint32_t>(frame[at + 1]) << 8 |
           static_cast<std::uint32_t>(frame[at + 2]) << 16 | static_cast<std::uint32_t>(frame[at + 3]) << 24;
}

inline double ReadU16LE(const FrameBuffer& frame, std::int16_t offset)
{
    if (!FieldInsideFrame(frame, offset, 2))
        return 0;
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<double>(frame[at] | frame[at + 1] << 8);
}

inline double ReadI32LE(const FrameBuffer& frame, std::int16_t offset)
{
    return FieldInsideFrame(frame, offset, 4)
               ? static_cast<double>(static_cast<std::int32_t>(LittleEndian32(frame, offset)))
               : 0;
}

inline double ReadU32LE(const FrameBuffer& frame, std::int16_t offset)
{
    return FieldInsideFrame(frame, offset, 4) ? static_cast<double>(LittleEndian32(frame, offset)) : 0;
}

} // namespace mardo
