// Fetching a satellite's frames from a SatNOGS DB inside the test: pages,
// the fault table, HTTPS with the test's own authority, and a stopped fetch.

#include "telemetry_pages.h"

#include "tests/support/temp_dir.h"

#include "net/satnogs_fetch.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace mardo::test;
using mardo::net::FetchRequest;
using mardo::net::FetchResult;
using mardo::net::FetchTuning;
using mardo::net::HttpSettings;
using Kind = SidsAnswer::Kind;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* Key = "Ab12Cd34eF"; // case counts

// A server over the telemetry pages, with a fault for some requests.
struct FetchServer {
    using Fault = std::function<std::optional<SidsAnswer>(int number)>;

    explicit FetchServer(const std::vector<TelemetryFrame>& frames, Fault fault = {},
                         const TestCertificates* tls = nullptr)
        : pages(frames, Key), server(
                                  [this, fault](const SidsRequest& request, int number) {
                                      if (fault)
                                          if (auto answer = fault(number))
                                              return *answer;
                                      return pages.answer(request, server.url());
                                  },
                                  tls ? tls->certificate : "", tls ? tls->key : "")
    {
    }
    std::string dbUrl() const { return server.url().substr(0, server.url().find("/api/")); }

    TelemetryPages pages;
    SidsServer server;
};

struct Fetched {
    FetchResult result;
    std::string text;
    std::vector<milliseconds> pauses;
    std::vector<std::pair<int, long long>> progress;
};

Fetched fetch(const FetchServer& server, const std::string& key = Key, HttpSettings http = {})
{
    FetchRequest request{server.dbUrl(), key, 12345, "2026-12-13T00:00:00Z", "2026-12-14T06:00:00Z"};
    Fetched fetched;
    FetchTuning tuning;
    tuning.http = std::move(http);
    tuning.pause = [&](milliseconds wait) {
        fetched.pauses.push_back(wait);
        return true;
    };
    tuning.progress = [&](int page, long long frames) { fetched.progress.emplace_back(page, frames); };
    std::ostringstream out;
    fetched.result = mardo::net::FetchTelemetry(request, out, tuning);
    fetched.text = out.str();
    return fetched;
}

const std::vector<TelemetryFrame>& frames60()
{
    static const auto frames = SampleTelemetry(60, MARDO_SAMPLES);
    return frames;
}

TEST(SatnogsFetch, FollowsThePagesAndWritesTheExportNewestFirst)
{
    FetchServer server(frames60());
    const Fetched fetched = fetch(server);
    ASSERT_TRUE(fetched.result.ok()) << fetched.result.error;
    EXPECT_EQ(fetched.text, ExportOf(frames60()));
    EXPECT_EQ(fetched.result.frames, 60);
    EXPECT_EQ(fetched.progress, (std::vector<std::pair<int, long long>>{{1, 25}, {2, 50}, {3, 60}}));
    EXPECT_TRUE(fetched.pauses.empty());
    const auto requests = server.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target,
              "/api/telemetry/?satellite=12345&start=2026-12-13T00:00:00Z&end=2026-12-14T06:00:00Z");
    EXPECT_NE(requests[2].target.find("&page=3"), std::string::npos);
    for (const SidsRequest& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.authorization, std::string("Token ") + Key);
    }
    EXPECT_EQ(server.server.connections(), 1); // one kept-alive connection for all pages
}

struct FaultCase {
    const char* name;
    FetchServer::Fault fault;
    bool linkPastTheEnd;
    std::string key;
    std::string error; // a part of it; empty: success
    long long frames;  // written
    std::vector<milliseconds> pauses;
};

SidsAnswer status(int code, std::string headers = "")
{
    return {Kind::Answer, code, std::move(headers), {}, R"({"detail":"x"})"};
}

class FetchFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FetchFaults, EndsOrRetriesAsTheServerSays)
{
    const FaultCase& fault = GetParam();
    FetchServer server(frames60(), fault.fault);
    server.pages.linkPastTheEnd = fault.linkPastTheEnd;
    const Fetched fetched = fetch(server, fault.key);
    EXPECT_EQ(fetched.result.error.empty(), fault.error.empty()) << fetched.result.error;
    EXPECT_NE(fetched.result.error.find(fault.error), std::string::npos) << fetched.result.error;
    EXPECT_EQ(fetched.result.frames, fault.frames);
    // What was written is the export's start: whole lines, none twice.
    EXPECT_EQ(fetched.text, ExportOf(frames60(), static_cast<std::size_t>(fault.frames)));
    EXPECT_EQ(fetched.pauses, fault.pauses);
    EXPECT_EQ(fetched.result.error.find(Key), std::string::npos);
}

const auto onRequest = [](int which, SidsAnswer answer) -> FetchServer::Fault {
    return [which, answer](int number) -> std::optional<SidsAnswer> {
        return number == which ? std::optional(answer) : std::nullopt;
    };
};
const auto fromRequest = [](int which, SidsAnswer answer) -> FetchServer::Fault {
    return [which, answer](int number) -> std::optional<SidsAnswer> {
        return number >= which ? std::optional(answer) : std::nullopt;
    };
};
const std::vector<milliseconds> Backoff = {seconds(1), seconds(2), seconds(4), seconds(8), seconds(16)};

