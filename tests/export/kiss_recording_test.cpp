/*
 * Tests the recording of a live KISS stream. KissStreamReader decodes the pieces it is fed and
 * hands the raw bytes to a KissRecording, which writes a .kss file. ReadKissLog then replays that
 * file, and the replay must give the same records and RxTimeText as the live run. The test also
 * checks that the file grows piece by piece, that time stamps come before their frames, how
 * over-long frames are kept or cut, and that an existing file is never replaced.
 */
#include "export/kiss_recording.h"

#include "core/file_error.h"
#include "sources/kiss_log_reader.h"
#include "sources/kiss_stream_reader.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/kiss_bytes.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace mardo;
using namespace mardo::test;

namespace {

// Turns each record the sink receives into one line of text, so a live run and a replay can be
// compared as lists of strings.
struct Records {
    TelemetryState state;
    RecordingHost host;
    std::vector<std::string> lines;

    explicit Records(const std::string& satellite)
    {
        host.satellite = satellite;
        state.recordLimit = 0;
        state.sink = [this](int, const TelemetryRecord& record) {
            // One line per record: RxTime, PathText and ObcTime, then every value through
            // std::to_string.
            std::string line = record.RxTime + " " + record.PathText + " " + record.ObcTime;
            for (double value : record.Values)
                line += " " + std::to_string(value);
            lines.push_back(line);
        };
    }
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

TEST(KissRecording, ReadsBackAsTheLiveRunDecodedIt)
{
    const std::string t1 = KissDataFrame(BeaconBuilder(112).put16(25, 0xDBC0).put32(40, 0x62000000).bytes());
    const std::string t1Long = KissDataFrame(BeaconBuilder(150).put16(25, 3999).bytes(), 0x10);
    const std::string t2 = KissDataFrame(BeaconBuilder(112, "T2YRC").put16(25, 4100).bytes());
    const std::string other = KissDataFrame(std::vector<std::uint8_t>(20, 0xC0));
    // Longer than the frame buffer, with bytes that travel escaped: kept
    // whole. Past the kept bytes a frame is recorded cut.
    std::vector<std::uint8_t> longBytes(999);
    for (std::size_t i = 0; i < longBytes.size(); ++i)
        longBytes[i] = static_cast<std::uint8_t>(i * 7);
    const std::string tooLong = KissDataFrame(longBytes);
    // 1 + 4095 + 4 = 4100 bytes. The log expects it cut to its first 4096 bytes, which drops
    // exactly "tail".
    const std::string cutRaw = std::string(1, '\0') + std::string(4095, 'a') + "tail";
    const std::string cut = KissEscape(cutRaw);
    // A time stamp sent by the peer in text form. It is recorded like any other frame.
    const std::string peerStamp = KissTextTimeStamp("2000-01-01 00:00:00 UTC");
    // Segments as they arrive, with the arrival in milliseconds; "" stands for a reconnection.
    const std::vector<std::pair<std::string, std::uint64_t>> segments = {
        {F + t1 + F + t2.substr(0, 30), 1645092672345},
        {t2.substr(30) + F + peerStamp + F + other + F, 1645092673001},
        {t1Long.substr(0, 70), 1645092673999},
        {"", 0},
        {F + tooLong.substr(0, 400), 1645092680100},
        {tooLong.substr(400) + F + cut + F + t1Long + F + t1, 1645092680123},
        {F + t2 + F + t1 + F, 1645176000007},
    };

    TempDir dir;
    const std::string path = dir.file("pass.kss");
    std::vector<std::string> liveRxTimeText;
    // One run per satellite. The second run writes second.kss, since KissRecording will not open a
    // file that already exists.
    for (const std::string satellite : {"T1OFK", "T2YRC"}) {
        Records live(satellite);
        const std::string file = satellite == std::string("T1OFK") ? path : dir.file("second.kss");
        {
            // Recording and reader close at the end of this scope, before the replay reads the
            // file.
            KissRecording recording(file);
            KissStreamReader reader(live.state, live.host, &recording);
            std::size_t written = 0;
            for (const auto& [bytes, arrival] : segments) {
                // An empty piece stands for a reconnection.
                if (bytes.empty())
                    reader.reconnected();
                else
                    reader.feed(bytes.data(), bytes.size(), arrival);
                const std::size_t size = readFile(file).size();
                // The file never shrinks from one piece to the next.
                EXPECT_GE(size, written);
                written = size;
            }
            recording.close();
            // close adds nothing, because every decoded piece's frames were already on disk.
            EXPECT_EQ(readFile(file).size(), written) << "each piece's frames reach the file when it is decoded";
        }
        ASSERT_FALSE(live.lines.empty()) << satellite;
        // The 999 payload bytes are logged as a 1000-byte frame, and the cut frame as 4100 bytes.
        EXPECT_NE(live.host.log.find("0 | len:  | 1000 | longer than 256 bytes, skipped\r\n"), std::string::npos);
        EXPECT_NE(live.host.log.find(
                      "0 | len:  | 4100 | longer than 256 bytes, skipped; recorded cut to its first 4096 bytes\r\n"),
                  std::string::npos)
            << live.host.log;

        Records replay(satellite);
        // A fresh state and host, fed only from the file.
        ReadKissLog(file, replay.state, replay.host);
        EXPECT_EQ(replay.lines, live.lines) << satellite;
        EXPECT_EQ(replay.state.RxTimeText, live.state.RxTimeText) << satellite;
        // The last byte of the file is the frame delimiter.
        EXPECT_EQ(readFile(file).back(), Fend) << "the file ends on a whole frame";
    }

    // Every frame is kept, whatever its satellite, kind or length: the peer's
    // stamp, the other frame, both satellites' beacons.
    const std::string bytes = readFile(path);
    for (const std::string& frame : {t1, t1Long, t2, other, peerStamp})
        EXPECT_NE(bytes.find(F + frame + F), std::string::npos);
    // tooLong is completed in the piece that arrived at 1645092680123, so that arrival's binary
    // stamp comes before it.
    EXPECT_NE(bytes.find(F + KissBinaryTimeStamp(1645092680123) + F + tooLong + F), std::string::npos)
        << "a 1000-byte frame is kept byte-exact";
    EXPECT_NE(bytes.find(F + KissBinaryTimeStamp(1645092680123) + F + cutRaw.substr(0, 4096) + F), std::string::npos);
    // No "tail" anywhere shows the cut at 4096 bytes.
    EXPECT_EQ(bytes.find("tail"), std::string::npos);
    // Frames of the last piece follow that piece's own arrival stamp.
    EXPECT_NE(bytes.find(F + KissBinaryTimeStamp(1645176000007) + F + t1 + F), std::string::npos)
        << "a data frame follows the time stamp of its arrival";
}

TEST(KissRecording, NeverReplacesAFile)
{
    TempDir dir;
    const std::string path = dir.write("pass.kss", "kept");
    // Constructing a recording on an existing path throws, and the file keeps its bytes.
    EXPECT_THROW(KissRecording{path}, FileError);
    EXPECT_EQ(readFile(path), "kept");
}
