#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace mardo::net {

// When a request to a server is tried again, and after how long. Forwarding
// and fetching share the rule; their differences are these parameters.
struct RetryRules {
    bool (*final)(long status);             // answers never tried again (besides 2xx)
    bool (*honoursRetryAfter)(long status); // answers whose Retry-After is obeyed
    bool lastingFaultsFinal;                // a fault that cannot mend itself ends at once
    std::chrono::seconds firstPause;        // then twice as long after each failure...
    std::chrono::seconds longestPause;      // ...up to this
    int retries;                            // failures in a row before giving up; -1: the caller counts
    std::chrono::seconds longestWait;       // the longest Retry-After obeyed...
    bool clampLongerWait;                   // ...and a longer one is cut to it, or ends the attempts
};

// Forwarding: only 400 is final; Retry-After on any answer, cut to an hour;
// 1, 2, 4 ... 300 s; the sender counts its attempts itself.
extern const RetryRules ForwardingRetry;
// Fetching: every 4xx but 408 and 429 is final, and so is a refused
// certificate; Retry-After on 429 and 503, up to 120 s, a longer one ends
// the fetch; 1, 2, 4 ... 60 s, five retries.
extern const RetryRules FetchRetry;

// Retry-After (seconds, or an HTTP date) as seconds from nowMs; none when
// unreadable. A number too large to hold reads as the largest one.
std::optional<long long> RetryAfterSeconds(const std::string& value, std::int64_t nowMs);

struct RetryStep {
    enum class Kind {
        Done,        // 2xx
        Final,       // an answer or fault that another attempt will not change
        Retry,       // pause, then try again
        GiveUp,      // retries used up
        WaitTooLong, // the server asks for a longer wait than the rule allows
    };
    Kind kind = Kind::Retry;
    std::chrono::seconds pause{0};
    std::optional<long long> asked; // the Retry-After obeyed (or refused), in seconds
};

// What comes after an attempt: status 0 is no answer (lasting: a fault that
// cannot mend itself), failures counts the failed attempts in a row, this
// one included.
RetryStep NextRetryStep(const RetryRules& rules, long status, bool lasting, std::optional<long long> retryAfter,
                        int failures);

// The pause after so many failures in a row (from 1), Retry-After aside.
std::chrono::seconds BackoffPause(const RetryRules& rules, int failures);

} // namespace mardo::net
