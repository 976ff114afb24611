// mardo-decode --forward against a SiDS server inside the test: from files
// (twice, after a 503, killed with frames in the outbox) and live.

#include "sids_server.h"

#include "tests/cli/kiss_server.h"
#include "tests/cli/live_decoder.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/kiss_bytes.h"
#include "tests/support/temp_dir.h"

#include "net/sids_form.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace {

using namespace mardo::test;
using Kind = SidsAnswer::Kind;

std::vector<std::uint8_t> ax25(std::uint16_t value, const char* call = "T1OFK")
{
    return BeaconBuilder(112, call).put16(25, value).bytes();
}
std::string hex(const std::vector<std::uint8_t>& bytes)
{
    return mardo::net::UpperHex(std::string(bytes.begin(), bytes.end()));
}

// Counts the opens of files in a folder from now on, by name.
class OpenCounter {
public:
    // The watch is non-blocking so that `opens` can drain the queue and stop once `read` returns
    // -1 on an empty queue. It is close-on-exec so that a decoder started by exec does not inherit
    // it. Any failure throws, so a counter that exists always has a live watch.
    explicit OpenCounter(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // The closes keep two opens of one file apart: the kernel merges like events in a row.
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE) < 0)
            throw std::runtime_error("cannot watch " + folder.string());
    }
    // Closing the inotify descriptor also drops its watch on the folder.
    ~OpenCounter() { ::close(fd_); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    // What came since the last call.
    int opens(const std::string& name)
    {
        // Each call reads until the queue is empty. Events for every name are consumed, so a later
        // call only sees what happened after this one, whatever name it asks for.
        int count = 0;
        // The buffer is aligned for `inotify_event` so the cast below reads whole headers. Its 64
        // KiB holds many records, and the outer loop simply reads again if more wait.
        alignas(inotify_event) char buffer[1 << 16];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                // One `read` can return several records back to back, each a header followed by
                // `len` bytes of name.
                const auto* const event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Only open events that carry a name are counted. An event about the watched
                // folder itself has `len` 0 and no name to compare.
                if ((event->mask & IN_OPEN) && event->len > 0 && name == event->name)
                    ++count;
                // The step covers the header plus the padded name length the kernel reports, which
                // lands on the next record.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return count;
    }

private:
    int fd_;
};

class ForwardCli : public ::testing::Test {
protected:
    // `setenv` with overwrite 1 replaces any value inherited from the environment, so no run
    // touches the user's own outbox.
    void SetUp() override
    {
        // The outbox of the runs lies in the test's folder.
        ::setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
    }

    // Each call writes conf.ini again with the given server's URL, so a test can point later runs
    // at a new server. By default only T1OFK has a NORAD number, so beacons of any other call sign
    // are refused for forwarding.
    std::string config(const SidsServer& server, const std::string& extra = "NORAD_T1OFK = 12345\r\n") const
    {
        return dir_.write("conf.ini", "STATION_CALLSIGN = DL0ABC\r\nSTATION_LONGITUDE = 13.4\r\n"
                                      "STATION_LATITUDE = 52.5\r\nSIDS_URL = " +
                                          server.url() + "\r\n" + extra);
    }

    // Ten beacons of T1OFK and one of T3TYB, each after its own binary time stamp.
    std::string kissLog() const
    {
        std::vector<std::string> bodies;
        for (std::uint16_t value = 1; value <= 10; ++value) {
            bodies.push_back(KissBinaryTimeStamp(1797217200000 + value));
            bodies.push_back(KissDataFrame(ax25(value)));
        }
        // The T3TYB beacon gets no stamp of its own. It exists to prove that a call sign without a
        // NORAD line is reported and not posted.
        bodies.push_back(KissDataFrame(ax25(11, "T3TYB")));
        return dir_.write("beacons.kss", KissStream(bodies));
    }

    // The decoder runs in the test folder, so file names in its messages and outputs are relative
    // to `dir_`.
    DecoderRun forward(const std::string& conf, const std::string& input) const
    {
        return RunDecoder(dir_.path(), {"--config", conf, "--forward", input});
    }

    TempDir dir_;
};

TEST_F(ForwardCli, AFileForwardedTwiceSendsNothingTheSecondTime)
{
    // An answer built with `SidsAnswer{}` is the server's default success. Every post is taken.
    SidsServer server([](const SidsRequest&, int) { return SidsAnswer{}; });
    const std::string conf = config(server);
    const std::string log = kissLog();
    const DecoderRun first = forward(conf, log);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("T3TYB is not forwarded: no NORAD_T3TYB in conf.ini\n"), std::string::npos);
    EXPECT_NE(first.err.find("forwarded 10, 0 waiting, 0 refused by the server"), std::string::npos) << first.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("beacons.csv"))); // no CSV unless --csv
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 10u);
    EXPECT_EQ(requests[2].form.at("timestamp"), "2026-12-14T03:00:00.003Z");
    EXPECT_EQ(requests[2].form.at("frame"), hex(ax25(3)));

    // The second run reads the same log with the same outbox. It must recognise all ten frames as
    // already sent, so the server's count stays at 10.
    const DecoderRun second = forward(conf, log);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("forwarded 0, 0 waiting, 0 refused by the server"), std::string::npos);
    EXPECT_EQ(server.requests().size(), 10u);
}

