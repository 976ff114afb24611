#pragma once

#include "core/telemetry_state.h"

#include <array>
#include <string>
#include <string_view>

namespace mardo {

// "time;" and the 33 channel captions, each field followed by ";", then CR LF.
std::string CsvHeaderLine();

// The record's receive time and its 33 values in the general number text,
// each field followed by ";", then CR LF. ";", CR and LF in the receive time
// become blanks so that the line keeps its fields.
std::string CsvRecordLine(const TelemetryRecord& record, char decimalSeparator);

// The same line appended to out; for writers that reuse one buffer.
void AppendCsvRecordLine(std::string& out, const TelemetryRecord& record, char decimalSeparator);

// The same line from a receive time and the values alone.
void AppendCsvLine(std::string& out, std::string_view receiveTime, const std::array<double, ChannelCount>& values,
                   char decimalSeparator);

// The header and records 1 to state.RecordCount, written atomically to
// outPath, or beside it when outPath holds something else than an earlier CSV
// export; returns the path written. Refuses to overwrite
// state.CurrentInputPath. Throws FileError(Write).
std::string WriteCsvExport(const std::string& outPath, const TelemetryState& state, char decimalSeparator);

} // namespace mardo
