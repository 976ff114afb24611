// mardo-decode --kiss-tcp against a KISS server inside the test. Every wait
// is for what the decoder shows (a connection, a line, a message), never for
// a fixed time.

#include "kiss_server.h"
#include "live_decoder.h"
#include "run_decoder.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/kiss_bytes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mardo::test;

std::string beaconFrame(std::uint16_t voltage)
{
    // A 112-byte beacon with the given value put by put16 at 25, as one KISS data frame; distinct
    // values make each frame's row tell apart.
    return KissDataFrame(BeaconBuilder(112).put16(25, voltage).bytes());
}

TEST(KissTcp, DecodesWhatTheServerSendsUntilItClosesMidFrame)
{
    TempDir dir;
    const std::string sample = readFile(std::string(MARDO_SAMPLES) + "/sample.kss");
    // A frame end and then only the first 40 bytes of a frame, so the stream stops mid-frame; the
    // summary must report those 40 bytes after the last frame end.
    const std::string cut = Fend + beaconFrame(4000).substr(0, 40);
    KissServer server;
    LiveDecoder decoder(dir, {"--kiss-tcp", server.address(), "--csv", "live.csv", "--record", "live.kss"});
    ASSERT_TRUE(server.accept());
    // 97-byte pieces split frames across sends, so the decoder has to join a frame that arrives in
    // parts.
    for (std::size_t at = 0; at < sample.size(); at += 97)
        ASSERT_TRUE(server.send(sample.substr(at, 97)));
    ASSERT_TRUE(server.send(cut));
    // A plain close of the connection is a normal end for a run without --reconnect, so status 0
    // is expected.
    server.closeClient();
    ASSERT_EQ(decoder.wait(), 0) << decoder.err();

    const std::string live = readFile(dir.file("live.csv"));
    // The header line plus the 20 records the summary names.
    EXPECT_EQ(lineCount(live), 21u);
    EXPECT_EQ(withoutTimes(live), withoutTimes(decodedFile(dir, std::string(MARDO_SAMPLES) + "/sample.kss")));
    // Compared with times included: decoding the recording again must give the live CSV exactly.
    EXPECT_EQ(decodedFile(dir, dir.file("live.kss")), live) << "the recording gives the live records";
    EXPECT_NE(decoder.err().find(server.address() + ": 20 records of T1OFK from "), std::string::npos) << decoder.err();
    EXPECT_NE(decoder.err().find("-> live.csv, live.kss; 40 bytes after the last frame end"), std::string::npos)
        << decoder.err();
    EXPECT_EQ(decoder.out(), "");
}

TEST(KissTcp, RefusedConnectionsAndExistingFilesEndTheRun)
{
    TempDir dir;
    // Connecting here is refused, which ends the first run with status 1.
    const RefusingPort refusing;
    const std::string address = refusing.address();
    const DecoderRun refused = RunDecoder(dir.path(), {"--kiss-tcp", address});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("could not connect to " + address + ": Connection refused"), std::string::npos)
        << refused.err;

    KissServer server; // never reached: the outputs are checked first
    dir.write("kept.csv", "kept");
    dir.write("kept.kss", "kept");
    // In each pass exactly one of the two outputs already exists; the run must stop with File
    // exists and leave its content "kept".
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--csv", "kept.csv"}, std::vector<std::string>{"--record", "kept.kss"}}) {
        // The other output would be new: it is not made either.
        std::vector<std::string> arguments = {"--kiss-tcp", server.address(), "--csv",
                                              "new.csv",    "--record",       "new.kss"};
        // Added after the new names; the expected error names the kept file, so the later option
        // of each kind is the one used.
        arguments.insert(arguments.end(), options.begin(), options.end());
        const DecoderRun run = RunDecoder(dir.path(), arguments);
        EXPECT_EQ(run.status, 1) << options[0];
        EXPECT_NE(run.err.find("could not write " + options[1] + ": File exists"), std::string::npos) << run.err;
        EXPECT_EQ(readFile(dir.file(options[1])), "kept");
        EXPECT_FALSE(std::filesystem::exists(dir.file("new.csv")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("new.kss")));
    }
}