TEST_F(ForwardCli, FramesTurnedAwayBy503GoOutOnTheNextRun)
{
    const std::string log = kissLog();
    {
        // Every post gets 503 with `Retry-After: 0`. The run makes three posts, gives up with
        // status 1, and leaves all ten frames queued.
        SidsServer busy([](const SidsRequest&, int) {
            return SidsAnswer{Kind::Answer, 503, "Retry-After: 0\r\n", {}};
        });
        const DecoderRun run = forward(config(busy), log);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("forwarded 0, 10 waiting, 0 refused by the server"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("10 frames wait in the outbox"), std::string::npos);
        EXPECT_EQ(busy.requests().size(), 3u);
    }
    // The new server rejects beacon 4 with 400. That frame must be counted as refused and not kept
    // for retry.
    SidsServer server([](const SidsRequest& request, int) {
        // One frame the server refuses: counted, and not sent again.
        return request.form.at("frame") == hex(ax25(4)) ? SidsAnswer{Kind::Answer, 400, "", {}} : SidsAnswer{};
    });
    // `--forward` with no input fails as a usage error before anything is posted. The queued
    // frames stay for the run below.
    const DecoderRun run = RunDecoder(dir_.path(), {"--config", config(server), "--forward"} /* the outbox only */);
    EXPECT_EQ(run.status, 2); // no input given: a usage error, nothing sent
    // This run posts exactly ten times for ten queued frames. The log's frames, already in the
    // outbox, are not posted again on top of them.
    const DecoderRun next = forward(config(server), log);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.err.find("forwarded 9, 0 waiting, 1 refused by the server"), std::string::npos) << next.err;
    EXPECT_EQ(server.requests().size(), 10u);
}

// A kill loses nothing; it sends again only the one frame in flight, when
// the server had taken it before the answer was noted.
TEST_F(ForwardCli, KilledWithFramesInTheOutboxLosesNothingAndSendsAtMostTheFrameInFlightTwice)
{
    struct Case {
        const char* name;
        // Sent only on post number 5, which is the one in flight when the kill arrives.
        SidsAnswer fifth;   // what the fifth post gets, while the kill comes
        // `copies` is how often beacon 5 should appear across both servers once the run is over.
        std::size_t copies; // of the fifth frame in the end
    };
    const Case cases[] = {
        {"no answer to the frame in flight", {Kind::Hold, 201, "", {}}, 1},
        {"taken, its answer not yet whole", {Kind::SlowBody, 201, "", {}, std::string(100, ' ')}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir data;
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1); // a new outbox each time
        const std::string log = kissLog();
        std::vector<std::string> accepted;
        {
            // Four frames are taken, then the server answers no more.
            SidsServer stalling([&](const SidsRequest&, int number) {
                // Posts are numbered from 1. The first four succeed, the fifth follows the case,
                // and any later post is held.
                return number <= 4 ? SidsAnswer{} : number == 5 ? c.fifth : SidsAnswer{Kind::Hold, 201, "", {}};
            });
            LiveDecoder decoder(dir_, {"--config", config(stalling), "--forward", log});
            ASSERT_TRUE(stalling.waitForRequests(5));
            // The kill waits until frames 1–4 are taken, plus frame 5 in the SlowBody case. That
            // makes 4 or 5 frames, which is `3 + c.copies`.
            ASSERT_TRUE(waitUntil([&] { return stalling.acceptedFrames().size() == 3 + c.copies; }));
            decoder.signal(SIGKILL);
            // 128 plus the signal number is the status the decoder is expected to report after
            // being killed by SIGKILL.
            EXPECT_EQ(decoder.wait(), 128 + SIGKILL);
            accepted = stalling.acceptedFrames();
        }
        SidsServer server([](const SidsRequest&, int) { return SidsAnswer{}; });
        // A fresh server takes everything, and the run uses the same log and the surviving outbox.
        const DecoderRun run = forward(config(server), log);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const std::string& frame : server.acceptedFrames())
            accepted.push_back(frame);
        std::multiset<std::string> expected;
        for (std::uint16_t value = 1; value <= 10; ++value)
            expected.insert(hex(ax25(value)));
        if (c.copies == 2)
            expected.insert(hex(ax25(5)));
        // The multiset holds each beacon 1–10 once, with a second copy of beacon 5 only when the
        // server had taken it before the kill. The test therefore proves no frame is lost and no
        // frame other than 5 is duplicated.
        EXPECT_EQ(std::multiset<std::string>(accepted.begin(), accepted.end()), expected);
    }
}

