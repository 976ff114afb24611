#include "export_commands.h"

#include "file_path_text.h"
#include "main_window.h"

#include "core/file_error.h"
#include "export/csv_export.h"
#include "export/output_path.h"
#include "export/tlm_report.h"
#include "view/bottom_line.h"
#include "view/channel_grid.h"
#include "view/decimal_separator.h"
#include "view/record_line.h"

#include <QComboBox>
#include <QLineEdit>

#include <functional>

namespace mardo {

namespace {

// Writes the export named after the input with extension, and says on the
// status line what became of it.
// write() returns the path written: another one when a file of the export's
// name holds something else than an earlier export.
void writeBesideInput(MainWindow& window, std::string_view extension,
                      const std::function<std::string(const std::string& outPath)>& write)
{
    const std::string& input = window.state().CurrentInputPath;
    if (input.empty()) {
        window.showStatus("no input file");
        return;
    }
    const std::string outPath = ExportPathFor(input, extension);
    try {
        const std::string written = write(outPath);
        window.showStatus(FilePathText(written) + " has been written");
    } catch (const FileError& error) {
        window.showStatus(FilePathText(error.what()));
    }
}

} // namespace

void WriteCsvFileCommand(MainWindow& window)
{
    writeBesideInput(window, "csv", [&window](const std::string& outPath) {
        return WriteCsvExport(outPath, window.state(), DecimalSeparator());
    });
}

void WriteTlmFileCommand(MainWindow& window)
{
    writeBesideInput(window, "tlm", [&window](const std::string& outPath) {
        // A print of the screen: the call sign and the value boxes as shown.
        ChannelTexts values;
        for (int channel = 0; channel < ChannelCount; ++channel)
            values.at(static_cast<std::size_t>(channel)) =
                window.grid()->valueBox(channel)->text().toLatin1().toStdString();
        const std::string satellite = window.recordLine()->satelliteList()->currentText().toLatin1().toStdString();
        return WriteTlmReport(outPath, satellite, values, window.state().CurrentInputPath);
    });
}

} // namespace mardo
