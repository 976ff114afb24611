/*
 * Reads and checks the --fetch options. ParseUtcTime accepts YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS as
 * UTC and rejects dates that do not exist. IsoUtc turns a time back into text ending in Z.
 * CheckFetchOptions throws a UsageError on the first broken rule, in a fixed order.
 */
#include "fetch_options.h"

#include <cctype>

namespace mardo::cli {

std::optional<std::time_t> ParseUtcTime(const std::string& text)
{
    static const std::string DateForm = "dddd-dd-dd";
    static const std::string TimeForm = "dddd-dd-ddTdd:dd:dd";
    // A 10-character text is matched as a date; any other length is compared with the time form
    // and fails unless it has 19 characters.
    const std::string& form = text.size() == DateForm.size() ? DateForm : TimeForm;
    if (text.size() != form.size())
        return std::nullopt;
    // Each 'd' position needs a digit, and every other position the form's exact character.
    for (std::size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i])
            return std::nullopt;
    // stoi sees only the digits checked above.
    const auto number = [&](std::size_t at, std::size_t length) { return std::stoi(text.substr(at, length)); };
    std::tm fields{};
    fields.tm_year = number(0, 4) - 1900;
    fields.tm_mon = number(5, 2) - 1;
    fields.tm_mday = number(8, 2);
    // A date alone leaves the zero-initialised time at 00:00:00.
    if (form.size() > DateForm.size()) {
        fields.tm_hour = number(11, 2);
        fields.tm_min = number(14, 2);
        fields.tm_sec = number(17, 2);
    }
    std::tm check = fields;
    // A copy goes to timegm because it normalises its argument: day 30 of month 1 comes back as
    // day 2 of month 2, which the comparison rejects.
    const std::time_t when = timegm(&check);
    // timegm() carries over what is out of range (2026-02-30): such a day does not exist.
    if (when == -1 || check.tm_year != fields.tm_year || check.tm_mon != fields.tm_mon ||
        check.tm_mday != fields.tm_mday || check.tm_hour != fields.tm_hour || check.tm_min != fields.tm_min ||
        check.tm_sec != fields.tm_sec)
        return std::nullopt;
    return when;
}

std::string IsoUtc(std::time_t when)
{
    std::tm fields{};
    gmtime_r(&when, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

void CheckFetchOptions(const CliOptions& options)
{
    if (!options.inputs.empty())
        throw UsageError("--fetch reads from SatNOGS DB: no input file too");
    if (options.kissTcp || options.forward || options.tlmRecord || options.csvOut || options.recordOut)
        throw UsageError("--fetch takes no --kiss-tcp, --forward, --tlm, --csv or --record");
    if (!options.since)
        throw UsageError("--fetch needs --since WHEN (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, UTC)");
    // The export has to be a named file, so standard output ("-") is refused.
    if (!options.out || options.out->empty() || *options.out == "-")
        throw UsageError("--fetch needs --out FILE.csv");
    const auto since = ParseUtcTime(*options.since);
    if (!since)
        throw UsageError("--since needs YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS (UTC), not '" + *options.since + "'");
    if (options.until) {
        const auto until = ParseUtcTime(*options.until);
        if (!until)
            throw UsageError("--until needs YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS (UTC), not '" + *options.until + "'");
        // Equal times are refused too, because they leave an empty range.
        if (*until <= *since)
            throw UsageError("--until must come after --since");
    }
}

} // namespace mardo::cli
