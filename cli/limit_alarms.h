#pragma once

#include "cli_options.h"

#include "core/channel_limits.h"
#include "core/record_limit_tally.h"
#include "core/telemetry_state.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace mardo::cli {

// The limits of the run: --limits FILE, else limits.ini where conf.ini would
// be found when it exists; nothing without either, nor when the file sets no
// limit or the run decodes nothing. Malformed lines are named on standard
// error. Throws FileError when FILE cannot be read, UsageError when --alarms
// or --fail-on finds no limits (no file, a folder, a file that sets none).
std::optional<LimitsFile> LoadRunLimits(const CliOptions& options, const std::string& programDirectory);

// Checks each record of a run against the limits of its satellite, counts
// the records out of them and, with --alarms, writes a line per channel out:
//   14.12.2026 03:00:00 T1OFK Battery Voltage 3210 mV below red 3300
class AlarmWatch {
public:
    AlarmWatch(const LimitsTable& table, const CliOptions& options);

    // The counts start again for the next input.
    void beginInput() { counts_ = {}; }
    void check(const TelemetryRecord& record);
    // The alarm lines so far to standard output.
    void flush();

    const LimitCounts& counts() const { return counts_; }
    // Whether the run ends with exit status 3 (--fail-on).
    bool failed() const { return failed_; }

private:
    // The fixed parts of a channel's alarm line, made once: a million lines
    // then cost little more than their values' digits.
    struct ChannelTexts {
        std::string beforeValue;          // " T1OFK Battery Voltage "
        std::string afterValue;           // " mV " or " "
        std::array<std::string, 4> check; // "below red 3300", "below yellow 3500", "above yellow ...", "above red ..."
    };

    const SatelliteLimits& limits_;
    RecordLimitCheck recordCheck_;
    // With --alarms, the channels that have a bound, in order: a record out
    // of limits is looked at only there, not on all 33.
    std::vector<int> bounded_;
    std::array<ChannelTexts, ChannelCount> texts_;
    const CliOptions& options_;
    LimitCounts counts_;
    bool failed_ = false;
    std::vector<char> lines_; // the alarm lines waiting: used_ bytes of it
    std::size_t used_ = 0;
};

} // namespace mardo::cli
