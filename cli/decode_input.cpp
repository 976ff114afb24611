#include "decode_input.h"

#include "cli_host.h"
#include "csv_pipeline.h"
#include "open_input.h"
#include "output_target.h"
#include "summary_line.h"

#include "core/file_error.h"
#include "export/csv_export.h"
#include "export/output_path.h"
#include "export/tlm_report.h"
#include "sources/input_file.h"
#include "sources/read_input.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace mardo::cli {

namespace {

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

std::string recordsText(int count)
{
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

// One input's way from its bytes to its outputs, with the line that sums it
// up: printed once an output of the input is written, also when a later
// output of it fails.
class InputRun {
public:
    InputRun(const CliOptions& options, const std::string& input, OutputClaims& claims, AlarmWatch* alarms,
             BeaconTap* overview, ByteSource* opened = nullptr, FrameTap* frames = nullptr)
        : options_(options), input_(input), name_(input == StandardInput ? StandardInputName : input),
          paths_(outputPaths(options, input)), claims_(claims), alarms_(alarms), overview_(overview), opened_(opened),
          frames_(frames)
    {
    }

    // The exit status of the input: 0, or 1 with one line on standard error.
    int run()
    {
        if (const auto replaced = collision(paths_, claims_)) {
            std::fprintf(stderr,
                         "mardo-decode: %s is not decoded: its output %s would replace the one written for %s\n",
                         name_.c_str(), replaced->first.c_str(), replaced->second.c_str());
            return 1;
        }
        for (const auto& path : {paths_.csv, paths_.tlm})
            if (path && *path != StandardOutput && IsFolderPath(*path)) {
                std::fprintf(stderr, "mardo-decode: %s is a folder\n", path->c_str());
                return 1;
            }
        try {
            if (!openInput())
                return 2;
            decodeWithCsv();
            if (options_.tlmRecord && !writeTlmReport())
                return 1;
            printSummary();
            reportIgnoredBeacons();
            return 0;
        } catch (const FileError& error) {
            printSummary();
            std::fprintf(stderr, "mardo-decode: %s\n", error.what());
            return 1;
        } catch (const NotAnInputFile& error) {
            std::fprintf(stderr, "mardo-decode: %s\n", error.what());
            return 1;
        } catch (const std::exception& error) {
            // Anything else still ends this input in order: the unwinding removes
            // a half-written temporary file, and the next input is decoded.
            printSummary();
            std::fprintf(stderr, "mardo-decode: %s: %s\n", name_.c_str(), error.what());
            return 1;
        }
    }

private:
    // Opens the input once and knows its format: by --format, its name or
    // else its first bytes, which stay to be decoded. False, with the reason
    // said, when nothing tells the format.
    bool openInput()
    {
        if (opened_) {
            format_ = InputFormat::Kiss;
            return true;
        }
        std::optional<InputFormat> format = options_.format;
        if (!format && input_ != StandardInput)
            format = FormatOfName(input_);
        source_ = OpenInput(input_, !format || format == InputFormat::Satnogs || options_.log);
        if (!format)
            format = SniffedFormat(*source_);
        if (!format) {
            std::fprintf(stderr, "mardo-decode: %s\n", UnknownFormatText(input_).c_str());
            return false;
        }
        format_ = *format;
        return true;
    }

    // Decodes the input, its records written to the CSV as they come: no
    // limit on how many a file gives, their text made and written on a
    // second thread.
    void decodeWithCsv()
    {
        std::optional<OutputTarget> csv;
        std::optional<CsvPipeline> lines;
        if (paths_.csv) {
            csv.emplace(*paths_.csv, options_);
            csv->write(CsvHeaderLine());
            lines.emplace([&](std::string_view text) { csv->write(text); }, options_.decimalSeparator);
        }

        TelemetryState state;
        state.CurrentInputPath = input_;
        state.recordLimit = options_.maxRecords;
        state.allBeacons = overview_;
        state.allFrames = frames_;
        if (alarms_)
            alarms_->beginInput();
        state.sink = [&](int n, const TelemetryRecord& record) {
            if (lines)
                lines->add(record);
            if (alarms_)
                alarms_->check(record);
            if (options_.tlmRecord == n)
                reported_ = record;
        };
        CliHost host(options_.satellite, options_.log);
        // The name is the one the user gave, where the readers show one.
        ReadInput(format_, opened_ ? *opened_ : *source_, name_, state, host);

        ignoredBeacons_ = host.ignoredBeacons();
        summary_ = InputSummary{name_, format_, state.RecordCount, options_.satellite, host.sourceCounts(),
                                {},    false,   std::nullopt};
        if (alarms_) {
            alarms_->flush();
            summary_->outOfLimits = alarms_->counts();
        }
        if (csv) {
            lines->finish();
            finish(*csv);
        }
    }

    // False, with the reason said, when the input has no such record.
    bool writeTlmReport()
    {
        if (!reported_) {
            printSummary();
            const std::string limit =
                ignoredBeacons_ > 0 ? " (--max-records " + std::to_string(options_.maxRecords) + ")" : "";
            std::fprintf(stderr, "mardo-decode: %s has no record %d: %s of %s decoded%s\n", name_.c_str(),
                         *options_.tlmRecord, recordsText(summary_->records).c_str(), options_.satellite.c_str(),
                         limit.c_str());
            return false;
        }
        OutputTarget tlm(*paths_.tlm, options_);
        tlm.write(TlmReportText(options_.satellite, RecordValueTexts(*reported_, options_.decimalSeparator)));
        finish(tlm);
        return true;
    }

    void finish(OutputTarget& output)
    {
        output.commit();
        if (output.isFile())
            claims_.claim(output.path(), name_);
        summary_->outputs.push_back(output.isFile() ? output.path() : "standard output");
    }

    void printSummary() const
    {
        if (summary_ && (!summary_->outputs.empty() || options_.alarms) && !options_.quiet)
            std::fprintf(stderr, "%s\n", SummaryLine(*summary_).c_str());
    }

    void reportIgnoredBeacons() const
    {
        if (ignoredBeacons_ > 0)
            std::fprintf(stderr, "mardo-decode: %s: %d more beacons of %s left out by --max-records %d\n",
                         name_.c_str(), ignoredBeacons_, options_.satellite.c_str(), options_.maxRecords);
    }

    const CliOptions& options_;
    const std::string& input_;
    const std::string name_;
    InputFormat format_ = InputFormat::Kiss;
    std::unique_ptr<InputFile> source_;
    const OutputPaths paths_;
    OutputClaims& claims_;
    AlarmWatch* alarms_;
    BeaconTap* overview_;
    ByteSource* opened_;
    FrameTap* frames_;
    std::optional<InputSummary> summary_;
    std::optional<TelemetryRecord> reported_;
    int ignoredBeacons_ = 0;
};

} // namespace

int DecodeInput(const CliOptions& options, const std::string& input, OutputClaims& claims, AlarmWatch* alarms,
                BeaconTap* overview, FrameTap* frames)
{
    return InputRun(options, input, claims, alarms, overview, nullptr, frames).run();
}

int DecodeKissSource(const CliOptions& options, const std::string& name, ByteSource& source, OutputClaims& claims,
                     AlarmWatch* alarms, BeaconTap* overview)
{
    return InputRun(options, name, claims, alarms, overview, &source).run();
}

} // namespace mardo::cli
