// Beacons through two real Dire Wolf instances, with no sound card: A takes
// KISS frames from the test and modulates them into a FIFO, B demodulates
// that audio from its standard input and serves KISS on TCP, where
// mardo-decode --kiss-tcp listens. Every wait is for what comes out.

#include "kiss_server.h"
#include "live_decoder.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/direwolf_chain.h"
#include "tests/support/kiss_bytes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using namespace mardo::test;

// A process of its own, killed and reaped at the end.
class Child {
public:
    Child(const std::vector<std::string>& command, int standardInput, const std::string& log)
        : pid_(Spawn(command, {"", standardInput, log, log}))
    {
    }
    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

TEST(DirewolfChain, BeaconsComeOutOfMardoDecodeByteExact)
{
    ASSERT_EQ(std::system("command -v direwolf >/dev/null"), 0) << "scripts/setup.sh installs direwolf";
    TempDir dir;
    ShortFolder audio;
    ASSERT_FALSE(audio.path().empty());
    const std::string fifo = audio.path() + "/a.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int portA = FreePort(), portB = FreePort();
    const std::string configA = dir.write("a.conf", DirewolfConfig("stdin file:" + fifo, portA, true));
    const std::string configB = dir.write("b.conf", DirewolfConfig("stdin null", portB, false));

    int silence[2];
    ASSERT_EQ(::pipe(silence), 0); // A's own standard input: open, silent
    Child a({"direwolf", "-c", configA, "-t", "0"}, silence[0], dir.file("a.log"));
    Child b({"sh", "-c", "exec direwolf -c \"$0\" -t 0 - < \"$1\"", configB, fifo}, -1, dir.file("b.log"));
    ::close(silence[0]);
    ASSERT_TRUE(a.started() && b.started());

    int toA = -1;
    ASSERT_TRUE(waitUntil([&] { return (toA = ConnectToLocalPort(portA)) >= 0; })) << readFile(dir.file("a.log"));
    LiveDecoder decoder(dir, {"--kiss-tcp", "127.0.0.1:" + std::to_string(portB), "--reconnect", "--csv", "live.csv",
                              "--record", "live.kss"});

    // Until B hands frames to the decoder, a frame that is no beacon goes
    // round; it lands in the recording, not in the CSV.
    const std::string probe = KissDataFrame(BeaconBuilder(20, "N0CALL").bytes());
    ASSERT_TRUE(waitUntil([&] {
        SendAll(toA, Fend + probe + Fend);
        return waitUntil([&] { return readFile(dir.file("live.kss")).size() > 1; }, std::chrono::seconds(2));
    })) << readFile(dir.file("b.log"));

    // Beacons of both layouts and all byte values, 50 at a time: A drops UI
    // frames when more than 100 wait.
    std::vector<std::string> beacons;
    for (int i = 0; i < 120; ++i) {
        BeaconBuilder beacon(i % 3 == 0 ? 150 : 112);
        for (int at = 17; at <= (i % 3 == 0 ? 150 : 112); ++at)
            beacon.at(at) = static_cast<std::uint8_t>(i * 7 + at * 13);
        beacons.push_back(KissDataFrame(beacon.bytes()));
    }
    for (std::size_t first = 0; first < beacons.size(); first += 50) {
        const std::size_t last = std::min(beacons.size(), first + 50);
        std::string window;
        for (std::size_t i = first; i < last; ++i)
            window += Fend + beacons[i] + Fend;
        ASSERT_TRUE(SendAll(toA, window));
        ASSERT_TRUE(waitUntil([&] { return lineCount(readFile(dir.file("live.csv"))) == 1 + last; }))
            << "rows: " << lineCount(readFile(dir.file("live.csv"))) << "\n"
            << decoder.err();
    }
    decoder.signal(SIGTERM);
    ASSERT_EQ(decoder.wait(), 0) << decoder.err();
    ::close(toA);
    ::close(silence[1]);

    const std::string recording = readFile(dir.file("live.kss"));
    for (const std::string& beacon : beacons)
        EXPECT_NE(recording.find(Fend + beacon + Fend), std::string::npos) << "every beacon arrives byte-exact";
    const std::string live = readFile(dir.file("live.csv"));
    EXPECT_EQ(withoutTimes(live), withoutTimes(decodedFile(dir, dir.write("sent.kss", KissStream(beacons)))));
    EXPECT_EQ(decodedFile(dir, dir.file("live.kss")), live);
}

} // namespace
