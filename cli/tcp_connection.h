#pragma once

#include "sources/kiss_server.h"

#include <netdb.h>

#include <chrono>
#include <functional>
#include <string>

namespace mardo::cli {

// Looks a host and port up as getaddrinfo() does, whose results are freed
// with freeaddrinfo(); a test gives one that never answers.
using Resolver = std::function<int(const char* host, const char* port, const addrinfo* hints, addrinfo** found)>;

// A TCP connection by POSIX sockets (the command line has no event loop to
// give Qt Network, and the decoding library stays free of Qt).
// Connects to host:port, trying each address the name gives, each for at
// most timeout. Returns the socket (blocking), or -1 with the reason in
// error. A signal ends the attempt, and so does stopFd becoming readable,
// also while the name is looked up (a lookup cannot be cancelled: it goes
// on alone and its answer is dropped).
int ConnectTcp(const std::string& host, const std::string& port, std::string& error,
               std::chrono::milliseconds timeout = DefaultConnectTimeout, int stopFd = -1,
               const Resolver& resolver = {});

} // namespace mardo::cli
