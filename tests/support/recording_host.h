/*
 * Implements every DecoderHost call by storing or counting what it receives, so tests can compare
 * log text, progress and messages, refresh, event, busy and grid-write counts, and the last
 * reported source counts.
 */
#pragma once

// A DecoderHost that records what the decoding code tells it.

#include "core/decoder_host.h"

#include <string>
#include <vector>

namespace mardo::test {

class RecordingHost : public DecoderHost {
public:
    std::string satellite = "T1OFK";
    int browseMaximum = -1;
    std::string log;
    std::vector<std::string> progress;
    std::vector<std::string> messages;
    int refreshes = 0;
    int eventRuns = 0;
    // Stays -1 until reportIgnoredBeacons is called, as browseMaximum does until setBrowseMaximum.
    int ignoredReported = -1;
    int gridWrites = 0;
    bool busy = false;
    int busyChanges = 0;
    SourceCounts counts;
    int countReports = 0;
    // Tests set this false to make wantsLog decline log lines.
    bool wantsLogLines = true;

    std::string satelliteText() const override { return satellite; }
    void setBrowseMaximum(int maximum) override { browseMaximum = maximum; }
    void appendLog(std::string_view text) override { log += text; }
    void clearLog() override { log.clear(); }
    void showProgress(std::string_view text) override { progress.emplace_back(text); }
    void setBusy(bool b) override
    {
        busy = b;
        ++busyChanges;
    }
    void letEventsRun() override { ++eventRuns; }
    void refreshView() override { ++refreshes; }
    void reportIgnoredBeacons(int count) override { ignoredReported = count; }
    void showMessage(std::string_view text) override { messages.emplace_back(text); }
    void writeCatalogueToGrid() override { ++gridWrites; }
    void reportSourceCounts(const SourceCounts& c) override
    {
        // Only the latest counts are kept; countReports tells how many reports came.
        counts = c;
        ++countReports;
    }
    bool wantsLog() const override { return wantsLogLines; }
};

} // namespace mardo::test
