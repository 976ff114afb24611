// mardo-decode --fetch against a SatNOGS DB inside the test: the export it
// writes decodes to the records of the server's frames; a refused key, a
// stopped fetch and missing settings; the key in no file written.

#include "telemetry_pages.h"

#include "tests/cli/live_decoder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>

namespace {

using namespace mardo::test;
namespace fs = std::filesystem;

constexpr const char* SecretKey = "Ab12Cd34eF-secret";

// Each test gets a fresh TempDir. config writes conf.ini there and every run starts in that
// directory, so all exports, .partial files and decoded CSVs land where expectKeyNowhere searches.
class FetchCli : public ::testing::Test {
protected:
    // Writes conf.ini with CRLF line ends and returns its path for --config. The default extra
    // line maps T1OFK to NORAD 12345, the number the first request target must carry. Callers pass
    // other lines to map another number or to leave the mapping out.
    std::string config(const SidsServer& server, const std::string& extra = "NORAD_T1OFK = 12345\r\n") const
    {
        // Only scheme, host and port are kept, by cutting the server URL before "/api/", so the
        // decoder has to build the telemetry path and query itself.
        const std::string url = server.url().substr(0, server.url().find("/api/"));
        return dir_.write("conf.ini",
                          "SATNOGS_DB_URL = " + url + "\r\nSATNOGS_API_KEY = " + SecretKey + "\r\n" + extra);
    }
    // Every file the runs wrote, and their errors, hold no trace of the key.
    void expectKeyNowhere(const std::string& err) const
    {
        EXPECT_EQ(err.find(SecretKey), std::string::npos);
        // The walk covers the whole tree, so .partial files and decoded CSVs are searched as well
        // as exports. conf.ini is skipped because it has to hold the key.
        for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
            if (entry.is_regular_file() && entry.path().filename() != "conf.ini") {
                EXPECT_EQ(ReadBytes(entry.path().string()).find(SecretKey), std::string::npos) << entry.path();
            }
        }
    }

    TempDir dir_;
};

