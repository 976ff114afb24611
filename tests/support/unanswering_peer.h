#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mardo::test {

// A peer that never answers a handshake: it listens with a backlog of 0 and
// never accepts, and one first connection fills its queue, so Linux drops
// every further SYN without a word.
class UnansweringPeer {
public:
    UnansweringPeer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* any = reinterpret_cast<sockaddr*>(&address);
        if (::bind(listener_, any, length) != 0 || ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, any, &length) != 0 || ::connect(filler_, any, length) != 0)
            return;
        pollfd queued{listener_, POLLIN, 0}; // the filler is in the queue, not merely on its way
        if (::poll(&queued, 1, 60'000) == 1)
            port_ = ntohs(address.sin_port);
    }
    ~UnansweringPeer()
    {
        ::close(filler_);
        ::close(listener_);
    }
    UnansweringPeer(const UnansweringPeer&) = delete;
    UnansweringPeer& operator=(const UnansweringPeer&) = delete;

    // 0 when the peer could not be set up.
    int port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

} // namespace mardo::test
