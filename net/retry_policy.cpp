/*
 * Decides, after each HTTP attempt, whether to stop, retry after a pause, or give up. It goes by
 * the status, whether a failure without an answer is lasting, any Retry-After, and how many
 * failures came before. Two rule sets are defined from the four status tests below, and
 * NextRetryStep applies a set in a fixed order: success, final faults, Retry-After or backoff, and
 * then the retry count.
 */
#include "retry_policy.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <climits>

namespace mardo::net {

namespace {

bool only400(long status)
{
    return status == 400;
}

bool anyAnswer(long status)
{
    return status != 0;
}

bool clientFault(long status)
{
    // 408 and 429 are left out because a timeout or a rate limit can pass on another attempt.
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

bool busy(long status)
{
    return status == 429 || status == 503;
}

} // namespace

const RetryRules ForwardingRetry{
    only400, anyAnswer, false, std::chrono::seconds(1), std::chrono::seconds(300), -1, std::chrono::seconds(3600),
    true};

const RetryRules FetchRetry{
    clientFault, busy, true, std::chrono::seconds(1), std::chrono::seconds(60), 5, std::chrono::seconds(120), false};

std::optional<long long> RetryAfterSeconds(const std::string& value, std::int64_t nowMs)
{
    if (value.empty())
        return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
        long long seconds = 0;
        const auto read = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // A number too large for long long becomes LLONG_MAX, which exceeds any longest wait.
        return read.ec == std::errc::result_out_of_range ? LLONG_MAX : seconds;
    }
    // curl_getdate gives -1 for text it cannot read; a date already past yields 0 below.
    const time_t when = curl_getdate(value.c_str(), nullptr);
    if (when < 0)
        return std::nullopt;
    const long long now = nowMs / 1000;
    return std::max<long long>(0, static_cast<long long>(when) - now);
}

std::chrono::seconds BackoffPause(const RetryRules& rules, int failures)
{
    long long pause = rules.firstPause.count();
    // Doubling from firstPause: with 1 s and 4 failures it gives 1, 2, 4, 8, so 8 s. It stops once
    // the pause reaches longestPause, so 10 failures with a 300 s cap reach 512 and end at 300.
    for (int i = 1; i < failures && pause < rules.longestPause.count(); ++i)
        pause *= 2;
    return std::chrono::seconds(std::min<long long>(pause, rules.longestPause.count()));
}

RetryStep NextRetryStep(const RetryRules& rules, long status, bool lasting, std::optional<long long> retryAfter,
                        int failures)
{
    RetryStep step;
    if (status >= 200 && status < 300) {
        step.kind = RetryStep::Kind::Done;
        return step;
    }
    // Status 0 is never passed to rules.final; a lasting failure without an answer is final only
    // when lastingFaultsFinal is set.
    if ((status != 0 && rules.final(status)) || (status == 0 && lasting && rules.lastingFaultsFinal)) {
        step.kind = RetryStep::Kind::Final;
        return step;
    }
    if (retryAfter && rules.honoursRetryAfter(status)) {
        step.asked = *retryAfter;
        // Unless clampLongerWait is set, a longer wait ends in WaitTooLong with `asked` holding
        // it; otherwise the pause is capped at longestWait.
        if (*retryAfter > rules.longestWait.count() && !rules.clampLongerWait) {
            step.kind = RetryStep::Kind::WaitTooLong;
            return step;
        }
        step.pause = std::chrono::seconds(std::min<long long>(*retryAfter, rules.longestWait.count()));
    } else {
        step.pause = BackoffPause(rules, failures);
    }
    // The pause is set before this test, so a GiveUp step carries it too. With retries 5, the
    // sixth failure gives up; a negative count never does.
    if (rules.retries >= 0 && failures > rules.retries) {
        step.kind = RetryStep::Kind::GiveUp;
        return step;
    }
    step.kind = RetryStep::Kind::Retry;
    return step;
}

} // namespace mardo::net
