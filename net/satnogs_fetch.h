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

// The address of the first page.
std::string TelemetryUrl(const FetchRequest& request);

// The target of rel="next" in a Link header, empty when none. A target
// without scheme and host is taken on those of base.
std::string NextPageUrl(const std::string& linkHeader, const std::string& base);

// One telemetry object of the answer as an export line, without line end;
// empty when it has no frame or readable timestamp.
std::string ExportLine(const std::string& timestamp, const std::string& frameHex, const std::string& observer);

} // namespace mardo::net
