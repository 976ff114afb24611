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
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mardo::test;

std::string beacon(std::uint16_t voltage)
{
    return KissDataFrame(BeaconBuilder(112).put16(25, voltage).bytes());
}

TEST(KissTcp, DecodesWhatTheServerSendsUntilItClosesMidFrame)
{
    TempDir dir;
    const std::string sample = readFile(std::string(MARDO_SAMPLES) + "/sample.kss");
    const std::string cut = Fend + beacon(4000).substr(0, 40);
    KissServer server;
    LiveDecoder decoder(dir, {"--kiss-tcp", server.address(), "--csv", "live.csv", "--record", "live.kss"});
    ASSERT_TRUE(server.accept());
    for (std::size_t at = 0; at < sample.size(); at += 97)
        ASSERT_TRUE(server.send(sample.substr(at, 97)));
    ASSERT_TRUE(server.send(cut));
    server.closeClient();
    ASSERT_EQ(decoder.wait(), 0) << decoder.err();

    const std::string live = readFile(dir.file("live.csv"));
    EXPECT_EQ(lineCount(live), 21u);
    EXPECT_EQ(withoutTimes(live), withoutTimes(decodedFile(dir, std::string(MARDO_SAMPLES) + "/sample.kss")));
    EXPECT_EQ(decodedFile(dir, dir.file("live.kss")), live) << "the recording gives the live records";
    EXPECT_NE(decoder.err().find(server.address() + ": 20 records of T1OFK from "), std::string::npos)
        << decoder.err();
    EXPECT_NE(decoder.err().find("-> live.csv, live.kss; 40 bytes after the last frame end"), std::string::npos)
        << decoder.err();
    EXPECT_EQ(decoder.out(), "");
}

TEST(KissTcp, RefusedConnectionsAndExistingFilesEndTheRun)
{
    TempDir dir;
    const std::string address = "127.0.0.1:" + std::to_string(RefusingPort());
    const DecoderRun refused = RunDecoder(dir.path(), {"--kiss-tcp", address});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("could not connect to " + address + ": Connection refused"), std::string::npos)
        << refused.err;

    KissServer server; // never reached: the outputs are checked first
    dir.write("kept.csv", "kept");
    dir.write("kept.kss", "kept");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--csv", "kept.csv"}, std::vector<std::string>{"--record", "kept.kss"}}) {
        // The other output would be new: it is not made either.
        std::vector<std::string> arguments = {"--kiss-tcp", server.address(), "--csv", "new.csv", "--record", "new.kss"};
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
        const std::string first = KissStream({beacon(4001), beacon(4002), beacon(4003)}) + beacon(4004).substr(0, 50);
        const std::string second = KissStream({beacon(4005), beacon(4006)});
        const std::string expected = decodedFile(
            dir, dir.write("expected.kss",
                           KissStream({beacon(4001), beacon(4002), beacon(4003), beacon(4005), beacon(4006)})));

        auto server = std::make_unique<KissServer>();
        const int port = server->port();
        LiveDecoder decoder(dir, {"--kiss-tcp", server->address(), "--reconnect", "--csv", "live.csv", "--record",
                                  "live.kss"});
        ASSERT_TRUE(server->accept());
        ASSERT_TRUE(server->send(first));
        server.reset(); // the server goes down in the middle of a frame
        ASSERT_TRUE(waitUntil([&] { return decoder.err().find("could not connect") != std::string::npos; }))
            << decoder.err();

        server = std::make_unique<KissServer>(port);
        ASSERT_TRUE(server->accept());
        ASSERT_TRUE(server->send(second));
        ASSERT_TRUE(waitUntil([&] { return lineCount(readFile(dir.file("live.csv"))) == 6; }));
        decoder.signal(signal);
        ASSERT_EQ(decoder.wait(), 0) << decoder.err();

        const std::string live = readFile(dir.file("live.csv"));
        EXPECT_EQ(withoutTimes(live), withoutTimes(expected)) << "each beacon once, the cut one not at all";
        EXPECT_EQ(decodedFile(dir, dir.file("live.kss")), live);
        EXPECT_NE(decoder.err().find(": 5 records of T1OFK"), std::string::npos) << decoder.err();
    }
}

} // namespace
