// The outbox and the sending runs against a SiDS server inside the test,
// over HTTP and over HTTPS with the test's own certificate authority.

#include "sids_server.h"

#include "core/wall_clock.h"

#include "net/beacon_files.h"
#include "net/forwarding.h"
#include "net/outbox.h"
#include "net/sids_form.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/kiss_bytes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace mardo::net;
using namespace mardo::test;
using Kind = SidsAnswer::Kind;

QueuedBeacon beacon(std::uint16_t value, std::int64_t receivedMs = 1797217200123)
{
    const auto bytes = BeaconBuilder(112).put16(25, value).bytes();
    return {12345, std::string(bytes.begin(), bytes.end()), receivedMs};
}

constexpr std::int64_t Day = 24LL * 3600 * 1000;

TEST(Outbox, KnowsAFrameByNoradBytesAndTimeForAMonth)
{
    TempDir dir;
    const std::int64_t now = 1797217200000;
    {
        Outbox outbox(dir.file("outbox"), now);
        QueuedBeacon otherSatellite = beacon(1);
        otherSatellite.noradId = 999;
        EXPECT_EQ(outbox.add({beacon(1), beacon(1), beacon(2), beacon(1, 5), otherSatellite}), 4);
        EXPECT_EQ(outbox.add({beacon(1)}), 0);
        const auto first = outbox.nextWaiting();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->beacon.frame, beacon(1).frame);
        outbox.settle(first->id, true, now);
        outbox.settle(outbox.nextWaiting(first->id)->id, false, now);
        EXPECT_EQ(outbox.waiting(), 2);
        EXPECT_EQ(outbox.add({beacon(1), beacon(2)}), 0); // accepted or refused: never again
    }
    {
        Outbox reopened(dir.file("outbox"), now + 30 * Day);
        EXPECT_EQ(reopened.waiting(), 2);
        EXPECT_EQ(reopened.add({beacon(1)}), 0);
    }
    Outbox later(dir.file("outbox"), now + 32 * Day);
    EXPECT_EQ(later.waiting(), 2);
    EXPECT_EQ(later.add({beacon(1)}), 1);
}

// Two programs on one outbox: each counts what the database holds.
TEST(Outbox, CountsWhatItHoldsWhoeverSentIt)
{
    TempDir dir;
    Outbox one(dir.file("outbox"), mardo::WallClockMs());
    Outbox other(dir.file("outbox"), mardo::WallClockMs());
    one.add({beacon(1), beacon(2)});
    EXPECT_EQ(other.waiting(), 2);
    other.settle(other.nextWaiting()->id, true, mardo::WallClockMs());
    other.settle(other.nextWaiting()->id, true, mardo::WallClockMs());
    EXPECT_EQ(one.waiting(), 0);
    EXPECT_EQ(other.waiting(), 0);
}

// SQL on an outbox database of the test's own making.
void runSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

const std::string FirstTable = "CREATE TABLE IF NOT EXISTS frames ( id INTEGER PRIMARY KEY, norad INTEGER NOT NULL,"
                               " frame BLOB NOT NULL, received_ms INTEGER NOT NULL, settled INTEGER NOT NULL DEFAULT 0,"
                               " settled_ms INTEGER, UNIQUE (norad, frame, received_ms))";