TEST_F(ForwardCli, LiveBeaconsReachTheServerOnceBesideTheCsv)
{
    SidsServer server([](const SidsRequest&, int) { return SidsAnswer{}; });
    // The KISS server stands in for a TNC on TCP, so beacons arrive live instead of from a file.
    KissServer tnc;
    LiveDecoder decoder(dir_,
                        {"--config", config(server), "--kiss-tcp", tnc.address(), "--forward", "--csv", "live.csv"});
    ASSERT_TRUE(tnc.accept());
    // Beacons 1 and 3 are T1OFK and get posted. The T3TYB and T2YRC beacons lack NORAD lines and
    // must only be mentioned on standard error.
    ASSERT_TRUE(tnc.send(KissStream({KissDataFrame(ax25(1)), KissDataFrame(ax25(2, "T3TYB")),
                                     KissDataFrame(ax25(2, "T2YRC")), KissDataFrame(ax25(3))})));
    ASSERT_TRUE(server.waitForRequests(2));
    // The test waits for the CSV to hold three lines as well, so SIGTERM comes only after decoding
    // has written them.
    ASSERT_TRUE(waitUntil([&] { return lineCount(readFile(dir_.file("live.csv"))) == 3; }));
    // SIGTERM must end the live run normally with status 0, printing the same summary as a file
    // run.
    decoder.signal(SIGTERM);
    EXPECT_EQ(decoder.wait(), 0);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].form.at("frame"), hex(ax25(1)));
    EXPECT_EQ(requests[1].form.at("frame"), hex(ax25(3)));
    EXPECT_EQ(requests[0].form.at("source"), "DL0ABC");
    // Live frames carry no stamp. The time is checked only for shape: 24 characters ending in Z,
    // such as "2026-12-14T03:00:00.003Z".
    EXPECT_EQ(requests[0].form.at("timestamp").size(), 24u);
    EXPECT_EQ(requests[0].form.at("timestamp").back(), 'Z');
    const std::string err = decoder.err();
    EXPECT_NE(err.find("T3TYB is not forwarded: no NORAD_T3TYB in conf.ini"), std::string::npos) << err;
    EXPECT_NE(err.find("T2YRC is not forwarded"), std::string::npos);
    EXPECT_NE(err.find("forwarded 2, 0 waiting, 0 refused by the server"), std::string::npos) << err;
}

