#include "decode_input.h"

#include "cli_host.h"
#include "csv_pipeline.h"

#include "core/file_error.h"
#include "export/atomic_file.h"
#include "export/csv_export.h"
#include "export/output_path.h"
#include "export/tlm_report.h"
#include "sources/input_file.h"
#include "sources/kiss_log_reader.h"
#include "sources/satnogs_csv_reader.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace mardo::cli {

namespace {

constexpr std::string_view StandardOutput = "-";

// Where an output goes: a file written atomically, or standard output.
class Output {
public:
    Output(const std::string& path, const CliOptions& options) : path_(path)
    {
        if (path == StandardOutput)
            return;
        // No output replaces an input of this run, whichever file it belongs to.
        for (const std::string& input : options.inputs)
            RefuseToOverwriteInput(path, input);
        file_ = std::make_unique<AtomicFileWriter>(path);
    }

    void write(std::string_view data)
    {
        if (file_) {
            file_->write(data);
            return;
        }
        errno = 0;
        if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size())
            failStandardOutput();
    }

    void commit()
    {
        if (file_) {
            file_->commit();
            return;
        }
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            failStandardOutput();
    }

    bool isFile() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

private:
    [[noreturn]] void failStandardOutput()
    {
        const int error = errno;
        throw FileError(FileError::Kind::Write, "standard output",
                        error != 0 ? std::generic_category().message(error) : "write error");
    }

    std::string path_;
    std::unique_ptr<AtomicFileWriter> file_;
};

void decode(InputFormat format, const std::string& input, TelemetryState& state, DecoderHost& host)
{
    if (format == InputFormat::Kiss)
        ReadKissLog(input, state, host);
    else
        ReadSatnogsCsv(input, state, host);
}

std::string recordsText(int count)
{
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

} // namespace

int DecodeInput(const CliOptions& options, const std::string& input)
{
    // Files written are named on standard output, unless it carries the data;
    // also when a later output of the same input fails.
    std::vector<std::string> written;
    bool dataOnStandardOutput = false;
    auto nameWrittenFiles = [&] {
        if (!dataOnStandardOutput)
            for (const std::string& path : written)
                std::printf("%s has been written\n", path.c_str());
    };

    try {
        InputFile{input}; // an unreadable input is reported before any output is made

        std::optional<Output> csv;
        if (options.wantsCsv())
            csv.emplace(options.csvOut.value_or(ExportPathFor(input, "csv")), options);

        TelemetryState state;
        state.CurrentInputPath = input;
        state.RecordLimit = options.maxRecords;
        std::optional<TelemetryRecord> reported;
        // Records are written as they come, no limit on how many a file
        // gives, their text made and written on a second thread.
        std::optional<CsvPipeline> lines;
        if (csv) {
            csv->write(CsvHeaderLine());
            lines.emplace([&](std::string_view text) { csv->write(text); }, options.decimalSeparator);
        }
        state.Sink = [&](int n, const TelemetryRecord& record) {
            if (lines)
                lines->add(record);
            if (options.tlmRecord == n)
                reported = record;
        };

        CliHost host(options.satellite, options.log);
        decode(FormatOf(options, input), input, state, host);

        auto finish = [&](Output& output) {
            output.commit();
            if (output.isFile())
                written.push_back(output.path());
            else
                dataOnStandardOutput = true;
        };
        if (csv) {
            lines->finish();
            finish(*csv);
        }
        if (options.tlmRecord) {
            if (!reported) {
                nameWrittenFiles();
                const std::string limit =
                    host.ignoredBeacons() > 0 ? " (--max-records " + std::to_string(options.maxRecords) + ")" : "";
                std::fprintf(stderr, "mardo-decode: %s has no record %d: %s of %s decoded%s\n", input.c_str(),
                             *options.tlmRecord, recordsText(state.RecordCount).c_str(), options.satellite.c_str(),
                             limit.c_str());
                return 1;
            }
            Output tlm(options.tlmOut.value_or(ExportPathFor(input, "tlm")), options);
            tlm.write(TlmReportText(options.satellite, RecordValueTexts(*reported, options.decimalSeparator)));
            finish(tlm);
        }

        if (host.ignoredBeacons() > 0)
            std::fprintf(stderr, "mardo-decode: %s: %d more beacons of %s left out by --max-records %d\n",
                         input.c_str(), host.ignoredBeacons(), options.satellite.c_str(), options.maxRecords);
        nameWrittenFiles();
        return 0;
    } catch (const FileError& error) {
        nameWrittenFiles();
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        // Anything else still ends this input in order: the unwinding removes
        // a half-written temporary file, and the next input is decoded.
        nameWrittenFiles();
        std::fprintf(stderr, "mardo-decode: %s: %s\n", input.c_str(), error.what());
        return 1;
    }
}

} // namespace mardo::cli
