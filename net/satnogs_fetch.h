#pragma once

#include "http_client.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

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
    // user stopped the fetch). Default: a wait nobody cuts short.
    std::function<bool(std::chrono::milliseconds)> pause;
    // After each page: its number from 1 and the frames written so far.
    std::function<void(int page, long long frames)> progress;
    // A wait the server asked for, said as it begins: "SatNOGS DB asks to wait 60 s".
    std::function<void(const std::string&)> say;
    // The wall clock, for Retry-After given as a date; default: the system's.
    std::function<std::int64_t()> nowMs;
    std::size_t largestPage = std::size_t{8} << 20; // 25 items are a few kB
    long long mostPages = 100000;
};

struct FetchResult {
    long long frames = 0;
    long long skipped = 0; // items without a usable frame or time
    int pages = 0;
    std::string error;        // empty: every page came; else the reason, one line
    bool writeFailed = false; // the error is the writer's
    bool ok() const { return error.empty(); }
};

// "3 items without a frame skipped"
std::string SkippedText(long long skipped);

// Asks for the frames page by page and hands each page's export lines to
// write as they come (write throws to end the fetch). Pages come in either
// form SatNOGS DB has answered in: today's cursor pages (an object whose
// "next" names the next page, some servers sending it in a Link header too)
// and the older list form (the next page in a Link header only, 404 past the
// end). No page is asked for twice, no next page is followed to another
// server, and a fetch ends after FetchTuning::mostPages. Lines are those of
// ExportLine, CR LF, in the server's order: newest first. The key goes over
// http:// only to this computer, and is never part of a text the result
// carries.
FetchResult FetchTelemetry(const FetchRequest& request, const std::function<void(std::string_view)>& write,
                           const FetchTuning& tuning);
FetchResult FetchTelemetry(const FetchRequest& request, std::ostream& out, const FetchTuning& tuning);

// Where a fetch into a file fell short.
enum class FetchFileFailure {
    None,
    Kept,  // the file of that name is no SatNOGS export: kept, nothing asked
    Open,  // the output could not be made (another run writes it, a folder...)
    Fetch, // the server, the network or a stop: fetched.error says which
    Write, // the partial file could not take the frames
    Place, // the whole fetch could not take the target's name
};

struct FetchFileResult {
    FetchResult fetched;
    FetchFileFailure failure = FetchFileFailure::None;
    std::string partial;   // TARGET.partial beside the file written
    std::string fileError; // of Open, Write and Place: the line to show
    bool stream = false;   // the target is a FIFO or a device, written into directly
    bool ok() const { return failure == FetchFileFailure::None; }
    // One line saying why, for any failure.
    std::string reason() const;
};

// True when path holds nothing, or its first line that is not empty begins
// like a SatNOGS export line: a 19-character date and time and a "|".
bool EmptyOrSatnogsExport(const std::string& path);

// FetchTelemetry into the target through the program's safe writer: the
// output's lock is taken first, the pages go to TARGET.partial beside the
// file (links followed), and only a whole fetch, synced, takes the target's
// place, with its mode and owner, so that a crash leaves either the old
// target or the whole new one; a fetch that fails or is stopped keeps what
// came in the partial file. A target that is neither empty nor a SatNOGS
// export is kept and nothing is asked. A FIFO or device is written into.
FetchFileResult FetchTelemetryToFile(const FetchRequest& request, const std::string& target, const FetchTuning& tuning);

// The address of the first page.
std::string TelemetryUrl(const FetchRequest& request);

} // namespace mardo::net
