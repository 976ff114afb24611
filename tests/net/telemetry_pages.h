#pragma once

// The telemetry list of SatNOGS DB for the tests, answering as its own code
// does (db/api: the telemetry view, its filters, pagination and throttles,
// on Django REST framework):
// - Authentication: "Authorization: Token KEY"; a wrong key is 401
//   {"detail":"Invalid token."}, none at all 401 "Authentication
//   credentials were not provided.".
// - Throttles, in the view's order: the user rate (N requests a minute, 429
//   with Retry-After in whole seconds and "Expected available in N
//   seconds."), then the one for satellites with a bad transmitter: the
//   satellite is looked up first (404 {"detail":"Not found."} when unknown),
//   and a flagged one gets one request a day, then 429 without Retry-After.
// - Filters: satellite (NORAD), start and end (timestamp >= start, <= end).
// - Pages of 25, ordered -timestamp, in one of three forms:
//   CursorWithLink: DRF's CursorPagination with SatNOGS DB's Link header
//     ({"next","previous","results"}, the same links in Link);
//   Cursor: DRF's CursorPagination as it is (no Link header);
//   PageList: the older LinkedHeaderPageNumberPagination (a plain list,
//     ?page=N in Link, 404 {"detail":"Invalid page."} past the end).
//   Links are absolute, the query's parameters sorted by name and
//   URL-encoded as Python's urlencode does; the cursor is base64 of
//   "o=OFFSET&r=1&p=POSITION", the position being str() of the timestamp.
// - JSON as DRF renders it: compact, UTF-8, datetimes in ISO 8601 with "Z"
//   and microseconds only when not zero.
// Knobs outside SatNOGS DB (a proxy or a broken server) are named as such.

#include "sids_server.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mardo::test {

// One record of the list. hex is optional so that the JSON can carry a null frame.
struct TelemetryFrame {
    std::int64_t micros = 0;        // the timestamp, microseconds since 1970 UTC
    std::optional<std::string> hex; // null in the JSON when missing
    std::string observer;
    long long observationId = 0; // 0: null (the older form has none)
};

// count frames, newest first, 30 s apart (some with microseconds), cycling
// through the beacons of the SatNOGS sample (frames of two lengths, of
// several satellites).
inline std::vector<TelemetryFrame> SampleTelemetry(int count, const std::string& samples)
{
    // Each line has its trailing CRs stripped and the first 20 characters skipped, the width of a
    // "YYYY-MM-DD HH:MM:SS|" prefix as ExportOf writes it. The frame is taken up to the next '|',
    // and lines of 20 characters or fewer are ignored.
    std::vector<std::string> frames;
    std::ifstream in(samples + "/satnogs-sample.csv", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 20)
            frames.push_back(line.substr(20, line.find('|', 20) - 20));
    }
    std::vector<TelemetryFrame> telemetry;
    const std::int64_t newest = 1797217200; // 2026-12-14 03:00:00 UTC
    for (int i = 0; i < count; ++i) {
        // Lower-case hex too: the server's frames are not always upper case.
        std::string hex = frames[static_cast<std::size_t>(i) % frames.size()];
        // Frames 3, 10, 17 and so on, every seventh from the fourth, are lower-cased.
        if (i % 7 == 3)
            for (char& c : hex)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Worked: frame 0 is exactly at newest; frame 1 is 30 s earlier plus 250000 µs, since odd
        // frames carry a quarter second. Observers cycle through five names, and observation ids
        // run from 9000000 up.
        telemetry.push_back({(newest - 30LL * i) * 1000000 + (i % 2 ? 250000 : 0), hex,
                             "DL" + std::to_string(i % 5) + "ABC-JO62", 9000000 + i});
    }
    return telemetry;
}

inline std::string UtcText(std::int64_t micros, const char* form)
{
    // Only whole seconds are formatted, in UTC; the fraction is dropped, which is why iso and
    // position add it themselves.
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char text[40];
    std::strftime(text, sizeof text, form, &fields);
    return text;
}

