#pragma once

#include <string>

namespace mardo::cli {

// A TCP connection by POSIX sockets (the command line has no event loop to
// give Qt Network, and the decoding library stays free of Qt).
// Connects to host:port, trying each address the name gives. Returns the
// socket, or -1 with the reason in error. A signal ends the attempt.
int ConnectTcp(const std::string& host, const std::string& port, std::string& error);

} // namespace mardo::cli
