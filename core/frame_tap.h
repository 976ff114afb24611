#pragma once

#include "telemetry_state.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace mardo {

// A frame as a reader passes it, whatever its satellite, length or kind.
struct TappedFrame {
    std::span<const std::uint8_t> bytes; // as a SatNOGS export holds it: KISS-unescaped, without the KISS command byte
    BeaconTime time;                     // the receive time the reader holds for it (see core/telemetry_state.h)
    bool hasTime = false;                // false before any time stamp (KISS log without stamps)
    std::string_view observer;           // a SatNOGS export's fourth column; empty for KISS
};

// Sees every data frame a reader passes, in the reader's order (a SatNOGS
// export from its last line to its first, copies of a frame included): what
// forwarding and archiving take from a file in the pass that decodes it.
class FrameTap {
public:
    virtual ~FrameTap() = default;
    virtual void frame(const TappedFrame& frame) = 0;
};

} // namespace mardo
