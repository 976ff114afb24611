#pragma once

// Waiting in a test for what a person or a peer would see: events run until
// the condition holds, for at most a generous time (a loaded machine).

#include <QTest>

namespace mardo::test {

inline constexpr int LongestWaitMilliseconds = 30'000;

// True as soon as condition() holds; false when it did not within the longest wait.
template <class Condition> bool WaitUntil(Condition condition)
{
    return QTest::qWaitFor(condition, LongestWaitMilliseconds);
}

} // namespace mardo::test
