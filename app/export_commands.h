#pragma once

#include <QString>

class QComboBox;

namespace mardo {

class ChannelGrid;
struct TelemetryState;

// "Write CSV File": every record of the last file decoded, beside that file.
// What became of it, for the status line.
QString WriteCsvFileCommand(const TelemetryState& state);

// "Write TLM File": the record on screen as the window shows it (the call
// sign of Combo1, the grid's value boxes), beside the input file. What became
// of it, for the status line.
QString WriteTlmFileCommand(const TelemetryState& state, const ChannelGrid& grid, const QComboBox& satelliteList);

} // namespace mardo
