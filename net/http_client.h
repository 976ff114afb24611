#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mardo::net {

// How the client talks to servers. Timeouts are settings so that tests need
// not wait out the real ones.
struct HttpSettings {
    std::string caFile; // an extra certificate authority, beside the system's; empty: none
    std::chrono::milliseconds connectTimeout{10000};
    // A request whose answer has not come whole in this time is given up.
    std::chrono::milliseconds requestTimeout{60000};
    std::string userAgent = "mardo-telemetry";
    // The longest answer body taken; a longer one is cut off as no answer
    // (HttpAnswer::tooLarge). 0: any length.
    std::size_t largestBody = 0;
    // Asked while a transfer runs: true ends it at once, as no answer.
    std::function<bool()> cancelled;
    // At most this many bytes of an answer's body are kept; past them the
    // transfer ends. 0: no limit.
    std::size_t keptBody = 0;
    // An answer counts once its status line and headers have come whole,
    // whatever then becomes of its body (slow, cut, over keptBody). A 2xx's
    // body is not waited for: one that lags is left, and the answer is taken.
    bool statusDecides = false;
};

// What came back. status 0: no answer at all (error says why).
struct HttpAnswer {
    long status = 0;
    std::string error;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // names as sent
    bool lasting = false;  // no answer, for a reason that another attempt will not mend
    bool tooLarge = false; // no answer: the body ran past HttpSettings::largestBody

    // The first header of this name, any case.
    std::optional<std::string> header(const std::string& name) const;
    // Every header of this name, any case, in the order sent.
    std::vector<std::string> headerValues(const std::string& name) const;
    // Retry-After as seconds from now (a number, or an HTTP date), when given.
    std::optional<long long> retryAfterSeconds() const;
};

// One libcurl handle, kept between requests so that its connection stays open
// for the next one. Certificates are checked. Not shared between threads.
class HttpClient {
public:
    explicit HttpClient(HttpSettings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpAnswer post(const std::string& url, const std::string& contentType, const std::string& body);
    // headers: whole lines, "Authorization: Token ...".
    HttpAnswer get(const std::string& url, const std::vector<std::string>& headers = {});

private:
    HttpAnswer perform(const std::string& url, const std::vector<std::string>& headers);

    HttpSettings settings_;
    void* handle_ = nullptr; // CURL*
    std::string caBundle_;   // the system's authorities and the extra one
    std::string setupError_; // every request fails with it (an unreadable CA_FILE)
};

} // namespace mardo::net
