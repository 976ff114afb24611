#include "export_commands.h"

#include "file_path_text.h"

#include "core/file_error.h"
#include "core/telemetry_state.h"
#include "export/csv_export.h"
#include "export/output_path.h"
#include "export/tlm_report.h"
#include "view/channel_grid.h"
#include "view/decimal_separator.h"

#include <QComboBox>
#include <QLineEdit>

#include <functional>

namespace mardo {

namespace {

// Writes the export named after the input with extension, and says on the
// status line what became of it.
// write() returns the path written: another one when a file of the export's
// name holds something else than an earlier export.
QString writeBesideInput(const TelemetryState& state, std::string_view extension,
                         const std::function<std::string(const std::string& outPath)>& write)
{
    const std::string& input = state.CurrentInputPath;
    if (input.empty())
        return "no input file";
    const std::string outPath = ExportPathFor(input, extension);
    try {
        const std::string written = write(outPath);
        return FilePathText(written) + " has been written";
    } catch (const FileError& error) {
        return FilePathText(error.what());
    }
}

} // namespace

QString WriteCsvFileCommand(const TelemetryState& state)
{
    return writeBesideInput(state, "csv", [&state](const std::string& outPath) {
        return WriteCsvExport(outPath, state, DecimalSeparator());
    });
}

QString WriteTlmFileCommand(const TelemetryState& state, const ChannelGrid& grid, const QComboBox& satelliteList)
{
    return writeBesideInput(state, "tlm", [&](const std::string& outPath) {
        // A print of the screen: the call sign and the value boxes as shown.
        ChannelTexts values;
        for (int channel = 0; channel < ChannelCount; ++channel)
            values.at(static_cast<std::size_t>(channel)) = grid.valueBox(channel)->text().toLatin1().toStdString();
        const std::string satellite = satelliteList.currentText().toLatin1().toStdString();
        return WriteTlmReport(outPath, satellite, values, state.CurrentInputPath);
    });
}

} // namespace mardo
