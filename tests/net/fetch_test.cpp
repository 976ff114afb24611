// Fetching a satellite's frames from a SatNOGS DB stand-in: the three page
// forms, the fault table, throttling, certificates, the links and lines of a
// page, and the export file written through the safe writer.

#include "telemetry_pages.h"

#include "tests/support/temp_dir.h"

#include "export/output_lock.h"
#include "net/page_links.h"
#include "net/retry_policy.h"
#include "net/satnogs_fetch.h"
#include "net/telemetry_page.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using namespace mardo::test;
using mardo::net::FetchRequest;
using mardo::net::FetchResult;
using mardo::net::FetchTuning;
using mardo::net::HttpSettings;
using Form = TelemetryPages::Form;
using Kind = SidsAnswer::Kind;
using std::chrono::milliseconds;
using std::chrono::seconds;
namespace fs = std::filesystem;

constexpr const char* Key = "Ab12Cd34eF"; // case counts

// The stand-in on a server, with a fault for some requests.
struct FetchServer {
    using Fault = std::function<std::optional<SidsAnswer>(int number)>;

    // The handler first asks the fault about the request number and falls back to the normal page.
    // It captures this, so a FetchServer must stay where it was built. pages is declared before
    // server, so it is constructed before the handler can run. A certificate and key make the
    // server speak TLS, as the https check in the certificate test shows.
    explicit FetchServer(const std::vector<TelemetryFrame>& frames, Form form = Form::CursorWithLink, Fault fault = {},
                         const std::string& certificate = "", const std::string& key = "")
        : pages(frames, Key, form), server(
                                        [this, fault](const SidsRequest& request, int number) {
                                            if (fault)
                                                if (auto answer = fault(number))
                                                    return *answer;
                                            return pages.answer(request, server.url());
                                        },
                                        certificate, key)
    {
    }
    // Cutting before "/api/" leaves the database root that FetchRequest expects.
    std::string dbUrl() const { return server.url().substr(0, server.url().find("/api/")); }

    TelemetryPages pages;
    SidsServer server;
};

// What one fetch produced: its result, the export text it wrote, each pause it asked for in order,
// and each message it said.
struct Fetched {
    FetchResult result;
    std::string text;
    std::vector<milliseconds> pauses;
    std::vector<std::string> said;
};

constexpr std::int64_t FetchNowMs = 1797217200000; // 2026-12-14 03:00:00 UTC

// Runs FetchTelemetry into a string over a fixed window. The tuning passed in keeps its other
// fields, but pause, say and nowMs are always replaced here.
Fetched fetch(FetchServer& server, FetchTuning tuning = {}, const std::string& key = Key, long long norad = 12345)
{
    FetchRequest request{server.dbUrl(), key, norad, "2026-12-13T00:00:00Z", "2026-12-14T06:00:00Z"};
    Fetched fetched;
    // Each pause moves the stand-in's clock on, as the real wait would.
    tuning.pause = [&](milliseconds wait) {
        fetched.pauses.push_back(wait);
        server.pages.advance(wait);
        return true;
    };
    tuning.say = [&](const std::string& text) { fetched.said.push_back(text); };
    // A fixed clock turns Retry-After dates into fixed numbers of seconds.
    tuning.nowMs = [] { return FetchNowMs; };
    std::ostringstream out;
    fetched.result = mardo::net::FetchTelemetry(request, out, tuning);
    fetched.text = out.str();
    return fetched;
}

// Built once and shared by every case. Sixty frames at 25 a page mean three requests.
const std::vector<TelemetryFrame>& frames60()
{
    static const auto frames = SampleTelemetry(60, MARDO_SAMPLES);
    return frames;
}

struct FormCase {
    const char* name;
    Form form;
    std::function<void(TelemetryPages&)> setup;
    std::vector<TelemetryFrame> frames;
    std::size_t requests;
};

class FetchForms : public ::testing::TestWithParam<FormCase> {};

// Whatever the form, the export must equal the frames in the order served, with no pause. Each
// request must be a GET carrying the token, and all pages must go over one connection.
TEST_P(FetchForms, GiveEveryFrameOnceNewestFirst)
{
    const FormCase& c = GetParam();
    FetchServer server(c.frames, c.form);
    if (c.setup)
        c.setup(server.pages);
    const Fetched fetched = fetch(server);
    ASSERT_TRUE(fetched.result.ok()) << fetched.result.error;
    // Page-list answers carry no observation ids, so they are compared with frames stripped of
    // them.
    EXPECT_EQ(fetched.text, ExportOf(c.form == Form::PageList ? WithoutObservationIds(c.frames) : c.frames));
    EXPECT_EQ(fetched.result.skipped, 0);
    EXPECT_TRUE(fetched.pauses.empty());
    const auto requests = server.server.requests();
    EXPECT_EQ(requests.size(), c.requests);
    EXPECT_EQ(requests.at(0).target,
              "/api/telemetry/?satellite=12345&start=2026-12-13T00:00:00Z&end=2026-12-14T06:00:00Z");
    for (const SidsRequest& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.authorization, std::string("Token ") + Key);
    }
    EXPECT_EQ(server.server.connections(), 1); // one kept-alive connection for all pages
}

