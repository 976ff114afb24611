#pragma once

// Waits in the window's event loop until the test's KISS server takes the
// client the window connects with.

#include "tests/cli/kiss_server.h"

#include <QDeadlineTimer>
#include <QTest>

namespace mardo::test {

// Polls without blocking, so the window keeps connecting meanwhile; false
// once a minute has gone by without a client.
inline bool WaitForClient(KissServer& server)
{
    QDeadlineTimer deadline(60'000);
    while (!server.accept(0)) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace mardo::test
