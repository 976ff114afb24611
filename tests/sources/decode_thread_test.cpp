// The decode thread: one pass keeps every satellite's records as a decode
// for that satellite alone keeps them, its log, and a run stopped half way.

#include "app/decode_thread.h"
#include "sources/read_input.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/decode_gate.h"
#include "tests/support/hex_text.h"
#include "tests/support/kiss_bytes.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mardo::decode_thread_test {

using test::BeaconBuilder;

// The order of these call signs is the index order of each Records batch's bySatellite lists and
// of the FileDone tallies, since settingsWith hands this same list to the run.
const std::vector<std::string> Satellites = {"T1OFK", "T2YRC", "T3TYB", "T4ATA", "T5SNG", "T6NZR", "T7ADM", "T8GBS"};

// Beacon n of a satellite, its values made of n; every fifth one long.
BeaconBuilder beaconOf(int n, const std::string& satellite)
{
    // Every fifth beacon is 150 bytes long and the others 112, so both lengths are decoded in one
    // run.
    BeaconBuilder beacon(n % 5 == 0 ? 150 : 112, satellite);
    // Ten 16-bit values at offsets 25, 27, … 43, each n * 10 + c; for n = 7 they are 70 to 79, so
    // a mismatched record shows which beacon it came from.
    for (int c = 0; c < 10; ++c)
        beacon.put16(25 + 2 * c, static_cast<std::uint16_t>(n * 10 + c));
    // The 32-bit value at offset 69 also grows with n, so no two beacons carry the same value
    // there.
    beacon.put32(69, 1645094000u + static_cast<std::uint32_t>(n));
    return beacon;
}

// Who sends beacon n: three MARDO satellites and a stranger, mixed.
std::string senderOf(int n)
{
    static const char* const senders[] = {"T1OFK", "T2YRC", "T1OFK", "DL1AB", "T5SNG", "T1OFK"};
    // The cycle of six gives T1OFK beacons with n % 6 of 0, 2 and 5, T2YRC 1, DL1AB 3 and T5SNG 4;
    // DL1AB is not in Satellites, so no list keeps its beacons.
    return senders[n % 6];
}

// Each beacon follows its own time stamp frame: binary stamps are 1.5 s apart from a fixed
// millisecond start, text stamps give minute n / 60 % 60 and second n % 60, so n = 61 reads
// 10:01:01 and text times repeat after 3600 beacons.
std::string kissLog(int beacons, bool binaryStamps)
{
    std::vector<std::string> bodies;
    for (int n = 1; n <= beacons; ++n) {
        if (binaryStamps) {
            bodies.push_back(test::KissBinaryTimeStamp(1645094000000ull + static_cast<std::uint64_t>(n) * 1500));
        } else {
            char stamp[40];
            std::snprintf(stamp, sizeof stamp, "17.02.2022 10:%02d:%02d UTC", n / 60 % 60, n % 60);
            bodies.push_back(test::KissTextTimeStamp(stamp));
        }
        bodies.push_back(test::KissDataFrame(beaconOf(n, senderOf(n)).bytes()));
    }
    return test::KissStream(bodies);
}

std::string satnogsExport(int beacons)
{
    std::string text;
    // Lines go from n = beacons down to 1, newest first, each ended by CR LF.
    for (int n = beacons; n >= 1; --n) {
        char time[32];
        std::snprintf(time, sizeof time, "2022-02-17 10:%02d:%02d|", n / 60 % 60, n % 60);
        text += time;
        text += test::HexText(beaconOf(n, senderOf(n)).bytes());
        text += "\r\n";
    }
    return text;
}

// A run's events as they come, handed over to the test's thread.
class Collector {
public:
    // The thread's wake-up callback only counts a wake under the mutex; the events themselves are
    // fetched by untilFinished on the test's thread.
    DecodeThread thread{[this] { woken(); }};

