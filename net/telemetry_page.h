#pragma once

#include <optional>
#include <string>

namespace mardo::net {

// One page of SatNOGS DB's telemetry list, as export lines.
struct TelemetryPage {
    enum class Form {
        List,   // a JSON list; the next page named by a Link header only
        Cursor, // {"next": ..., "previous": ..., "results": [...]}
    };
    Form form = Form::List;
    std::string lines; // export lines, each ending in CR LF, in the server's order
    long long frames = 0;
    long long skipped = 0;           // items without a usable frame or time
    std::optional<std::string> next; // the body's "next", when it names one
};

// The page in body; none when it is neither form.
std::optional<TelemetryPage> ReadTelemetryPage(const std::string& body);

// One item as an export line without line end
// ("2026-12-14 03:00:00|86A2...|123456|XX9TST-GF05tj"): the time in UTC
// (an offset taken off, fractions dropped), the frame in upper-case hex.
// Empty when the frame is missing, empty or not hex, or the time is not a
// real one. The observer loses what could end the line, add a column or
// drive a terminal: "|", control characters (C0, DEL, C1), line and
// paragraph separators.
std::string ExportLine(const std::string& timestamp, const std::string& frameHex, const std::string& observationId,
                       const std::string& observer);

} // namespace mardo::net