// The export the frames make: "2026-12-14 03:00:00|HEX|OBSERVATION|OBSERVER", CR LF.
inline std::string ExportOf(const std::vector<TelemetryFrame>& frames, std::size_t count = std::string::npos)
{
    std::string text;
    // count bounds the frames looked at, not the lines written, so a skipped frame still uses up
    // one of the count.
    for (std::size_t i = 0; i < frames.size() && i < count; ++i) {
        if (!frames[i].hex || frames[i].hex->empty())
            continue;
        std::string hex = *frames[i].hex;
        // Upper-casing makes the lower-case frames of SampleTelemetry export just as the others
        // do.
        for (char& c : hex)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // An observation id of 0 leaves the field empty between its two bars.
        text += UtcText(frames[i].micros, "%Y-%m-%d %H:%M:%S") + "|" + hex + "|" +
                (frames[i].observationId ? std::to_string(frames[i].observationId) : "") + "|" + frames[i].observer +
                "\r\n";
    }
    return text;
}

// The frames as the older list form gives them: without observation_id.
inline std::vector<TelemetryFrame> WithoutObservationIds(std::vector<TelemetryFrame> frames)
{
    for (TelemetryFrame& frame : frames)
        frame.observationId = 0;
    return frames;
}

// Answers GETs from the frames it was given. The public fields below may be changed by a test
// between requests.
class TelemetryPages {
public:
    static constexpr int PageSize = 25;
    enum class Form { CursorWithLink, Cursor, PageList };

    TelemetryPages(std::vector<TelemetryFrame> frames, std::string key, Form form = Form::CursorWithLink)
        : frames_(std::move(frames)), key_(std::move(key)), form_(form)
    {
        // stable_sort gives the -timestamp order whatever order the frames came in; frames with
        // equal timestamps keep their given order.
        std::stable_sort(frames_.begin(), frames_.end(),
                         [](const TelemetryFrame& a, const TelemetryFrame& b) { return a.micros > b.micros; });
    }

    // The only satellite known: a satellite filter with any other number, even written differently
    // (say "012345"), is 404.
    long long norad = 12345;
    bool badTransmitter = false; // the satellite is flagged: one request a day
    int userRatePerMinute = 0;   // 0: no user throttle
    // Outside SatNOGS DB: a proxy that makes links relative, one that sends
    // each link in a Link header of its own, and a server whose links lead
    // back to the first page.
    bool relativeLinks = false;
    bool linkPerHeader = false;
    bool linksBackToStart = false;

    // The throttle's clock, which the test moves on.
    void advance(std::chrono::milliseconds by) { nowMs_ += by.count(); }

