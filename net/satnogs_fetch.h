#pragma once

#include "http_client.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace mardo::net {

// One satellite's frames between two times, asked of SatNOGS DB.
struct FetchRequest {
    std::string dbUrl;  // SATNOGS_DB_URL: https://db.satnogs.org
    std::string apiKey; // sent only in the Authorization header
    long long noradId = 0;
    std::string start; // ISO 8601, UTC: 2026-12-14T00:00:00Z
    std::string end;
};

// What the fetch's callers and tests change.
struct FetchTuning {
    HttpSettings http;
    // Waits before the next attempt; false when the wait was cut short (the
    // user stopped the fetch). Default: sleeps in short slices, watching
    // http.cancelled.
    std::function<bool(std::chrono::milliseconds)> pause;
    // After each page: its number from 1 and the frames written so far.
    std::function<void(int page, long long frames)> progress;
};

struct FetchResult {
    long long frames = 0;
    int pages = 0;
    std::string error; // empty: every page came; else the reason, one line
    bool ok() const { return error.empty(); }
};

// Pauses after a failed attempt: 1, 2, 4 ... 60 s, five retries.
inline constexpr int FetchRetries = 5;
inline constexpr std::chrono::seconds FetchLongestPause{60};

// Asks for the frames page by page, following the Link header's rel="next"
// until there is none (a page past the end, 404, ends it too), and writes
// each page's frames to out as they come, as lines of a SatNOGS export
// ("2026-12-14 03:00:00|HEX||OBSERVER", CR LF), in the server's order:
// newest first. The key is never part of a text the result carries.
FetchResult FetchTelemetry(const FetchRequest& request, std::ostream& out, const FetchTuning& tuning);

// Where a fetch into a file fell short.
enum class FetchFileFailure {
    None,
    Open,  // the partial file could not be made
    Fetch, // the server, the network or a stop: fetched.error says which
    Write, // the partial file could not take the frames
    Place, // the whole fetch could not take the target's name
};

struct FetchFileResult {
    FetchResult fetched;
    FetchFileFailure failure = FetchFileFailure::None;
    std::string partial; // target + ".partial"
    bool ok() const { return failure == FetchFileFailure::None; }
};

// FetchTelemetry into target + ".partial" as the pages come. Only a whole
// fetch, synced to the disk, takes the target's name, so that a crash leaves
// either the old target or the whole new one; a fetch that fails or is
// stopped keeps what came in the partial file.
FetchFileResult FetchTelemetryToFile(const FetchRequest& request, const std::string& target, const FetchTuning& tuning);

// The address of the first page.
std::string TelemetryUrl(const FetchRequest& request);

// The target of rel="next" in a Link header, empty when none. A target
// without scheme and host is taken on those of base.
std::string NextPageUrl(const std::string& linkHeader, const std::string& base);

// One telemetry object of the answer as an export line, without line end;
// empty when it has no frame or readable timestamp.
std::string ExportLine(const std::string& timestamp, const std::string& frameHex, const std::string& observer);

} // namespace mardo::net
