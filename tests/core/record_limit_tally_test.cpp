#include "core/record_limit_tally.h"
#include "core/telemetry_state.h"
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using namespace mardo;

namespace {

// Channel 0: below 10 is red, below 20 yellow. Channel 5: above 100 is red.
SatelliteLimits testLimits()
{
    SatelliteLimits limits;
    limits[0].redLow = 10;
    limits[0].yellowLow = 20;
    limits[5].redHigh = 100;
    return limits;
}

// The counts as a reader of the records would make them, channel by channel.
LimitCounts countedAfresh(const TelemetryState& state, const SatelliteLimits& limits)
{
    LimitCounts counts;
    for (int n = 1; n <= state.RecordCount; ++n) {
        LimitLevel worst = LimitLevel::Inside;
        for (std::size_t channel = 0; channel < ChannelCount; ++channel)
            worst = std::max(worst, CheckLimits(limits[channel], state.store.slot(n).Values[channel]).level);
        counts.add(worst);
    }
    return counts;
}

// A store changing as a live pass and the commands change it.
struct Store {
    TelemetryState state;
    void add(double channel0, double channel5 = 0)
    {
        TelemetryRecord& record = state.store.grownSlot(++state.RecordCount);
        record.Values = {};
        record.Values[0] = channel0;
        record.Values[5] = channel5;
    }
    void dropOldest(int count)
    {
        for (int i = 0; i < count; ++i) {
            state.store.dropFirst();
            --state.RecordCount;
            ++state.droppedRecords;
        }
    }
};

} // namespace

namespace mardo {
void PrintTo(const LimitCounts& counts, std::ostream* out)
{
    *out << counts.records << " out, " << counts.red << " red";
}
} // namespace mardo

TEST(RecordLimitTally, FollowsRecordsAddedAtTheEndAndLetGoAtTheFront)
{
    const SatelliteLimits limits = testLimits();
    Store store;
    RecordLimitTally tally;
    struct Step {
        const char* what;
        std::vector<double> added; // channel 0 values; the other channels inside
        int dropped;               // after the adding
        LimitCounts expected;
    };
    const Step steps[] = {
        {"no records", {}, 0, {0, 0}},
        {"one red, one yellow, one inside", {5, 15, 25}, 0, {2, 1}},
        {"on the red bound: yellow; on the yellow bound: inside", {10, 20}, 0, {3, 1}},
        {"asked again without change", {}, 0, {3, 1}},
        {"the red one let go", {}, 1, {2, 0}},
        {"more arrive than leave", {1, 2, 3}, 2, {4, 3}},
        {"every record counted let go, new ones arrive", {15, 30}, 5, {1, 0}},
        {"all let go", {}, 2, {0, 0}},
        {"a chunk's worth arrive and leave", std::vector<double>(1500, 5.0), 1200, {300, 300}},
    };
    for (const Step& step : steps) {
        for (const double value : step.added)
            store.add(value);
        store.dropOldest(step.dropped);
        EXPECT_EQ(tally.update(store.state, limits), step.expected) << step.what;
        EXPECT_EQ(tally.update(store.state, limits), countedAfresh(store.state, limits)) << step.what;
    }
}

TEST(RecordLimitTally, ANewFileOtherLimitsOrAResetCountAfresh)
{
    const SatelliteLimits limits = testLimits();
    Store store;
    RecordLimitTally tally;
    store.add(5);
    store.add(50, 101);
    EXPECT_EQ(tally.update(store.state, limits), (LimitCounts{2, 2}));

    // The same number of records from another file.
    store.state.beginFile();
    store.add(15);
    store.add(50);
    EXPECT_EQ(tally.update(store.state, limits), (LimitCounts{1, 0}));

    // The store reset and refilled, as a satellite change does.
    mardo::test::RecordingHost host;
    ResetStoreAndGrid(store.state, host);
    store.add(25);
    store.add(5);
    EXPECT_EQ(tally.update(store.state, limits), (LimitCounts{1, 1}));

    // Other limits for the same records.
    SatelliteLimits others;
    others[0].yellowHigh = 20;
    EXPECT_EQ(tally.update(store.state, others), (LimitCounts{1, 0}));

    // The same limits edited in place: a reset says so.
    others[0].yellowHigh = 1;
    tally.reset();
    EXPECT_EQ(tally.update(store.state, others), (LimitCounts{2, 0}));
}

TEST(RecordLimitTally, SaysTheCountsAsTheSummaryLineDoes)
{
    EXPECT_EQ(RecordsOutOfLimitsText({12, 3}), ", 12 records out of limits (3 red)");
    EXPECT_EQ(RecordsOutOfLimitsText({1, 1}), ", 1 record out of limits (1 red)");
    EXPECT_EQ(RecordsOutOfLimitsText({0, 0}), ", 0 records out of limits (0 red)");
}