    // Waits for the run's Finished and returns everything it reported.
    std::vector<DecodeEvent> untilFinished()
    {
        std::vector<DecodeEvent> all;
        for (;;) {
            while (!left_.empty()) {
                DecodeEvent event = std::move(left_.front());
                left_.pop_front();
                const bool finished = std::holds_alternative<decode_event::Finished>(event);
                all.push_back(std::move(event));
                // Events left in left_ after a Finished stay queued, so the next call starts with
                // them before it waits again.
                if (finished)
                    return all; // a later run's events wait for the next call
            }
            {
                std::unique_lock lock(mutex_);
                // The predicate covers a wake that arrived before the wait began and spurious
                // wake-ups; resetting the count afterwards merges several wakes into one
                // takeEvents.
                wake_.wait(lock, [&] { return wakes_ > 0; });
                wakes_ = 0;
            }
            // Replacing left_ is only done once the loop above has drained it, so no event is
            // lost.
            left_ = thread.takeEvents();
            std::size_t records = 0; // as good as shown: the thread may read on
            for (const DecodeEvent& event : left_)
                if (const auto* batch = std::get_if<decode_event::Records>(&event))
                    for (const auto& satellite : batch->bySatellite)
                        records += satellite.size();
            // The count sums the records of every satellite over all Records events taken this
            // time.
            thread.shown(records);
        }
    }

private:
    void woken()
    {
        {
            const std::lock_guard lock(mutex_);
            ++wakes_;
        }
        // Notifying after the lock is released lets the waiting thread take the mutex at once.
        wake_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    int wakes_ = 0;
    std::deque<DecodeEvent> left_;
};

// Per satellite, what the run kept of the last file; and the log.
struct Kept {
    std::vector<std::vector<TelemetryRecord>> records = std::vector<std::vector<TelemetryRecord>>(Satellites.size());
    std::vector<SatelliteRecordsTap::Tally> tallies;
    std::string log;
    // Set only when the run sent a Stopped event; empty for a run that read to the end.
    std::optional<int> stoppedAt;
};

// Records are moved out of the events, hence the non-const reference; FileStarting discards the
// records of earlier files, ClearLog empties the log, and the last FileDone's tallies stand.
Kept keptOf(std::vector<DecodeEvent>& events)
{
    Kept kept;
    for (DecodeEvent& event : events) {
        if (std::holds_alternative<decode_event::FileStarting>(event)) {
            kept.records = std::vector<std::vector<TelemetryRecord>>(Satellites.size());
        } else if (auto* records = std::get_if<decode_event::Records>(&event)) {
            // Each Records batch must hold at least one list per entry of Satellites.
            for (std::size_t i = 0; i < Satellites.size(); ++i)
                for (TelemetryRecord& record : records->bySatellite[i])
                    kept.records[i].push_back(std::move(record));
        } else if (auto* log = std::get_if<decode_event::Log>(&event)) {
            kept.log += log->text;
        } else if (std::holds_alternative<decode_event::ClearLog>(event)) {
            kept.log.clear();
        } else if (auto* done = std::get_if<decode_event::FileDone>(&event)) {
            kept.tallies = done->tallies;
        } else if (auto* stopped = std::get_if<decode_event::Stopped>(&event)) {
            kept.stoppedAt = stopped->percent;
        }
    }
    return kept;
}

// Store slots are numbered from 1, so kept record n - 1 is compared with slot n; ASSERT stops at
// the first differing record instead of reporting every later one.
void expectSameRecords(const std::vector<TelemetryRecord>& kept, const TelemetryState& single, int count)
{
    ASSERT_EQ(static_cast<int>(kept.size()), count);
    for (int n = 1; n <= count; ++n) {
        const TelemetryRecord& expected = single.store.slot(n);
        const TelemetryRecord& record = kept[static_cast<std::size_t>(n - 1)];
        ASSERT_EQ(record.Values, expected.Values) << "record " << n;
        ASSERT_EQ(record.PathText.view(), expected.PathText.view());
        ASSERT_EQ(record.RxTime.view(), expected.RxTime.view());
        ASSERT_EQ(record.ObcTime.view(), expected.ObcTime.view());
    }
}

DecodeRunSettings settingsWith(int recordLimit)
{
    DecodeRunSettings settings;
    settings.satellites = Satellites;
    settings.recordLimit = recordLimit;
    // Channel 0 alone is passed as the overview channel list.
    settings.overviewChannels = {0};
    return settings;
}

TEST(DecodeThread, OnePassKeepsWhatADecodeForEachSatelliteKeeps)
{
    struct Case {
        const char* name;
        InputFormat format;
        std::string bytes;
        int recordLimit;
    };
    // Text and binary stamps, KISS and SatNOGS input, and several record limits, the case named
    // unlimited passing 0.
    const Case cases[] = {
        {"pass.kss", InputFormat::Kiss, kissLog(60, false), 1000},
        {"binary.kss", InputFormat::Kiss, kissLog(60, true), 1000},
        {"limited.kss", InputFormat::Kiss, kissLog(60, true), 7},
        {"unlimited.kss", InputFormat::Kiss, kissLog(60, false), 0},
        {"pass.csv", InputFormat::Satnogs, satnogsExport(60), 1000},
        {"limited.csv", InputFormat::Satnogs, satnogsExport(60), 4},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.bytes);
        Collector run;
        run.thread.start({{path, c.format}}, settingsWith(c.recordLimit));
        std::vector<DecodeEvent> events = run.untilFinished();
        const Kept kept = keptOf(events);
        EXPECT_FALSE(run.thread.running());
        EXPECT_FALSE(kept.stoppedAt);
        ASSERT_EQ(kept.tallies.size(), Satellites.size());

        for (std::size_t i = 0; i < Satellites.size(); ++i) {
            SCOPED_TRACE(Satellites[i]);
            TelemetryState single;
            single.recordLimit = c.recordLimit;
            test::RecordingHost host;
            host.satellite = Satellites[i];
            // A separate decode for one satellite is the reference each satellite's list from the
            // single pass must equal.
            ReadInput(c.format, path, single, host);
            expectSameRecords(kept.records[i], single, single.RecordCount);
            EXPECT_EQ(kept.tallies[i].ignored, single.ignoredBeacons);
            // The run's log is checked against each single decode's log, so the log is the same
            // whichever satellite is chosen.
            EXPECT_EQ(kept.log, host.log);
        }
    }
}