// The first thirty frames share one timestamp, FetchNowMs in microseconds; each later frame lies i
// seconds before it, so index 30 is 30 s earlier. The 25-frame first page ends inside that run of
// equal times. The next page must start five frames into that second, not after it.
std::vector<TelemetryFrame> sameSecond(int count)
{
    auto frames = SampleTelemetry(count, MARDO_SAMPLES);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i].micros = 1797217200000000 - (i < 30 ? 0 : 1000000 * static_cast<std::int64_t>(i));
    return frames;
}

// Fifty frames fill two pages exactly and take two requests, so a full last page must not lead to
// a third. With no frames the fetch makes one request.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchForms,
    ::testing::Values(FormCase{"CursorWithLink", Form::CursorWithLink, {}, frames60(), 3},
                      FormCase{"CursorWithoutLink", Form::Cursor, {}, frames60(), 3},
                      FormCase{"PageList", Form::PageList, {}, frames60(), 3},
                      FormCase{"PageListLinksInHeadersOfTheirOwn", Form::PageList,
                               [](TelemetryPages& p) { p.linkPerHeader = true; }, frames60(), 3},
                      FormCase{"CursorRelativeNext", Form::Cursor, [](TelemetryPages& p) { p.relativeLinks = true; },
                               frames60(), 3},
                      FormCase{"PageListRelativeLink", Form::PageList,
                               [](TelemetryPages& p) { p.relativeLinks = true; }, frames60(), 3},
                      FormCase{"TwoWholePages", Form::Cursor, {}, SampleTelemetry(50, MARDO_SAMPLES), 2},
                      FormCase{"NoFrameAtAll", Form::CursorWithLink, {}, {}, 1},
                      // Thirty frames of one second: the cursor carries an offset.
                      FormCase{"OneSecondOverAPageBoundary", Form::CursorWithLink, {}, sameSecond(60), 3}),
    [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    Form form;
    std::function<void(TelemetryPages&, FetchTuning&)> setup;
    FetchServer::Fault fault;
    std::string error; // a part of it; empty: success
    long long frames;  // written
    std::vector<milliseconds> pauses;
    std::vector<std::string> said;
    long long norad = 12345;
    std::string key = Key;
};

// A status answer with a JSON detail body; the status and headers decide how the fetch reacts.
SidsAnswer status(int code, std::string headers = "")
{
    return {Kind::Answer, code, std::move(headers), {}, R"({"detail":"x"})"};
}

class FetchFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FetchFaults, EndOrRetryAsTheServerSays)
{
    const FaultCase& c = GetParam();
    FetchServer server(frames60(), c.form, c.fault);
    FetchTuning tuning;
    if (c.setup)
        c.setup(server.pages, tuning);
    const Fetched fetched = fetch(server, tuning, c.key, c.norad);
    // Whether an error came must match whether one was expected.
    EXPECT_EQ(fetched.result.error.empty(), c.error.empty()) << fetched.result.error;
    // For a success case c.error is empty and find returns 0, so this check only matters when an
    // error is expected.
    EXPECT_NE(fetched.result.error.find(c.error), std::string::npos) << fetched.result.error;
    EXPECT_EQ(fetched.result.frames, c.frames);
    // What was written is the export's start: whole lines, none twice.
    EXPECT_EQ(fetched.text, ExportOf(c.form == Form::PageList ? WithoutObservationIds(frames60()) : frames60(),
                                     static_cast<std::size_t>(c.frames)));
    EXPECT_EQ(fetched.pauses, c.pauses);
    EXPECT_EQ(fetched.said, c.said);
    EXPECT_EQ(fetched.result.error.find(Key), std::string::npos);
}

// onRequest replaces only the numbered request. fromRequest replaces that request and every later
// one.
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
// Five pauses doubling from one second: the whole series a fetch runs through before it gives up
// on server errors.
const std::vector<milliseconds> Backoff = {seconds(1), seconds(2), seconds(4), seconds(8), seconds(16)};
// wait and asks build the single pause and the single message that one Retry-After of s seconds
// produces.
const auto wait = [](int s) { return std::vector<milliseconds>{seconds(s)}; };
const auto asks = [](int s) { return std::vector<std::string>{"SatNOGS DB asks to wait " + std::to_string(s) + " s"}; };

