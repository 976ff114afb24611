/*
 * Runs the --fetch mode: uppercases the satellite name, finds its NORAD number and the API key in
 * the settings, and pulls its frames for the requested UTC window into the --out file. It then
 * reports how the fetch ended and, unless the target is a stream or --no-decode is given, decodes
 * the file as a SatNOGS export. One StopSignal drives both the transfer's cancel check and its
 * pauses, so Ctrl-C ends whichever is under way. WithThousands formats the frame counts in the
 * progress and final lines.
 */
#include "fetch_run.h"

#include "decode_input.h"
#include "fetch_options.h"
#include "forward_setup.h"
#include "output_claims.h"
#include "stop_signal.h"

#include "net/satnogs_fetch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>

namespace mardo::cli {

std::string WithThousands(long long number)
{
    // The digits are grouped without the sign, which is then put in front: -1240 gives "1240" and
    // the text starts as "-".
    const std::string digits = std::to_string(number < 0 ? -number : number);
    std::string text = number < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the count of digits from it to the end is a multiple of
        // three: for "1240", i=1 leaves 3, giving "1,240". The i>0 test keeps "123" free of a
        // leading comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

int RunFetch(const CliOptions& options, const LimitsTable* limits)
{
    // The name is uppercased once, so the NORAD lookup and every message use that spelling.
    std::string call = *options.fetch;
    std::transform(call.begin(), call.end(), call.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    net::ForwardSettings settings;
    try {
        settings = ReadCliSettings(options);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 2;
    }
    const auto norad = settings.noradOf(call);
    if (!norad || settings.apiKey.empty()) {
        // When both keys are absent, only the NORAD_ key is named, because the number is tested
        // first.
        std::fprintf(stderr, "mardo-decode: cannot fetch: no %s in conf.ini\n",
                     norad ? "SATNOGS_API_KEY" : ("NORAD_" + call).c_str());
        return 2;
    }

    net::FetchRequest request;
    request.dbUrl = settings.satnogsDbUrl;
    request.apiKey = settings.apiKey;
    request.noradId = *norad;
    // Both optionals are dereferenced without a check, so CheckFetchOptions must already have
    // rejected times that cannot be read.
    request.start = IsoUtc(*ParseUtcTime(*options.since));
    // Without --until, the window ends at the moment of the call.
    request.end = IsoUtc(options.until ? *ParseUtcTime(*options.until) : std::time(nullptr));

    StopSignal stop; // Ctrl-C ends the transfer at hand; what came is kept
    net::FetchTuning tuning;
    tuning.http.caFile = settings.caFile;
    tuning.http.cancelled = [&stop] { return stop.raised(); };
    // The pause hands back the opposite of what stop.wait returns.
    tuning.pause = [&stop](std::chrono::milliseconds wait) { return !stop.wait(static_cast<int>(wait.count())); };
    if (!options.quiet)
        tuning.progress = [](int page, long long frames) {
            std::fprintf(stderr, "page %d: %s frames\n", page, WithThousands(frames).c_str());
        };

    // Unlike progress, these messages are printed even with --quiet.
    tuning.say = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };

    const std::string& target = *options.out;
    const net::FetchFileResult fetch = net::FetchTelemetryToFile(request, target, tuning);
    const net::FetchResult& result = fetch.fetched;
    const std::string& partial = fetch.partial;
    const std::string skipped = result.skipped > 0 ? "; " + net::SkippedText(result.skipped) : "";
    switch (fetch.failure) {
    case net::FetchFileFailure::None:
        break;
    case net::FetchFileFailure::Kept:
    case net::FetchFileFailure::Open:
        std::fprintf(stderr, "mardo-decode: %s\n", fetch.reason().c_str());
        return 1;
    case net::FetchFileFailure::Fetch:
    case net::FetchFileFailure::Write: {
        const std::string reason = fetch.reason();
        // A stream target has no .partial file to point to, so the sentence ends without a place.
        const std::string kept = fetch.stream ? "" : " are kept in " + partial;
        std::fprintf(stderr, "mardo-decode: %s: %s; the %s frames fetched%s%s\n", call.c_str(),
                     reason == "stopped" ? "the fetch was stopped" : reason.c_str(),
                     WithThousands(result.frames).c_str(), kept.c_str(), skipped.c_str());
        return 1;
    }
    // Here the frames are all in the .partial file, which was not moved into place.
    case net::FetchFileFailure::Place:
        std::fprintf(stderr, "mardo-decode: %s; the frames fetched are kept in %s\n", fetch.reason().c_str(),
                     partial.c_str());
        return 1;
    }
    if (!options.quiet)
        std::fprintf(stderr, "%s: %s frames fetched -> %s%s\n", call.c_str(), WithThousands(result.frames).c_str(),
                     target.c_str(), skipped.c_str());
    else if (result.skipped > 0)
        std::fprintf(stderr, "%s: %s\n", call.c_str(), net::SkippedText(result.skipped).c_str());
    // A FIFO or a device cannot be read back for decoding.
    if (fetch.stream)
        return 0;
    if (options.noDecode)
        return 0;

    // The decode runs on a copy of the options aimed at the fetched file, so any alarms are built
    // for the satellite fetched.
    CliOptions decode = options;
    decode.satellite = call;
    decode.format = InputFormat::Satnogs;
    decode.inputs = {target};
    std::optional<AlarmWatch> alarms;
    if (limits)
        alarms.emplace(*limits, decode);
    OutputClaims claims;
    const int status = DecodeInput(decode, target, claims, alarms ? &*alarms : nullptr);
    // Exit status 3 applies only after a successful decode; a failed decode keeps its own status.
    return status == 0 && alarms && alarms->failed() ? 3 : status;
}

} // namespace mardo::cli