TEST(DecodeThread, StoppedHalfWayKeepsTheFirstRecords)
{
    test::TempDir dir;
    // Long enough to be read in several pieces.
    const std::string path = dir.write("long.kss", kissLog(30000, true));
    Collector run;
    test::DecodeGate gate;
    run.thread.setReadPause(gate.pause());
    run.thread.start({{path, InputFormat::Kiss}}, settingsWith(0));
    // The gate holds the reader mid-file, so stop() lands while the run is part way through.
    while (!gate.held())
        std::this_thread::yield();
    run.thread.stop();
    std::vector<DecodeEvent> events = run.untilFinished();
    const Kept kept = keptOf(events);

    ASSERT_TRUE(kept.stoppedAt);
    EXPECT_GT(*kept.stoppedAt, 0);
    // The percent read when stopped is strictly between 0 and 100, since the run was held inside
    // the file.
    EXPECT_LT(*kept.stoppedAt, 100);
    TelemetryState whole;
    whole.recordLimit = 0;
    test::RecordingHost host;
    // This full decode leaves the host's satellite as it defaults and is compared with the first
    // list, T1OFK's.
    ReadInput(InputFormat::Kiss, path, whole, host);
    const auto count = static_cast<int>(kept.records[0].size());
    EXPECT_GT(count, 0);
    EXPECT_LT(count, whole.RecordCount);
    // The stopped run must keep exactly the leading records of a full decode, none changed and
    // none skipped.
    expectSameRecords(kept.records[0], whole, count);
}

TEST(DecodeThread, ANewRunStopsTheOneGoingOn)
{
    test::TempDir dir;
    const std::string longLog = dir.write("long.kss", kissLog(30000, false));
    const std::string shortLog = dir.write("short.kss", kissLog(12, false));
    Collector run;
    test::DecodeGate gate;
    run.thread.setReadPause(gate.pause());
    run.thread.start({{longLog, InputFormat::Kiss}}, settingsWith(1000));
    while (!gate.held())
        std::this_thread::yield();

    // The pause is cleared before the second start so the short run is not held.
    run.thread.setReadPause({});
    run.thread.start({{shortLog, InputFormat::Kiss}}, settingsWith(1000));
    // The first Finished belongs to the run that was replaced, which reports Stopped; the second
    // call collects the short run.
    std::vector<DecodeEvent> first = run.untilFinished();
    EXPECT_TRUE(keptOf(first).stoppedAt);
    std::vector<DecodeEvent> second = run.untilFinished();
    const Kept kept = keptOf(second);
    EXPECT_FALSE(kept.stoppedAt);
    // Of twelve beacons, T1OFK sends those with n % 6 of 0, 2 or 5.
    EXPECT_EQ(kept.records[0].size(), 6u); // n = 2, 5, 6, 8, 11 and 12
    EXPECT_FALSE(run.thread.running());
}

} // namespace mardo::decode_thread_test