    SidsAnswer answer(const SidsRequest& request, const std::string& serverUrl)
    {
        // SidsServer runs each connection on its own thread, so two requests may arrive at once;
        // the lock keeps the throttle state consistent.
        std::lock_guard lock(mutex_);
        const std::string origin = serverUrl.substr(0, serverUrl.find("/api/"));
        // rfind with position 0 is a prefix test; anything but a GET under "/api/telemetry/" is
        // 405.
        if (request.method != "GET" || request.target.rfind("/api/telemetry/", 0) != 0)
            return json(405, {{"detail", "Method \"" + request.method + "\" not allowed."}});
        // Authentication.
        if (request.authorization.empty())
            return json(401, {{"detail", "Authentication credentials were not provided."}},
                        "WWW-Authenticate: Token\r\n");
        // The whole header is compared exactly, so the scheme word, the single space and the key's
        // case all have to match.
        if (request.authorization != "Token " + key_)
            return json(401, {{"detail", "Invalid token."}}, "WWW-Authenticate: Token\r\n");
        const auto question = request.target.find('?');
        const std::string path = request.target.substr(0, question);
        std::map<std::string, std::string> query = question == std::string::npos
                                                       ? std::map<std::string, std::string>{}
                                                       : parseQuery(request.target.substr(question + 1));
        // Throttles: the user's rate...
        if (userRatePerMinute > 0) {
            // Requests at least a minute old drop out: at <= now - 60000.
            std::erase_if(history_, [&](long long at) { return at <= nowMs_ - 60000; });
            if (static_cast<int>(history_.size()) >= userRatePerMinute) {
                // Rounded up to whole seconds: with the oldest request at 10000 ms and now at
                // 25000, the wait is 45000 ms, so 45 s; 45001 ms would give 46.
                const long long wait = (60000 - (nowMs_ - history_.front()) + 999) / 1000;
                return json(
                    429,
                    {{"detail", "Request was throttled. Expected available in " + std::to_string(wait) + " seconds."}},
                    "Retry-After: " + std::to_string(wait) + "\r\n");
            }
            // Only requests that get through are recorded; throttled ones do not lengthen the
            // wait.
            history_.push_back(nowMs_);
        }
        // ...then the satellite's: looked up first.
        if (query.count("satellite")) {
            if (query["satellite"] != std::to_string(norad))
                return json(404, {{"detail", "Not found."}});
            // exchange returns the flag's old value, so the first request for a flagged satellite
            // passes and every later one is 429. advance() never clears the flag.
            if (badTransmitter && askedToday_.exchange(true))
                return json(429, {{"detail", "Request was throttled."}});
        }
        // Filters.
        std::vector<const TelemetryFrame*> listed;
        // A missing bound is open. An unreadable one is 400 naming that field, start first when
        // both are bad.
        const auto start = query.count("start") ? parseTime(query["start"]) : std::optional<std::int64_t>(LLONG_MIN);
        const auto end = query.count("end") ? parseTime(query["end"]) : std::optional<std::int64_t>(LLONG_MAX);
        if (!start || !end)
            return json(400, {{!start ? "start" : "end", nlohmann::json::array({"Enter a valid date/time."})}});
        // Both bounds are inclusive.
        for (const TelemetryFrame& frame : frames_)
            if (frame.micros >= *start && frame.micros <= *end)
                listed.push_back(&frame);
        // Links are rebuilt from origin and path alone; the request's own query comes back only
        // through the map.
        const std::string base = origin + path;
        return form_ == Form::PageList ? pageList(listed, base, query) : cursorPage(listed, base, query);
    }

private:
    // DRF's rendering of a datetime and Python's str() of one (the cursor's position).
    static std::string iso(std::int64_t micros)
    {
        // A whole second renders as "...:00Z", while 250000 µs renders as "...:00.250000Z".
        std::string text = UtcText(micros, "%Y-%m-%dT%H:%M:%S");
        if (micros % 1000000)
            text += "." + sixDigits(micros % 1000000);
        return text + "Z";
    }
    static std::string position(std::int64_t micros)
    {
        // Like iso, but with a space between date and time and "+00:00" in place of "Z", for
        // example "... 02:59:30.250000+00:00".
        std::string text = UtcText(micros, "%Y-%m-%d %H:%M:%S");
        if (micros % 1000000)
            text += "." + sixDigits(micros % 1000000);
        return text + "+00:00";
    }
    static std::string sixDigits(std::int64_t n)
    {
        std::string text = std::to_string(n);
        // Zero-padded to six digits: 7 gives "000007".
        return std::string(6 - text.size(), '0') + text;
    }
    // Accepts a space or "T" between date and time, an optional fraction, then "Z", "+00:00" or
    // nothing. Any other offset, or a date without a time, gives nullopt.
    static std::optional<std::int64_t> parseTime(const std::string& text)
    {
        std::tm fields{};
        const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &fields);
        if (!end)
            end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
        if (!end)
            return std::nullopt;
        // timegm reads the fields as UTC, so the local time zone of the test machine does not
        // matter.
        std::int64_t micros = static_cast<std::int64_t>(timegm(&fields)) * 1000000;
        std::string rest(end);
        if (!rest.empty() && rest[0] == '.') {
            std::string digits;
            std::size_t i = 1;
            for (; i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])); ++i)
                digits += rest[i];
            // The fraction is padded or cut to six digits: ".5" is 500000 µs and ".1234567" is
            // 123456.
            digits = (digits + "000000").substr(0, 6);
            micros += std::stoll(digits);
            rest = rest.substr(i);
        }
        if (rest == "Z" || rest == "+00:00" || rest.empty())
            return micros;
        return std::nullopt;
    }

    nlohmann::json item(const TelemetryFrame& frame) const
    {
        const nlohmann::json hex = frame.hex ? nlohmann::json(*frame.hex) : nlohmann::json(nullptr);
        // The older list form has the shorter object: no sat_id, observation_id or station_id, and
        // a fixed transmitter.
        if (form_ == Form::PageList)
            return {{"norad_cat_id", norad},
                    {"transmitter", "ABCDEFGHIJKLMNOPQRSTUV"},
                    {"app_source", "network"},
                    {"schema", nullptr},
                    {"decoded", ""},
                    {"frame", hex},
                    {"observer", frame.observer},
                    {"timestamp", iso(frame.micros)}};
        nlohmann::json object = nlohmann::json::object();
        object["sat_id"] = "ABCD-1234-5678-9012-ABCD";
        object["norad_cat_id"] = norad;
        object["transmitter"] = nullptr;
        object["app_source"] = "sids";
        object["decoded"] = "";
        object["frame"] = hex;
        object["observer"] = frame.observer;
        object["timestamp"] = iso(frame.micros);
        object["version"] = "";
        // An observation id of 0 is rendered as null.
        object["observation_id"] = frame.observationId ? nlohmann::json(frame.observationId) : nlohmann::json(nullptr);
        object["station_id"] = 42;
        object["associated_satellites"] = nlohmann::json::array();
        return object;
    }

    // DRF's JSONRenderer: compact, non-ASCII as it is, U+2028 and U+2029 escaped.
    static SidsAnswer json(int status, const nlohmann::json& body, std::string headers = "")
    {
        std::string text = body.dump();
        // Each UTF-8 encoding of U+2028 and U+2029 is replaced with its six-character escape. The
        // search restarts from the front each time and still ends, because the escapes are plain
        // ASCII.
        for (const auto& [raw, escaped] : {std::pair<std::string, std::string>{"\xE2\x80\xA8", "\\u2028"},
                                           std::pair<std::string, std::string>{"\xE2\x80\xA9", "\\u2029"}})
            for (std::size_t at; (at = text.find(raw)) != std::string::npos;)
                text.replace(at, raw.size(), escaped);
        // No delay, and an ordinary answer.
        return {SidsAnswer::Kind::Answer, status, std::move(headers), {}, text};
    }

    // The older form: ?page=N, a list, the links in Link only.
    SidsAnswer pageList(const std::vector<const TelemetryFrame*>& listed, const std::string& base,
                        std::map<std::string, std::string> query) const
    {
        long page = 1;
        if (query.count("page")) {
            char* end = nullptr;
            page = std::strtol(query["page"].c_str(), &end, 10);
            // "last" is the number of pages, at least 1 even for an empty list: 60 frames give 3.
            // Any other text, or a number below 1, is 404.
            if (query["page"] == "last")
                page = std::max<long>(1, (static_cast<long>(listed.size()) + PageSize - 1) / PageSize);
            else if (*end != '\0' || page < 1)
                return json(404, {{"detail", "Invalid page."}});
        }
        const std::size_t first = static_cast<std::size_t>(page - 1) * PageSize;
        // Page 1 of an empty list is an empty array; any later page past the end is 404.
        if (page > 1 && first >= listed.size())
            return json(404, {{"detail", "Invalid page."}});
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t i = first; i < listed.size() && i < first + PageSize; ++i)
            list.push_back(item(*listed[i]));
        std::optional<std::string> next, previous;
        // next exists while frames remain after this page; with linksBackToStart it points at page
        // 1 again.
        if (first + PageSize < listed.size()) {
            query["page"] = std::to_string(linksBackToStart ? 1 : page + 1);
            next = link(base, query);
        }
        if (page > 1) {
            // The previous link of page 2 drops "page" altogether, so it equals the first page's
            // URL.
            if (page == 2)
                query.erase("page");
            else
                query["page"] = std::to_string(page - 1);
            previous = link(base, query);
        }
        return json(200, list, linkHeader(next, previous));
    }

    // What a cursor carries: items to skip, the direction, and the position text to start past.
    struct Cursor {
        std::size_t offset = 0;
        bool reverse = false;
        std::optional<std::string> position;
    };

    // DRF's CursorPagination, ordering -timestamp.
    SidsAnswer cursorPage(const std::vector<const TelemetryFrame*>& listed, const std::string& base,
                          std::map<std::string, std::string> query) const
    {
        Cursor cursor;
        if (query.count("cursor")) {
            const auto decoded = decodeCursor(query["cursor"]);
            if (!decoded)
                return json(404, {{"detail", "Invalid cursor"}});
            cursor = *decoded;
        }
        // Newest first, or oldest first for a reversed cursor; then past the position.
        std::optional<std::int64_t> from;
        if (cursor.position)
            from = parseTime(*cursor.position);
        if (cursor.position && !from)
            return json(404, {{"detail", "Invalid cursor"}});
        std::vector<const TelemetryFrame*> ordered;
        // Only frames strictly past the position are kept: older ones going forward, newer ones
        // for a reversed cursor, which are then put oldest first.
        for (const TelemetryFrame* frame : listed)
            if (!from || (cursor.reverse ? frame->micros > *from : frame->micros < *from))
                ordered.push_back(frame);
        if (cursor.reverse)
            std::reverse(ordered.begin(), ordered.end());
        std::vector<const TelemetryFrame*> results;
        // Up to PageSize + 1 items are taken from offset. The extra item only shows that more
        // follow and gives the following position: 60 frames and no cursor give 26 results, a page
        // of 25, and the 26th frame's position.
        for (std::size_t i = cursor.offset; i < ordered.size() && i < cursor.offset + PageSize + 1; ++i)
            results.push_back(ordered[i]);
        std::vector<const TelemetryFrame*> page(results.begin(),
                                                results.begin() + std::min<std::size_t>(results.size(), PageSize));
        const bool hasFollowing = results.size() > page.size();
        const std::optional<std::string> following =
            hasFollowing ? std::optional(position(results.back()->micros)) : std::nullopt;
        bool hasNext, hasPrevious;
        std::optional<std::string> nextPosition, previousPosition;
        // A reversed page is put back newest first, and next and previous swap roles.
        if (cursor.reverse) {
            std::reverse(page.begin(), page.end());
            hasNext = cursor.position || cursor.offset > 0;
            hasPrevious = hasFollowing;
            nextPosition = cursor.position;
            previousPosition = following;
        } else {
            hasNext = hasFollowing;
            hasPrevious = cursor.position || cursor.offset > 0;
            nextPosition = following;
            previousPosition = cursor.position;
        }
        std::optional<std::string> next, previous;
        if (hasNext) {
            // The last item whose position differs from the one after it marks the place.
            std::optional<std::string> compare = (!page.empty() && cursor.reverse && cursor.offset)
                                                     ? std::optional(position(page.back()->micros))
                                                     : nextPosition;
            std::size_t offset = 0;
            bool unique = false;
            std::optional<std::string> at;
            // Walking back from the page's end, items that share the comparison position are
            // counted. Page positions ..., A, B, B followed by B give offset 2 at A: the next
            // cursor starts past A and skips the two Bs.
            for (auto it = page.rbegin(); it != page.rend(); ++it) {
                at = position((*it)->micros);
                if (at != compare) {
                    unique = true;
                    break;
                }
                compare = at;
                ++offset;
            }
            // When no item differs, there is no marker. Without a previous page, the cursor skips
            // this whole page from the start; otherwise it grows from the previous position (a
            // reversed cursor starts over at offset 0).
            if (!page.empty() && !unique) {
                if (!hasPrevious) {
                    offset = PageSize;
                    at.reset();
                } else if (cursor.reverse) {
                    offset = 0;
                    at = previousPosition;
                } else {
                    offset = cursor.offset + PageSize;
                    at = previousPosition;
                }
            }
            // For an empty page, the cursor continues from nextPosition.
            if (page.empty())
                at = nextPosition;
            // With linksBackToStart, next is the same query without a cursor, which is the first
            // page again.
            next = linksBackToStart ? std::optional(link(base, withoutCursor(query)))
                                    : std::optional(cursorLink(base, query, {offset, false, at}));
        }
        if (hasPrevious) {
            // The mirror of the next link, counting from the page's front; previous cursors always
            // carry r=1.
            std::optional<std::string> compare = (!page.empty() && !cursor.reverse && cursor.offset)
                                                     ? std::optional(position(page.front()->micros))
                                                     : previousPosition;
            std::size_t offset = 0;
            bool unique = false;
            std::optional<std::string> at;
            for (const TelemetryFrame* frame : page) {
                at = position(frame->micros);
                if (at != compare) {
                    unique = true;
                    break;
                }
                compare = at;
                ++offset;
            }
            if (!page.empty() && !unique) {
                if (!hasNext) {
                    offset = PageSize;
                    at.reset();
                } else if (cursor.reverse) {
                    offset = cursor.offset + PageSize;
                    at = nextPosition;
                } else {
                    offset = 0;
                    at = nextPosition;
                }
            }
            if (page.empty())
                at = previousPosition;
            previous = cursorLink(base, query, {offset, true, at});
        }
        nlohmann::json results_ = nlohmann::json::array();
        for (const TelemetryFrame* frame : page)
            results_.push_back(item(*frame));
        nlohmann::json body = nlohmann::json::object();
        body["next"] = next ? nlohmann::json(*next) : nlohmann::json(nullptr);
        body["previous"] = previous ? nlohmann::json(*previous) : nlohmann::json(nullptr);
        body["results"] = results_;
        // The Cursor form keeps its links in the body only.
        return json(200, body, form_ == Form::CursorWithLink ? linkHeader(next, previous) : "");
    }

    static std::map<std::string, std::string> withoutCursor(std::map<std::string, std::string> query)
    {
        query.erase("cursor");
        return query;
    }

    std::string cursorLink(const std::string& base, std::map<std::string, std::string> query,
                           const Cursor& cursor) const
    {
        // Parts left at their defaults are omitted: offset 2 with position X gives "o=2&p=X", and
        // no offset, direction or position gives an empty cursor value. The position is
        // URL-encoded here and the whole query once more in link.
        std::string plain;
        if (cursor.offset)
            plain += "o=" + std::to_string(cursor.offset);
        if (cursor.reverse)
            plain += std::string(plain.empty() ? "" : "&") + "r=1";
        if (cursor.position)
            plain += std::string(plain.empty() ? "" : "&") + "p=" + urlEncode(*cursor.position);
        query["cursor"] = base64(plain);
        return link(base, query);
    }

    std::string link(const std::string& base, const std::map<std::string, std::string>& query) const
    {
        // relativeLinks keeps the path from "/api/" on and drops scheme, host and port.
        std::string url = relativeLinks ? base.substr(base.find("/api/")) : base;
        char separator = '?';
        for (const auto& [name, value] : query) { // sorted by name, as DRF's replace_query_param leaves them
            url += separator + urlEncode(name) + "=" + urlEncode(value);
            separator = '&';
        }
        return url;
    }

    // SatNOGS DB's header: next, then prev, in one Link header.
    std::string linkHeader(const std::optional<std::string>& next, const std::optional<std::string>& previous) const
    {
        std::vector<std::string> links;
        if (next)
            links.push_back("<" + *next + ">; rel=\"next\"");
        if (previous)
            links.push_back("<" + *previous + ">; rel=\"prev\"");
        if (links.empty())
            return "";
        if (linkPerHeader) { // previous first, each in a header of its own
            std::string headers;
            for (auto it = links.rbegin(); it != links.rend(); ++it)
                headers += "Link: " + *it + "\r\n";
            return headers;
        }
        // Both links go in one header: "Link: <next>; rel=\"next\", <prev>; rel=\"prev\"".
        return "Link: " + links[0] + (links.size() > 1 ? ", " + links[1] : "") + "\r\n";
    }

    // Python's quote_plus: letters, digits and "_.-~" stay, a space is "+".
    static std::string urlEncode(const std::string& text)
    {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (const unsigned char c : text) {
            // Any other byte becomes upper-case %XX: ":" gives "%3A" and "+" gives "%2B".
            if (std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '~')
                out += static_cast<char>(c);
            else if (c == ' ')
                out += '+';
            else
                out += std::string("%") + hex[c >> 4] + hex[c & 15];
        }
        return out;
    }
    static std::string urlDecode(const std::string& text)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // "+" decodes to a space, and "%" is decoded only when two hex digits follow;
            // otherwise it is kept as it is.
            if (text[i] == '+')
                out += ' ';
            else if (text[i] == '%' && i + 2 < text.size() + 0 &&
                     std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                     std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else
                out += text[i];
        }
        return out;
    }
    static std::map<std::string, std::string> parseQuery(const std::string& query)
    {
        std::map<std::string, std::string> fields;
        std::size_t at = 0;
        while (at < query.size()) {
            const auto end = std::min(query.find('&', at), query.size());
            const std::string pair = query.substr(at, end - at);
            const auto equals = pair.find('=');
            // Empty pairs such as the gap in "a=1&&b=2" are skipped. A name without "=" gets "",
            // and a repeated name keeps its last value.
            if (!pair.empty())
                fields[urlDecode(pair.substr(0, equals))] =
                    equals == std::string::npos ? "" : urlDecode(pair.substr(equals + 1));
            at = end + 1;
        }
        return fields;
    }

    static std::string base64(const std::string& bytes)
    {
        static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        std::size_t i = 0;
        // Each three bytes become four characters; one leftover byte gives two characters and
        // "==", two give three and "=", and an empty input gives "".
        for (; i + 2 < bytes.size(); i += 3) {
            const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                               static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
            out += {table[n >> 18], table[(n >> 12) & 63], table[(n >> 6) & 63], table[n & 63]};
        }
        if (i + 1 == bytes.size()) {
            const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
            out += {table[n >> 18], table[(n >> 12) & 63], '=', '='};
        } else if (i + 2 == bytes.size()) {
            const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1])
                                                                                << 8;
            out += {table[n >> 18], table[(n >> 12) & 63], table[(n >> 6) & 63], '='};
        }
        return out;
    }
    static std::optional<Cursor> decodeCursor(const std::string& encoded)
    {
        static const std::string table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string plain;
        unsigned buffer = 0;
        int bits = 0;
        // Decoding stops at the first "=", and any character outside the standard alphabet (the
        // URL-safe "-" or "_" too) rejects the cursor. Each 6 bits are added to the buffer, and a
        // byte is emitted whenever 8 are ready; leftover bits are dropped.
        for (const char c : encoded) {
            if (c == '=')
                break;
            const auto value = table.find(c);
            if (value == std::string::npos)
                return std::nullopt;
            buffer = buffer << 6 | static_cast<unsigned>(value);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                plain += static_cast<char>((buffer >> bits) & 0xFF);
            }
        }
        auto tokens = parseQuery(plain);
        Cursor cursor;
        try {
            // A non-numeric "o" rejects the cursor, while stoul takes the leading digits of
            // something like "5x". Only "r=1" means reversed.
            cursor.offset = tokens.count("o") ? std::stoul(tokens["o"]) : 0;
        } catch (...) {
            return std::nullopt;
        }
        cursor.reverse = tokens.count("r") && tokens["r"] == "1";
        if (tokens.count("p"))
            cursor.position = tokens["p"];
        return cursor;
    }

    std::vector<TelemetryFrame> frames_;
    std::string key_;
    Form form_;
    std::mutex mutex_;
    // Starts at 0 and moves only through advance(), so throttle waits do not depend on real time.
    std::atomic<long long> nowMs_{0};
    // Clock times of the requests counted by the user throttle, oldest first.
    std::vector<long long> history_;
    std::atomic<bool> askedToday_{false};
};

} // namespace mardo::test