INSTANTIATE_TEST_SUITE_P(
    Table, FetchFaults,
    ::testing::Values(
        FaultCase{"PastTheEndAnswers404", {}, true, Key, "", 60, {}},
        FaultCase{"WrongKey", {}, false, "ab12cd34ef", "the server refused the API key", 0, {}},
        FaultCase{"KeyRefusedOnPage2", onRequest(2, status(403)), false, Key, "the server refused the API key", 25, {}},
        FaultCase{"TooManyRequestsWaitsAsTold",
                  onRequest(2, status(429, "Retry-After: 7\r\n")),
                  false,
                  Key,
                  "",
                  60,
                  {seconds(7)}},
        FaultCase{"TooManyRequestsEveryTime", fromRequest(1, status(429)), false, Key, "too many requests", 0, Backoff},
        FaultCase{"ServerErrorsThenSuccess",
                  [](int number) -> std::optional<SidsAnswer> {
                      return number == 2 || number == 3 ? std::optional(status(number == 2 ? 503 : 500)) : std::nullopt;
                  },
                  false,
                  Key,
                  "",
                  60,
                  {seconds(1), seconds(2)}},
        FaultCase{"ServerErrorsEveryTime", fromRequest(3, status(502)), false, Key,
                  "no answer from http://127.0.0.1:", 50, Backoff},
        FaultCase{"NotAList",
                  onRequest(1, SidsAnswer{Kind::Answer, 200, "", {}, R"({"detail":"x"})"}),
                  false,
                  Key,
                  "not a list of frames",
                  0,
                  {}},
        FaultCase{"NextPageOnAnotherServer",
                  onRequest(1, SidsAnswer{Kind::Answer,
                                          200,
                                          "Link: <http://192.0.2.1/api/telemetry/?page=2>; rel=\"next\"\r\n",
                                          {},
                                          "[]"}),
                  false,
                  Key,
                  "another server: http://192.0.2.1",
                  0,
                  {}},
        FaultCase{"BadRequest", onRequest(2, status(400)), false, Key, "the server answered 400", 25, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SatnogsFetch, APageCutOffIsAskedForAgain)
{
    // The page that is cut off is the real one: its first half must not be written.
    FetchServer* self = nullptr;
    FetchServer server(frames60(), [&self](int number) -> std::optional<SidsAnswer> {
        if (number != 2)
            return std::nullopt;
        SidsRequest second;
        second.method = "GET";
        second.target = self->server.requests()[1].target;
        second.authorization = std::string("Token ") + Key;
        SidsAnswer answer = self->pages.answer(second, self->server.url());
        answer.kind = Kind::DropMidAnswer;
        return answer;
    });
    self = &server;
    const Fetched fetched = fetch(server);
    ASSERT_TRUE(fetched.result.ok()) << fetched.result.error;
    EXPECT_EQ(fetched.text, ExportOf(frames60()));
    EXPECT_EQ(fetched.pauses, std::vector<milliseconds>{seconds(1)});
}

TEST(SatnogsFetch, HttpsWithTheAuthorityOfCaFile)
{
    TempDir dir;
    const TestCertificates certificates = MakeTestCertificates(dir.path().string());
    FetchServer server(frames60(), {}, &certificates);
    ASSERT_EQ(server.dbUrl().rfind("https://", 0), 0u);

    HttpSettings trusted;
    trusted.caFile = certificates.ca;
    const Fetched fetched = fetch(server, Key, trusted);
    ASSERT_TRUE(fetched.result.ok()) << fetched.result.error;
    EXPECT_EQ(fetched.text, ExportOf(frames60()));

    // Without it the server is not believed, whatever it sends.
    const Fetched unknown = fetch(server, Key, {});
    EXPECT_NE(unknown.result.error.find("no answer from https://127.0.0.1:"), std::string::npos)
        << unknown.result.error;
    EXPECT_NE(unknown.result.error.find("CA_FILE"), std::string::npos) << unknown.result.error;
    EXPECT_EQ(unknown.result.frames, 0);
}

TEST(SatnogsFetch, StoppedWhileAPageIsHeldKeepsThePagesBefore)
{
    std::atomic<bool> stop{false};
    FetchServer server(frames60(), [&stop](int number) -> std::optional<SidsAnswer> {
        if (number != 2)
            return std::nullopt;
        stop = true; // the user presses Cancel while the server keeps the answer back
        return SidsAnswer{Kind::Hold, 0, "", {}, ""};
    });
    HttpSettings http;
    http.cancelled = [&stop] { return stop.load(); };
    const Fetched fetched = fetch(server, Key, http);
    EXPECT_EQ(fetched.result.error, "stopped");
    EXPECT_EQ(fetched.text, ExportOf(frames60(), 25));
    EXPECT_TRUE(fetched.pauses.empty());
}

TEST(SatnogsFetch, NextPageOfTheLinkHeader)
{
    using mardo::net::NextPageUrl;
    const std::string base = "https://db.example.org/api/telemetry/?satellite=1";
    EXPECT_EQ(NextPageUrl(R"(<https://db.example.org/api/telemetry/?page=2>; rel="next")", base),
              "https://db.example.org/api/telemetry/?page=2");
    EXPECT_EQ(NextPageUrl(R"(<https://x/?page=1>; rel="prev", <https://x/?page=3>; REL="next")", base),
              "https://x/?page=3");
    EXPECT_EQ(NextPageUrl(R"(</api/telemetry/?page=2>; rel=next)", base),
              "https://db.example.org/api/telemetry/?page=2");
    EXPECT_EQ(NextPageUrl(R"(<https://x/?page=1>; rel="prev")", base), "");
    EXPECT_EQ(NextPageUrl("", base), "");
}

TEST(SatnogsFetch, ExportLineOfOneObject)
{
    using mardo::net::ExportLine;
    EXPECT_EQ(ExportLine("2026-12-14T03:00:00.123456Z", "86a2ff", "DL1ABC-JO62"),
              "2026-12-14 03:00:00|86A2FF||DL1ABC-JO62");
    EXPECT_EQ(ExportLine("2026-12-14T03:00:00+00:00", "00", "a|b\r\nc"), "2026-12-14 03:00:00|00||abc");
    EXPECT_EQ(ExportLine("2026-12-14", "00", ""), "");            // no time of day
    EXPECT_EQ(ExportLine("2026-12-14T03:00:00Z", "", "x"), "");   // no frame
    EXPECT_EQ(ExportLine("2026-12-14T03:00:00Z", "0g", "x"), ""); // not hexadecimal
}

} // namespace
