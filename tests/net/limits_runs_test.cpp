// The limits in the runs of mardo-decode that talk to SatNOGS DB: forwarding
// files with their CSV and fetching decode records, and check them as a
// plain decode of the same records does.

#include "telemetry_pages.h"

#include "tests/cli/live_decoder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace mardo::test;
namespace fs = std::filesystem;

// The same key goes to TelemetryPages, which answers 401 unless the Authorization header is "Token
// " plus this key, and to conf.ini as SATNOGS_API_KEY, so the fetch case authenticates only when
// the decoder sends the configured key.
constexpr const char* LimitsRunKey = "LimitsRunKey-of-the-limits-test";

TEST(LimitsRuns, ForwardingWithCsvAndFetchingCheckTheirRecordsAsAPlainDecodeDoes)
{
    const TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1); // the outbox of the forwarding run
    // Two hundred frames fill eight pages of 25, so a fetch of every record has to get past the
    // first page.
    const auto frames = SampleTelemetry(200, MARDO_SAMPLES);
    TelemetryPages pages(frames, LimitsRunKey);
    SidsServer server([&](const SidsRequest& request, int) {
        // Only GETs reach the pages; the forwarding run's POSTs get a default SidsAnswer, a 201
        // with body "{}", so every forwarded frame is accepted.
        return request.method == "GET" ? pages.answer(request, server.url()) : SidsAnswer{};
    });
    const std::string origin = server.url().substr(0, server.url().find("/api/"));
    const std::string conf =
        dir.write("conf.ini", "STATION_CALLSIGN = DL0ABC\r\nSTATION_LONGITUDE = 13.4\r\nSTATION_LATITUDE = 52.5\r\n"
                              "SIDS_URL = " +
                                  server.url() + "\r\nSATNOGS_DB_URL = " + origin +
                                  "\r\nSATNOGS_API_KEY = " + LimitsRunKey + "\r\nNORAD_T1OFK = 12345\r\n");
    fs::copy_file(Samples / "sample.kss", dir.path() / "sample.kss");
    // The alone side of the fetch case decodes this export of the same frames with --format
    // satnogs, so both sides see the same records.
    dir.write("fetched-alone.csv", ExportOf(frames));
    const std::vector<std::string> limits = {"--limits", (Samples / "limits.ini").string(), "--alarms", "--fail-on",
                                             "red"};
    // Every argument list gets the limit options at its front, so a run and its alone counterpart
    // are judged by the same limits.
    const auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), limits.begin(), limits.end());
        return arguments;
    };
    struct Case {
        const char* what;
        std::vector<std::string> run;   // the run with limits
        std::vector<std::string> alone; // the same records decoded alone
    };
    const Case cases[] = {
        {"forward --csv",
         {"--config", conf, "--forward", "--csv", "forwarded.csv", "sample.kss"},
         {"--csv", "alone.csv", "sample.kss"}},
        {"fetch",
         {"--config", conf, "--fetch", "t1ofk", "--since", "2026-12-13", "--out", "fetched.csv"},
         {"--format", "satnogs", "--satellite", "T1OFK", "fetched-alone.csv"}},
    };
    for (const Case& c : cases) {
        const DecoderRun alone = RunDecoder(dir.path(), with(c.alone));
        // The alone run must itself end with status 3 and print more than two lines; only then
        // does comparing the run against it show that the limits were applied.
        ASSERT_EQ(alone.status, 3) << c.what << alone.err;
        ASSERT_GT(lineCount(alone.out), 2u) << c.what;
        const DecoderRun run = RunDecoder(dir.path(), with(c.run));
        EXPECT_EQ(run.status, 3) << c.what << run.err;
        EXPECT_EQ(run.out, alone.out) << c.what;
        EXPECT_NE(run.err.find(" records out of limits ("), std::string::npos) << c.what << run.err;
    }
    // More than one request shows that the runs really talked to the test server.
    EXPECT_GT(server.requests().size(), 1u);
}

} // namespace
