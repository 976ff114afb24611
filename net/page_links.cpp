/*
 * URL helpers for walking a paged list: picking the rel "next" target out of Link headers,
 * resolving it against the current URL, and comparing servers and pages. All URL parsing goes
 * through libcurl's CURLU API, whose handles the Url unique_ptr frees. Scheme and host are
 * lowercased, and a missing port takes the scheme's default. Link headers are read by a small
 * scanner: NextLinkOf finds each <target>, and relationsOf reads that link's parameters up to the
 * comma that separates it from the next.
 */
#include "page_links.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace mardo::net {

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlFree>;

std::string lower(std::string text)
{
    // The unsigned char parameter keeps tolower's argument in range for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned int flags = 0)
{
    char* text = nullptr;
    // Nothing when the part is absent or cannot be had; libcurl's string is released with
    // curl_free after copying.
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || !text)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// The relations of one link's parameters, from after its '>' up to the
// comma that ends it (or the end); at is left after that comma.
std::vector<std::string> relationsOf(const std::string& text, std::size_t& at)
{
    std::vector<std::string> relations;
    const std::size_t n = text.size();
    while (at < n) {
        while (at < n && isSpace(text[at]))
            ++at;
        // A comma ends this link; `at` moves past it so that the caller resumes at the next link.
        if (at < n && text[at] == ',') {
            ++at;
            break;
        }
        // Text that is not a parameter is skipped up to the next ';' or ',' without ending the
        // link.
        if (at >= n || text[at] != ';') { // stray text: up to the next separator
            while (at < n && text[at] != ';' && text[at] != ',')
                ++at;
            continue;
        }
        ++at;
        while (at < n && isSpace(text[at]))
            ++at;
        std::string name;
        while (at < n && text[at] != '=' && text[at] != ';' && text[at] != ',' && !isSpace(text[at]))
            name += text[at++];
        while (at < n && isSpace(text[at]))
            ++at;
        std::string value;
        if (at < n && text[at] == '=') {
            ++at;
            while (at < n && isSpace(text[at]))
                ++at;
            // A backslash takes the next character as it is, so "a\"b" reads as a"b. A quote that
            // is never closed runs to the end of the text.
            if (at < n && text[at] == '"') {
                for (++at; at < n && text[at] != '"'; ++at) {
                    if (text[at] == '\\' && at + 1 < n)
                        ++at;
                    value += text[at];
                }
                if (at < n)
                    ++at;
            } else {
                while (at < n && text[at] != ';' && text[at] != ',' && !isSpace(text[at]))
                    value += text[at++];
            }
        }
        // The name is compared in lower case, so REL=Next counts too. Every other parameter is
        // read only to be skipped.
        if (lower(name) == "rel") {
            // Several relations in one: rel="next last".
            std::size_t from = 0;
            value = lower(value);
            // "next  last" splits into "next" and "last": the empty piece between the two spaces
            // fails end > from.
            while (from < value.size()) {
                const auto end = std::min(value.find(' ', from), value.size());
                if (end > from)
                    relations.push_back(value.substr(from, end - from));
                from = end + 1;
            }
        }
    }
    return relations;
}

} // namespace

std::string NextLinkOf(const std::vector<std::string>& linkHeaders)
{
    for (const std::string& header : linkHeaders) {
        std::size_t at = 0;
        while (at < header.size()) {
            const auto open = header.find('<', at);
            if (open == std::string::npos)
                break;
            const auto close = header.find('>', open);
            if (close == std::string::npos)
                break;
            // The target is returned as written; the caller resolves it with ResolveUrl.
            const std::string target = header.substr(open + 1, close - open - 1);
            at = close + 1;
            const std::vector<std::string> relations = relationsOf(header, at);
            if (std::find(relations.begin(), relations.end(), "next") != relations.end())
                return target;
        }
    }
    return {};
}

std::optional<std::string> ResolveUrl(const std::string& base, const std::string& reference)
{
    const Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // Set on a URL already there, a relative one is taken against it.
    if (curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // Read back whole, the URL comes in libcurl's normal form, e.g. with dot segments removed.
    return part(url.get(), CURLUPART_URL);
}

std::string UrlServer::shown() const
{
    return scheme + "://" + (host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host) +
           ":" + port;
}

std::optional<UrlServer> ServerOf(const std::string& url)
{
    const Url parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    const auto scheme = part(parsed.get(), CURLUPART_SCHEME);
    const auto host = part(parsed.get(), CURLUPART_HOST);
    const auto port = part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port)
        return std::nullopt;
    return UrlServer{lower(*scheme), lower(*host), *port};
}

bool SameServer(const std::string& a, const std::string& b)
{
    const auto first = ServerOf(a);
    const auto second = ServerOf(b);
    return first && second && first->scheme == second->scheme && first->host == second->host &&
           first->port == second->port;
}

std::string PageKey(const std::string& url)
{
    const Url parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return url;
    const auto server = ServerOf(url);
    const auto path = part(parsed.get(), CURLUPART_PATH, CURLU_URLDECODE);
    const std::string query = part(parsed.get(), CURLUPART_QUERY).value_or("");
    std::vector<std::string> parameters;
    std::size_t from = 0;
    // The `<=` runs the loop once for an empty query and once after a trailing '&'; both yield an
    // empty parameter, which is skipped.
    while (from <= query.size()) {
        const auto end = std::min(query.find('&', from), query.size());
        std::string parameter = query.substr(from, end - from);
        // '+' becomes a space before percent-decoding, so a+b and a%20b match, while %2B decodes
        // to a '+' that stays.
        std::replace(parameter.begin(), parameter.end(), '+', ' ');
        int length = 0;
        // If decoding fails, the parameter is kept undecoded.
        if (char* decoded =
                curl_easy_unescape(nullptr, parameter.c_str(), static_cast<int>(parameter.size()), &length)) {
            parameter.assign(decoded, static_cast<std::size_t>(length));
            curl_free(decoded);
        }
        // page=1 is the first page of the list form, as its absence is.
        if (!parameter.empty() && parameter != "page=1")
            parameters.push_back(parameter);
        from = end + 1;
    }
    // Sorting makes the order irrelevant: b=2&a=1 and a=1&b=2 give one key.
    std::sort(parameters.begin(), parameters.end());
    std::string key = (server ? server->shown() : std::string()) + path.value_or("/") + "?";
    for (const std::string& parameter : parameters)
        key += parameter + '\n';
    return key;
}

bool IsLoopbackHost(const std::string& host)
{
    const std::string name = lower(host);
    if (name == "localhost" || name == "[::1]" || name == "::1")
        return true;
    // 127.0.0.0/8 written as four numbers.
    if (name.rfind("127.", 0) != 0)
        return false;
    int dots = 0;
    for (const char c : name) {
        if (c == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return dots == 3;
}

} // namespace mardo::net
