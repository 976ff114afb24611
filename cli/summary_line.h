#pragma once

#include "cli_options.h"
#include "limit_alarms.h"

#include "core/decoder_host.h"

#include <optional>
#include <string>
#include <vector>

namespace mardo::cli {

// What one input gave, for the line that sums it up.
struct InputSummary {
    std::string input;
    InputFormat format = InputFormat::Kiss;
    int records = 0;
    std::string satellite;
    SourceCounts counts;
    std::vector<std::string> outputs;       // written, in order; "standard output" for "-"
    bool live = false;                      // from a KISS server: the receive times are the arrival times
    std::optional<LimitCounts> outOfLimits; // when a limits file is in force
};

// "pass.kss: 20 records of T1OFK from 143 frames, 12 records out of limits
// (3 red) -> pass.csv", with what the
// user should know about the input after it.
std::string SummaryLine(const InputSummary& summary);

// A file name as it is shown on one line: as it is, unless it holds a
// control character (a line end, say); then quoted as ls and the shell do:
// 'a'$'\n''b.kss'.
std::string OneLineName(const std::string& name);

} // namespace mardo::cli
