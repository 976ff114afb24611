#include "cli_options.h"
#include "fetch_options.h"

#include <algorithm>
#include <charconv>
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
        } else if (argument == "--kiss-tcp") {
            options.kissTcp = value();
            ParseHostPort(*options.kissTcp);
        } else if (argument == "--record") {
            options.recordOut = value();
        } else if (argument == "--reconnect") {
            noValue();
            options.reconnect = true;
        } else if (argument == "--forward") {
            noValue();
            options.forward = true;
        } else if (argument == "--config") {
            options.config = value();
        } else if (argument == "--fetch") {
            options.fetch = value();
        } else if (argument == "--since") {
            options.since = value();
        } else if (argument == "--until") {
            options.until = value();
        } else if (argument == "--out") {
            options.out = value();
        } else if (argument == "--no-decode") {
            noValue();
            options.noDecode = true;
        } else if (argument == "--quiet") {
            noValue();
            options.quiet = true;
        } else {
            throw UsageError("unknown option '" + argument + "' (see --help)");
        }
    }

    if (options.help || options.version)
        return options;
    if (options.fetch) {
        CheckFetchOptions(options);
        return options;
    }
    if (options.since || options.until || options.out || options.noDecode)
        throw UsageError("--since, --until, --out and --no-decode need --fetch CALL");
    if (options.kissTcp) {
        if (!options.inputs.empty())
            throw UsageError("--kiss-tcp reads from the server: no input file too");
        if (options.tlmRecord)
            throw UsageError("--kiss-tcp writes no TLM report");
        if (options.recordOut && options.recordOut == options.csvOut)
            throw UsageError("--csv and --record name the same file '" + *options.recordOut + "'");
        return options;
    }
    if (options.forward) {
        if (options.inputs.empty())
            throw UsageError("--forward needs input files, or --kiss-tcp HOST:PORT");
        if (options.tlmRecord)
            throw UsageError("--forward writes no TLM report");
        if (std::count(options.inputs.begin(), options.inputs.end(), StandardInput) > 0)
            throw UsageError("--forward reads files, not standard input (-)");
    }
    if (options.recordOut || options.reconnect)
        throw UsageError(std::string(options.recordOut ? "--record" : "--reconnect") + " needs --kiss-tcp HOST:PORT");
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

HostPort ParseHostPort(const std::string& text)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || !parseNumber(text.substr(colon + 1), 1) ||
        *parseNumber(text.substr(colon + 1), 1) > 65535)
        throw UsageError("--kiss-tcp needs HOST:PORT (port 1 to 65535), not '" + text + "'");
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') // [::1]:8001
        host = host.substr(1, host.size() - 2);
    return {host, text.substr(colon + 1)};
}

InputFormat FormatOf(const CliOptions& options, const std::string& input)
{
    if (options.format)
        return *options.format;
    if (const auto format = FormatOfFile(input))
        return *format;
    throw UsageError("cannot tell the format of '" + input +
                     "' from its extension or its first bytes: give --format kiss or satnogs");
}

std::string HelpText()
{
    return R"(Usage: mardo-decode [OPTIONS] INPUT...
       mardo-decode --kiss-tcp HOST:PORT [--csv OUT] [--record FILE.kss] [--reconnect] [--forward]
       mardo-decode --forward [--csv OUT] INPUT...
       mardo-decode --fetch CALL --since WHEN [--until WHEN] --out FILE.csv [--no-decode]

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
  --kiss-tcp HOST:PORT  decode live from a KISS TCP server (Dire Wolf: 8001,
                      gr-satellites: 8100): one CSV row per beacon as it
                      arrives, to standard output or to --csv OUT (a new file)
  --record FILE       keep every frame received, with its arrival time, as a
                      KISS log (a new file; reconnections append to it)
  --reconnect         retry a refused or dropped connection after 1, 2, 4 ...
                      30 s; without it the run ends when the server closes
  --forward           send the beacons of every MARDO satellite that has a
                      NORAD number in conf.ini to SatNOGS DB (SIDS_URL): live
                      ones with --kiss-tcp as they arrive, else those of the
                      inputs with their receive times (no CSV unless --csv);
                      what the server has not taken waits in the outbox for
                      the next run
  --fetch CALL        fetch the frames of satellite CALL from SatNOGS DB
                      (SATNOGS_DB_URL, SATNOGS_API_KEY and NORAD_CALL in
                      conf.ini) received from --since to --until (default:
                      now) into the SatNOGS export --out FILE.csv, then decode
                      it to FILE-decoded.csv unless --no-decode; WHEN is
                      YYYY-MM-DD (midnight) or YYYY-MM-DDTHH:MM:SS, UTC. A
                      fetch that fails or is stopped keeps what came in
                      FILE.csv.partial (exit status 1)
  --config FILE       read FILE instead of conf.ini
  --log               copy the readers' diagnostic log to standard error
  --quiet             no summary line per input on standard error
  --help              show this text
  --version           show the version

An output is never written over an input file. A file named like its input
(satnogs-1234.csv) gets the name satnogs-1234-decoded.csv. Outputs of one run
never replace each other: an input whose output file another input of the run
has written is not decoded (exit status 1); standard output takes the texts of
several inputs one after the other.

A live run ends at Ctrl-C or SIGTERM with whole files and exit status 0.

A forwarding run from files ends when every frame is accepted or refused by
the server, or the server has failed three attempts in a row; exit status 1
when frames wait in the outbox then.

Exit status: 0 success, 1 an input could not be read or an output could not
be written (or has no record N), 2 a usage error.
)";
}

} // namespace mardo::cli
