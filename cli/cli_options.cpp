#include "cli_options.h"

#include "format_sniffing.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>

namespace mardo::cli {

namespace {

// A whole number from minimum up, the whole text and nothing else.
std::optional<int> parseNumber(const std::string& text, int minimum)
{
    int value = 0;
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc{} || result.ptr != end || value < minimum)
        return std::nullopt;
    return value;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return text;
}

} // namespace

CliOptions ParseCliOptions(const std::vector<std::string>& arguments)
{
    CliOptions options;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (!optionsEnded && argument == "-h")
            argument = "--help";
        if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            options.inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }

        // "--name value" or "--name=value".
        std::optional<std::string> inlineValue;
        if (const auto equals = argument.find('='); equals != std::string::npos) {
            inlineValue = argument.substr(equals + 1);
            argument.resize(equals);
        }
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= arguments.size())
                throw UsageError(argument + " needs a value");
            return arguments[++i];
        };
        auto noValue = [&]() {
            if (inlineValue)
                throw UsageError(argument + " takes no value");
        };

        if (argument == "--help") {
            noValue();
            options.help = true;
        } else if (argument == "--version") {
            noValue();
            options.version = true;
        } else if (argument == "--satellite") {
            options.satellite = value();
        } else if (argument == "--format") {
            const std::string format = value();
            if (format == "kiss")
                options.format = InputFormat::Kiss;
            else if (format == "satnogs")
                options.format = InputFormat::Satnogs;
            else
                throw UsageError("unknown format '" + format + "': use kiss or satnogs");
        } else if (argument == "--csv") {
            options.csvOut = value();
        } else if (argument == "--tlm") {
            const std::string number = value();
            options.tlmRecord = parseNumber(number, 1);
            if (!options.tlmRecord)
                throw UsageError("--tlm needs a record number from 1 up, not '" + number + "'");
        } else if (argument == "--tlm-out") {
            options.tlmOut = value();
        } else if (argument == "--max-records") {
            const std::string number = value();
            const auto limit = parseNumber(number, 0);
            if (!limit)
                throw UsageError("--max-records needs a number from 0 up (0: no limit), not '" + number + "'");
            options.maxRecords = *limit;
        } else if (argument == "--decimal-comma") {
            noValue();
            options.decimalSeparator = ',';
        } else if (argument == "--log") {
            noValue();
            options.log = true;
        } else if (argument == "--quiet") {
            noValue();
            options.quiet = true;
        } else {
            throw UsageError("unknown option '" + argument + "' (see --help)");
        }
    }

    if (options.help || options.version)
        return options;
    if (options.inputs.empty())
        throw UsageError("no input file given (see --help)");
    if (options.tlmOut && !options.tlmRecord)
        throw UsageError("--tlm-out needs --tlm N, the record to report");
    if (const auto readers = std::count(options.inputs.begin(), options.inputs.end(), StandardInput); readers > 0) {
        // No file name to take the format and the output names from.
        if (readers > 1)
            throw UsageError("standard input (-) can be read only once");
        if (!options.format)
            throw UsageError("reading standard input (-) needs --format kiss or satnogs");
        if (options.wantsCsv() && !options.csvOut)
            throw UsageError("reading standard input (-) needs --csv OUT (\"-\": standard output)");
        if (options.tlmRecord && !options.tlmOut)
            throw UsageError("reading standard input (-) needs --tlm-out OUT (\"-\": standard output)");
    }
    if (options.csvOut == "-" && options.tlmOut == "-")
        throw UsageError("--csv and --tlm-out cannot both be standard output");
    if (options.csvOut && options.csvOut == options.tlmOut)
        throw UsageError("--csv and --tlm-out name the same file '" + *options.csvOut +
                         "': the report would replace the CSV");
    for (const std::string& input : options.inputs)
        FormatOf(options, input); // every input is known before the first is decoded
    return options;
}

InputFormat FormatOf(const CliOptions& options, const std::string& input)
{
    if (options.format)
        return *options.format;
    const std::string extension = lowerCase(std::filesystem::path(input).extension().string());
    if (extension == ".kss" || extension == ".kiss")
        return InputFormat::Kiss;
    if (extension == ".csv")
        return InputFormat::Satnogs;
    if (const auto format = SniffFormat(input))
        return *format;
    throw UsageError("cannot tell the format of '" + input +
                     "' from its extension or its first bytes: give --format kiss or satnogs");
}

std::string HelpText()
{
    return R"(Usage: mardo-decode [OPTIONS] INPUT...

Decodes the telemetry beacons of one MARDO satellite from KISS logs (.kss,
.kiss) and SatNOGS CSV exports (.csv) and writes the CSV export of each input,
or the TLM report of one record. Several inputs are decoded one after the
other, each on its own, each with its outputs beside it, and each gets one
summary line on standard error. INPUT "-" is standard input; it needs --format
and --csv (or --tlm-out).

Options:
  --satellite CALL    source call sign of the beacons to keep (default T1OFK)
  --format FORMAT     kiss or satnogs; by default .kss and .kiss are kiss, .csv
                      satnogs, and any other file is known by its first bytes
  --csv OUT           write the CSV export to OUT ("-": standard output);
                      default: beside the input, named like it with .csv
  --tlm N             write the TLM report of record N (1 is the first record);
                      without --csv only the report is written
  --tlm-out OUT       write the TLM report to OUT ("-": standard output);
                      default: beside the input, named like it with .tlm
  --max-records N     keep at most N records per input, as the window does
                      (default 1000; 0: no limit)
  --decimal-comma     write decimal numbers with "," instead of "."
  --log               copy the readers' diagnostic log to standard error
  --quiet             no summary line per input on standard error
  --help              show this text
  --version           show the version

An output is never written over an input file. A file named like its input
(satnogs-1234.csv) gets the name satnogs-1234-decoded.csv. Outputs of one run
never replace each other: an input whose output file another input of the run
has written is not decoded (exit status 1); standard output takes the texts of
several inputs one after the other.

Exit status: 0 success, 1 an input could not be read or an output could not
be written (or has no record N), 2 a usage error.
)";
}

} // namespace mardo::cli
