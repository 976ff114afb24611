#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mardo::net {

// The target of the first link with rel "next" in Link header values (each
// may hold several links, each several relations), as written; empty when
// none.
std::string NextLinkOf(const std::vector<std::string>& linkHeaders);

// reference (absolute, or relative to base) as an absolute URL in libcurl's
// normal form; none when either cannot be read.
std::optional<std::string> ResolveUrl(const std::string& base, const std::string& reference);

// Scheme, host and port of a URL, the port filled in from the scheme.
struct UrlServer {
    std::string scheme;
    std::string host;
    std::string port;
    std::string shown() const; // scheme://host:port
};
std::optional<UrlServer> ServerOf(const std::string& url);

// Both URLs name one server: same scheme, host (any case) and port, a
// missing port being the scheme's own.
bool SameServer(const std::string& a, const std::string& b);

// What names one page whatever way a URL is written: the server, the path,
// and the query's parameters decoded and sorted, "page=1" left out (a link
// back to the first page may spell its query otherwise).
std::string PageKey(const std::string& url);

// localhost, 127.0.0.0/8 or ::1: the key sent there never leaves the computer.
bool IsLoopbackHost(const std::string& host);

} // namespace mardo::net
