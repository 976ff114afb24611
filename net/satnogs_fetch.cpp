#include "satnogs_fetch.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <thread>

namespace mardo::net {

namespace {

std::string withoutTrailingSlash(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

// scheme://host[:port] of a URL.
std::string origin(const std::string& url)
{
    const auto scheme = url.find("://");
    const auto path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

bool sleepUnlessCancelled(std::chrono::milliseconds wait, const std::function<bool()>& cancelled)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
        if (cancelled && cancelled())
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(50), until - std::chrono::steady_clock::now()));
    }
    return !(cancelled && cancelled());
}

// Reads one page's list into export lines; false when it is not a list.
bool pageLines(const std::string& body, std::string& lines, long long& count)
{
    const nlohmann::json page = nlohmann::json::parse(body, nullptr, false);
    if (!page.is_array())
        return false;
    const auto text = [](const nlohmann::json& object, const char* key) {
        const auto found = object.find(key);
        return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    for (const nlohmann::json& entry : page) {
        if (!entry.is_object())
            continue;
        const std::string line = ExportLine(text(entry, "timestamp"), text(entry, "frame"), text(entry, "observer"));
        if (line.empty())
            continue;
        lines += line;
        lines += "\r\n";
        ++count;
    }
    return true;
}

} // namespace

std::string TelemetryUrl(const FetchRequest& request)
{
    return withoutTrailingSlash(request.dbUrl) + "/api/telemetry/?satellite=" + std::to_string(request.noradId) +
           "&start=" + request.start + "&end=" + request.end;
}

std::string NextPageUrl(const std::string& linkHeader, const std::string& base)
{
    // <url>; rel="next", <url>; rel="prev"
    std::size_t at = 0;
    while ((at = linkHeader.find('<', at)) != std::string::npos) {
        const auto close = linkHeader.find('>', at);
        if (close == std::string::npos)
            return {};
        const std::string target = linkHeader.substr(at + 1, close - at - 1);
        const auto nextLink = linkHeader.find('<', close);
        std::string params =
            linkHeader.substr(close + 1, nextLink == std::string::npos ? std::string::npos : nextLink - close - 1);
        std::transform(params.begin(), params.end(), params.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        params.erase(std::remove_if(params.begin(), params.end(), [](unsigned char c) { return std::isspace(c); }),
                     params.end());
        if (params.find("rel=\"next\"") != std::string::npos || params.find("rel=next") != std::string::npos)
            return target.find("://") != std::string::npos ? target
                   : !target.empty() && target[0] == '/'   ? origin(base) + target
                                                           : target;
        at = close;
    }
    return {};
}

std::string ExportLine(const std::string& timestamp, const std::string& frameHex, const std::string& observer)
{
    // 2026-12-14T03:00:00Z, with or without fractions and offset, to 2026-12-14 03:00:00.
    static constexpr const char* Form = "dddd-dd-ddTdd:dd:dd";
    if (timestamp.size() < 19 || frameHex.empty())
        return {};
    for (int i = 0; i < 19; ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(timestamp[i])) != 0;
        if (Form[i] == 'd'   ? !digit
            : Form[i] == 'T' ? timestamp[i] != 'T' && timestamp[i] != ' '
                             : timestamp[i] != Form[i])
            return {};
    }
    std::string line = timestamp.substr(0, 19);
    line[10] = ' ';
    line += '|';
    for (const char c : frameHex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        line += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    line += "||";
    // The observer's name must not end the line or add a column.
    for (const char c : observer)
        if (c != '|' && c != '\r' && c != '\n')
            line += c;
    return line;
}

FetchResult FetchTelemetry(const FetchRequest& request, std::ostream& out, const FetchTuning& tuning)
{
    FetchResult result;
    HttpClient client(tuning.http);
    const std::vector<std::string> headers = {"Authorization: Token " + request.apiKey, "Accept: application/json"};
    const auto pause = [&](std::chrono::milliseconds wait) {
        return tuning.pause ? tuning.pause(wait) : sleepUnlessCancelled(wait, tuning.http.cancelled);
    };
    const auto cancelled = [&] { return tuning.http.cancelled && tuning.http.cancelled(); };
    const std::string server = withoutTrailingSlash(request.dbUrl);

    std::string url = TelemetryUrl(request);
    while (!url.empty()) {
        int failures = 0;
        HttpAnswer answer;
        for (;;) {
            if (cancelled()) {
                result.error = "stopped";
                return result;
            }
            answer = client.get(url, headers);
            if (answer.status / 100 == 2 || answer.status == 404 || answer.status == 401 || answer.status == 403)
                break;
            if (cancelled()) { // the transfer was ended by the user, not by the server
                result.error = "stopped";
                return result;
            }
            const bool tooMany = answer.status == 429;
            if (!tooMany && answer.status != 0 && answer.status / 100 != 5) {
                result.error = "the server answered " + std::to_string(answer.status) + " at " + server;
                return result;
            }
            if (failures == FetchRetries) {
                result.error = tooMany ? "too many requests" : "no answer from " + server;
                if (!tooMany)
                    result.error +=
                        answer.status ? " (" + std::to_string(answer.status) + ")" : " (" + answer.error + ")";
                return result;
            }
            // 1, 2, 4 ... 60 s; a 429 waits as long as Retry-After says.
            std::chrono::milliseconds wait = std::min<std::chrono::milliseconds>(
                std::chrono::seconds(1LL << std::min(failures, 6)), FetchLongestPause);
            if (const auto after = answer.retryAfterSeconds(); tooMany && after)
                wait = std::chrono::seconds(*after);
            ++failures;
            if (!pause(wait)) {
                result.error = "stopped";
                return result;
            }
        }
        if (answer.status == 401 || answer.status == 403) {
            result.error = "the server refused the API key";
            return result;
        }
        if (answer.status == 404) {
            // A page past the end; at the first page the address is wrong.
            if (result.pages == 0)
                result.error = "the server has no telemetry at " + server + " (404)";
            return result;
        }
        std::string lines;
        if (!pageLines(answer.body, lines, result.frames)) {
            result.error = "the server's answer is not a list of frames";
            return result;
        }
        out << lines;
        out.flush();
        if (!out) {
            result.error = "cannot write the frames";
            return result;
        }
        ++result.pages;
        if (tuning.progress)
            tuning.progress(result.pages, result.frames);
        const std::string next = NextPageUrl(answer.header("Link").value_or(""), url);
        // The key goes with every request: never to a server other than the one asked.
        if (!next.empty() && origin(next) != origin(url)) {
            result.error = "the server named a next page on another server: " + origin(next);
            return result;
        }
        url = next;
    }
    return result;
}

} // namespace mardo::net

namespace mardo::net {

namespace {

bool syncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

FetchFileResult FetchTelemetryToFile(const FetchRequest& request, const std::string& target, const FetchTuning& tuning)
{
    FetchFileResult result;
    result.partial = target + ".partial";
    std::ofstream file(result.partial, std::ios::binary | std::ios::trunc);
    if (!file) {
        result.failure = FetchFileFailure::Open;
        return result;
    }
    result.fetched = FetchTelemetry(request, file, tuning);
    file.close();
    if (!result.fetched.ok())
        result.failure = FetchFileFailure::Fetch;
    else if (!file)
        result.failure = FetchFileFailure::Write;
    else if (!syncFile(result.partial) || std::rename(result.partial.c_str(), target.c_str()) != 0)
        result.failure = FetchFileFailure::Place;
    return result;
}

} // namespace mardo::net