TEST(Outbox, TakesOnlyTheFormsItKnows)
{
    // The table of the first version, written as it was; a frame waits in it.
    const std::string first = "CREATE TABLE IF NOT EXISTS frames ( id INTEGER PRIMARY KEY,"
                              " norad INTEGER NOT NULL, frame BLOB NOT NULL, received_ms INTEGER NOT NULL,"
                              " settled INTEGER NOT NULL DEFAULT 0, settled_ms INTEGER,"
                              " UNIQUE (norad, frame, received_ms))";
    const std::string waits = "; INSERT INTO frames (norad, frame, received_ms) VALUES (1, x'01', 5)";
    struct Case {
        const char* name;
        std::string sql; // run on the database first; empty: no database
        bool taken;
    };
    const Case cases[] = {
        {"none yet", "", true},
        {"unversioned, today's table", FirstTable + waits, true},
        {"version 1", FirstTable + waits + "; PRAGMA user_version = 1", true},
        {"an extra NOT NULL column",
         "CREATE TABLE frames (id INTEGER PRIMARY KEY, norad INTEGER NOT NULL, frame BLOB NOT NULL,"
         " received_ms INTEGER NOT NULL, settled INTEGER NOT NULL DEFAULT 0, settled_ms INTEGER,"
         " station TEXT NOT NULL, UNIQUE (norad, frame, received_ms))",
         false},
        {"no UNIQUE key",
         "CREATE TABLE frames (id INTEGER PRIMARY KEY, norad INTEGER NOT NULL, frame BLOB NOT NULL,"
         " received_ms INTEGER NOT NULL, settled INTEGER NOT NULL DEFAULT 0, settled_ms INTEGER)",
         false},
        {"a later version", FirstTable + "; PRAGMA user_version = 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("outbox/outbox.sqlite");
        std::filesystem::create_directories(dir.file("outbox"));
        if (!c.sql.empty())
            runSql(path, c.sql);
        if (c.taken) {
            Outbox outbox(dir.file("outbox"), mardo::WallClockMs());
            EXPECT_EQ(outbox.waiting(), c.sql.empty() ? 0 : 1); // its frames go out
            EXPECT_EQ(outbox.add({beacon(1), beacon(1)}), 1);
            continue;
        }
        try {
            Outbox outbox(dir.file("outbox"), mardo::WallClockMs());
            ADD_FAILURE() << "taken";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("another version"), std::string::npos) << error.what();
        }
    }
    // A file that is no database at all is named too.
    TempDir dir;
    std::filesystem::create_directories(dir.file("outbox"));
    const std::string junk = dir.write("outbox/outbox.sqlite", std::string(4096, 'x'));
    try {
        Outbox outbox(dir.file("outbox"), mardo::WallClockMs());
        ADD_FAILURE() << "taken";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(junk), std::string::npos) << error.what();
    }
}

