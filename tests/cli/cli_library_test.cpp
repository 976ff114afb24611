// The command-line decoder's library without the program: option parsing, the
// format of an input's first bytes, and the CSV writer thread.

#include "cli/cli_options.h"
#include "cli/csv_pipeline.h"
#include "cli/tcp_connection.h"

#include "export/csv_export.h"
#include "sources/input_format.h"
#include "tests/cli/kiss_server.h"
#include "tests/support/unanswering_peer.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <set>

#include <stdexcept>
#include <string>
#include <vector>

using namespace mardo;
using namespace mardo::cli;

namespace {

TEST(CliOptions, ReadsBothValueFormsAndEndsOptionsAtDoubleDash)
{
    // Options take their values both as "--name value" and as "--name=value", and "--" ends the
    // options: "--log" and "-" after it are inputs, which is why log stays false.
    const CliOptions options =
        ParseCliOptions({"--satellite", "T2YRC", "--format=satnogs", "--csv=-", "--tlm", "3", "--tlm-out=r.tlm",
                         "--max-records=0", "--decimal-comma", "--quiet", "a.txt", "--", "--log", "-"});
    EXPECT_EQ(options.satellite, "T2YRC");
    EXPECT_EQ(options.format, InputFormat::Satnogs);
    EXPECT_EQ(options.csvOut, "-");
    EXPECT_EQ(options.tlmRecord, 3);
    EXPECT_EQ(options.tlmOut, "r.tlm");
    EXPECT_EQ(options.maxRecords, 0);
    EXPECT_EQ(options.decimalSeparator, ',');
    EXPECT_TRUE(options.quiet);
    EXPECT_FALSE(options.log);
    EXPECT_EQ(options.inputs, (std::vector<std::string>{"a.txt", "--log", "-"}));

    // The live-reception options, here with a bracketed IPv6 host and its port.
    const CliOptions live = ParseCliOptions({"--kiss-tcp=[::1]:8100", "--record", "r.kss", "--reconnect"});
    EXPECT_EQ(live.kissTcp, "[::1]:8100");
    EXPECT_EQ(live.recordOut, "r.kss");
    EXPECT_TRUE(live.reconnect);
}

TEST(CliOptions, RefusesWhatCannotRun)
{
    struct Case {
        std::vector<std::string> line;
        const char* reason; // a part of the message
    };
    // Each command line must be refused with a message that contains its reason.
    const Case cases[] = {
        {{}, "no input file"},
        {{"--tlm", "0", "a.kss"}, "from 1 up"},
        {{"--max-records", "-1", "a.kss"}, "from 0 up"},
        {{"--max-records", "12x", "a.kss"}, "not '12x'"},
        {{"--format", "ax25", "a.kss"}, "unknown format 'ax25'"},
        {{"--log=yes", "a.kss"}, "--log takes no value"},
        {{"a.kss", "--csv"}, "--csv needs a value"},
        {{"--tlm-out", "r.tlm", "a.kss"}, "needs --tlm N"},
        {{"--format", "kiss", "--csv", "-", "-", "-"}, "only once"},
        {{"--csv", "-", "-"}, "needs --format"},
        {{"--format", "kiss", "-"}, "needs --csv OUT"},
        {{"--csv", "x", "--tlm", "1", "--tlm-out", "x", "a.kss"}, "name the same file"},
        {{"--kiss-tcp", "localhost"}, "needs HOST:PORT"},
        {{"--kiss-tcp", ":8001"}, "needs HOST:PORT"},
        {{"--kiss-tcp", "localhost:65536"}, "needs HOST:PORT"},
        {{"--kiss-tcp", "localhost:8001", "a.kss"}, "no input file too"},
        {{"--kiss-tcp", "localhost:8001", "--tlm", "1"}, "no TLM report"},
        {{"--kiss-tcp", "localhost:8001", "--csv", "x", "--record", "x"}, "name the same file 'x'"},
        {{"--record", "r.kss", "a.kss"}, "--record needs --kiss-tcp"},
        {{"--reconnect", "a.kss"}, "--reconnect needs --kiss-tcp"},
    };
    // An exception other than UsageError leaves the test and fails it.
    for (const Case& c : cases) {
        try {
            ParseCliOptions(c.line);
            // Reached only if the line was accepted.
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(c.line);
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

// Every option of the usage text has its own entry in the man page's OPTIONS.
TEST(CliOptions, EveryOptionOfTheHelpIsInTheManPage)
{
    // The man page's path is known to the test when it is built.
    std::ifstream page(MARDO_DECODE_MAN_PAGE);
    ASSERT_TRUE(page);
    std::set<std::string> entries; // "--name", from an entry that starts ".B \-\-name" or ".BI \-\-name"
    bool inOptions = false;
    for (std::string line; std::getline(page, line);) {
        // A ".SH" line starts a new section, and entries are collected only inside OPTIONS.
        if (line.rfind(".SH", 0) == 0)
            inOptions = line == ".SH OPTIONS";
        else if (inOptions && (line.rfind(".B ", 0) == 0 || line.rfind(".BI ", 0) == 0)) {
            // The word after the macro: ".BI \-\-csv OUT" gives "\-\-csv", then erasing each
            // backslash of "\-" gives "--csv".
            std::string name = line.substr(line.find(' ') + 1);
            name = name.substr(0, name.find(' '));
            for (std::size_t at; (at = name.find("\\-")) != std::string::npos;)
                name.erase(at, 1);
            entries.insert(name);
        }
    }
    // The help text is scanned for every option it names, and each one must have a man-page entry.
    const std::string help = HelpText();
    // Every "--name" of the help: two dashes, a small letter, then small letters and dashes.
    const auto small = [](char c) { return c >= 'a' && c <= 'z'; };
    std::set<std::string> missing;
    // at + 2 < size keeps help[at + 2] in range.
    for (std::size_t at = 0; at + 2 < help.size();) {
        if (help[at] != '-' || help[at + 1] != '-' || !small(help[at + 2])) {
            ++at;
            continue;
        }
        std::size_t end = at + 2;
        // The name ends at the first other character, so "--tlm-out=r.tlm" gives "--tlm-out".
        while (end < help.size() && (small(help[end]) || help[end] == '-'))
            ++end;
        if (const std::string option = help.substr(at, end - at); !entries.count(option))
            missing.insert(option);
        // The scan resumes after the name, so a name is never counted again from its middle.
        at = end;
    }
    EXPECT_EQ(missing, std::set<std::string>{});
}

TEST(FormatSniffing, KnowsAnInputByItsFirstBytes)
{
    // A KISS stream starts with FEND, 0xC0.
    EXPECT_EQ(FormatOfContent(std::string("\xC0\x00\x82", 3)), InputFormat::Kiss);
    EXPECT_EQ(FormatOfContent("2024-03-10 09:53:03|848A82"), InputFormat::Satnogs);
    // Blank lines and CR LF before the first line are skipped while the format is sniffed.
    EXPECT_EQ(FormatOfContent("\r\n\n2024-03-10 09:53:03|848A82\r\n"), InputFormat::Satnogs);
    // A text header alone, or no bytes at all, names no format.
    EXPECT_EQ(FormatOfContent("time,frame\n"), std::nullopt);
    EXPECT_EQ(FormatOfContent(""), std::nullopt);
}

TelemetryRecord recordNumbered(int n)
{
    TelemetryRecord record;
    // The minute is 10 + n % 50, so it stays between 10 and 59: n = 55 gives 10:15:00.
    record.RxTime = "2022-02-17 10:" + std::to_string(10 + n % 50) + ":00";
    // Every channel holds 0.5 * n, so each line is different.
    record.Values.fill(0.5 * n);
    return record;
}

TEST(CsvPipeline, WritesEveryLineInOrderAcrossBatches)
{
    std::string written;
    std::string expected;
    {
        // Every piece of text the writer thread passes on is appended in order, with ',' as the
        // decimal separator.
        CsvPipeline pipeline([&](std::string_view text) { written += text; }, ',');
        // 10,000 records, enough for several batches of the writer thread.
        for (int n = 1; n <= 10'000; ++n) { // several batches of the writer thread
            pipeline.add(recordNumbered(n));
            AppendCsvRecordLine(expected, recordNumbered(n), ',');
        }
        // finish must come before the check, so that the last batch has been written.
        pipeline.finish();
    }
    EXPECT_EQ(written, expected);
}

TEST(CsvPipeline, AFailedWriteStopsTheDecoding)
{
    // Every write fails, so the first batch the thread writes raises the error.
    CsvPipeline pipeline([](std::string_view) { throw std::runtime_error("disk full"); }, '.');
    // The writer's error may come back from add or from finish; either one passes.
    EXPECT_THROW(
        {
            for (int n = 1; n <= 100'000; ++n)
                pipeline.add(recordNumbered(n));
            pipeline.finish();
        },
        std::runtime_error);
}

} // namespace

// A peer that never answers is given up after the timeout; one that answers
// gives a blocking socket; a closed port is refused at once.
TEST(TcpConnection, GivesUpOnSilenceConnectsToAnAnswerAndReportsARefusal)
{
    using namespace std::chrono_literals;
    const mardo::test::UnansweringPeer silent;
    // Port 0 would mean the peer could not be set up.
    ASSERT_NE(silent.port(), 0);
    std::string error;
    // 300 ms against a peer that never answers: the attempt fails and gives that timeout in
    // seconds.
    EXPECT_EQ(ConnectTcp("127.0.0.1", std::to_string(silent.port()), error, 300ms), -1);
    EXPECT_EQ(error, "no answer in 0.3 s");

    auto server = std::make_unique<mardo::test::KissServer>();
    const std::string port = std::to_string(server->port());
    const int connected = ConnectTcp("127.0.0.1", port, error);
    ASSERT_GE(connected, 0) << error;
    // The socket is handed back with O_NONBLOCK clear.
    EXPECT_EQ(::fcntl(connected, F_GETFL) & O_NONBLOCK, 0);
    ::close(connected);

    // Destroying the server closes the port, so the same connect is now refused.
    server.reset(); // the port closed
    EXPECT_EQ(ConnectTcp("127.0.0.1", port, error), -1);
    EXPECT_EQ(error, "Connection refused");
}

// Ctrl-C while a name is looked up: the attempt ends at the stop request,
// not at the resolver's answer, which here never comes.
TEST(TcpConnection, AStopRequestEndsASlowNameLookup)
{
    std::promise<void> asked;
    std::promise<void> released;
    // Shared, so the resolver lambda holds its own copy and can still wait on it.
    std::shared_future<void> release = released.get_future().share();
    // The resolver reports that it was called, then waits until the test releases it at the end.
    const Resolver neverAnswers = [&asked, release](const char*, const char*, const addrinfo*, addrinfo**) {
        asked.set_value();
        release.wait();
        return EAI_AGAIN;
    };
    // Writing to stop[1] makes stop[0] readable, and that is the stop request ConnectTcp is given.
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    std::string error;
    auto attempt = std::async(std::launch::async, [&] {
        return ConnectTcp("ground-station.invalid", "8001", error, DefaultConnectTimeout, stop[0], neverAnswers);
    });
    // The stop request is sent only once the lookup is certainly under way.
    asked.get_future().wait();
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    // The attempt must return while the resolver is still blocked; 60 s only bounds a hang.
    ASSERT_EQ(attempt.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "still looking the name up";
    EXPECT_EQ(attempt.get(), -1);
    // A stop ends the attempt with the message for EINTR.
    EXPECT_EQ(error, std::strerror(EINTR));
    // Releasing the blocked resolver lets its thread finish before the pipe is closed.
    released.set_value(); // the lookup ends on its own, unheard
    ::close(stop[0]);
    ::close(stop[1]);
}
