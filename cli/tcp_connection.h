#pragma once

#include "sources/kiss_server.h"

#include <chrono>
#include <string>

namespace mardo::cli {

// A TCP connection by POSIX sockets (the command line has no event loop to
// give Qt Network, and the decoding library stays free of Qt).
// Connects to host:port, trying each address the name gives, each for at
// most timeout. Returns the socket (blocking), or -1 with the reason in
// error. A signal ends the attempt.
int ConnectTcp(const std::string& host, const std::string& port, std::string& error,
               std::chrono::milliseconds timeout = DefaultConnectTimeout);

} // namespace mardo::cli
