#include "tcp_connection.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mardo::cli {

int ConnectTcp(const std::string& host, const std::string& port, std::string& error)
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
        if (::connect(fd, at->ai_addr, at->ai_addrlen) == 0) {
            connected = fd;
        } else {
            const int reason = errno;
            error = std::strerror(reason);
            ::close(fd);
            if (reason == EINTR)
                break;
        }
    }
    ::freeaddrinfo(found);
    return connected;
}

} // namespace mardo::cli
