/*
 * Fetches one satellite's telemetry from SatNOGS DB page by page and hands each page's export
 * lines to a write callback; a stream overload and a file overload wrap that one loop. Each page
 * is retried under the shared FetchRetry rule. The API key is checked against the first URL before
 * any request, and each next page must be on the same server, not already asked for, and within
 * mostPages. The file path first keeps a target that holds something other than an export, then
 * writes through an AtomicFileWriter and commits only after every page came. Failures come back as
 * a one-line reason in the result, not as exceptions.
 */
#include "satnogs_fetch.h"

#include "cancellable_wait.h"
#include "page_links.h"
#include "retry_policy.h"
#include "telemetry_page.h"

#include "core/file_error.h"
#include "core/wall_clock.h"
#include "export/atomic_file.h"
#include "export/output_lock.h"
#include "export/output_place.h"

#include <cctype>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unordered_set>

namespace mardo::net {

namespace {

std::string withoutTrailingSlash(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

// The server as messages show it; a URL that cannot be parsed is shown as it stands.
std::string shownServer(const std::string& url)
{
    const auto server = ServerOf(url);
    return server ? server->shown() : url;
}

// Why the key may not go to url, or empty when it may: over http:// it
// could be read on the way, unless it never leaves this computer.
std::string keyRefusal(const std::string& url)
{
    const auto server = ServerOf(url);
    if (!server)
        return "SATNOGS_DB_URL is no URL: " + url;
    if (server->scheme == "https" || (server->scheme == "http" && IsLoopbackHost(server->host)))
        return {};
    if (server->scheme == "http")
        return "the API key is not sent over plain http:// to " + server->shown() +
               ", where others could read it on the way: use https://";
    return "SATNOGS_DB_URL must begin with https://, not " + server->scheme + "://";
}

// Puts a comma before every group of three digits counted from the right, for a non-negative
// number: 100000 has 6 digits, so only index 3 gets one, giving "100,000"; 1234567 gives
// "1,234,567".
std::string thousands(long long number)
{
    const std::string digits = std::to_string(number);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

} // namespace

// Only exactly 1 takes the singular: 0 gives "0 items without a frame skipped".
std::string SkippedText(long long skipped)
{
    return std::to_string(skipped) + (skipped == 1 ? " item" : " items") + " without a frame skipped";
}

std::string TelemetryUrl(const FetchRequest& request)
{
    // start and end go into the query as given, without percent-encoding.
    return withoutTrailingSlash(request.dbUrl) + "/api/telemetry/?satellite=" + std::to_string(request.noradId) +
           "&start=" + request.start + "&end=" + request.end;
}

FetchResult FetchTelemetry(const FetchRequest& request, const std::function<void(std::string_view)>& write,
                           const FetchTuning& tuning)
{
    FetchResult result;
    HttpSettings http = tuning.http;
    // The client's body limit is the page limit, so an oversized page is reported through
    // answer.tooLarge below instead of being read whole.
    http.largestBody = tuning.largestPage;
    const std::vector<std::string> headers = {"Authorization: Token " + request.apiKey, "Accept: application/json"};
    CancellableWait sleep; // nobody cuts it short: for callers that give no pause
    const auto pause = [&](std::chrono::milliseconds wait) {
        return tuning.pause ? tuning.pause(wait) : sleep.waitFor(wait);
    };
    // With no cancelled callback the fetch is never cancelled.
    const auto cancelled = [&] { return http.cancelled && http.cancelled(); };
    const auto now = [&] { return tuning.nowMs ? tuning.nowMs() : WallClockMs(); };
    const std::string server = shownServer(request.dbUrl);

    std::string url = TelemetryUrl(request);
    // Checked before the client exists, so a refused URL sends nothing, the key included.
    if (const std::string refusal = keyRefusal(url); !refusal.empty()) {
        result.error = refusal;
        return result;
    }
    HttpClient client(http);
    // The pages asked for, as hashes of their keys: a few bytes a page.
    std::unordered_set<std::size_t> asked;
    const std::hash<std::string> hash;
    // The form of the last page read; at a 404 after at least one page it decides between a normal
    // end (list form) and an error (cursor form).
    auto lastForm = TelemetryPage::Form::List;
    while (!url.empty()) {
        // Checked before asking, so at most mostPages pages are fetched: with 100000 the next one
        // is not asked for and the error reads "more than 100,000 pages".
        if (result.pages >= tuning.mostPages) {
            result.error =
                "SatNOGS DB named more than " + thousands(tuning.mostPages) + " pages; the fetch stops there";
            return result;
        }
        // The page is marked as asked before its first attempt, so a next link pointing back to it
        // is caught below.
        asked.insert(hash(PageKey(url)));
        // Failures are counted per page and start again at zero for each new page.
        int failures = 0;
        HttpAnswer answer;
        for (;;) {
            if (cancelled()) {
                result.error = "stopped";
                return result;
            }
            answer = client.get(url, headers);
            if (answer.status == 0 && cancelled()) { // ended by the user, not by the server
                result.error = "stopped";
                return result;
            }
            // The limit is shown in MiB: the default 8 << 20 bytes gives "over 8 MiB".
            if (answer.tooLarge) {
                result.error = "SatNOGS DB sent a page of over " + thousands(tuning.largestPage >> 20) +
                               " MiB, far more than 25 frames take: refused";
                return result;
            }
            const auto retryAfterText = answer.header("Retry-After");
            // The current time is passed so that a Retry-After given as a date becomes seconds
            // from now; an unreadable value gives no pause request.
            const auto retryAfter = retryAfterText ? RetryAfterSeconds(*retryAfterText, now()) : std::nullopt;
            if (answer.status == 429 && !retryAfterText) {
                // How SatNOGS DB throttles a flagged user: one request a day per satellite.
                result.error = "SatNOGS DB allows one more request tomorrow (one a day for this satellite)";
                return result;
            }
            // A 404 leaves the retry loop at once with no failure counted; what it means depends
            // on the page count and is decided after the loop.
            if (answer.status == 404)
                break;
            // A 2xx passes 0; any other answer increments first, so the first failure of a page
            // passes 1, this attempt included, as NextRetryStep expects.
            const RetryStep step = NextRetryStep(FetchRetry, answer.status, answer.lasting, retryAfter,
                                                 answer.status / 100 == 2 ? 0 : ++failures);
            if (step.kind == RetryStep::Kind::Done)
                break;
            if (step.kind == RetryStep::Kind::Final) {
                // 401 and 403 are named as a refused key; status 0 is a fault without an answer,
                // shown with the client's own error text.
                if (answer.status == 401 || answer.status == 403)
                    result.error = "the server refused the API key";
                else if (answer.status == 0)
                    result.error = server + ": " + answer.error;
                else
                    result.error = "the server answered " + std::to_string(answer.status) + " at " + server;
                return result;
            }
            if (step.kind == RetryStep::Kind::WaitTooLong) {
                // WaitTooLong carries the refused Retry-After in asked, which this message reads.
                result.error = "SatNOGS DB asks to wait " + std::to_string(*step.asked) + " s; fetch again later";
                return result;
            }
            if (step.kind == RetryStep::Kind::GiveUp) {
                // 429 keeps a short text; anything else adds the status, or the client's error
                // when there was no answer, e.g. "no answer from server (503)".
                result.error = answer.status == 429 ? "too many requests" : "no answer from " + server;
                if (answer.status != 429)
                    result.error +=
                        answer.status ? " (" + std::to_string(answer.status) + ")" : " (" + answer.error + ")";
                return result;
            }
            // Announced only when the pause came from a Retry-After, not from the plain backoff.
            if (step.asked && tuning.say)
                tuning.say("SatNOGS DB asks to wait " + std::to_string(step.pause.count()) + " s");
            // A false return means the wait was cut short, which counts as a stop.
            if (!pause(step.pause)) {
                result.error = "stopped";
                return result;
            }
        }
        if (answer.status == 404) {
            // At the first page: the satellite is unknown (SatNOGS DB looks
            // it up before anything else). Past the end of the list form:
            // the end.
            if (result.pages == 0)
                result.error = "SatNOGS DB has no satellite with NORAD " + std::to_string(request.noradId);
            else if (lastForm == TelemetryPage::Form::Cursor)
                result.error = "SatNOGS DB does not know the page it named next (404)";
            // A 404 past a list-form page returns with an empty error, so the fetch counts as
            // complete.
            return result;
        }
        const auto page = ReadTelemetryPage(answer.body);
        if (!page) {
            result.error = "the server's answer is not a page of frames";
            return result;
        }
        lastForm = page->form;
        // Only the writer's exceptions are caught here; writeFailed lets FetchTelemetryToFile
        // report a Write failure rather than a Fetch one.
        try {
            write(page->lines);
        } catch (const std::exception& error) {
            result.error = error.what();
            result.writeFailed = true;
            return result;
        }
        // Counts grow only after the page is written, so frames and pages count what reached the
        // writer.
        result.frames += page->frames;
        result.skipped += page->skipped;
        ++result.pages;
        if (tuning.progress)
            tuning.progress(result.pages, result.frames);

        // A page's own "next" is preferred; otherwise the Link header is read. An empty result
        // means this was the last page.
        const std::string next = page->next ? *page->next : NextLinkOf(answer.headerValues("Link"));
        if (next.empty())
            break;
        // Resolved against the current URL, so a relative next link works.
        const auto resolved = ResolveUrl(url, next);
        if (!resolved) {
            result.error = "the server named a next page that is no URL";
            return result;
        }
        // The key goes with every request: never to a server other than the one asked.
        if (!SameServer(*resolved, url)) {
            result.error = "the server named a next page on another server: " + shownServer(*resolved);
            return result;
        }
        // The repeat check compares hashes of PageKey, the same key recorded when each page was
        // asked for.
        if (asked.count(hash(PageKey(*resolved))) != 0) {
            result.error = "SatNOGS DB named a page already fetched as the next one; the fetch stops there";
            return result;
        }
        url = *resolved;
    }
    return result;
}

// Flushes after every page so a write error shows at the page that caused it; the exception thrown
// here is caught by the main overload and reported with writeFailed.
FetchResult FetchTelemetry(const FetchRequest& request, std::ostream& out, const FetchTuning& tuning)
{
    return FetchTelemetry(
        request,
        [&](std::string_view lines) {
            out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
            out.flush();
            if (!out)
                throw std::runtime_error("cannot write the frames");
        },
        tuning);
}

} // namespace mardo::net

namespace mardo::net {

// A Fetch failure's text lives in fetched.error; the file failures carry theirs in fileError; None
// gives an empty line.
std::string FetchFileResult::reason() const
{
    switch (failure) {
    case FetchFileFailure::None:
        return {};
    case FetchFileFailure::Fetch:
        return fetched.error;
    case FetchFileFailure::Kept:
    case FetchFileFailure::Open:
    case FetchFileFailure::Write:
    case FetchFileFailure::Place:
        return fileError;
    }
    return {};
}

bool EmptyOrSatnogsExport(const std::string& path)
{
    // A file that cannot be opened reads no line, leaving line empty, so the result is true.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // The first line with anything in it; a long run of empty lines is no export either.
    for (int lines = 0; lines < 1000 && std::getline(in, line); ++lines) {
        // The CR of a CR LF line is dropped, so the lines the fetch writes pass the same check.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // Each 'd' stands for any digit and every other character must match exactly: "2026-12-14
        // 03:00:00|..." passes, "2026-12-14T03:00:00|" does not.
        static constexpr std::string_view Form = "dddd-dd-dd dd:dd:dd|";
        if (line.size() < Form.size())
            return false;
        for (std::size_t i = 0; i < Form.size(); ++i)
            if (Form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != Form[i])
                return false;
        return true;
    }
    return line.empty();
}

FetchFileResult FetchTelemetryToFile(const FetchRequest& request, const std::string& target, const FetchTuning& tuning)
{
    FetchFileResult result;
    // Set before anything can throw, so even an Open failure names a partial path.
    result.partial = target + ".partial";
    std::unique_ptr<AtomicFileWriter> writer;
    try {
        const OutputPlace place = OutputPlaceOf(target);
        result.partial = place.resolved + ".partial";
        // Only an existing regular file with other contents is kept; a missing target, a folder or
        // a FIFO goes on to the writer.
        if (place.exists && place.kind == OutputPlace::Kind::File && !EmptyOrSatnogsExport(place.resolved)) {
            result.failure = FetchFileFailure::Kept;
            result.fileError = target + " is not a SatNOGS export: it is kept; name another --out";
            return result;
        }
        writer = std::make_unique<AtomicFileWriter>(target, AtomicFileWriter::KeepPartial{});
        result.stream = writer->isStream();
        // A FIFO or device is written into directly, so there is no partial file to name;
        // otherwise the name is the writer's own.
        if (!result.stream)
            result.partial = writer->writtenPath();
    } catch (const OutputBusyError& error) {
        // A busy output and any other file error both count as Open, with the error's own text.
        result.failure = FetchFileFailure::Open;
        result.fileError = error.what();
        return result;
    } catch (const FileError& error) {
        result.failure = FetchFileFailure::Open;
        result.fileError = error.what();
        return result;
    }
    result.fetched = FetchTelemetry(
        request, [&](std::string_view lines) { writer->write(lines); }, tuning);
    // Checked before ok(), so a write error is reported as Write and not as Fetch.
    if (result.fetched.writeFailed) {
        result.failure = FetchFileFailure::Write;
        result.fileError = result.fetched.error;
        return result;
    }
    // commit is never reached on a failed or stopped fetch, so the target keeps its old contents.
    if (!result.fetched.ok()) {
        result.failure = FetchFileFailure::Fetch;
        return result;
    }
    try {
        // Reached only after every page came; a failure to take the target's name is Place.
        writer->commit();
    } catch (const FileError& error) {
        result.failure = FetchFileFailure::Place;
        result.fileError = error.what();
    }
    return result;
}

} // namespace mardo::net