// Frames written follow whole pages of 25: a fault on request 2 keeps 25, one on request 3 keeps
// 50. Waits up to 120 s are taken and said. Longer waits end the fetch at once with no pause; a
// number past any integer or a far date is only checked by the tail of its message. At two
// requests a minute, the third request is throttled and waits 60 s. 9 << 20 spaces make a body of
// 9 MiB, over the 8 MiB limit.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchFaults,
    ::testing::Values(
        FaultCase{"PastTheEndOfTheListAnswers404",
                  Form::PageList,
                  [](TelemetryPages&, FetchTuning&) {},
                  onRequest(3, status(404)),
                  "",
                  50,
                  {},
                  {}},
        FaultCase{"UnknownSatellite",
                  Form::CursorWithLink,
                  {},
                  {},
                  "SatNOGS DB has no satellite with NORAD 99901",
                  0,
                  {},
                  {},
                  99901},
        FaultCase{"UnknownSatelliteListForm",
                  Form::PageList,
                  {},
                  {},
                  "SatNOGS DB has no satellite with NORAD 99901",
                  0,
                  {},
                  {},
                  99901},
        FaultCase{
            "WrongKey", Form::CursorWithLink, {}, {}, "the server refused the API key", 0, {}, {}, 12345, "ab12cd34ef"},
        FaultCase{"KeyRefusedOnPage2",
                  Form::CursorWithLink,
                  {},
                  onRequest(2, status(403)),
                  "the server refused the API key",
                  25,
                  {},
                  {}},
        FaultCase{"FlaggedUserOneRequestADay",
                  Form::CursorWithLink,
                  [](TelemetryPages& p, FetchTuning&) { p.badTransmitter = true; },
                  {},
                  "SatNOGS DB allows one more request tomorrow",
                  25,
                  {},
                  {}},
        FaultCase{"UserRateWithoutLinkHeader",
                  Form::Cursor,
                  [](TelemetryPages& p, FetchTuning&) { p.userRatePerMinute = 2; },
                  {},
                  "",
                  60,
                  wait(60),
                  asks(60)},
        FaultCase{"RetryAfterAsADate",
                  Form::CursorWithLink,
                  {},
                  onRequest(2, status(429, "Retry-After: Mon, 14 Dec 2026 03:00:30 GMT\r\n")),
                  "",
                  60,
                  wait(30),
                  asks(30)},
        FaultCase{"RetryAfterOnBusy503",
                  Form::CursorWithLink,
                  {},
                  onRequest(2, status(503, "Retry-After: 7\r\n")),
                  "",
                  60,
                  wait(7),
                  asks(7)},
        FaultCase{"RetryAfterAnHour",
                  Form::CursorWithLink,
                  {},
                  onRequest(2, status(429, "Retry-After: 3600\r\n")),
                  "SatNOGS DB asks to wait 3600 s; fetch again later",
                  25,
                  {},
                  {}},
        FaultCase{"RetryAfterLargestNumber",
                  Form::CursorWithLink,
                  {},
                  onRequest(1, status(429, "Retry-After: 9223372036854775807\r\n")),
                  "SatNOGS DB asks to wait 9223372036854775807 s; fetch again later",
                  0,
                  {},
                  {}},
        FaultCase{"RetryAfterPastAnyNumber",
                  Form::CursorWithLink,
                  {},
                  onRequest(1, status(429, "Retry-After: 99999999999999999999999\r\n")),
                  "; fetch again later",
                  0,
                  {},
                  {}},
        FaultCase{"RetryAfterIn2100",
                  Form::CursorWithLink,
                  {},
                  onRequest(1, status(429, "Retry-After: Fri, 01 Jan 2100 00:00:00 GMT\r\n")),
                  "; fetch again later",
                  0,
                  {},
                  {}},
        FaultCase{"TooManyRequestsEveryTime",
                  Form::CursorWithLink,
                  {},
                  fromRequest(1, status(429, "Retry-After: 1\r\n")),
                  "too many requests",
                  0,
                  std::vector<milliseconds>(5, seconds(1)),
                  std::vector<std::string>(5, "SatNOGS DB asks to wait 1 s")},
        FaultCase{"ServerErrorsThenSuccess",
                  Form::CursorWithLink,
                  {},
                  [](int number) -> std::
                                     optional<SidsAnswer> {
                                         // Request 2 gets 503 and request 3 gets 500, neither with
                                         // Retry-After. The retries therefore back off 1 s and
                                         // then 2 s with nothing said, and request 4 gets the real
                                         // second page.
                                         return number == 2 || number == 3
                                                    ? std::optional(status(number == 2 ? 503 : 500))
                                                    : std::nullopt;
                                     },
                  "",
                  60,
                  {seconds(1), seconds(2)},
                  {}},
        FaultCase{"ServerErrorsEveryTime",
                  Form::CursorWithLink,
                  {},
                  fromRequest(3, status(502)),
                  "no answer from http://127.0.0.1:",
                  50,
                  Backoff,
                  {}},
        FaultCase{"NotAPage",
                  Form::CursorWithLink,
                  {},
                  onRequest(1, SidsAnswer{Kind::Answer, 200, "", {}, R"({"detail":"x"})"}),
                  "not a page of frames",
                  0,
                  {},
                  {}},
        FaultCase{"NextPageOnAnotherServer",
                  Form::CursorWithLink,
                  {},
                  onRequest(1, SidsAnswer{Kind::Answer,
                                          200,
                                          "Link: <http://db.invalid/api/telemetry/?page=2>; rel=\"next\"\r\n",
                                          {},
                                          "[]"}),
                  "another server: http://db.invalid:80",
                  0,
                  {},
                  {}},
        FaultCase{"CursorOnAnotherPort",
                  Form::CursorWithLink,
                  {},
                  onRequest(1, SidsAnswer{Kind::Answer,
                                          200,
                                          "",
                                          {},
                                          R"({"next":"http://127.0.0.1:1/api/telemetry/?cursor=cD0x","results":[]})"}),
                  "another server: http://127.0.0.1:1",
                  0,
                  {},
                  {}},
        FaultCase{"LinkBackToTheFirstPage",
                  Form::PageList,
                  [](TelemetryPages& p, FetchTuning&) { p.linksBackToStart = true; },
                  {},
                  "a page already fetched",
                  25,
                  {},
                  {}},
        FaultCase{"CursorBackToTheFirstPage",
                  Form::Cursor,
                  [](TelemetryPages& p, FetchTuning&) { p.linksBackToStart = true; },
                  {},
                  "a page already fetched",
                  25,
                  {},
                  {}},
        FaultCase{"MorePagesThanAllowed",
                  Form::CursorWithLink,
                  [](TelemetryPages&, FetchTuning& t) { t.mostPages = 2; },
                  {},
                  "more than 2 pages",
                  50,
                  {},
                  {}},
        FaultCase{
            "PageOverTheLimit",
            Form::CursorWithLink,
            {},
            onRequest(2,
                      SidsAnswer{
                          Kind::Answer, 200, "", {}, R"({"next":null,"results":[)" + std::string(9 << 20, ' ') + "]}"}),
            "over 8 MiB",
            25,
            {},
            {}},
        FaultCase{
            "BadRequest", Form::CursorWithLink, {}, onRequest(2, status(400)), "the server answered 400", 25, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// 250 frames are ten full pages. One request over six a minute is answered with a 60 s wait and
// repeated, which gives eleven requests and a single pause.
TEST(SatnogsFetch, SixRequestsAMinuteWaitAsSatnogsDbSays)
{
    const auto frames = SampleTelemetry(250, MARDO_SAMPLES); // ten pages
    FetchServer server(frames, Form::CursorWithLink);
    server.pages.userRatePerMinute = 6;
    const Fetched fetched = fetch(server);
    ASSERT_TRUE(fetched.result.ok()) << fetched.result.error;
    EXPECT_EQ(fetched.text, ExportOf(frames));
    EXPECT_EQ(fetched.pauses, std::vector<milliseconds>{seconds(60)});
    EXPECT_EQ(fetched.said, std::vector<std::string>{"SatNOGS DB asks to wait 60 s"});
    EXPECT_EQ(server.server.requests().size(), 11u);
}

TEST(SatnogsFetch, ItemsWithoutAUsableFrameAreCounted)
{
    // Items 2, 5 and 7 get a null frame, an empty frame and a non-hex frame, so 27 of the 30 are
    // written.
    auto frames = SampleTelemetry(30, MARDO_SAMPLES);
    frames[2].hex.reset(); // null
    frames[5].hex = "";
    frames[7].hex = "86A2ZZ";
    FetchServer server(frames, Form::Cursor);
    const Fetched fetched = fetch(server);
    ASSERT_TRUE(fetched.result.ok()) << fetched.result.error;
    EXPECT_EQ(fetched.result.frames, 27);
    EXPECT_EQ(
        fetched.result.skipped,
        3 + (fetched.text.find("|" + std::to_string(frames[9].observationId) + "|") == std::string::npos ? 1 : 0));
    // The count picks the singular or the plural noun.
    EXPECT_EQ(mardo::net::SkippedText(3), "3 items without a frame skipped");
    EXPECT_EQ(mardo::net::SkippedText(1), "1 item without a frame skipped");
}

TEST(SatnogsFetch, APageCutOffIsAskedForAgain)
{
    // The page that is cut off is the real one: its first half must not be written.
    FetchServer* self = nullptr;
    // The fault needs the server it belongs to, so it reaches it through self. self is set right
    // after construction, before any request can arrive.
    FetchServer server(frames60(), Form::CursorWithLink, [&self](int number) -> std::optional<SidsAnswer> {
        if (number != 2)
            return std::nullopt;
        // requests()[1] is the second request, already recorded, so the answer cut short is the
        // real second page.
        SidsAnswer answer = self->pages.answer(self->server.requests()[1], self->server.url());
        answer.kind = Kind::DropMidAnswer;
        return answer;
    });
    self = &server;
    const Fetched fetched = fetch(server);
    ASSERT_TRUE(fetched.result.ok()) << fetched.result.error;
    EXPECT_EQ(fetched.text, ExportOf(frames60()));
    // The single one-second pause is the retry of the cut page. A text equal to the full export
    // shows that the broken answer left no frames behind.
    EXPECT_EQ(fetched.pauses, std::vector<milliseconds>{seconds(1)});
}

// No server is started. A plain http URL to a host that is not this computer is refused before any
// connection, and the error points to https.
TEST(SatnogsFetch, TheKeyGoesOverPlainHttpOnlyToThisComputer)
{
    FetchTuning tuning;
    std::ostringstream out;
    const FetchResult refused = mardo::net::FetchTelemetry(
        {"http://db.invalid", Key, 12345, "2026-12-13T00:00:00Z", "2026-12-14T00:00:00Z"}, out, tuning);
    EXPECT_NE(refused.error.find("the API key is not sent over plain http:// to http://db.invalid:80"),
              std::string::npos)
        << refused.error;
    EXPECT_NE(refused.error.find("use https://"), std::string::npos) << refused.error;

    using mardo::net::IsLoopbackHost;
    // Any 127.x.y.z address, the bracketed IPv6 loopback and localhost in any case count as
    // loopback. Names that only begin or end with such text do not, and neither do other
    // addresses.
    for (const char* host : {"localhost", "127.0.0.1", "127.1.2.3", "[::1]", "LOCALHOST"})
        EXPECT_TRUE(IsLoopbackHost(host)) << host;
    for (const char* host : {"db.satnogs.org", "127.0.0.1.example.org", "10.0.0.1", "128.0.0.1", "localhost.evil"})
        EXPECT_FALSE(IsLoopbackHost(host)) << host;
}

// A certificate authority and server certificates that it signed: for
// 127.0.0.1, for another host name, and one that expired in 2020.
struct Certificates {
    std::string ca, good, wrongHost, expired, key;
};

Certificates makeCertificates(const std::string& folder)
{
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string sign = " -CA ca.pem -CAkey ca.key -CAcreateserial -days 2";
    const std::string commands =
        "cd '" + folder + "' && openssl req -x509" + ec +
        "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Test CA' -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign,cRLSign && openssl req" +
        ec + "-keyout server.key -out server.csr -subj /CN=server" +
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > ip.cnf && printf 'subjectAltName=DNS:db.example.org\\n' > "
        "dns.cnf" +
        " && openssl x509 -req -in server.csr" + sign + " -out good.pem -extfile ip.cnf" +
        " && openssl x509 -req -in server.csr" + sign + " -out wrong-host.pem -extfile dns.cnf" +
        " && touch index.txt && echo 01 > serial && printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=index.txt\\n"
        "new_certs_dir=.\\nserial=serial\\ndefault_md=sha256\\npolicy=p\\n[p]\\ncommonName=supplied\\n' > ca.cnf" +
        " && openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in server.csr -out expired.pem"
        " -startdate 20200101000000Z -enddate 20200102000000Z -extfile ip.cnf";
    if (std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("openssl could not make the test certificates");
    const auto at = [&](const char* name) { return folder + "/" + name; };
    // All three server certificates share server.key.
    return {at("ca.pem"), at("good.pem"), at("wrong-host.pem"), at("expired.pem"), at("server.key")};
}

TEST(SatnogsFetch, CertificatesSayWhatIsWrongAndAreNotTriedAgain)
{
    // The client hangs up in the handshake: the server's write to it must
    // fail, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    TempDir dir;
    const Certificates certificates = makeCertificates(dir.path().string());
    // Not PEM at all, so reading it as CA_FILE fails.
    const std::string badCa = dir.write("not-a-ca.pem", "hello\n");
    struct Case {
        std::string certificate, caFile, error; // error empty: the fetch works
    };
    // With no CA_FILE the test authority is not trusted, so even the good certificate is refused.
    const std::vector<Case> cases = {
        {certificates.good, certificates.ca, ""},
        {certificates.good, "", "signed by no known authority"},
        {certificates.wrongHost, certificates.ca, "the server's certificate is for another host name"},
        {certificates.expired, certificates.ca, "the server's certificate has expired"},
        {certificates.good, badCa, "cannot read a certificate from CA_FILE"},
    };
    for (const Case& c : cases) {
        // Each case starts a fresh TLS server with its certificate and the shared key.
        FetchServer server(frames60(), Form::CursorWithLink, {}, c.certificate, certificates.key);
        ASSERT_EQ(server.dbUrl().rfind("https://", 0), 0u);
        FetchTuning tuning;
        tuning.http.caFile = c.caFile;
        const Fetched fetched = fetch(server, tuning);
        if (c.error.empty()) {
            ASSERT_TRUE(fetched.result.ok()) << fetched.result.error;
            EXPECT_EQ(fetched.text, ExportOf(frames60()));
            continue;
        }
        EXPECT_NE(fetched.result.error.find(c.error), std::string::npos) << fetched.result.error;
        // A certificate problem must be reported as such, not as the server giving no answer.
        EXPECT_EQ(fetched.result.error.find("no answer"), std::string::npos) << fetched.result.error;
        EXPECT_TRUE(fetched.pauses.empty()) << c.error; // another attempt would not mend it
        // The handshake fails before any page, so nothing is written.
        EXPECT_EQ(fetched.result.frames, 0);
    }
}

TEST(SatnogsFetch, StoppedWhileAPageIsHeldKeepsThePagesBefore)
{
    // Atomic because the server's thread sets it and the fetch reads it through its cancel check.
    std::atomic<bool> stop{false};
    FetchServer server(frames60(), Form::CursorWithLink, [&stop](int number) -> std::optional<SidsAnswer> {
        if (number != 2)
            return std::nullopt;
        stop = true; // the user presses Cancel while the server keeps the answer back
        return SidsAnswer{Kind::Hold, 0, "", {}, ""};
    });
    FetchTuning tuning;
    // The fetch checks this while it waits on the held answer. It ends with "stopped", keeps the
    // first page and makes no retry pause.
    tuning.http.cancelled = [&stop] { return stop.load(); };
    const Fetched fetched = fetch(server, tuning);
    EXPECT_EQ(fetched.result.error, "stopped");
    EXPECT_EQ(fetched.text, ExportOf(frames60(), 25));
    EXPECT_TRUE(fetched.pauses.empty());
}

TEST(PageLinks, NextOfEveryLinkHeader)
{
    using mardo::net::NextLinkOf;
    struct Case {
        std::vector<std::string> headers;
        std::string next;
    };
    // The rel name matches in any case, and links may share one header or be split across headers.
    // Commas and semicolons inside the URL or inside a quoted parameter do not split a link. A rel
    // list that contains next counts, an unquoted rel works, and a relative target comes back
    // unresolved. "nextish" is not next, and empty or absent headers give "".
    const std::vector<Case> cases = {
        {{R"(<https://db.example.org/api/telemetry/?page=2>; rel="next")"},
         "https://db.example.org/api/telemetry/?page=2"},
        {{R"(<https://x/?page=3>; rel="next", <https://x/?page=1>; rel="prev")"}, "https://x/?page=3"},
        {{R"(<https://x/?page=1>; rel="prev", <https://x/?page=3>; REL="next")"}, "https://x/?page=3"},
        {{R"(<https://x/?page=1>; rel="prev")", R"(<https://x/?page=3>; rel="next")"}, "https://x/?page=3"},
        {{R"(<https://x/?a=1,2>; title="a, b; c"; rel="next last")"}, "https://x/?a=1,2"},
        {{R"(</api/telemetry/?page=2>; rel=next)"}, "/api/telemetry/?page=2"},
        {{R"(<https://x/?page=2>; rel="nextish")", R"(<https://x/?page=1>; rel="prev")"}, ""},
        {{""}, ""},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextLinkOf(c.headers), c.next) << (c.headers.empty() ? "" : c.headers[0]);
}

TEST(PageLinks, ResolvedAndComparedAsUrls)
{
    using mardo::net::ResolveUrl;
    using mardo::net::SameServer;
    const std::string base = "https://db.example.org/api/telemetry/?satellite=1&start=x";
    // A query-only reference keeps the base path and replaces its query. An absolute path keeps
    // scheme and host. A full URL is returned as given, explicit port included, and one with an
    // unclosed bracket cannot be resolved.
    EXPECT_EQ(ResolveUrl(base, "?cursor=cD0x&satellite=1"),
              "https://db.example.org/api/telemetry/?cursor=cD0x&satellite=1");
    EXPECT_EQ(ResolveUrl(base, "/api/telemetry/?page=2"), "https://db.example.org/api/telemetry/?page=2");
    EXPECT_EQ(ResolveUrl(base, "https://db.example.org:443/api/telemetry/?page=2"),
              "https://db.example.org:443/api/telemetry/?page=2");
    EXPECT_EQ(ResolveUrl(base, "http://[::1"), std::nullopt);
    // Servers compare by scheme, host in any case and port, with 443 standing for https without a
    // port. A host that only starts with the same name, or that follows an "@", is another server.
    EXPECT_TRUE(SameServer(base, "https://DB.EXAMPLE.ORG:443/api/"));
    EXPECT_TRUE(SameServer("http://127.0.0.1:8000/a", "http://127.0.0.1:8000/b"));
    EXPECT_FALSE(SameServer(base, "http://db.example.org/api/"));
    EXPECT_FALSE(SameServer(base, "https://db.example.org:8443/api/"));
    EXPECT_FALSE(SameServer(base, "https://db.example.org.evil/api/"));
    EXPECT_FALSE(SameServer(base, "https://db.example.org@evil.org/api/"));

    using mardo::net::PageKey;
    // Page keys ignore host case, an explicit default port, parameter order and percent-encoded
    // colons. A different page number or cursor value gives a different key.
    EXPECT_EQ(PageKey("https://db.example.org/api/telemetry/?satellite=1&start=2026-12-13T00:00:00Z"),
              PageKey("https://DB.example.org:443/api/telemetry/?start=2026-12-13T00%3A00%3A00Z&satellite=1"));
    EXPECT_NE(PageKey("https://db.example.org/api/telemetry/?page=1"),
              PageKey("https://db.example.org/api/telemetry/?page=2"));
    EXPECT_NE(PageKey("https://db.example.org/api/telemetry/?cursor=cD0x"),
              PageKey("https://db.example.org/api/telemetry/?cursor=cD0y"));
}

TEST(TelemetryPageLine, OneItemAsAnExportLine)
{
    using mardo::net::ExportLine;
    struct Case {
        std::string timestamp, frame, observation, observer, line;
    };
    // Times are turned to UTC and printed without fraction or zone: 05:00 at +02:00 and 01:30 at
    // -0130 both give 03:00, and a positive offset can move the time back across a year boundary.
    // Frames are upper-cased. '|', CR and LF vanish from the observer, so "a|b\r\nc" gives "abc";
    // an escape loses its ESC but keeps "[31m". A frame of odd length such as "000" is refused
    // like non-hex digits.
    const std::vector<Case> cases = {
        {"2026-12-14T03:00:00.123456Z", "86a2ff", "123456", "DL1ABC-JO62",
         "2026-12-14 03:00:00|86A2FF|123456|DL1ABC-JO62"},
        {"2026-12-14T03:00:00Z", "00", "", "a|b\r\nc", "2026-12-14 03:00:00|00||abc"},
        {"2026-12-14T05:00:00+02:00", "00", "", "x", "2026-12-14 03:00:00|00||x"},
        {"2026-12-14T01:30:00-0130", "00", "", "x", "2026-12-14 03:00:00|00||x"},
        {"2027-01-01T00:30:00+01:00", "00", "", "x", "2026-12-31 23:30:00|00||x"},
        {"2026-12-14 03:00:00", "00", "", "x", "2026-12-14 03:00:00|00||x"},
        // Control characters never reach the export: NUL, ESC, VT, FF, DEL, NEL, U+2028.
        {"2026-12-14T03:00:00Z", "00", "",
         std::string("a\0b", 3) + "\x1b[31mc\x0b\x0c\x7f" + "d\xC2\x85" + "e\xE2\x80\xA8",
         "2026-12-14 03:00:00|00||ab[31mcde"},
        {"2026-12-14T03:00:00Z", "00", "", "Jürgen-JO62", "2026-12-14 03:00:00|00||Jürgen-JO62"},
        // Unusable: no time of day, impossible dates and times, no frame, not hex.
        {"2026-12-14", "00", "", "", ""},
        {"2026-02-30T03:00:00Z", "00", "", "", ""},
        {"2026-12-14T24:00:00Z", "00", "", "", ""},
        {"2026-13-01T03:00:00Z", "00", "", "", ""},
        {"2026-12-14T03:00:61Z", "00", "", "", ""},
        {"2026-12-14T03:00:00+25:00", "00", "", "", ""},
        {"2026-12-14T03:00:00Zjunk", "00", "", "", ""},
        {"2026-12-14T03:00:00Z", "", "", "x", ""},
        {"2026-12-14T03:00:00Z", "0g", "", "x", ""},
        {"2026-12-14T03:00:00Z", "000", "", "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportLine(c.timestamp, c.frame, c.observation, c.observer), c.line) << c.timestamp << " " << c.frame;
}

TEST(RetryRules, ForwardingAndFetchingDifferOnlyInTheirParameters)
{
    using mardo::net::FetchRetry;
    using mardo::net::ForwardingRetry;
    using mardo::net::NextRetryStep;
    using K = mardo::net::RetryStep::Kind;
    struct Case {
        const char* what;
        const mardo::net::RetryRules& rules;
        long status;
        bool lasting;
        std::optional<long long> retryAfter;
        int failures;
        K kind;
        long long pause;
    };
    // One rule set serves both uses. Backoff doubles with each failure: fetching 502 at failure 5
    // pauses 16 s, and failure 6 gives up after computing 32 s; forwarding 403 at failure 3 pauses
    // 4 s. Forwarding caps pauses at 300 s and Retry-After at 3600 s. Fetching ignores Retry-After
    // on a 500, takes 120 s but ends at 121, and treats 403 and a refused certificate as final.
    const std::vector<Case> cases = {
        {"forwarding: 400 is final", ForwardingRetry, 400, false, {}, 1, K::Final, 0},
        {"forwarding: 403 is retried", ForwardingRetry, 403, false, {}, 3, K::Retry, 4},
        {"forwarding: Retry-After on a 500", ForwardingRetry, 500, false, 20, 1, K::Retry, 20},
        {"forwarding: Retry-After cut to an hour", ForwardingRetry, 429, false, 86400, 1, K::Retry, 3600},
        {"forwarding: pauses up to 300 s", ForwardingRetry, 0, false, {}, 20, K::Retry, 300},
        {"forwarding: a refused certificate is retried", ForwardingRetry, 0, true, {}, 1, K::Retry, 1},
        {"fetching: 403 is final", FetchRetry, 403, false, {}, 1, K::Final, 0},
        {"fetching: 408 is retried", FetchRetry, 408, false, {}, 1, K::Retry, 1},
        {"fetching: Retry-After on a 500 is not obeyed", FetchRetry, 500, false, 20, 2, K::Retry, 2},
        {"fetching: Retry-After up to 120 s", FetchRetry, 429, false, 120, 1, K::Retry, 120},
        {"fetching: a longer one ends it", FetchRetry, 429, false, 121, 1, K::WaitTooLong, 0},
        {"fetching: pauses up to 60 s", FetchRetry, 502, false, {}, 5, K::Retry, 16},
        {"fetching: five retries", FetchRetry, 502, false, {}, 6, K::GiveUp, 32},
        {"fetching: a refused certificate is final", FetchRetry, 0, true, {}, 1, K::Final, 0},
        {"both: 2xx is done", FetchRetry, 204, false, {}, 0, K::Done, 0},
    };
    for (const Case& c : cases) {
        const auto step = NextRetryStep(c.rules, c.status, c.lasting, c.retryAfter, c.failures);
        EXPECT_EQ(step.kind, c.kind) << c.what;
        EXPECT_EQ(step.pause.count(), c.pause) << c.what;
    }
    using mardo::net::RetryAfterSeconds;
    // A date one minute after the fixed clock gives 60, and a date already past gives 0. An
    // overlong number saturates to LLONG_MAX, while a negative number or a word is no value at
    // all.
    EXPECT_EQ(RetryAfterSeconds("60", FetchNowMs), 60);
    EXPECT_EQ(RetryAfterSeconds("Mon, 14 Dec 2026 03:01:00 GMT", FetchNowMs), 60);
    EXPECT_EQ(RetryAfterSeconds("Mon, 14 Dec 2026 02:00:00 GMT", FetchNowMs), 0);
    EXPECT_EQ(RetryAfterSeconds("99999999999999999999", FetchNowMs), LLONG_MAX);
    EXPECT_EQ(RetryAfterSeconds("-5", FetchNowMs), std::nullopt);
    EXPECT_EQ(RetryAfterSeconds("soon", FetchNowMs), std::nullopt);
}

// The export written into a file, as every output is written.
class FetchFile : public ::testing::Test {
protected:
    mardo::net::FetchFileResult fetchInto(const std::string& target, FetchServer& server)
    {
        FetchRequest request{server.dbUrl(), Key, 12345, "2026-12-13T00:00:00Z", "2026-12-14T06:00:00Z"};
        FetchTuning tuning;
        tuning.pause = [](milliseconds) { return true; };
        return mardo::net::FetchTelemetryToFile(request, target, tuning);
    }
    TempDir dir_;
};

TEST_F(FetchFile, AnotherFileOfThatNameIsKeptAndNothingAsked)
{
    FetchServer server(frames60());
    const std::string notes = dir_.write("notes.csv", "name,value\r\nx,1\r\n");
    const auto result = fetchInto(notes, server);
    EXPECT_EQ(result.failure, mardo::net::FetchFileFailure::Kept);
    EXPECT_NE(result.reason().find("is not a SatNOGS export"), std::string::npos) << result.reason();
    EXPECT_EQ(ReadBytes(notes), "name,value\r\nx,1\r\n");
    EXPECT_TRUE(server.server.requests().empty());
    EXPECT_FALSE(fs::exists(notes + ".partial"));

    // An earlier export (blank lines first) and an empty file are replaced.
    for (const std::string& earlier : {std::string("\r\n\r\n2026-01-01 00:00:00|00||x\r\n"), std::string()}) {
        const std::string path = dir_.write("t.csv", earlier);
        const auto replaced = fetchInto(path, server);
        ASSERT_TRUE(replaced.ok()) << replaced.reason();
        EXPECT_EQ(ReadBytes(path), ExportOf(frames60()));
    }
}

TEST_F(FetchFile, ALinkIsFollowedWithModeKeptAndThePartialFileBesideItsTarget)
{
    FetchServer server(frames60());
    fs::create_directory(dir_.file("real"));
    const std::string real = dir_.write("real/t.csv", "2026-01-01 00:00:00|00||x\r\n");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, dir_.file("t.csv"));
    const auto result = fetchInto(dir_.file("t.csv"), server);
    ASSERT_TRUE(result.ok()) << result.reason();
    EXPECT_TRUE(fs::is_symlink(dir_.file("t.csv")));
    EXPECT_EQ(ReadBytes(real), ExportOf(frames60()));
    struct stat mode {};
    ASSERT_EQ(::stat(real.c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0640u);

    // A fetch that fails keeps what came beside the link's target.
    FetchServer failing(frames60(), Form::CursorWithLink, [](int n) -> std::optional<SidsAnswer> {
        return n == 2 ? std::optional(status(400)) : std::nullopt;
    });
    const auto failed = fetchInto(dir_.file("t.csv"), failing);
    EXPECT_EQ(failed.failure, mardo::net::FetchFileFailure::Fetch);
    EXPECT_EQ(failed.partial, real + ".partial");
    EXPECT_EQ(ReadBytes(real + ".partial"), ExportOf(frames60(), 25));
    EXPECT_EQ(ReadBytes(real), ExportOf(frames60()));
}

TEST_F(FetchFile, APlantedPartialLinkIsNeverFollowed)
{
    FetchServer failing(frames60(), Form::CursorWithLink, [](int n) -> std::optional<SidsAnswer> {
        return n == 2 ? std::optional(status(400)) : std::nullopt;
    });
    const std::string victim = dir_.write("victim.txt", "precious\n");
    fs::create_symlink(victim, dir_.file("t.csv.partial"));
    const auto result = fetchInto(dir_.file("t.csv"), failing);
    EXPECT_EQ(result.failure, mardo::net::FetchFileFailure::Fetch);
    EXPECT_EQ(ReadBytes(victim), "precious\n");
    EXPECT_FALSE(fs::is_symlink(dir_.file("t.csv.partial")));
    EXPECT_EQ(ReadBytes(dir_.file("t.csv.partial")), ExportOf(frames60(), 25));
}

TEST_F(FetchFile, AnOutputAnotherRunWritesIsLeftAlone)
{
    FetchServer server(frames60());
    const std::string target = dir_.file("t.csv");
    const mardo::OutputLock held(target, target); // as another fetch into it holds it
    const auto result = fetchInto(target, server);
    EXPECT_EQ(result.failure, mardo::net::FetchFileFailure::Open);
    EXPECT_NE(result.reason().find("is being written by another run"), std::string::npos) << result.reason();
    EXPECT_TRUE(server.server.requests().empty());
    EXPECT_FALSE(fs::exists(target + ".partial"));
}

TEST_F(FetchFile, ADeviceOrAFifoIsWrittenIntoAndStaysWhatItIs)
{
    const std::string fifo = dir_.file("pipe.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& target : {std::string("/dev/null"), fifo}) {
        FetchServer server(frames60());
        std::string read;
        std::thread reader; // a FIFO's other end, as a shell's "cat" would be
        if (target == fifo)
            reader = std::thread([&] { read = ReadBytes(fifo); });
        const auto result = fetchInto(target, server);
        if (reader.joinable()) {
            // Should the fetch never have opened it, the reader still ends.
            const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (unblock >= 0)
                ::close(unblock);
            reader.join();
        }
        ASSERT_TRUE(result.ok()) << result.reason();
        EXPECT_TRUE(result.stream);
        EXPECT_EQ(result.fetched.frames, 60);
        EXPECT_FALSE(fs::exists(target + ".partial"));
        if (target == fifo) {
            EXPECT_TRUE(fs::is_fifo(fifo));
            EXPECT_EQ(read, ExportOf(frames60()));
        } else {
            EXPECT_TRUE(fs::is_character_file(target));
        }
    }
}

} // namespace
