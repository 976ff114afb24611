#pragma once

// Hosts for the benchmarks: what the command-line decoder does with the
// decoding's calls, and the same with the diagnostic log kept.

#include "core/decoder_host.h"

#include <cstddef>
#include <string>

namespace mardo::bench {

// Keeps the beacons of one satellite and discards everything else, as
// mardo-decode does without --log.
class QuietHost : public DecoderHost {
public:
    explicit QuietHost(std::string satellite = "T1OFK") : satellite_(std::move(satellite)) {}
    std::string satelliteText() const override { return satellite_; }
    bool wantsLog() const override { return false; }

private:
    std::string satellite_;
};

// The same, but it takes the log: every line is built and handed over.
class LoggingHost : public QuietHost {
public:
    bool wantsLog() const override { return true; }
    void appendLog(std::string_view text) override { logBytes += text.size(); }
    std::size_t logBytes = 0;
};

} // namespace mardo::bench
