// mardo-decode --fetch against a SatNOGS DB inside the test: the export it
// writes decodes to the records of the server's frames; a refused key, a
// stopped fetch and missing settings; the key in no file written.

#include "telemetry_pages.h"

#include "tests/cli/live_decoder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace {

using namespace mardo::test;
namespace fs = std::filesystem;

constexpr const char* SecretKey = "Ab12Cd34eF-secret";

class FetchCli : public ::testing::Test {
protected:
    std::string config(const SidsServer& server, const std::string& extra = "NORAD_T1OFK = 12345\r\n") const
    {
        const std::string url = server.url().substr(0, server.url().find("/api/"));
        return dir_.write("conf.ini",
                          "SATNOGS_DB_URL = " + url + "\r\nSATNOGS_API_KEY = " + SecretKey + "\r\n" + extra);
    }
    // Every file the runs wrote, and their errors, hold no trace of the key.
    void expectKeyNowhere(const std::string& err) const
    {
        EXPECT_EQ(err.find(SecretKey), std::string::npos);
        for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
            if (entry.is_regular_file() && entry.path().filename() != "conf.ini") {
                EXPECT_EQ(ReadBytes(entry.path().string()).find(SecretKey), std::string::npos) << entry.path();
            }
        }
    }

    TempDir dir_;
};

TEST_F(FetchCli, TheExportDecodesToTheRecordsOfTheServersFrames)
{
    const auto frames = SampleTelemetry(1240, MARDO_SAMPLES);
    TelemetryPages pages(frames, SecretKey);
    SidsServer server([&](const SidsRequest& request, int) { return pages.answer(request, server.url()); });
    const std::string out = dir_.file("t1ofk.csv");
    const DecoderRun run = RunDecoder(dir_.path(), {"--config", config(server), "--fetch", "T1OFK", "--since",
                                                    "2026-12-13", "--until", "2026-12-14T06:00:00", "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("page 1: 25 frames\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("page 50: 1,240 frames\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("T1OFK: 1,240 frames fetched -> " + out + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(server.requests().front().target,
              "/api/telemetry/?satellite=12345&start=2026-12-13T00:00:00Z&end=2026-12-14T06:00:00Z");
    EXPECT_EQ(ReadBytes(out), ExportOf(frames));
    EXPECT_FALSE(fs::exists(out + ".partial"));

    // The same frames as an export written here, decoded the usual way.
    const std::string written = dir_.write("written.csv", ExportOf(frames));
    const DecoderRun reference = RunDecoder(dir_.path(), {"--satellite", "T1OFK", written});
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string records = ReadBytes(dir_.file("written-decoded.csv"));
    EXPECT_GT(lineCount(records), 2u);
    EXPECT_EQ(ReadBytes(dir_.file("t1ofk-decoded.csv")), records);
    expectKeyNowhere(run.err);
}

TEST_F(FetchCli, ARefusedKeyKeepsThePagesBeforeInThePartialFile)
{
    const auto frames = SampleTelemetry(100, MARDO_SAMPLES);
    TelemetryPages pages(frames, SecretKey);
    SidsServer server([&](const SidsRequest& request, int number) {
        return number == 3 ? SidsAnswer{SidsAnswer::Kind::Answer, 401, "", {}, "{}"}
                           : pages.answer(request, server.url());
    });
    const std::string out = dir_.file("t1ofk.csv");
    const DecoderRun run = RunDecoder(
        dir_.path(), {"--config", config(server), "--fetch", "T1OFK", "--since", "2026-12-13T12:00:00", "--out", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the server refused the API key"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(out + ".partial"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir_.file("t1ofk-decoded.csv")));
    EXPECT_EQ(ReadBytes(out + ".partial"), ExportOf(frames, 50));
    expectKeyNowhere(run.err);
}

TEST_F(FetchCli, CtrlCWhileAPageIsHeldKeepsWhatCame)
{
    const auto frames = SampleTelemetry(60, MARDO_SAMPLES);
    TelemetryPages pages(frames, SecretKey);
    SidsServer server([&](const SidsRequest& request, int number) {
        return number == 2 ? SidsAnswer{SidsAnswer::Kind::Hold, 0, "", {}, ""} : pages.answer(request, server.url());
    });
    const std::string out = dir_.file("t1ofk.csv");
    LiveDecoder decoder(
        dir_, {"--config", config(server), "--fetch", "T1OFK", "--since", "2026-12-13", "--out", out, "--no-decode"});
    ASSERT_TRUE(server.waitForRequests(2));
    decoder.signal(SIGINT);
    EXPECT_EQ(decoder.wait(), 1);
    EXPECT_NE(decoder.err().find("the fetch was stopped"), std::string::npos) << decoder.err();
    EXPECT_EQ(ReadBytes(out + ".partial"), ExportOf(frames, 25));
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(FetchCli, WithoutKeyOrNoradNumberNothingIsAsked)
{
    SidsServer server([](const SidsRequest&, int) { return SidsAnswer{}; });
    config(server, "NORAD_T2YRC = 1\r\n");
    struct Case {
        std::string conf, error;
    };
    const std::vector<Case> cases = {
        {dir_.file("conf.ini"), "cannot fetch: no NORAD_T1OFK in conf.ini"},
        {dir_.write("nokey.ini", "NORAD_T1OFK = 1\r\n"), "cannot fetch: no SATNOGS_API_KEY in conf.ini"},
    };
    for (const Case& c : cases) {
        const DecoderRun run = RunDecoder(dir_.path(), {"--config", c.conf, "--fetch", "T1OFK", "--since", "2026-12-13",
                                                        "--out", dir_.file("x.csv")});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(dir_.file("x.csv.partial")));
}

TEST(FetchCommandLine, WrongOnesAreRefusedWithTheReason)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--fetch", "T1OFK", "--out", "x.csv"}, "--fetch needs --since WHEN"},
        {{"--fetch", "T1OFK", "--since", "2026-12-13"}, "--fetch needs --out FILE.csv"},
        {{"--fetch", "T1OFK", "--since", "2026-02-30", "--out", "x.csv"}, "--since needs YYYY-MM-DD"},
        {{"--fetch", "T1OFK", "--since", "2026-12-13 03:00:00", "--out", "x.csv"}, "--since needs YYYY-MM-DD"},
        {{"--fetch", "T1OFK", "--since", "2026-12-13", "--until", "2026-12-13T24:00:00", "--out", "x.csv"},
         "--until needs YYYY-MM-DD"},
        {{"--fetch", "T1OFK", "--since", "2026-12-13T06:00:00", "--until", "2026-12-13", "--out", "x.csv"},
         "--until must come after --since"},
        {{"--fetch", "T1OFK", "--since", "2026-12-13", "--out", "x.csv", "in.kss"}, "no input file too"},
        {{"--since", "2026-12-13", "in.kss"}, "need --fetch CALL"},
        {{"--no-decode", "in.kss"}, "need --fetch CALL"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const DecoderRun run = RunDecoder(dir.path(), c.arguments);
        EXPECT_EQ(run.status, 2) << c.error;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(dir.file("x.csv.partial")));
}

} // namespace
