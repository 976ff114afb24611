#pragma once

#include "core/decoder_host.h"

#include <cstdio>
#include <string>

namespace mardo::cli {

// The command line's side of decoding: the satellite to keep, the log on
// standard error when asked for; nothing to show or refresh.
class CliHost : public DecoderHost {
public:
    CliHost(std::string satellite, bool log) : satellite_(std::move(satellite)), log_(log) {}

    std::string satelliteText() const override { return satellite_; }
    void appendLog(std::string_view text) override
    {
        if (log_)
            std::fwrite(text.data(), 1, text.size(), stderr);
    }
    bool wantsLog() const override { return log_; }
    void reportIgnoredBeacons(int count) override { ignored_ = count; }
    void reportSourceCounts(const SourceCounts& counts) override { counts_ = counts; }

    int ignoredBeacons() const { return ignored_; }
    const SourceCounts& sourceCounts() const { return counts_; }

private:
    std::string satellite_;
    bool log_;
    int ignored_ = 0;
    SourceCounts counts_;
};

} // namespace mardo::cli