TEST(KissTcp, ReconnectsToARestartedServerAndEndsWholeOnASignal)
{
    for (int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        // Three whole beacons and 50 bytes of a fourth, cut off when the server goes away.
        const std::string first =
            KissStream({beaconFrame(4001), beaconFrame(4002), beaconFrame(4003)}) + beaconFrame(4004).substr(0, 50);
        const std::string second = KissStream({beaconFrame(4005), beaconFrame(4006)});
        // The expected CSV skips 4004: the cut frame must be dropped, not joined with the bytes of
        // the second connection.
        const std::string expected = decodedFile(
            dir, dir.write("expected.kss", KissStream({beaconFrame(4001), beaconFrame(4002), beaconFrame(4003),
                                                       beaconFrame(4005), beaconFrame(4006)})));

        auto server = std::make_unique<KissServer>();
        // Kept so the second server listens on the port the decoder keeps retrying.
        const int port = server->port();
        LiveDecoder decoder(
            dir, {"--kiss-tcp", server->address(), "--reconnect", "--csv", "live.csv", "--record", "live.kss"});
        ASSERT_TRUE(server->accept());
        ASSERT_TRUE(server->send(first));
        server.reset(); // the server goes down in the middle of a frame
        // A failed reconnect shows the decoder noticed the server is gone before a new one
        // listens.
        ASSERT_TRUE(waitUntil([&] { return decoder.err().find("could not connect") != std::string::npos; }))
            << decoder.err();

        // KissServer sets SO_REUSEADDR, so the same port can be bound again at once.
        server = std::make_unique<KissServer>(port);
        ASSERT_TRUE(server->accept());
        ASSERT_TRUE(server->send(second));
        // The header plus five rows: 4001 to 4003 and 4005 to 4006.
        ASSERT_TRUE(waitUntil([&] { return lineCount(readFile(dir.file("live.csv"))) == 6; }));
        // The run is ended by the signal while it is still connected, yet it must exit with 0 and
        // leave whole outputs.
        decoder.signal(signal);
        ASSERT_EQ(decoder.wait(), 0) << decoder.err();

        const std::string live = readFile(dir.file("live.csv"));
        EXPECT_EQ(withoutTimes(live), withoutTimes(expected)) << "each beacon once, the cut one not at all";
        EXPECT_EQ(decodedFile(dir, dir.file("live.kss")), live);
        EXPECT_NE(decoder.err().find(": 5 records of T1OFK"), std::string::npos) << decoder.err();
    }
}

} // namespace

namespace {

// One attack on a live run: what the server (and the user) do, what the user
// is told, and whether the outputs are there afterwards. Outputs that are
// there end on a whole row and a whole frame.
struct LiveAttack {
    const char* name;
    std::vector<std::string> arguments; // after --kiss-tcp HOST:PORT
    std::function<void(KissServer&, LiveDecoder&, const TempDir&)> act;
    // The exit status the run must end with.
    int status;
    std::string said; // a part of standard error
    bool filesLeft;   // the outputs named by arguments exist
    // Passed to LiveDecoder; it is nonzero only in the two full-disk cases, which expect File too
    // large.
    int fileSizeBlocks = 0;
    bool unreadPipe = false; // standard output a pipe nobody reads
};

// Beacons carry the values 1 to count, so every frame differs; count must fit in 16 bits.
std::string beacons(int count)
{
    std::vector<std::string> frames;
    for (int n = 1; n <= count; ++n)
        frames.push_back(beaconFrame(static_cast<std::uint16_t>(n)));
    return KissStream(frames);
}

// Counts ';' separators; a row cut short has fewer of them than the header.
std::size_t fieldsOf(const std::string& line)
{
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ';'));
}

