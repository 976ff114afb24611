#pragma once

#include <chrono>
#include <cstdint>

namespace mardo {

// The one wall clock of the program: milliseconds since 1970, UTC. Receive
// times, outbox stamps and Retry-After dates all read it.
inline std::int64_t WallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace mardo
