#include "decode_input.h"

#include "cli_host.h"
#include "csv_pipeline.h"
#include "standard_input.h"
#include "summary_line.h"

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
            if (input != StandardInput)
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

// The outputs an input would write: the CSV export and the TLM report.
struct OutputPaths {
    std::optional<std::string> csv;
    std::optional<std::string> tlm;
};

OutputPaths outputPaths(const CliOptions& options, const std::string& input)
{
    OutputPaths paths;
    if (options.wantsCsv())
        paths.csv = options.csvOut ? *options.csvOut : ExportPathFor(input, "csv");
    if (options.tlmRecord)
        paths.tlm = options.tlmOut ? *options.tlmOut : ExportPathFor(input, "tlm");
    return paths;
}

// The file of another input of this run that input would replace, with that input.
std::optional<std::pair<std::string, std::string>> collision(const OutputPaths& paths, const OutputClaims& claims)
{
    for (const auto& path : {paths.csv, paths.tlm})
        if (path && *path != StandardOutput)
            if (auto owner = claims.ownerOf(*path))
                return std::pair{*path, *owner};
    return std::nullopt;
}

void decode(InputFormat format, const std::string& input, InputFile* standardInput, TelemetryState& state,
            DecoderHost& host)
{
    if (standardInput && format == InputFormat::Kiss)
        ReadKissLog(*standardInput, state, host);
    else if (standardInput)
        ReadSatnogsCsv(*standardInput, StandardInputName, state, host);
    else if (format == InputFormat::Kiss)
        ReadKissLog(input, state, host);
    else
        ReadSatnogsCsv(input, state, host);
}

std::string recordsText(int count)
{
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

} // namespace

int DecodeInput(const CliOptions& options, const std::string& input, OutputClaims& claims)
{
    const bool fromStandardInput = input == StandardInput;
    const std::string name = fromStandardInput ? StandardInputName : input;
    const InputFormat format = FormatOf(options, input);

    const OutputPaths paths = outputPaths(options, input);
    if (const auto replaced = collision(paths, claims)) {
        std::fprintf(stderr, "mardo-decode: %s is not decoded: its output %s would replace the one written for %s\n",
                     name.c_str(), replaced->first.c_str(), replaced->second.c_str());
        return 1;
    }

    // One line on standard error sums the input up once an output of it is
    // written, also when a later output of it fails.
    std::optional<InputSummary> summary;
    auto printSummary = [&] {
        if (summary && !summary->outputs.empty() && !options.quiet)
            std::fprintf(stderr, "%s\n", SummaryLine(*summary).c_str());
    };

    try {
        // An unreadable input is reported before any output is made.
        std::unique_ptr<InputFile> standardInput;
        if (fromStandardInput)
            standardInput = OpenStandardInput(format == InputFormat::Satnogs || options.log);
        else
            InputFile{input};

        std::optional<Output> csv;
        if (paths.csv)
            csv.emplace(*paths.csv, options);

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
        decode(format, input, standardInput.get(), state, host);

        auto finish = [&](Output& output) {
            output.commit();
            if (output.isFile())
                claims.claim(output.path(), name);
            summary->outputs.push_back(output.isFile() ? output.path() : "standard output");
        };
        summary = InputSummary{name, format, state.RecordCount, options.satellite, host.sourceCounts(), {}};
        if (csv) {
            lines->finish();
            finish(*csv);
        }
        if (options.tlmRecord) {
            if (!reported) {
                printSummary();
                const std::string limit =
                    host.ignoredBeacons() > 0 ? " (--max-records " + std::to_string(options.maxRecords) + ")" : "";
                std::fprintf(stderr, "mardo-decode: %s has no record %d: %s of %s decoded%s\n", name.c_str(),
                             *options.tlmRecord, recordsText(state.RecordCount).c_str(), options.satellite.c_str(),
                             limit.c_str());
                return 1;
            }
            Output tlm(*paths.tlm, options);
            tlm.write(TlmReportText(options.satellite, RecordValueTexts(*reported, options.decimalSeparator)));
            finish(tlm);
        }

        printSummary();
        if (host.ignoredBeacons() > 0)
            std::fprintf(stderr, "mardo-decode: %s: %d more beacons of %s left out by --max-records %d\n",
                         name.c_str(), host.ignoredBeacons(), options.satellite.c_str(), options.maxRecords);
        return 0;
    } catch (const FileError& error) {
        printSummary();
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        // Anything else still ends this input in order: the unwinding removes
        // a half-written temporary file, and the next input is decoded.
        printSummary();
        std::fprintf(stderr, "mardo-decode: %s: %s\n", name.c_str(), error.what());
        return 1;
    }
}

} // namespace mardo::cli