void expectWholeRows(const std::string& csv)
{
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n') << "the CSV ends on a whole row";
    std::istringstream lines(csv);
    std::string header;
    // The header sets the separator count that every later row must match.
    std::getline(lines, header);
    for (std::string line; std::getline(lines, line);)
        ASSERT_EQ(fieldsOf(line), fieldsOf(header)) << line;
}

void expectWholeFrames(const TempDir& dir, const std::string& recording, const std::string& csv)
{
    // Decodes the recording again to standard output; a cut frame at its end would show in the
    // summary as bytes after the last frame end.
    const DecoderRun run = RunDecoder(dir.path(), {"--csv", "-", recording});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("after the last frame end"), std::string::npos) << "a cut frame: " << run.err;
    if (!csv.empty()) {
        // The live rows must be the start of what the recording decodes to, times aside; the
        // recording may hold more frames than there are rows.
        EXPECT_EQ(withoutTimes(run.out).rfind(withoutTimes(csv), 0), 0u) << "the rows are the recording's first";
    }
}

TEST(KissTcp, AttacksOnALiveRunLeaveWholeFilesOrNone)
{
    // Waits until live.csv has this many lines, the header included.
    const auto waitForRows = [](const TempDir& dir, std::size_t lines) {
        ASSERT_TRUE(waitUntil([&] { return lineCount(readFile(dir.file("live.csv"))) == lines; }));
    };
    // A case with no act never uses the server: its run points at the refusing port.
    const std::vector<LiveAttack> attacks = {
        {"a server that refuses: no file",
         {"--csv", "live.csv", "--record", "live.kss"},
         nullptr,
         1,
         "Connection refused",
         false},
        {"a connection that brings no byte: no file",
         {"--csv", "live.csv", "--record", "live.kss"},
         [](KissServer& server, LiveDecoder&, const TempDir&) {
             ASSERT_TRUE(server.accept());
             server.closeClient();
         },
         0,
         "no records",
         false},
        {"a server that accepts and closes at once: the pauses still grow",
         {"--reconnect", "--csv", "live.csv"},
         [](KissServer& server, LiveDecoder& decoder, const TempDir&) {
             // Two connections are accepted and closed at once; after them the decoder is expected
             // to say it tries again in 2 s.
             for (int attempt = 0; attempt < 2; ++attempt) {
                 ASSERT_TRUE(server.accept());
                 server.closeClient();
             }
             ASSERT_TRUE(waitUntil([&] { return decoder.err().find("trying again in 2 s") != std::string::npos; }));
             decoder.signal(SIGINT);
         },
         0,
         "trying again in 2 s",
         false},
        {"a reset connection",
         {"--csv", "live.csv", "--record", "live.kss"},
         [&](KissServer& server, LiveDecoder&, const TempDir& dir) {
             ASSERT_TRUE(server.accept());
             ASSERT_TRUE(server.send(beacons(2)));
             // The header and both rows are in live.csv before the reset, so the outputs exist and
             // are whole when the run fails.
             waitForRows(dir, 3);
             server.resetClient();
         },
         1,
         "mardo-decode: connection reset by the server\n",
         true},
        {"a full disk under the CSV",
         {"--csv", "live.csv"},
         [](KissServer& server, LiveDecoder&, const TempDir&) {
             ASSERT_TRUE(server.accept());
             server.send(beacons(300)); // the decoder may be gone before the end
         },
         1,
         "live.csv: File too large",
         true,
         16},
        {"a full disk under the recording",
         {"--satellite", "T9XXX", "--csv", "live.csv", "--record", "live.kss"},
         [](KissServer& server, LiveDecoder&, const TempDir&) {
             ASSERT_TRUE(server.accept());
             // The expected error names live.kss, so in this case the recording is the output that
             // reaches the size limit.
             server.send(beacons(300));
         },
         1,
         "live.kss: File too large",
         true,
         16},
        {"a stop request while standard output is a pipe nobody reads",
         {"--record", "live.kss"},
         [](KissServer& server, LiveDecoder& decoder, const TempDir& dir) {
             ASSERT_TRUE(server.accept());
             // Far more rows than the pipe holds; the sender waits while
             // the decoder waits, and ends when it goes.
             std::jthread sender([&server] { server.send(beacons(5000)); });
             // Declared after sender, so it is destroyed first: its deleter shuts the write side,
             // the waiting send() returns, and only then does the jthread join.
             const std::shared_ptr<void> wakeSender(nullptr, [&server](void*) { server.stopSending(); });
             // A second, nonblocking reader, used only to ask how many bytes wait unread in the
             // pipe.
             const int unread = ::open(dir.file("stdout").c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_TRUE(waitUntil([&] {
                 int waiting = 0;
                 // 48 KiB waiting means the decoder's writes have filled the pipe and stalled.
                 return ::ioctl(unread, FIONREAD, &waiting) == 0 && waiting >= 48 * 1024; // of the pipe's 64 KiB
             }));
             ::close(unread);
             // Sent while a write to standard output is blocked; the run must still end with 0 and
             // say that rows were not written.
             decoder.signal(SIGTERM);
         },
         0,
         "rows not written: standard output blocked",
         true,
         0,
         true},
    };
    for (const LiveAttack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        TempDir dir;
        KissServer server;
        // Both are made on every pass, but only cases without an act connect to the refusing port.
        const RefusingPort refusing;
        const std::string address = attack.act ? server.address() : refusing.address();
        int reader = -1; // keeps the pipe open, never read
        if (attack.unreadPipe) {
            ASSERT_EQ(::mkfifo(dir.file("stdout").c_str(), 0600), 0);
            // Nonblocking, so this open does not wait for a writer; it keeps a read end open, so
            // writes fill the pipe instead of failing.
            reader = ::open(dir.file("stdout").c_str(), O_RDONLY | O_NONBLOCK);
        }
        std::vector<std::string> arguments = {"--kiss-tcp", address};
        arguments.insert(arguments.end(), attack.arguments.begin(), attack.arguments.end());
        LiveDecoder decoder(dir, arguments, {}, attack.fileSizeBlocks);
        if (attack.act)
            attack.act(server, decoder, dir);
        // A bounded wait, so a run that hangs fails its own case after 60 s instead of stalling
        // the test.
        const std::optional<int> status = decoder.waitWithin(std::chrono::seconds(60));
        ASSERT_TRUE(status.has_value()) << "the run did not end: " << decoder.err();
        // Closed only after the run ends, so the pipe keeps its reader for the whole run.
        if (reader >= 0)
            ::close(reader);
        EXPECT_EQ(*status, attack.status) << decoder.err();
        EXPECT_NE(decoder.err().find(attack.said), std::string::npos) << decoder.err();

        // The outputs a case asked for decide which files must exist afterwards.
        const bool csv =
            std::find(attack.arguments.begin(), attack.arguments.end(), "live.csv") != attack.arguments.end();
        const bool recording =
            std::find(attack.arguments.begin(), attack.arguments.end(), "live.kss") != attack.arguments.end();
        EXPECT_EQ(std::filesystem::exists(dir.file("live.csv")), csv && attack.filesLeft);
        EXPECT_EQ(std::filesystem::exists(dir.file("live.kss")), recording && attack.filesLeft);
        const std::string rows = csv && attack.filesLeft ? readFile(dir.file("live.csv")) : "";
        if (!rows.empty())
            expectWholeRows(rows);
        // Checked with the CSV rows, or with an empty string when there is no CSV, so the
        // recording is checked on its own.
        if (recording && attack.filesLeft)
            expectWholeFrames(dir, dir.file("live.kss"), rows);
    }
}

} // namespace
