/*
 * Turns SIGINT and SIGTERM into a flag plus a byte on a non-blocking pipe, so a poll() loop can
 * watch fd() and raised() can answer at once. The destructor restores the previous handlers. All
 * state is file-scope, shared by every StopSignal.
 */
#include "stop_signal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace mardo::cli {

namespace {

int pipeEnds[2] = {-1, -1};
volatile std::sig_atomic_t stopRaised = 0;
struct sigaction previousInt {};
struct sigaction previousTerm {};

void onSignal(int)
{
    // errno is restored so the interrupted code does not see the write's error.
    const int saved = errno;
    stopRaised = 1;
    const char byte = 1;
    // A full pipe, or a failed pipe2 leaving -1, only loses the byte; stopRaised is already set.
    [[maybe_unused]] const ssize_t ignored = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

StopSignal::StopSignal()
{
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        pipeEnds[0] = pipeEnds[1] = -1;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: a blocking connect() returns at once
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);
}

StopSignal::~StopSignal()
{
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

int StopSignal::fd() const
{
    return pipeEnds[0];
}

bool StopSignal::raised() const
{
    return stopRaised != 0;
}

bool StopSignal::wait(int milliseconds) const
{
    pollfd event{pipeEnds[0], POLLIN, 0};
    // poll may end with EINTR before the byte is seen. raised() is checked first, so the loop
    // retries only while no stop came.
    while (!raised() && ::poll(&event, 1, milliseconds) < 0 && errno == EINTR) {
    }
    return raised();
}

} // namespace mardo::cli