// Another program's write lock on an outbox, held until release().
class OutboxWriteLock {
public:
    explicit OutboxWriteLock(const std::string& folder)
    {
        const std::string path = folder + "/outbox.sqlite";
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK ||
            sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot lock the outbox");
    }
    ~OutboxWriteLock() { release(); }
    void release()
    {
        if (db_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

// What the forwarder said, from its threads.
class Said {
public:
    std::function<void(const std::string&)> sink()
    {
        return [this](const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back(text);
        };
    }
    bool contains(const std::string& part) const
    {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Until what a peer would see holds; false after a minute.
template <class Condition> bool eventually(Condition condition, std::chrono::seconds bound = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A file's beacons the outbox does not take are counted, with the reason,
// and the batches after them are tried all the same.
TEST(QueueFileBeacons, CountsWhatTheOutboxDoesNotTake)
{
    TempDir dir;
    std::string log;
    for (std::uint16_t value = 1; value <= 5; ++value)
        log += KissStream(
            {KissBinaryTimeStamp(1797217200000 + value), KissDataFrame(BeaconBuilder(112).put16(25, value).bytes())});
    const std::string path = dir.write("pass.kss", log);
    ForwardSettings station;
    station.callsign = "DL0ABC";
    station.norad["T1OFK"] = 12345;
    BeaconSelector selector(station, {});
    Outbox outbox(dir.file("outbox"), mardo::WallClockMs(), std::chrono::milliseconds(1));
    {
        OutboxWriteLock other(dir.file("outbox"));
        const FileQueueing locked =
            QueueFileBeacons(path, mardo::InputFormat::Kiss, selector, "DL0ABC", false, outbox, 2);
        EXPECT_EQ(locked.counts.beacons, 5);
        EXPECT_EQ(locked.notQueued, 5);
        EXPECT_NE(locked.queueError.find(outbox.path()), std::string::npos) << locked.queueError;
    }
    const FileQueueing queued = QueueFileBeacons(path, mardo::InputFormat::Kiss, selector, "DL0ABC", false, outbox, 2);
    EXPECT_EQ(queued.notQueued, 0);
    EXPECT_EQ(outbox.waiting(), 5);
}

class Forwarding : public ::testing::TestWithParam<bool> {
protected:
    bool https() const { return GetParam(); }

    std::unique_ptr<SidsServer> server(SidsServer::Script script)
    {
        if (!https())
            return std::make_unique<SidsServer>(std::move(script));
        if (!certificates_)
            certificates_ = MakeTestCertificates(dir_.path().string());
        return std::make_unique<SidsServer>(std::move(script), certificates_->certificate, certificates_->key);
    }

    ForwardSettings settings(const SidsServer& server) const
    {
        ForwardSettings settings;
        settings.callsign = "DL0ABC";
        settings.longitude = 13.4;
        settings.latitude = -52.5;
        settings.sidsUrl = server.url();
        settings.norad["T1OFK"] = 12345;
        if (certificates_)
            settings.caFile = certificates_->ca;
        return settings;
    }

    ForwardTuning tuning()
    {
        ForwardTuning tuning;
        tuning.http.requestTimeout = std::chrono::seconds(30); // never reached: the tests' server answers at once
        tuning.pauseUnit = std::chrono::milliseconds(1);
        tuning.pause = [this](std::chrono::milliseconds pause) { pauses_.push_back(pause.count()); };
        return tuning;
    }

    TempDir dir_;
    std::optional<TestCertificates> certificates_;
    std::vector<long long> pauses_; // in the tuning's "seconds" (1 ms each)
};

TEST_P(Forwarding, SendsEveryFieldOnOneKeptAliveConnection)
{
    auto sids = server([](const SidsRequest&, int) { return SidsAnswer{}; });
    Outbox outbox(dir_.file("outbox"), mardo::WallClockMs());
    outbox.add({beacon(1), beacon(2), beacon(3)});
    const ForwardCounts counts = SendWaitingFrames(outbox, settings(*sids), tuning());
    EXPECT_EQ(ForwardSummary(counts), "forwarded 3, 0 waiting, 0 refused by the server");
    const auto requests = sids->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(sids->connections(), 1);
    const SidsRequest& first = requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/api/telemetry/");
    EXPECT_EQ(first.contentType, "application/x-www-form-urlencoded");
    const std::map<std::string, std::string> expected = {
        {"noradID", "12345"},
        {"source", "DL0ABC"},
        {"timestamp", "2026-12-14T03:00:00.123Z"},
        {"frame", UpperHex(beacon(1).frame)},
        {"locator", "longLat"},
        {"longitude", "13.4E"},
        {"latitude", "52.5S"},
        {"version", std::string("mardo-telemetry ") + MARDO_VERSION_TEXT},
    };
    EXPECT_EQ(first.form, expected);
    EXPECT_EQ(requests[2].form.at("frame"), UpperHex(beacon(3).frame));
}

// What the server does to the first attempts of one frame, and what comes of it.
struct Fault {
    const char* name;
    std::vector<SidsAnswer> answers; // then 201
    long long forwarded, refused, waiting;
    std::size_t requests;
    std::vector<long long> pauses;
    // Long enough for a loaded machine to answer; short only where the
    // client must give up on a server that holds its answer.
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
};

TEST_P(Forwarding, FaultTable)
{
    const SidsAnswer unavailable{Kind::Answer, 503, "", {}};
    const Fault faults[] = {
        {"accepted with 200", {{Kind::Answer, 200, "", {}}}, 1, 0, 0, 1, {}},
        {"refused: never tried again", {{Kind::Answer, 400, "", {}}}, 0, 1, 0, 1, {}},
        {"unavailable once", {unavailable}, 1, 0, 0, 2, {1}},
        {"unavailable three times: waits", {unavailable, unavailable, unavailable}, 0, 0, 1, 3, {1, 2}},
        {"Retry-After honoured", {{Kind::Answer, 503, "Retry-After: 7\r\n", {}}}, 1, 0, 0, 2, {7}},
        {"429 with Retry-After", {{Kind::Answer, 429, "Retry-After: 0\r\n", {}}}, 1, 0, 0, 2, {0}},
        {"server error", {{Kind::Answer, 500, "", {}}}, 1, 0, 0, 2, {1}},
        {"connection dropped mid-answer", {{Kind::DropMidAnswer, 201, "", {}}}, 1, 0, 0, 2, {1}},
        {"no answer in time", {{Kind::Hold, 201, "", {}}}, 1, 0, 0, 2, {1}, std::chrono::milliseconds(1500)},
        {"slow answer, in time", {{Kind::Answer, 201, "", std::chrono::milliseconds(100)}}, 1, 0, 0, 1, {}},
        {"201, its body too slow: the status decides",
         {{Kind::SlowBody, 201, "", {}, std::string(100, ' ')}},
         1,
         0,
         0,
         1,
         {},
         std::chrono::milliseconds(2000)},
        {"201 with a body past the limit", {{Kind::Answer, 201, "", {}, std::string(1 << 20, ' ')}}, 1, 0, 0, 1, {}},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        pauses_.clear();
        auto sids = server([&](const SidsRequest&, int number) {
            return number <= static_cast<int>(fault.answers.size()) ? fault.answers[number - 1] : SidsAnswer{};
        });
        TempDir box;
        Outbox outbox(box.file("outbox"), mardo::WallClockMs());
        outbox.add({beacon(7)});
        ForwardTuning faultTuning = tuning();
        faultTuning.http.requestTimeout = fault.timeout;
        const ForwardCounts counts = SendWaitingFrames(outbox, settings(*sids), faultTuning);
        EXPECT_EQ(counts.forwarded, fault.forwarded);
        EXPECT_EQ(counts.refused, fault.refused);
        EXPECT_EQ(counts.waiting, fault.waiting);
        EXPECT_EQ(sids->requests().size(), fault.requests);
        EXPECT_EQ(pauses_, fault.pauses);
        EXPECT_EQ(sids->acceptedFrames().size(), static_cast<std::size_t>(fault.forwarded));
    }
}

// Certificate checks: over HTTPS only.
class HttpsForwarding : public Forwarding {};

TEST_P(HttpsForwarding, UnknownCertificateAuthorityIsNoAnswerAndSaysWhy)
{
    auto sids = server([](const SidsRequest&, int) { return SidsAnswer{}; });
    Outbox outbox(dir_.file("outbox"), mardo::WallClockMs());
    outbox.add({beacon(1)});
    std::vector<std::string> said;
    ForwardTuning saying = tuning();
    saying.say = [&](const std::string& text) { said.push_back(text); };

    ForwardSettings withoutCa = settings(*sids);
    withoutCa.caFile.clear();
    ForwardCounts counts = SendWaitingFrames(outbox, withoutCa, saying);
    EXPECT_EQ(counts.waiting, 1);
    EXPECT_EQ(sids->requests().size(), 0u);
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.front().find("signed by no known authority"), std::string::npos) << said.front();
    EXPECT_NE(said.front().find("CA_FILE"), std::string::npos) << said.front();

    said.clear();
    ForwardSettings unreadableCa = settings(*sids);
    unreadableCa.caFile = dir_.file("no-such-ca.pem");
    counts = SendWaitingFrames(outbox, unreadableCa, saying);
    EXPECT_EQ(counts.waiting, 1);
    EXPECT_EQ(sids->requests().size(), 0u);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(),
              "the server did not take a frame: cannot read a certificate from CA_FILE " + unreadableCa.caFile);

    // With the authority named, the same frame goes out.
    EXPECT_EQ(SendWaitingFrames(outbox, settings(*sids), tuning()).forwarded, 1);
}

TEST_P(Forwarding, LiveFramesGoOutAfterFailuresAndWhatWaitedBefore)
{
    // Two frames wait from an earlier run; the server fails twice first.
    {
        Outbox earlier(dir_.file("outbox"), mardo::WallClockMs());
        earlier.add({beacon(1), beacon(2)});
    }
    auto sids = server([](const SidsRequest&, int number) {
        return number <= 2 ? SidsAnswer{Kind::Answer, 503, "", {}} : SidsAnswer{};
    });
    const ForwardSettings station = settings(*sids);
    LiveForwarder forwarder(station, dir_.file("outbox"), tuning());
    for (std::uint16_t value = 3; value <= 5; ++value)
        forwarder.offer(beacon(value));
    forwarder.offer(beacon(3)); // the same frame at the same time: once
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (forwarder.counts().forwarded < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    forwarder.stop();
    EXPECT_EQ(sids->requests().size(), 7u);
    std::vector<std::string> accepted = sids->acceptedFrames();
    std::sort(accepted.begin(), accepted.end());
    std::vector<std::string> expected;
    for (std::uint16_t value = 1; value <= 5; ++value)
        expected.push_back(UpperHex(beacon(value).frame));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(accepted, expected);
    EXPECT_EQ(ForwardSummary(forwarder.counts()), "forwarded 5, 0 waiting, 0 refused by the server");
}

// Two senders on one outbox at the same time, as when the window forwards
// live (sending what waited before) while a file run of the window or of
// mardo-decode sends the same waiting frames: each frame goes out once.
TEST_P(Forwarding, SendersOnOneOutboxAtOnceSendEachFrameOnce)
{
    // Answers take a moment, so that the senders' attempts overlap; both
    // keep their connections open.
    auto sids = server([](const SidsRequest&, int) {
        return SidsAnswer{Kind::Answer, 201, "", std::chrono::milliseconds(5)};
    });
    constexpr int Count = 30;
    std::vector<QueuedBeacon> waiting;
    for (int value = 1; value <= Count; ++value)
        waiting.push_back(beacon(static_cast<std::uint16_t>(value)));
    {
        Outbox earlier(dir_.file("outbox"), mardo::WallClockMs());
        earlier.add(waiting);
    }
    const ForwardSettings station = settings(*sids);
    ForwardTuning patient;
    patient.http.requestTimeout = std::chrono::seconds(30); // no attempt fails on a loaded machine
    patient.pause = [](std::chrono::milliseconds) {};
    LiveForwarder live(station, dir_.file("outbox"), patient);
    ForwardCounts fileRun;
    std::thread other([&] {
        Outbox outbox(dir_.file("outbox"), mardo::WallClockMs());
        fileRun = SendWaitingFrames(outbox, station, patient);
    });
    other.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (live.counts().forwarded + fileRun.forwarded < Count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    live.stop();
    EXPECT_EQ(live.counts().forwarded + fileRun.forwarded, Count);
    EXPECT_EQ(sids->requests().size(), static_cast<std::size_t>(Count));
    std::vector<std::string> accepted = sids->acceptedFrames();
    std::vector<std::string> expected;
    for (const QueuedBeacon& one : waiting)
        expected.push_back(UpperHex(one.frame));
    std::sort(accepted.begin(), accepted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(accepted, expected);
}

// One sender held inside its turn (its answer held back) while another
// tries: the other waits for the turn and posts nothing meanwhile; once the
// answer comes, each frame has gone out once.
TEST_P(Forwarding, ASenderHeldInItsTurnKeepsTheOtherOut)
{
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool open = false;
    auto sids = server([&](const SidsRequest&, int number) {
        std::unique_lock lock(gateMutex);
        if (number == 1)
            gateOpened.wait(lock, [&] { return open; });
        return SidsAnswer{};
    });
    const std::string folder = dir_.file("outbox");
    {
        Outbox earlier(folder, mardo::WallClockMs());
        earlier.add({beacon(1), beacon(2)});
    }
    const ForwardSettings station = settings(*sids);
    LiveForwarder live(station, folder, tuning());
    ASSERT_TRUE(sids->waitForRequests(1)); // the live sender is inside its turn now
    std::atomic<int> looks{0};
    ForwardCounts fileRun;
    std::thread other([&] {
        ForwardTuning waiting = tuning();
        waiting.pause = {};
        waiting.http.cancelled = [&] { // asked at each look for the turn
            ++looks;
            return false;
        };
        Outbox outbox(folder, mardo::WallClockMs());
        fileRun = SendWaitingFrames(outbox, station, waiting);
    });
    // The turn is looked for every few milliseconds: many looks, no post.
    EXPECT_TRUE(eventually([&] { return looks >= 20; }));
    EXPECT_EQ(sids->requests().size(), 1u);
    {
        std::lock_guard lock(gateMutex);
        open = true;
    }
    gateOpened.notify_all();
    other.join();
    ASSERT_TRUE(eventually([&] { return live.counts().forwarded + fileRun.forwarded == 2; }));
    live.stop();
    std::vector<std::string> accepted = sids->acceptedFrames();
    std::sort(accepted.begin(), accepted.end());
    std::vector<std::string> expected = {UpperHex(beacon(1).frame), UpperHex(beacon(2).frame)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(accepted, expected);
}

// Live forwarding keeps its connection open between posts. Another
// sender's post (a file run; here of another outbox, so that only the
// connections meet) is answered at once and its frame taken once. A server
// reading one connection at a time left it unread until the run gave up,
// and later took each of the run's posts: one frame accepted again and
// again, by the run and then by the live sender.
TEST_P(Forwarding, AnIdleKeptAliveConnectionLeavesNoOtherPostUnread)
{
    auto sids = server([](const SidsRequest&, int) { return SidsAnswer{}; });
    const ForwardSettings station = settings(*sids);
    LiveForwarder live(station, dir_.file("live"), tuning());
    live.offer(beacon(1));
    ASSERT_TRUE(eventually([&] { return live.counts().forwarded == 1; }));
    Outbox outbox(dir_.file("file"), mardo::WallClockMs());
    outbox.add({beacon(2)});
    ForwardTuning fileTuning = tuning();
    fileTuning.http.requestTimeout = std::chrono::seconds(5); // the failing case ends in 15 s
    const ForwardCounts fileRun = SendWaitingFrames(outbox, station, fileTuning);
    EXPECT_EQ(ForwardSummary(fileRun), "forwarded 1, 0 waiting, 0 refused by the server");
    EXPECT_EQ(sids->requests().size(), 2u);
    EXPECT_EQ(sids->connections(), 2);
    live.stop();
}

// Live forwarding says when its state changes, without a beacon: frames
// another program queued go out with its next look, and while the server
// does not answer it says so, and when it tries again.
TEST_P(Forwarding, LiveStateIsSaidAsItChanges)
{
    std::atomic<bool> down{true};
    auto sids = server([&](const SidsRequest&, int) {
        return down ? SidsAnswer{Kind::Answer, 503, "", {}} : SidsAnswer{};
    });
    const std::string folder = dir_.file("outbox");
    const ForwardSettings station = settings(*sids);
    std::mutex saidMutex;
    std::vector<std::string> texts;
    ForwardTuning told = tuning();
    told.idleLook = std::chrono::hours(1);
    LiveForwarder* forwarder = nullptr;
    std::atomic<bool> ready{false};
    told.changed = [&] {
        if (!ready)
            return;
        const std::string text = ForwardStateText(forwarder->state());
        std::lock_guard lock(saidMutex);
        if (texts.empty() || texts.back() != text)
            texts.push_back(text);
    };
    const auto saw = [&](const std::string& text) {
        std::lock_guard lock(saidMutex);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    LiveForwarder live(station, folder, told);
    forwarder = &live;
    ready = true;
    {
        Outbox other(folder, mardo::WallClockMs());
        other.add({beacon(1), beacon(2)});
    }
    live.lookAtOutbox();
    EXPECT_TRUE(
        eventually([&] { return saw("the server did not take a frame: HTTP 503; 2 waiting, next try in 4 s"); }));
    down = false;
    EXPECT_TRUE(eventually([&] { return saw("forwarded 2, 0 waiting, 0 refused by the server"); }));
    live.stop();
}

// The words of live forwarding's state.
TEST(ForwardStateText, Table)
{
    SidsSender::Result silent;
    silent.noAnswer = true;
    silent.why = "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server";
    SidsSender::Result busy;
    busy.why = "HTTP 503";
    SidsSender::Result untrusted;
    untrusted.why = "the server's certificate is signed by no known authority (x); name its authority in CA_FILE";
    const struct {
        ForwardState state;
        std::string text;
    } cases[] = {
        {{{5, 0, 0, 0}, "", {}}, "forwarded 5, 0 waiting, 0 refused by the server"},
        {{{5, 4, 1, 2}, "", {}}, "forwarded 5, 4 waiting, 1 refused by the server, 2 not queued"},
        {{{5, 4, 0, 0}, FailureText(silent), std::chrono::seconds(8)},
         "SatNOGS DB does not answer; 4 waiting, next try in 8 s"},
        {{{0, 1, 0, 3}, FailureText(silent), std::chrono::seconds(300)},
         "SatNOGS DB does not answer; 1 waiting, next try in 300 s, 3 not queued"},
        {{{2, 4, 0, 0}, FailureText(busy), std::chrono::seconds(1)},
         "the server did not take a frame: HTTP 503; 4 waiting, next try in 1 s"},
        {{{0, 1, 0, 0}, FailureText(untrusted), std::chrono::seconds(2)},
         "the server did not take a frame: the server's certificate is signed by no known authority (x); name its "
         "authority in CA_FILE; 1 waiting, next try in 2 s"},
    };
    for (const auto& one : cases)
        EXPECT_EQ(ForwardStateText(one.state), one.text);
}

// What an answer's body may be: only its first bytes are kept.
TEST_P(Forwarding, AnAnswerBodyIsReadUpToTheLimit)
{
    auto sids = server([](const SidsRequest&, int) {
        return SidsAnswer{Kind::Answer, 201, "", {}, std::string(65536, 'x')};
    });
    HttpSettings http;
    http.caFile = certificates_ ? certificates_->ca : "";
    http.keptBody = 4096;
    http.statusDecides = true;
    HttpClient client(http);
    const HttpAnswer answer = client.post(sids->url(), "text/plain", "frame");
    EXPECT_EQ(answer.status, 201) << answer.error;
    EXPECT_EQ(answer.body.size(), 4096u);
}

// A 201 whose body never comes counts at once, the request timeout far
// off: the frame is taken, and goes once.
TEST_P(Forwarding, ATakenFrameWhoseAnswerBodyLagsCountsAtOnce)
{
    auto sids = server([](const SidsRequest&, int) { return SidsAnswer{Kind::SlowBody, 201, "", {}, "{\"id\": 1}"}; });
    Outbox outbox(dir_.file("outbox"), mardo::WallClockMs());
    outbox.add({beacon(7)});
    ForwardTuning patient = tuning();
    patient.http.requestTimeout = std::chrono::seconds(60);
    std::atomic<bool> done{false};
    ForwardCounts counts;
    std::thread run([&] {
        counts = SendWaitingFrames(outbox, settings(*sids), patient);
        done = true;
    });
    // Far shorter than the request timeout, far longer than a loaded machine needs.
    const bool counted = eventually([&] { return done.load(); }, std::chrono::seconds(5));
    const std::size_t requests = sids->requests().size();
    sids.reset(); // a client still waiting gets its answer cut, so a failure is quick too
    run.join();
    EXPECT_TRUE(counted);
    EXPECT_EQ(counts.forwarded, 1);
    EXPECT_EQ(counts.waiting, 0);
    EXPECT_EQ(requests, 1u);
    EXPECT_EQ(outbox.waiting(), 0);
}

// The outbox does not take beacons for a while (another program holds its
// lock): they wait in memory, the newest maxUnqueued of them, and go out
// once it takes them again; the older ones are counted as not queued.
TEST_P(Forwarding, BeaconsTheOutboxDoesNotTakeWaitInMemory)
{
    auto sids = server([](const SidsRequest&, int) { return SidsAnswer{}; });
    const ForwardSettings station = settings(*sids);
    Said said;
    ForwardTuning limited = tuning();
    limited.say = said.sink();
    limited.outboxBusyTimeout = std::chrono::milliseconds(1);
    constexpr std::size_t Bound = 3;
    constexpr std::uint16_t Offered = 8;
    limited.maxUnqueued = Bound;
    LiveForwarder forwarder(station, dir_.file("outbox"), limited);
    OutboxWriteLock other(dir_.file("outbox"));
    for (std::uint16_t value = 1; value <= Offered; ++value)
        forwarder.offer(beacon(value));
    // Every beacon has reached memory, and the oldest are gone, before the
    // outbox takes any.
    ASSERT_TRUE(eventually([&] {
        return forwarder.counts().notQueued == Offered - static_cast<long long>(Bound) &&
               said.contains("cannot queue frames, they wait in memory");
    }));
    EXPECT_EQ(forwarder.counts().waiting, static_cast<long long>(Bound));
    other.release();
    ASSERT_TRUE(eventually([&] {
        const ForwardCounts counts = forwarder.counts();
        return counts.forwarded == static_cast<long long>(Bound) && counts.waiting == 0;
    }));
    forwarder.stop();
    EXPECT_EQ(ForwardSummary(forwarder.counts()), "forwarded 3, 0 waiting, 0 refused by the server, 5 not queued");
    std::vector<std::string> newest;
    for (std::uint16_t value = Offered - Bound + 1; value <= Offered; ++value)
        newest.push_back(UpperHex(beacon(value).frame));
    EXPECT_EQ(sids->acceptedFrames(), newest);
    EXPECT_TRUE(said.contains("the outbox takes frames again"));
}

// Beacons still in memory when forwarding stops are counted as not queued.
TEST_P(Forwarding, BeaconsLeftInMemoryAtTheStopAreCounted)
{
    auto sids = server([](const SidsRequest&, int) { return SidsAnswer{}; });
    const ForwardSettings station = settings(*sids);
    Said said;
    ForwardTuning locked = tuning();
    locked.say = said.sink();
    locked.outboxBusyTimeout = std::chrono::milliseconds(1);
    LiveForwarder forwarder(station, dir_.file("outbox"), locked);
    OutboxWriteLock other(dir_.file("outbox"));
    forwarder.offer(beacon(1));
    forwarder.offer(beacon(2));
    ASSERT_TRUE(eventually([&] { return said.contains("cannot queue frames"); }));
    forwarder.stop();
    const ForwardCounts counts = forwarder.counts();
    EXPECT_EQ(counts.notQueued, 2);
    EXPECT_EQ(counts.forwarded, 0);
}

// A frame the server took but the outbox cannot note as sent: nothing else
// goes out until it is noted, and nothing goes out twice.
TEST_P(Forwarding, ASentFrameThatCannotBeNotedHoldsUpSending)
{
    std::mutex lockMutex;
    std::optional<OutboxWriteLock> other;
    const std::string folder = dir_.file("outbox");
    auto sids = server([&](const SidsRequest&, int number) {
        if (number == 1) { // the outbox is locked before the answer comes
            std::lock_guard lock(lockMutex);
            other.emplace(folder);
        }
        return SidsAnswer{};
    });
    {
        Outbox earlier(folder, mardo::WallClockMs());
        earlier.add({beacon(1), beacon(2), beacon(3)});
    }
    Said said;
    ForwardTuning locked = tuning();
    locked.say = said.sink();
    locked.outboxBusyTimeout = std::chrono::milliseconds(1);
    const ForwardSettings station = settings(*sids);
    LiveForwarder forwarder(station, folder, locked);
    ASSERT_TRUE(eventually([&] { return said.contains("cannot note a sent frame, sending waits until it can"); }));
    EXPECT_EQ(sids->requests().size(), 1u);
    {
        std::lock_guard lock(lockMutex);
        other.reset();
    }
    ASSERT_TRUE(eventually([&] { return forwarder.counts().forwarded == 3 && forwarder.counts().waiting == 0; }));
    forwarder.stop();
    EXPECT_EQ(sids->requests().size(), 3u);
    EXPECT_EQ(ForwardSummary(forwarder.counts()), "forwarded 3, 0 waiting, 0 refused by the server");
}

// A fault of the sending thread (its lock file cannot be opened) is said,
// and sending starts once it can; the program goes on.
TEST_P(Forwarding, AFaultOfTheSendingThreadIsSaidAndSendingStartsLater)
{
    auto sids = server([](const SidsRequest&, int) { return SidsAnswer{}; });
    const std::string folder = dir_.file("outbox");
    std::filesystem::create_directories(folder + "/send.lock"); // a folder where the lock file goes
    Said said;
    ForwardTuning saying = tuning();
    saying.say = said.sink();
    const ForwardSettings station = settings(*sids);
    LiveForwarder forwarder(station, folder, saying);
    forwarder.offer(beacon(1));
    ASSERT_TRUE(eventually([&] { return said.contains("forwarding pauses: cannot open"); }));
    std::filesystem::remove(folder + "/send.lock");
    ASSERT_TRUE(eventually([&] { return forwarder.counts().forwarded == 1; }));
    forwarder.stop();
    EXPECT_EQ(sids->requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Scheme, Forwarding, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });
INSTANTIATE_TEST_SUITE_P(Scheme, HttpsForwarding, ::testing::Values(true), [](const auto&) { return "Https"; });

} // namespace
