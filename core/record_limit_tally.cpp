/*
 * Counts the records of a telemetry store that fall outside a set of limits. A deque keeps each
 * counted record's level, so a later update only takes levels off the front for records the store
 * let go and checks the new records at the back.
 */
#include "record_limit_tally.h"

#include "telemetry_state.h"

namespace mardo {

std::string RecordsOutOfLimitsText(const LimitCounts& counts)
{
    return ", " + std::to_string(counts.records) + (counts.records == 1 ? " record" : " records") + " out of limits (" +
           std::to_string(counts.red) + " red)";
}

const LimitCounts& RecordLimitTally::update(const TelemetryState& state, const SatelliteLimits& limits)
{
    // Records are numbered from the start of the file: slot n holds number
    // droppedRecords + n.
    const long long first = state.droppedRecords + 1;
    const long long end = first + state.RecordCount;
    // Old counts carry over only for the same limits object and store run, and only when the
    // counted range starts no later than the first record and ends inside the store.
    const bool sameRecords = limits_ == &limits && storeStart_ == state.storeStarts && firstNumber_ <= first &&
                             firstNumber_ + static_cast<long long>(levels_.size()) <= end;
    if (!sameRecords) {
        levels_.clear();
        counts_ = {};
        firstNumber_ = first;
        limits_ = &limits;
        storeStart_ = state.storeStarts;
    }
    for (; !levels_.empty() && firstNumber_ < first; ++firstNumber_) {
        counts_.remove(levels_.front());
        levels_.pop_front();
    }
    if (levels_.empty())
        firstNumber_ = first;
    const RecordLimitCheck check(limits);
    for (long long number = firstNumber_ + static_cast<long long>(levels_.size()); number < end; ++number) {
        // The slot index is the number minus droppedRecords: with 5 records dropped, record 6 is
        // slot 1.
        const LimitLevel level = check.worst(state.store.slot(static_cast<int>(number - state.droppedRecords)).Values);
        levels_.push_back(level);
        counts_.add(level);
    }
    return counts_;
}

} // namespace mardo
