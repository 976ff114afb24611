#include "tcp_connection.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace mardo::cli {

namespace {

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
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return errno;
    int reason = 0;
    if (::connect(fd, at.ai_addr, at.ai_addrlen) != 0) {
        reason = errno;
        if (reason == EINPROGRESS) {
            pollfd writable{fd, POLLOUT, 0};
            const int ready = ::poll(&writable, 1, static_cast<int>(timeout.count()));
            if (ready < 0) {
                reason = errno;
            } else if (ready == 0) {
                reason = NoAnswer;
            } else {
                socklen_t length = sizeof reason;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &reason, &length) != 0)
                    reason = errno;
            }
        }
    }
    if (reason == 0 && ::fcntl(fd, F_SETFL, flags) < 0)
        reason = errno;
    return reason;
}

} // namespace

int ConnectTcp(const std::string& host, const std::string& port, std::string& error, std::chrono::milliseconds timeout)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int failed = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); failed != 0) {
        error = ::gai_strerror(failed);
        return -1;
    }
    int connected = -1;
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
        if (reason == EINTR)
            break;
    }
    ::freeaddrinfo(found);
    return connected;
}

} // namespace mardo::cli
