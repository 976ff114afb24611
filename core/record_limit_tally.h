#pragma once

#include "channel_limits.h"

#include <cstdint>
#include <deque>
#include <string>

namespace mardo {

struct TelemetryState;

// Records out of limits: how many, and how many of them out of red.
struct LimitCounts {
    long long records = 0;
    long long red = 0;

    void add(LimitLevel level)
    {
        records += level != LimitLevel::Inside;
        red += level == LimitLevel::Red;
    }
    void remove(LimitLevel level)
    {
        records -= level != LimitLevel::Inside;
        red -= level == LimitLevel::Red;
    }
    bool operator==(const LimitCounts&) const = default;
};

// ", 12 records out of limits (3 red)": what a summary of decoded records
// adds when a limits file is in force.
std::string RecordsOutOfLimitsText(const LimitCounts& counts);

// The records of a store out of limits, kept up to date as the store
// changes: a record added at the end is checked once, a record the store
// let go at its front leaves the count, and a new file or other limits
// count every record again. So a live pass is counted at the cost of its
// new records, however often it is asked.
class RecordLimitTally {
public:
    // The counts of records 1 to state.RecordCount against limits.
    const LimitCounts& update(const TelemetryState& state, const SatelliteLimits& limits);
    // The next update counts every record afresh (the limits were edited).
    void reset() { limits_ = nullptr; }

private:
    std::deque<LimitLevel> levels_; // of the records counted, oldest first
    long long firstNumber_ = 0;     // of levels_.front(), counted from the start of the file
    std::uint64_t storeStart_ = 0;  // the state's storeStarts when counted
    const SatelliteLimits* limits_ = nullptr;
    LimitCounts counts_;
};

} // namespace mardo
