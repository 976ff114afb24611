#pragma once

// The decoder host of the reader harnesses: keeps T1OFK, the satellite of
// most seed beacons, and collects the log so that two runs can be compared.

#include "core/decoder_host.h"
#include "core/telemetry_state.h"

#include <cstdlib>
#include <string>

namespace mardo::fuzz {

class FuzzHost : public DecoderHost {
public:
    std::string log;

    std::string satelliteText() const override { return "T1OFK"; }
    void appendLog(std::string_view text) override { log += text; }
    void clearLog() override { log.clear(); }
};

// A finding for libFuzzer when two runs that must agree do not.
inline void RequireSameResult(const TelemetryState& a, const FuzzHost& hostA, const TelemetryState& b,
                              const FuzzHost& hostB)
{
    bool same = hostA.log == hostB.log && a.RecordCount == b.RecordCount && a.ignoredBeacons == b.ignoredBeacons &&
                a.RxTimeText == b.RxTimeText && a.frame == b.frame;
    for (int n = 1; same && n <= a.RecordCount; ++n) {
        const TelemetryRecord& x = a.store.slot(n);
        const TelemetryRecord& y = b.store.slot(n);
        same = x.Values == y.Values && x.PathText == y.PathText && x.RxTime == y.RxTime && x.ObcTime == y.ObcTime;
    }
    if (!same)
        std::abort();
}

// What every run must leave: a record count within the store.
inline void RequireSaneState(const TelemetryState& state)
{
    if (state.RecordCount < 0 || state.RecordCount > RecordStore::Capacity || state.ignoredBeacons < 0)
        std::abort();
    for (int n = 1; n <= state.RecordCount; ++n)
        if (state.store.slot(n).RxTime.size() > 19)
            std::abort();
}

} // namespace mardo::fuzz
