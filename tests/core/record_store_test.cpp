#include "core/channel_catalogue.h"
#include "core/telemetry_state.h"
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

using namespace mardo;

TEST(ChannelCatalogue, CaptionsAndUnitsAsTheGridShowsThem)
{
    EXPECT_EQ(ChannelCatalogue[0].caption, "Battery Voltage");
    EXPECT_EQ(ChannelCatalogue[16].caption, "Sat Time");
    EXPECT_EQ(ChannelCatalogue[17].caption, "Free memory");
    EXPECT_EQ(ChannelCatalogue[21].caption, "Photo Diodel #1");
    EXPECT_EQ(ChannelCatalogue[32].caption, "MPPT #3 Curr In");

    std::vector<int> withoutUnit;
    for (int i = 0; i < ChannelCount; ++i) {
        EXPECT_LE(ChannelCatalogue[i].caption.size(), 20u) << i; // the TLM report pads to 20
        if (ChannelCatalogue[i].unit.empty())
            withoutUnit.push_back(i);
    }
    EXPECT_EQ(withoutUnit, (std::vector<int>{8, 9, 16, 19, 26}));
}

TEST(ChannelCatalogue, LayoutsCoverTheirFieldsWithoutOverlap)
{
    // The 112-byte beacon fills indices 25 to 112 without a gap.
    std::vector<int> owner(151, -1);
    for (int ch = 0; ch < ChannelCount; ++ch) {
        const int at = ChannelCatalogue[ch].offset112;
        if (at < 0)
            continue;
        const int width = ch <= 9 ? 2 : 4;
        for (int i = at; i < at + width; ++i) {
            EXPECT_EQ(owner[i], -1) << "index " << i;
            owner[i] = ch;
        }
    }
    for (int i = 25; i <= 112; ++i)
        EXPECT_NE(owner[i], -1) << "index " << i;
    EXPECT_EQ(ChannelCatalogue[15].offset150, -1);
    EXPECT_EQ(ChannelCatalogue[20].offset150, -1);
    for (int ch = 27; ch <= 32; ++ch)
        EXPECT_EQ(ChannelCatalogue[ch].offset112, -1);
}

TEST(RecordStore, ResetDropsTheCountButKeepsTheSlots)
{
    TelemetryState state;
    mardo::test::RecordingHost host;
    for (int n = 1; n <= 500; ++n)
        state.store.slot(n).Values[0] = n;
    state.RecordCount = 500;
    state.RxTimeText = "kept";
    state.frame[5] = 7;

    ResetStoreAndGrid(state, host);
    EXPECT_EQ(state.RecordCount, 0);
    EXPECT_EQ(host.gridWrites, 1);
    EXPECT_EQ(state.store.slot(500).Values[0], 500);
    EXPECT_EQ(state.RxTimeText, "kept");
    EXPECT_EQ(state.frame[5], 7);
    EXPECT_THROW(state.store.slot(1001), std::out_of_range);
}

// Live reception keeps the newest records: the oldest leaves without a copy,
// also across the blocks of the store.
TEST(RecordStore, DropFirstRenumbersTheSlots)
{
    RecordStore store;
    for (int n = 1; n <= 1500; ++n)
        store.grownSlot(n).Values[0] = n;
    for (int dropped = 1; dropped <= 5200; ++dropped) {
        store.dropFirst();
        store.grownSlot(1500).Values[0] = 1500 + dropped; // the newest takes the last slot
    }
    for (int n = 1; n <= 1500; ++n)
        ASSERT_EQ(store.slot(n).Values[0], n + 5200) << n;
    // Blocks emptied at the front come back at the end: the store stops growing.
    EXPECT_LE(store.allocatedSlots(), 1500 + 2 * RecordStore::ChunkSize);
}
