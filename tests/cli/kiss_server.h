#pragma once

// A KISS TCP server for tests: listens on a free port of 127.0.0.1, takes
// one client at a time and sends it whatever the test says.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mardo::test {

class KissServer {
public:
    // port 0: a free one.
    explicit KissServer(int port = 0)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        port_ = ntohs(address.sin_port);
    }
    ~KissServer()
    {
        closeClient();
        ::close(listener_);
    }
    KissServer(const KissServer&) = delete;
    KissServer& operator=(const KissServer&) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Waits for the client (a minute at most, for a loaded machine); a
    // window's test looks with 0 and lets its events run in between.
    bool accept(int timeoutMilliseconds = 60'000)
    {
        pollfd event{listener_, POLLIN, 0};
        if (::poll(&event, 1, timeoutMilliseconds) != 1)
            return false;
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }
    bool send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    // Wakes a send() that waits for the client, from another thread.
    void stopSending() { ::shutdown(client_, SHUT_WR); }
    // Ends the connection with a reset (RST) instead of a close.
    void resetClient()
    {
        const linger abort{1, 0};
        ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        closeClient();
    }
    void closeClient()
    {
        if (client_ >= 0)
            ::close(client_);
        client_ = -1;
    }

private:
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
};

// A free port of 127.0.0.1, for a program of the test to listen on: bound
// for a moment, then given back.
inline int FreePort()
{
    KissServer server;
    return server.port();
}

// A port of 127.0.0.1 where nothing listens, for as long as the object lives:
// bound but not listening, so every connection is refused and no other test
// running beside this one can take the port meanwhile.
class RefusingPort {
public:
    RefusingPort()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind");
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(socket_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int socket_ = -1;
    int port_ = 0;
};

} // namespace mardo::test
