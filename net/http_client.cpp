/*
 * Sends HTTP requests through one reused libcurl easy handle. post() and get() reset the handle's
 * options, and perform() then sets the shared options and runs the transfer. During the transfer,
 * the body, header and progress callbacks fill an HttpAnswer through a Transfer record on
 * perform's stack. Failures become a user-facing error text and a lasting flag for faults another
 * attempt cannot mend. When the status alone decides, a 2xx answer can end early without its body.
 * The constructor builds the certificate bundle that each request uses.
 */
#include "http_client.h"

#include "retry_policy.h"

#include "core/wall_clock.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace mardo::net {

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    // Header names are compared case-insensitively, with the sizes checked first so std::equal
    // never runs past b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trimmed(std::string text)
{
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    // find_if on reverse iterators finds the last non-space character, and base() points just
    // after it, so trailing spaces and "\r\n" are removed.
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::int64_t SteadyMs()
{
    // No +1 here: this clock is only used for differences between two readings.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long the body of a taken answer is awaited once its headers are in,
// when the status decides: one that comes at once keeps the connection for
// the next request, a slow one is not waited for.
constexpr std::int64_t BodyGraceMs = 250;

// An answer as it comes in.
struct Transfer {
    // These pointers refer to objects owned by perform(), so they are valid only while
    // curl_easy_perform runs.
    HttpAnswer* answer;
    const HttpSettings* settings;
    long status = 0;                 // of the status line read last
    long wholeHeaders = 0;           // that status, once the headers after it ended
    std::int64_t wholeHeadersMs = 0; // steady clock, when they ended
};

// Returning fewer bytes than libcurl handed in makes it abort the transfer.
size_t collectBody(char* data, size_t size, size_t count, void* into)
{
    auto* const transfer = static_cast<Transfer*>(into);
    HttpAnswer& answer = *transfer->answer;
    const std::size_t bytes = size * count;
    const std::size_t largest = transfer->settings->largestBody;
    const std::size_t kept = transfer->settings->keptBody;
    // A limit of zero means no limit. largestBody is checked first: a body past it marks the
    // answer too large and ends the transfer.
    if (largest != 0 && answer.body.size() + bytes > largest) {
        answer.tooLarge = true;
        return 0; // ends the transfer
    }
    if (kept != 0 && answer.body.size() + bytes > kept) {
        // Example: with kept 1000, a body of 900 and a chunk of 300, only 100 bytes are appended
        // before the transfer stops.
        answer.body.append(data, kept - answer.body.size());
        return 0; // ends the transfer: the rest is not needed
    }
    answer.body.append(data, bytes);
    return bytes;
}

// Why the server's certificate was refused, in words the user can act on.
// The numbers are OpenSSL's verify results, which libcurl hands on.
std::string certificateFault(long verifyResult, const std::string& detail)
{
    constexpr long Expired = 10;
    constexpr long NotYetValid = 9;
    constexpr long HostMismatch = 62;
    if (verifyResult == Expired)
        return "the server's certificate has expired (" + detail + ")";
    if (verifyResult == NotYetValid)
        return "the server's certificate is not valid yet (" + detail + ")";
    // A host mismatch is also recognised from the words of libcurl's detail text, not only from
    // the verify number.
    if (verifyResult == HostMismatch || detail.find("host name") != std::string::npos ||
        detail.find("hostname") != std::string::npos)
        return "the server's certificate is for another host name (" + detail + ")";
    // Any other verify result falls back to the unknown-authority text, which points the user at
    // CA_FILE.
    return "the server's certificate is signed by no known authority (" + detail + "); name its authority in CA_FILE";
}

// Faults that another attempt will not mend: the certificate or the
// settings stay as they are.
bool lastingFault(CURLcode code)
{
    // The result sets HttpAnswer.lasting; any code not listed here, such as a timeout or a refused
    // connection, is treated as passing.
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return true;
    default:
        return false;
    }
}

size_t collectHeader(char* data, size_t size, size_t count, void* into)
{
    auto* const transfer = static_cast<Transfer*>(into);
    const std::string line(data, size * count);
    // A status line clears the headers, so only the final answer's headers are kept. The number
    // after the first space is read, and atol stops at the next space: "HTTP/1.1 201 Created"
    // gives 201.
    if (line.rfind("HTTP/", 0) == 0) { // a new answer (after a redirect or 100 Continue)
        transfer->answer->headers.clear();
        const auto space = line.find(' ');
        transfer->status = space == std::string::npos ? 0 : std::atol(line.c_str() + space + 1);
    } else if (line == "\r\n" || line == "\n") {
        // The blank line after a 100 Continue block is ignored, so wholeHeaders only ever holds a
        // final status.
        if (transfer->status >= 200) { // not 100 Continue
            transfer->wholeHeaders = transfer->status;
            transfer->wholeHeadersMs = SteadyMs();
        }
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
        // Lines without a colon are dropped, and the name and value are trimmed: "Retry-After:
        // 120\r\n" gives ("Retry-After", "120").
        transfer->answer->headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return size * count;
}

// Called often while a transfer runs, and about once a second while it
// waits: non-zero ends it.
int progress(void* into, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* const transfer = static_cast<const Transfer*>(into);
    const HttpSettings& settings = *transfer->settings;
    if (settings.cancelled && settings.cancelled())
        return 1;
    // A taken answer whose body lags: its status is all that is needed.
    return settings.statusDecides && transfer->wholeHeaders / 100 == 2 &&
                   SteadyMs() - transfer->wholeHeadersMs >= BodyGraceMs
               ? 1
               : 0;
}

void initialiseOnce()
{
    static std::once_flag once;
    // call_once runs the global init exactly once, even when several threads build clients at the
    // same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

std::optional<std::string> HttpAnswer::header(const std::string& name) const
{
    // Only the first header with the name (in any case) is returned; headerValues collects all of
    // them.
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return std::nullopt;
}

std::vector<std::string> HttpAnswer::headerValues(const std::string& name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            values.push_back(value);
    return values;
}

std::optional<long long> HttpAnswer::retryAfterSeconds() const
{
    const auto value = header("Retry-After");
    // A missing Retry-After gives nullopt; otherwise the value is parsed against the current wall
    // clock.
    return value ? RetryAfterSeconds(*value, WallClockMs()) : std::nullopt;
}

HttpClient::HttpClient(HttpSettings settings) : settings_(std::move(settings))
{
    initialiseOnce();
    handle_ = curl_easy_init();
    if (!handle_)
        throw std::runtime_error("cannot start libcurl");
    if (!settings_.caFile.empty()) {
        // CURLOPT_CAINFO would replace the system's authorities: the extra
        // one is added to them instead.
        const curl_version_info_data* const info = curl_version_info(CURLVERSION_NOW);
        // cainfo can be null, in which case the bundle holds only the extra file.
        if (info->cainfo)
            caBundle_ = fileText(info->cainfo);
        const std::string extra = fileText(settings_.caFile);
        // A CA_FILE without a PEM marker sets setupError_, and perform() then fails every request
        // as lasting without connecting.
        if (extra.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
            setupError_ = "cannot read a certificate from CA_FILE " + settings_.caFile;
        // The bundle is kept in a member because it is handed to libcurl with CURL_BLOB_NOCOPY and
        // must outlive each transfer.
        caBundle_ += "\n" + extra;
    }
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(static_cast<CURL*>(handle_));
}

HttpAnswer HttpClient::post(const std::string& url, const std::string& contentType, const std::string& body)
{
    CURL* const curl = static_cast<CURL*>(handle_);
    // The reset drops the previous request's options, such as POST fields or headers, before new
    // ones are set.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so body must stay alive until perform() returns, and it
    // does within this call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // An empty "Expect:" removes the Expect: 100-continue header libcurl would add, so the body
    // goes out without waiting.
    return perform(url, {"Content-Type: " + contentType, "Expect:"});
}

HttpAnswer HttpClient::get(const std::string& url, const std::vector<std::string>& headers)
{
    CURL* const curl = static_cast<CURL*>(handle_);
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    return perform(url, headers);
}

HttpAnswer HttpClient::perform(const std::string& url, const std::vector<std::string>& headers)
{
    CURL* const curl = static_cast<CURL*>(handle_);
    HttpAnswer answer;
    if (!setupError_.empty()) {
        answer.error = setupError_;
        answer.lasting = true;
        return answer;
    }
    char error[CURL_ERROR_SIZE] = "";
    curl_slist* list = nullptr;
    for (const std::string& line : headers)
        list = curl_slist_append(list, line.c_str());

    // curl_easy_reset keeps the open connections: only the options go.
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, settings_.userAgent.c_str());
    // Other schemes, including those in redirects, fail with CURLE_UNSUPPORTED_PROTOCOL, which
    // lastingFault marks as lasting.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // This keeps libcurl from using signals for timeouts, which matters because requests run on
    // worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.requestTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    Transfer transfer{&answer, &settings_};
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // With a known Content-Length above the limit, libcurl refuses the answer before reading it,
    // giving CURLE_FILESIZE_EXCEEDED.
    if (settings_.largestBody != 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings_.largestBody));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // The progress callback is installed only when there is a cancel hook or an early-status rule
    // for it to serve.
    if (settings_.cancelled || settings_.statusDecides) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    }
    curl_blob blob{};
    if (!caBundle_.empty()) {
        blob.data = caBundle_.data();
        blob.len = caBundle_.size();
        blob.flags = CURL_BLOB_NOCOPY;
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    }

    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(list);
    // The transfer was cut short, by the progress callback or by the kept-body limit, after a
    // final status arrived. That status is returned with whatever body came, unless the body grew
    // past the largest size.
    if (result != CURLE_OK && settings_.statusDecides && transfer.wholeHeaders != 0 && !answer.tooLarge) {
        answer.status = transfer.wholeHeaders; // the body was never needed
        return answer;
    }
    if (result != CURLE_OK) {
        // Half an answer is no answer: whatever came is dropped.
        const bool tooLarge = answer.tooLarge || result == CURLE_FILESIZE_EXCEEDED;
        // The answer is rebuilt from scratch so that no partial headers or body survive; only the
        // too-large flag is carried over.
        answer = HttpAnswer{};
        answer.tooLarge = tooLarge;
        answer.lasting = lastingFault(result);
        // libcurl's error buffer is used when it filled it, since it is more specific than the
        // generic text for the code.
        answer.error = error[0] ? error : curl_easy_strerror(result);
        if (result == CURLE_PEER_FAILED_VERIFICATION) {
            long verifyResult = 0;
            // The verify result is read only for a refused certificate, to name the cause.
            curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
            answer.error = certificateFault(verifyResult, answer.error);
        }
        return answer;
    }
    // On success the status is libcurl's response code for the final answer.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

} // namespace mardo::net
