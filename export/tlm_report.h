#pragma once

#include "core/channel_catalogue.h"
#include "core/telemetry_state.h"

#include <array>
#include <string>
#include <string_view>

namespace mardo {

using ChannelTexts = std::array<std::string, ChannelCount>;

// Line 1 of the report, as long as the line of "=" under it (51 characters).
constexpr std::string_view TlmHeading = "MARDO Telemetry Decoder  -  Telemetry Record Report";

// The values as the record view shows them: "#.00" for the solar panel
// temperatures, "#.0000" for the free memory, the general text for the rest.
ChannelTexts RecordValueTexts(const TelemetryRecord& record, char decimalSeparator);

// The 38-line report, CR LF after every line: heading, "=" line, empty line,
// satellite, empty line, and per channel its caption padded to 20 characters,
// ": ", the value text, one blank and the unit.
std::string TlmReportText(std::string_view satellite, const ChannelTexts& valueTexts);

// The report written atomically to outPath, or beside it when outPath holds
// something else than an earlier report; returns the path written. Refuses to
// overwrite inputPath. Throws FileError(Write).
std::string WriteTlmReport(const std::string& outPath, std::string_view satellite, const ChannelTexts& valueTexts,
                           const std::string& inputPath);

} // namespace mardo
