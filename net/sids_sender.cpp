#include "sids_sender.h"

#include "retry_policy.h"
#include "sids_form.h"

#include "mardo_version.h"

#include <algorithm>

namespace mardo::net {

Verdict VerdictOf(long status)
{
    if (status >= 200 && status < 300)
        return Verdict::Accepted;
    if (ForwardingRetry.final(status))
        return Verdict::Refused;
    return Verdict::Retry;
}

std::chrono::seconds RetryPause(int failures, std::optional<long long> retryAfterSeconds)
{
    return NextRetryStep(ForwardingRetry, 500, false, retryAfterSeconds, failures).pause;
}

std::string ForwardSummary(const ForwardCounts& counts)
{
    std::string summary = "forwarded " + std::to_string(counts.forwarded) + ", " + std::to_string(counts.waiting) +
                          " waiting, " + std::to_string(counts.refused) + " refused by the server";
    if (counts.notQueued > 0)
        summary += ", " + std::to_string(counts.notQueued) + " not queued";
    return summary;
}

namespace {

// The station's CA_FILE is the client's extra authority, unless the caller
// named one already.
HttpSettings withStationAuthority(HttpSettings http, const ForwardSettings& settings)
{
    if (http.caFile.empty())
        http.caFile = settings.caFile;
    // The status line says whether the frame was taken; the body is never
    // needed, and a slow or huge one must not make a taken frame go again.
    http.statusDecides = true;
    http.keptBody = SidsAnswerBodyLimit;
    return http;
}

} // namespace

SidsSender::SidsSender(const ForwardSettings& settings, const HttpSettings& http)
    : settings_(settings), client_(withStationAuthority(http, settings))
{
}

SidsSender::Result SidsSender::send(const QueuedBeacon& beacon)
{
    SidsReport report;
    report.noradId = beacon.noradId;
    report.source = settings_.callsign;
    report.receivedMs = beacon.receivedMs;
    report.frame = beacon.frame;
    report.longitude = settings_.longitude.value_or(0);
    report.latitude = settings_.latitude.value_or(0);
    report.version = std::string("mardo-telemetry ") + ProgramVersion;
    const HttpAnswer answer =
        client_.post(settings_.sidsUrl, "application/x-www-form-urlencoded", SidsFormBody(report));
    Result result;
    result.verdict = answer.status == 0 ? Verdict::Retry : VerdictOf(answer.status);
    result.retryAfterSeconds = answer.retryAfterSeconds();
    result.why = answer.status == 0 ? answer.error : "HTTP " + std::to_string(answer.status);
    result.noAnswer = answer.status == 0 && !answer.lasting;
    return result;
}

} // namespace mardo::net