// Files are read by the readers that decode them, chosen as decoding
// chooses: the times are decoding's, an export's observer names the station.
// With --csv, one read of each file both decodes it, as a decode alone
// would, and queues its beacons.
TEST_F(ForwardCli, FilesAreReadAsDecodingReadsThem)
{
    // Stamp 1797217200005 shows up as 03:00:00.005Z in the cases that keep it.
    const std::string stamped = KissBinaryTimeStamp(1797217200005);
    const std::string line1 = "2026-12-14 03:00:01|" + hex(ax25(1)) + "|1|dl0abc-GF05tj\n";
    const std::string line2 = "2026-12-14 03:00:02|" + hex(ax25(2)) + "|2|OBS0-1\n";
    const std::string line3 = "2026-12-14 03:00:03|" + hex(ax25(3)) + "\n";
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        std::vector<std::string> options;
        std::vector<std::string> timestamps; // of the posts, sorted
        const char* said;                    // a line standard error holds
    };
    const Case cases[] = {
        {"an empty stamp frame keeps the time",
         "keeps.kss",
         KissStream({stamped, "\x09", KissDataFrame(ax25(1))}),
         {},
         {"2026-12-14T03:00:00.005Z"},
         "forwarded 1, 0 waiting"},
        {"a binary stamp over 8 bytes keeps the time",
         "long.kss",
         KissStream({stamped, KissBinaryTimeStamp(1797217299000, 10), KissDataFrame(ax25(1))}),
         {},
         {"2026-12-14T03:00:00.005Z"},
         "forwarded 1, 0 waiting"},
        {"a text stamp over 256 bytes is honoured",
         "text.kss",
         KissStream({KissTextTimeStamp("2026-12-14 03:00:07.250 UTC" + std::string(300, ' ')), KissDataFrame(ax25(1))}),
         {},
         {"2026-12-14T03:00:07.250Z"},
         "forwarded 1, 0 waiting"},
        {"no stamp yet", "none.kss", KissStream({KissDataFrame(ax25(1))}), {}, {}, "1 beacons not sent: no readable"},
        {"a KISS log by its first bytes",
         "log.bin",
         KissStream({stamped, KissDataFrame(ax25(1))}),
         {},
         {"2026-12-14T03:00:00.005Z"},
         "forwarded 1, 0 waiting"},
        {"an export: other stations' frames stay",
         "export.csv",
         line1 + line2 + line3,
         {},
         {"2026-12-14T03:00:01.000Z", "2026-12-14T03:00:03.000Z"},
         "1 beacons of other stations not sent (--forward-others sends them)"},
        {"an export with --forward-others",
         "export.csv",
         line1 + line2 + line3,
         {"--forward-others"},
         {"2026-12-14T03:00:01.000Z", "2026-12-14T03:00:02.000Z", "2026-12-14T03:00:03.000Z"},
         "forwarded 3, 0 waiting"},
        {"an export named otherwise, --format satnogs",
         "export.txt",
         line3,
         {"--format", "satnogs"},
         {"2026-12-14T03:00:03.000Z"},
         "forwarded 1, 0 waiting"},
    };
    // Each case runs once plain and once with `--csv`. Only the `--csv` run is compared against a
    // decode alone.
    for (const Case& c : cases)
        for (const bool withCsv : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withCsv ? ", with --csv" : ""));
            // A fresh data folder per run means an outbox from an earlier run cannot stop these
            // posts.
            TempDir data;
            ::setenv("XDG_DATA_HOME", data.path().c_str(), 1); // a new outbox each time
            SidsServer server([](const SidsRequest&, int) { return SidsAnswer{}; });
            std::vector<std::string> arguments = {"--config", config(server), "--forward"};
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            if (withCsv)
                arguments.insert(arguments.end(), {"--csv", "forwarded.csv"});
            arguments.push_back(dir_.write(c.file, c.bytes));
            // The counter starts just before the run, so `opens` counts this run's opens of the
            // file and nothing earlier.
            OpenCounter opened(dir_.path());
            const DecoderRun run = RunDecoder(dir_.path(), arguments);
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
            std::vector<std::string> timestamps;
            for (const SidsRequest& request : server.requests())
                timestamps.push_back(request.form.at("timestamp"));
            std::sort(timestamps.begin(), timestamps.end());
            EXPECT_EQ(timestamps, c.timestamps);
            if (!withCsv)
                continue;
            const int forwardOpens = opened.opens(c.file);
            // The lone decode gets `--format` when the case uses it, since that changes decoding.
            // `--forward-others` only concerns forwarding, so it is left out.
            std::vector<std::string> alone = {"--csv", "alone.csv", c.file};
            if (!c.options.empty() && c.options.front() == "--format")
                alone.insert(alone.begin(), c.options.begin(), c.options.end());
            ASSERT_EQ(RunDecoder(dir_.path(), alone).status, 0);
            // As often as a decode alone: once, and a look at its first bytes when its name does not tell.
            EXPECT_EQ(forwardOpens, opened.opens(c.file));
            // The CSV must be byte for byte what a decode alone writes.
            EXPECT_EQ(ReadBytes(dir_.file("forwarded.csv")), ReadBytes(dir_.file("alone.csv")));
        }
}

// The second input is not decoded (its CSV would replace the first's), yet
// its beacons go out: it is read for them alone.
TEST_F(ForwardCli, AnInputLeftUndecodedIsForwardedAllTheSame)
{
    SidsServer server([](const SidsRequest&, int) { return SidsAnswer{}; });
    const std::string first =
        dir_.write("first.kss", KissStream({KissBinaryTimeStamp(1797217200001), KissDataFrame(ax25(1))}));
    const std::string second =
        dir_.write("second.kss", KissStream({KissBinaryTimeStamp(1797217200002), KissDataFrame(ax25(2))}));
    // With `--csv`, only the first input is decoded. The second is still read, so its beacon is
    // posted too.
    const DecoderRun run =
        RunDecoder(dir_.path(), {"--config", config(server), "--forward", "--csv", "both.csv", first, second});
    // Status 1 reports the undecoded input even though both frames were forwarded.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("is not decoded"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("forwarded 2, 0 waiting"), std::string::npos) << run.err;
    std::set<std::string> frames;
    for (const SidsRequest& request : server.requests())
        frames.insert(request.form.at("frame"));
    EXPECT_EQ(frames, (std::set<std::string>{hex(ax25(1)), hex(ax25(2))}));
}

TEST_F(ForwardCli, SaysWhatIsMissingInsteadOfSending)
{
    // This conf lacks STATION_CALLSIGN, STATION_LATITUDE and SIDS_URL. The run must stop with
    // status 2 and name the missing station keys instead of posting.
    const std::string conf = dir_.write("conf.ini", "STATION_LONGITUDE = 13.4\r\nNORAD_T1OFK = 1\r\n");
    const DecoderRun run = forward(conf, kissLog());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot forward: no STATION_CALLSIGN, STATION_LATITUDE in conf.ini"), std::string::npos)
        << run.err;
}

} // namespace