// Runs one complete fetch for each page form, and then checks that the export decodes to the same
// records as a plain time|frame file holding the same frames.
TEST_F(FetchCli, EachPageFormGivesTheRecordsOfTheServersFrames)
{
    // At 25 frames a page, 1,240 frames make 50 pages, the last holding 15. The progress lines
    // count frames so far, so page 1 reports 25 and page 50 reports 1,240 with a thousands
    // separator.
    const auto frames = SampleTelemetry(1240, MARDO_SAMPLES);
    for (const auto form :
         {TelemetryPages::Form::CursorWithLink, TelemetryPages::Form::Cursor, TelemetryPages::Form::PageList}) {
        // Every failure inside this pass of the loop carries the form's number.
        SCOPED_TRACE(static_cast<int>(form));
        TelemetryPages pages(frames, SecretKey, form);
        // The handler names server inside server's own initializer. It runs only when requests
        // arrive, after construction has finished, and it needs the server's URL to build the
        // links to later pages.
        SidsServer server([&](const SidsRequest& request, int) { return pages.answer(request, server.url()); });
        // Every pass writes the same file in the same directory, so from the second form on, the
        // run replaces the export that the previous pass left.
        const std::string out = dir_.file("t1ofk.csv");
        // Without --no-decode the run also decodes what it fetched. The date-only --since turns
        // into midnight UTC in the query, as the expected first target shows.
        const DecoderRun run = RunDecoder(dir_.path(), {"--config", config(server), "--fetch", "T1OFK", "--since",
                                                        "2026-12-13", "--until", "2026-12-14T06:00:00", "--out", out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("page 1: 25 frames\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("page 50: 1,240 frames\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("T1OFK: 1,240 frames fetched -> " + out + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(server.requests().front().target,
                  "/api/telemetry/?satellite=12345&start=2026-12-13T00:00:00Z&end=2026-12-14T06:00:00Z");
        // Pages in the page-list form carry no observation ids, so their export is compared with
        // the frames stripped of them.
        const auto expected = form == TelemetryPages::Form::PageList ? WithoutObservationIds(frames) : frames;
        EXPECT_EQ(ReadBytes(out), ExportOf(expected));
        // After a successful run no .partial file may remain beside the export.
        EXPECT_FALSE(fs::exists(out + ".partial"));

        // The same frames as a two-column export (time|frame), decoded the
        // usual way: the observation and observer columns change nothing.
        std::string twoColumns;
        // The timestamp "YYYY-MM-DD HH:MM:SS" fills indices 0 to 18 and its '|' sits at 19.
        // Searching from 20 therefore finds the '|' after the frame column, and the substring
        // keeps the first two columns. A line with no later '|' stays whole, because npos takes
        // the rest.
        std::istringstream lines(ExportOf(expected));
        for (std::string line; std::getline(lines, line);)
            twoColumns += line.substr(0, line.find('|', 20)) + "\r\n";
        const std::string written = dir_.write("written.csv", twoColumns);
        // Decodes that file the ordinary way. The output name comes from the input name, so
        // written.csv gives written-decoded.csv.
        const DecoderRun reference = RunDecoder(dir_.path(), {"--satellite", "T1OFK", written});
        ASSERT_EQ(reference.status, 0) << reference.err;
        const std::string records = ReadBytes(dir_.file("written-decoded.csv"));
        // More than two lines keeps the next comparison from passing on two nearly empty files.
        EXPECT_GT(lineCount(records), 2u);
        // The fetch run's decoded file must match this byte for byte, which shows that the
        // observation and observer columns change no record.
        EXPECT_EQ(ReadBytes(dir_.file("t1ofk-decoded.csv")), records);
        expectKeyNowhere(run.err);
    }
}

struct CliCase {
    const char* name;
    std::function<void(TelemetryPages&)> setup;
    std::function<std::optional<SidsAnswer>(int)> fault;
    std::string conf;     // extra conf.ini lines; empty: NORAD_T1OFK = 12345
    std::string existing; // the --out file's bytes before the run (none when empty)
    int status;
    std::string message;
    std::size_t requests;
};

// Joins the fixture, for its temp dir and key check, with the table parameter.
class FetchCliCases : public FetchCli, public ::testing::WithParamInterface<CliCase> {};

TEST_P(FetchCliCases, EndWithTheStatusAndTheReason)
{
    const CliCase& c = GetParam();
    // Sixty frames make pages of 25, 25 and 10, so a full fetch costs three requests. Items 3, 4
    // and 5 then get a null frame, a non-hex frame and an empty frame. Those three are the ones
    // the summary line reports as skipped.
    auto frames = SampleTelemetry(60, MARDO_SAMPLES);
    frames[3].hex.reset();
    frames[4].hex = "xyz";
    frames[5].hex = "";
    TelemetryPages pages(frames, SecretKey);
    if (c.setup)
        c.setup(pages);
    // A fault that returns a value answers that request in place of the pages. Any other request
    // gets the normal page.
    SidsServer server([&](const SidsRequest& request, int number) {
        if (c.fault)
            if (auto answer = c.fault(number))
                return *answer;
        return pages.answer(request, server.url());
    });
    // If existing has bytes, the --out file is created with them first. Otherwise only the path is
    // named, and no file exists yet.
    const std::string out = c.existing.empty() ? dir_.file("t.csv") : dir_.write("t.csv", c.existing);
    // An empty conf field falls back to the default NORAD mapping, and --no-decode ends the run
    // once the export is written.
    const DecoderRun run =
        RunDecoder(dir_.path(), {"--config", config(server, c.conf.empty() ? "NORAD_T1OFK = 12345\r\n" : c.conf),
                                 "--fetch", "T1OFK", "--since", "2026-12-13", "--out", out, "--no-decode"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(server.requests().size(), c.requests);
    // A failing run must leave a file that was already there exactly as it was.
    if (!c.existing.empty() && c.status != 0) {
        EXPECT_EQ(ReadBytes(out), c.existing);
    }
    expectKeyNowhere(run.err);
}

// A status answer with the given headers and a throttle detail in its JSON body. The status and
// headers decide how the fetch reacts.
SidsAnswer answer(int status, std::string headers = "")
{
    return {SidsAnswer::Kind::Answer, status, std::move(headers), {}, R"({"detail":"Request was throttled."})"};
}

// Request counts follow the pages: a complete fetch of the sixty frames takes three.
// UnknownSatellite ends on the first request, and FlaggedUser and WaitTooLong end on the second. A
// non-export output file and a key bound for plain http to another host both stop the run before
// any request. That last case sets SATNOGS_DB_URL a second time, and its message shows that the
// later line is the one used.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchCliCases,
    ::testing::Values(
        CliCase{
            "ItemsWithoutFrameNamedInTheSummary", {}, {}, "", "", 0, "/t.csv; 3 items without a frame skipped\n", 3},
        CliCase{"UnknownSatellite",
                {},
                {},
                "NORAD_T1OFK = 99901\r\n",
                "",
                1,
                "SatNOGS DB has no satellite with NORAD 99901",
                1},
        CliCase{"FlaggedUser",
                [](TelemetryPages& p) { p.badTransmitter = true; },
                {},
                "",
                "",
                1,
                "SatNOGS DB allows one more request tomorrow",
                2},
        CliCase{"WaitTooLong",
                {},
                [](int n) { return n == 2 ? std::optional(answer(429, "Retry-After: 3600\r\n")) : std::nullopt; },
                "",
                "",
                1,
                "SatNOGS DB asks to wait 3600 s; fetch again later",
                2},
        CliCase{"AnotherFileKept", {}, {}, "", "name,value\r\nx,1\r\n", 1, "is not a SatNOGS export: it is kept", 0},
        CliCase{"AnEarlierExportReplaced", {}, {}, "", "2026-01-01 00:00:00|00||x\r\n", 0, " frames fetched -> ", 3},
        CliCase{"KeyNotOverPlainHttpElsewhere",
                {},
                {},
                "SATNOGS_DB_URL = http://db.invalid\r\nNORAD_T1OFK = 12345\r\n",
                "",
                1,
                "the API key is not sent over plain http:// to http://db.invalid:80",
                0}),
    [](const auto& info) { return std::string(info.param.name); });

// A Retry-After of 60 s on the second request is short enough to be waited out, so the decoder
// says so and pauses. The test interrupts it during that wait: exit status 1 follows, and the
// .partial file keeps the first page's 25 frames.
TEST_F(FetchCli, AWaitTheServerAsksForIsSaidWhileItLasts)
{
    const auto frames = SampleTelemetry(60, MARDO_SAMPLES);
    TelemetryPages pages(frames, SecretKey);
    SidsServer server([&](const SidsRequest& request, int number) {
        return number == 2 ? SidsAnswer{SidsAnswer::Kind::Answer, 429, "Retry-After: 60\r\n", {}, "{}"}
                           : pages.answer(request, server.url());
    });
    const std::string out = dir_.file("t.csv");
    LiveDecoder decoder(
        dir_, {"--config", config(server), "--fetch", "T1OFK", "--since", "2026-12-13", "--out", out, "--no-decode"});
    // The ASSERT ends the test if waitUntil reports false, that is, if the line never appeared.
    ASSERT_TRUE(waitUntil([&] { return decoder.err().find("SatNOGS DB asks to wait 60 s\n") != std::string::npos; }))
        << decoder.err();
    decoder.signal(SIGINT);
    EXPECT_EQ(decoder.wait(), 1);
    EXPECT_NE(decoder.err().find("the fetch was stopped"), std::string::npos) << decoder.err();
    EXPECT_EQ(ReadBytes(out + ".partial"), ExportOf(frames, 25));
}

// The Hold answer keeps the first run inside its second request. Meanwhile a second run targets
// the same file with another --since, and it must be refused before it asks anything.
TEST_F(FetchCli, TwoFetchesIntoOneFileNeverWriteAtOnce)
{
    const auto frames = SampleTelemetry(60, MARDO_SAMPLES);
    TelemetryPages pages(frames, SecretKey);
    SidsServer server([&](const SidsRequest& request, int number) {
        return number == 2 ? SidsAnswer{SidsAnswer::Kind::Hold, 0, "", {}, ""} : pages.answer(request, server.url());
    });
    const std::string out = dir_.file("t.csv");
    const std::string conf = config(server);
    LiveDecoder first(dir_,
                      {"--config", conf, "--fetch", "T1OFK", "--since", "2026-12-13", "--out", out, "--no-decode"});
    // Two requests mean the first run has its first page and is now waiting on the second.
    ASSERT_TRUE(server.waitForRequests(2));
    const DecoderRun second =
        RunDecoder(dir_.path(), {"--config", conf, "--fetch", "T1OFK", "--since", "2026-12-12", "--out", out});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find(out + " is being written by another run"), std::string::npos) << second.err;
    EXPECT_EQ(server.requests().size(), 2u); // the second asked nothing
    // Interrupting the held run ends it with status 1, and its first page stays kept in the
    // .partial file.
    first.signal(SIGINT);
    EXPECT_EQ(first.wait(), 1);
    EXPECT_EQ(ReadBytes(out + ".partial"), ExportOf(frames, 25));
}

// A device output is written into directly: no .partial file is made beside it, and it is still a
// character device after the run.
TEST_F(FetchCli, ADeviceStaysADevice)
{
    const auto frames = SampleTelemetry(60, MARDO_SAMPLES);
    TelemetryPages pages(frames, SecretKey);
    SidsServer server([&](const SidsRequest& request, int) { return pages.answer(request, server.url()); });
    const DecoderRun run = RunDecoder(
        dir_.path(), {"--config", config(server), "--fetch", "T1OFK", "--since", "2026-12-13", "--out", "/dev/null"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("T1OFK: 60 frames fetched -> /dev/null\n"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists("/dev/null.partial"));
}

// A hundred frames make four pages. Requests one and two deliver 50 frames and the third is
// refused with 401. The run then fails with status 1, names the .partial path on stderr, and
// leaves neither the export nor a decoded file.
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
    // The second request is held and never answered, so the only way out is the interrupt sent
    // below.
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
    // Any request would be recorded by this server, so its empty list at the end proves that
    // neither case reached the network.
    SidsServer server([](const SidsRequest&, int) { return SidsAnswer{}; });
    // Writes conf.ini with only a NORAD line for another name, so T1OFK has no number. The
    // returned path is not needed, because the case table names the file itself.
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
        // Missing settings end with status 2, like the command-line errors below, unlike the
        // status 1 of a fetch that fails.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(dir_.file("x.csv.partial")));
}

// Each wrong combination exits with status 2 before any fetch starts, so no server is needed.
// Impossible dates and hour 24 are refused, and a time must be joined to the date with 'T'. A
// date-only --until means midnight, which here falls before the 06:00 --since. --fetch excludes an
// input file, and --since and --no-decode both need --fetch.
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
