#include "csv_export.h"

#include "atomic_file.h"

#include "core/channel_catalogue.h"
#include "core/number_text.h"

namespace mardo {

namespace {
constexpr std::size_t FlushSize = std::size_t{1} << 16;
} // namespace

std::string CsvHeaderLine()
{
    std::string line = "time;";
    for (const ChannelInfo& channel : ChannelCatalogue) {
        line += channel.caption;
        line += ';';
    }
    line += "\r\n";
    return line;
}

void AppendCsvRecordLine(std::string& out, const TelemetryRecord& record, char decimalSeparator)
{
    for (char c : record.RxTime)
        out += (c == ';' || c == '\r' || c == '\n') ? ' ' : c;
    out += ';';
    for (double value : record.Values) {
        AppendGeneralNumberText(out, value, decimalSeparator);
        out += ';';
    }
    out += "\r\n";
}

std::string CsvRecordLine(const TelemetryRecord& record, char decimalSeparator)
{
    std::string line;
    AppendCsvRecordLine(line, record, decimalSeparator);
    return line;
}

void WriteCsvExport(const std::string& outPath, const TelemetryState& state, char decimalSeparator)
{
    AtomicFileWriter writer(outPath, state.CurrentInputPath);
    std::string buffer = CsvHeaderLine();
    for (int n = 1; n <= state.RecordCount; ++n) {
        AppendCsvRecordLine(buffer, state.Store.slot(n), decimalSeparator);
        if (buffer.size() >= FlushSize) {
            writer.write(buffer);
            buffer.clear();
        }
    }
    writer.write(buffer);
    writer.commit();
}

} // namespace mardo
