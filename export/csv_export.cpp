/*
 * Builds the semicolon-separated CSV text of telemetry records and writes a whole export through
 * AtomicFileWriter. WriteCsvExport gathers lines in one string buffer and hands it to the writer
 * each time it reaches FlushSize, then commits, so the target is replaced only once every record
 * is out.
 */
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

void AppendCsvLine(std::string& out, std::string_view receiveTime, const std::array<double, ChannelCount>& values,
                   char decimalSeparator)
{
    const std::size_t timeStart = out.size();
    out += receiveTime;
    for (std::size_t i = timeStart; i < out.size(); ++i)
        if (out[i] == ';' || out[i] == '\r' || out[i] == '\n')
            out[i] = ' ';

    // The numbers go into one line buffer first: one append instead of 70.
    constexpr std::size_t MaxLength = 1 + ChannelCount * (GeneralNumberTextMaxLength + 1) + 2;
    // The buffer is sized for the worst case: the leading ';', each value at its longest with its
    // ';', and CR LF, so the writes into it cannot pass its end.
    char line[MaxLength];
    char* at = line;
    *at++ = ';';
    for (double value : values) {
        at = WriteGeneralNumberText(at, value, decimalSeparator);
        *at++ = ';';
    }
    *at++ = '\r';
    *at++ = '\n';
    out.append(line, at);
}

void AppendCsvRecordLine(std::string& out, const TelemetryRecord& record, char decimalSeparator)
{
    AppendCsvLine(out, record.RxTime, record.Values, decimalSeparator);
}

std::string CsvRecordLine(const TelemetryRecord& record, char decimalSeparator)
{
    std::string line;
    AppendCsvRecordLine(line, record, decimalSeparator);
    return line;
}

std::string WriteCsvExport(const std::string& outPath, const TelemetryState& state, char decimalSeparator)
{
    // The header is passed as the earlier mark, so an existing file that starts with anything else
    // is kept and the export goes to another name.
    AtomicFileWriter writer(outPath, state.CurrentInputPath, CsvHeaderLine());
    std::string buffer = CsvHeaderLine();
    for (int n = 1; n <= state.RecordCount; ++n) {
        AppendCsvRecordLine(buffer, state.store.slot(n), decimalSeparator);
        if (buffer.size() >= FlushSize) {
            writer.write(buffer);
            buffer.clear();
        }
    }
    writer.write(buffer);
    writer.commit();
    return writer.target();
}

} // namespace mardo
