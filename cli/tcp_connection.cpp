/*
 * Opens a blocking TCP socket to a host and port in two stages: a name lookup on a detached
 * thread, then a connect to each resolved address in turn, each bounded by the timeout.
 * Lookup::run waits on a pipe that the lookup thread writes once it has stored its answer, and on
 * an optional stop descriptor, so a stop ends the wait while the lookup runs on. The caller and
 * the thread share the lookup state through a shared_ptr, and whichever lets go last frees any
 * answer the caller did not take. ConnectTcp walks the taken list with connectWithin and frees it
 * itself.
 */
#include "tcp_connection.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

namespace mardo::cli {

namespace {

// Seconds for the "no answer" text, for example 1500 ms gives "1.5".
std::string SecondsText(std::chrono::milliseconds timeout)
{
    std::ostringstream text;
    text << static_cast<double>(timeout.count()) / 1000;
    return text.str();
}

// Marks an attempt that got no answer within our own timeout.
constexpr int NoAnswer = -1;

// Connects fd within timeout: 0, the errno of the failure, or NoAnswer.
// fd is left blocking.
int connectWithin(int fd, const addrinfo& at, std::chrono::milliseconds timeout)
{
    // The socket is non-blocking only during connect, so that poll can bound the wait; the saved
    // flags are put back afterwards.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return errno;
    int reason = 0;
    if (::connect(fd, at.ai_addr, at.ai_addrlen) != 0) {
        reason = errno;
        // EINPROGRESS means the connect goes on in the background. The socket turns writable when
        // it ends either way, and SO_ERROR then tells success (0) from failure; any other errno
        // from connect is returned as it is.
        if (reason == EINPROGRESS) {
            pollfd writable{fd, POLLOUT, 0};
            const int ready = ::poll(&writable, 1, static_cast<int>(timeout.count()));
            if (ready < 0) {
                reason = errno;
            } else if (ready == 0) {
                // Errno values are positive, so -1 cannot be mistaken for one.
                reason = NoAnswer;
            } else {
                socklen_t length = sizeof reason;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &reason, &length) != 0)
                    reason = errno;
            }
        }
    }
    // Blocking mode is restored only after a success; a failed socket is closed by ConnectTcp.
    if (reason == 0 && ::fcntl(fd, F_SETFL, flags) < 0)
        reason = errno;
    return reason;
}

// A name lookup on a thread of its own, so that a stop request need not
// wait for the resolver's timeout. Whoever is left last frees the answer.
class Lookup {
public:
    // nullptr with error set when the lookup failed or stopFd became readable first.
    static addrinfo* run(const std::string& host, const std::string& port, int stopFd, const Resolver& resolver,
                         std::string& error)
    {
        // Shared, so the detached thread keeps the object alive after run has returned early on a
        // stop; the destructor then frees the late answer.
        auto lookup = std::make_shared<Lookup>();
        // The pipe's read end wakes the poll below when the thread is done; a failure here returns
        // before any thread starts.
        if (::pipe2(lookup->done_, O_CLOEXEC) != 0) {
            error = std::strerror(errno);
            return nullptr;
        }
        std::thread([lookup, host, port, resolver] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int status = resolver ? resolver(host.c_str(), port.c_str(), &hints, &found)
                                        : ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
            // The lock hands status_ and found_ over as a pair to run, which reads them under the
            // same mutex after the pipe byte arrives.
            const std::lock_guard lock(lookup->mutex_);
            lookup->status_ = status;
            lookup->found_ = status == 0 ? found : nullptr;
            const char byte = 1;
            [[maybe_unused]] const ssize_t ignored = ::write(lookup->done_[1], &byte, 1);
        }).detach();

        pollfd events[2] = {{lookup->done_[0], POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            // With no stop descriptor only the pipe is polled; -1 waits without limit.
            const int ready = ::poll(events, stopFd >= 0 ? 2 : 1, -1);
            if (ready < 0 && errno != EINTR) {
                error = std::strerror(errno);
                return nullptr;
            }
            // A signal that interrupts poll and a readable stop descriptor both give the EINTR
            // text. ConnectTcp returns -1 on it.
            if (ready < 0 || events[1].revents != 0) {
                error = std::strerror(EINTR);
                return nullptr;
            }
            if (events[0].revents != 0)
                break;
        }
        const std::lock_guard lock(lookup->mutex_);
        if (lookup->status_ != 0) {
            error = ::gai_strerror(lookup->status_);
            return nullptr;
        }
        // Taking found_ out leaves the destructor nothing to free: the caller now owns the list
        // and must freeaddrinfo it.
        return std::exchange(lookup->found_, nullptr);
    }

    // Runs when the last of run and the lookup thread drops its shared_ptr.
    ~Lookup()
    {
        if (found_)
            ::freeaddrinfo(found_);
        for (const int fd : done_)
            if (fd >= 0)
                ::close(fd);
    }

private:
    std::mutex mutex_;
    int status_ = 0;
    addrinfo* found_ = nullptr;
    int done_[2] = {-1, -1};
};

} // namespace

int ConnectTcp(const std::string& host, const std::string& port, std::string& error, std::chrono::milliseconds timeout,
               int stopFd, const Resolver& resolver)
{
    addrinfo* found = Lookup::run(host, port, stopFd, resolver, error);
    if (!found)
        return -1;
    int connected = -1;
    // Stops at the first connected socket. On -1, error holds the reason of the last address
    // tried.
    for (addrinfo* at = found; at && connected < 0; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            error = std::strerror(errno);
            continue;
        }
        const int reason = connectWithin(fd, *at, timeout);
        if (reason == 0) {
            connected = fd;
            continue;
        }
        error = reason == NoAnswer ? "no answer in " + SecondsText(timeout) + " s" : std::strerror(reason);
        ::close(fd);
        // A signal ends the whole attempt instead of moving on to the next address.
        if (reason == EINTR)
            break;
    }
    ::freeaddrinfo(found);
    return connected;
}

} // namespace mardo::cli
