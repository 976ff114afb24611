/*
 * Turns one page of a JSON telemetry list into pipe-separated export lines. ReadTelemetryPage
 * accepts either a bare array or an object whose "results" array comes with a "next" link, and
 * passes each item's timestamp, frame, observation_id and observer to ExportLine. ExportLine
 * rewrites the time in UTC through utcSeconds, upper-cases the hex frame, keeps only the digits of
 * the id and strips separators and control characters from the observer. An item that yields an
 * empty line is counted as skipped instead of failing the page.
 */
#include "telemetry_page.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <ctime>

namespace mardo::net {

namespace {

bool digits(const std::string& text, std::size_t at, std::size_t count)
{
    // The bounds check comes first, so a short text reports no digits instead of indexing past its
    // end.
    if (at + count > text.size())
        return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// Expects a span already checked with digits(); two digits give at most 99.
int number(const std::string& text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// YYYY-MM-DDTHH:MM:SS[.ffffff][Z|+HH:MM|-HH:MM|+HHMM] as seconds since 1970,
// UTC; none when it is not that form or names no real moment.
std::optional<std::time_t> utcSeconds(const std::string& text)
{
    // The length test lets the separators at positions 4 to 16 be read once the first four digits
    // are known to exist.
    if (!digits(text, 0, 4) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2) || text[7] != '-' ||
        !digits(text, 8, 2) || (text[10] != 'T' && text[10] != ' ') || !digits(text, 11, 2) || text[13] != ':' ||
        !digits(text, 14, 2) || text[16] != ':' || !digits(text, 17, 2))
        return std::nullopt;
    std::size_t at = 19;
    // Fractional digits only have to exist and are then dropped, so "12:00:00.5" counts as
    // 12:00:00.
    if (at < text.size() && text[at] == '.') {
        const std::size_t first = ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        if (at == first)
            return std::nullopt;
    }
    long offset = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const long sign = text[at] == '-' ? -1 : 1;
        ++at;
        if (!digits(text, at, 2))
            return std::nullopt;
        const int hours = number(text, at, 2);
        at += 2;
        // The colon is optional, so both "+02:00" and "+0200" are accepted.
        if (at < text.size() && text[at] == ':')
            ++at;
        if (!digits(text, at, 2))
            return std::nullopt;
        const int minutes = number(text, at, 2);
        at += 2;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // For "+02:00", offset is 7200, so 03:00:00+02:00 becomes 01:00:00 UTC when it is
        // subtracted at the return.
        offset = sign * (hours * 3600L + minutes * 60L);
    }
    // Any text left after the offset rejects the whole stamp.
    if (at != text.size())
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = number(text, 0, 4) - 1900;
    fields.tm_mon = number(text, 5, 2) - 1;
    fields.tm_mday = number(text, 8, 2);
    fields.tm_hour = number(text, 11, 2);
    fields.tm_min = number(text, 14, 2);
    fields.tm_sec = number(text, 17, 2);
    // A copy is passed because timegm() rewrites its argument, and the fields are then compared
    // against it.
    std::tm check = fields;
    const std::time_t when = timegm(&check);
    // timegm() carries over what is out of range (02-30, 25:00): no such moment.
    if (check.tm_year != fields.tm_year || check.tm_mon != fields.tm_mon || check.tm_mday != fields.tm_mday ||
        check.tm_hour != fields.tm_hour || check.tm_min != fields.tm_min || check.tm_sec != fields.tm_sec)
        return std::nullopt;
    return when - offset;
}

std::string cleanObserver(const std::string& observer)
{
    std::string clean;
    for (std::size_t i = 0; i < observer.size(); ++i) {
        const auto c = static_cast<unsigned char>(observer[i]);
        // "|" separates the columns, and control bytes could end the line.
        if (c < 0x20 || c == 0x7F || c == '|')
            continue;
        // UTF-8 of U+0080 ... U+009F (C1, NEL among them), U+2028 and U+2029.
        if (c == 0xC2 && i + 1 < observer.size() && static_cast<unsigned char>(observer[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        if (c == 0xE2 && i + 2 < observer.size() && static_cast<unsigned char>(observer[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(observer[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(observer[i + 2]) == 0xA9)) {
            i += 2;
            continue;
        }
        clean += observer[i];
    }
    return clean;
}

// A field's text; a number too where numbers is true (observation_id).
std::string text(const nlohmann::json& item, const char* key, bool numbers = false)
{
    const auto found = item.find(key);
    if (found == item.end())
        return {};
    if (found->is_string())
        return found->get<std::string>();
    // Unsigned is tested first because an unsigned JSON number also counts as an integer, and
    // reading a large one as long long would misstate it.
    if (numbers && found->is_number_unsigned())
        return std::to_string(found->get<unsigned long long>());
    if (numbers && found->is_number_integer())
        return std::to_string(found->get<long long>());
    return {};
}

} // namespace

std::string ExportLine(const std::string& timestamp, const std::string& frameHex, const std::string& observationId,
                       const std::string& observer)
{
    // An odd count of hex digits cannot form whole bytes.
    if (frameHex.empty() || frameHex.size() % 2 != 0)
        return {};
    const auto when = utcSeconds(timestamp);
    if (!when)
        return {};
    std::tm fields{};
    gmtime_r(&*when, &fields);
    char time[32];
    // The fixed format gives exactly 19 characters only for years 0 to 9999, so any other year is
    // rejected.
    if (fields.tm_year + 1900 > 9999 || fields.tm_year + 1900 < 0 ||
        std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &fields) != 19)
        return {};
    std::string line(time);
    line += '|';
    for (const char c : frameHex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        line += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    line += '|';
    // Non-digits are dropped, so "12a3" becomes "123".
    for (const char c : observationId)
        if (std::isdigit(static_cast<unsigned char>(c)))
            line += c;
    line += '|';
    line += cleanObserver(observer);
    return line;
}

std::optional<TelemetryPage> ReadTelemetryPage(const std::string& body)
{
    // With exceptions off, malformed JSON gives a discarded value, which is neither an object nor
    // an array and so returns none.
    const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
    TelemetryPage page;
    const nlohmann::json* items = &document;
    if (document.is_object()) {
        const auto results = document.find("results");
        if (results == document.end() || !results->is_array())
            return std::nullopt;
        page.form = TelemetryPage::Form::Cursor;
        items = &*results;
        // An empty "next" counts as no further page.
        if (const auto next = document.find("next");
            next != document.end() && next->is_string() && !next->get<std::string>().empty())
            page.next = next->get<std::string>();
    } else if (!document.is_array()) {
        return std::nullopt;
    }
    for (const nlohmann::json& item : *items) {
        // A non-object item yields an empty line and is counted as skipped.
        const std::string line = item.is_object()
                                     ? ExportLine(text(item, "timestamp"), text(item, "frame"),
                                                  text(item, "observation_id", true), text(item, "observer"))
                                     : std::string();
        if (line.empty()) {
            ++page.skipped;
            continue;
        }
        page.lines += line;
        page.lines += "\r\n";
        ++page.frames;
    }
    return page;
}

} // namespace mardo::net
