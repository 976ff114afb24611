// The live reception policy both front ends follow: the server's address,
// the pauses between attempts, the connect timeout.

#include "sources/kiss_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace mardo;
using namespace std::chrono_literals;

namespace {

TEST(KissServer, ParsesHostAndPort)
{
    struct Case {
        const char* text;
        std::optional<KissServerAddress> address;
        const char* shown; // text() of the address
    };
    const Case cases[] = {
        {"localhost:8100", KissServerAddress{"localhost", 8100}, "localhost:8100"},
        {"127.0.0.1:8001", KissServerAddress{"127.0.0.1", 8001}, "127.0.0.1:8001"},
        {"[::1]:8001", KissServerAddress{"::1", 8001}, "[::1]:8001"},
        {"host:65535", KissServerAddress{"host", 65535}, "host:65535"},
        {"localhost", std::nullopt, ""},
        {"localhost:", std::nullopt, ""},
        {"localhost:0", std::nullopt, ""},
        {"localhost:65536", std::nullopt, ""},
        {":8001", std::nullopt, ""},
        {"host:80a", std::nullopt, ""},
        {"host:-1", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = ParseKissServer(c.text);
        EXPECT_EQ(address, c.address);
        if (address) {
            EXPECT_EQ(address->text(), c.shown);
        }
    }
}

// A run as its events: 'x' an attempt refused or a connection closed (a
// pause follows), 'c' a connection that closed before a whole frame came
// (a server that accepts and closes at once), 'f' a whole frame received.
TEST(KissServer, PausesGrowUntilAConnectionBringsAWholeFrame)
{
    struct Case {
        const char* events;
        std::vector<int> pauses; // seconds, one per 'x' or 'c'
    };
    const Case cases[] = {
        {"xxxxxxx", {1, 2, 4, 8, 16, 30, 30}}, {"cccc", {1, 2, 4, 8}}, {"xxxfx", {1, 2, 4, 1}},
        {"xcfcxfx", {1, 2, 1, 2, 1}},          {"fffx", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        ReconnectPauses pauses;
        std::vector<int> waited;
        for (const char* event = c.events; *event; ++event) {
            if (*event == 'f') {
                pauses.frameReceived();
                continue;
            }
            const std::chrono::seconds coming = pauses.upcoming();
            const std::chrono::seconds pause = pauses.next();
            EXPECT_EQ(pause, coming);
            waited.push_back(static_cast<int>(pause.count()));
        }
        EXPECT_EQ(waited, c.pauses);
    }
}

TEST(KissServer, AnUnansweredAttemptIsGivenUpAfterTenSeconds)
{
    EXPECT_EQ(DefaultConnectTimeout, 10s);
}

} // namespace
