/*
 * Turns the command-line words into a CliOptions and rejects combinations that cannot run, using a
 * UsageError whose text is meant for the user. readWords walks the words against the Options
 * table, and each entry's apply function sets its field and checks any value that has a required
 * form. ParseCliOptions then runs the cross-option checks in a fixed order. It hands --fetch runs
 * to CheckFetchOptions, live runs to checkLive and file runs to checkFiles. Because these checks
 * run only after every word is read, the order of options on the line does not matter to them.
 */
#include "cli_options.h"
#include "fetch_options.h"

#include "sources/kiss_server.h"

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
    // from_chars reads base-10 digits with an optional leading minus and no spaces or plus sign.
    // "12x" stops early so ptr != end, "-1" with minimum 0 fails the bound, and a number beyond
    // int gives result_out_of_range; any of these gives nullopt.
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc{} || result.ptr != end || value < minimum)
        return std::nullopt;
    return value;
}

// One option: its name, whether a value follows it, and what it sets.
struct Option {
    std::string_view name;
    bool takesValue;
    // A plain function pointer: the captureless lambdas in Options convert to it, which lets the
    // table be constexpr.
    void (*apply)(CliOptions& options, const std::string& value);
};

InputFormat parseFormat(const std::string& format)
{
    // The match is exact and case-sensitive, so "KISS" or "SatNOGS" throws.
    if (format == "kiss")
        return InputFormat::Kiss;
    if (format == "satnogs")
        return InputFormat::Satnogs;
    throw UsageError("unknown format '" + format + "': use kiss or satnogs");
}

// A new option is one more line here (and its text in HelpText).
constexpr Option Options[] = {
    {"--help", false, [](CliOptions& o, const std::string&) { o.help = true; }},
    {"--version", false, [](CliOptions& o, const std::string&) { o.version = true; }},
    {"--satellite", true, [](CliOptions& o, const std::string& v) { o.satellite = v; }},
    {"--format", true, [](CliOptions& o, const std::string& v) { o.format = parseFormat(v); }},
    {"--csv", true, [](CliOptions& o, const std::string& v) { o.csvOut = v; }},
    {"--tlm", true,
     [](CliOptions& o, const std::string& v) {
         // Zero or a non-number leaves tlmRecord empty and throws. A later --tlm replaces an
         // earlier one.
         o.tlmRecord = parseNumber(v, 1);
         if (!o.tlmRecord)
             throw UsageError("--tlm needs a record number from 1 up, not '" + v + "'");
     }},
    {"--tlm-out", true, [](CliOptions& o, const std::string& v) { o.tlmOut = v; }},
    {"--max-records", true,
     [](CliOptions& o, const std::string& v) {
         // 0 is accepted and stands for no limit; a negative number or other text is rejected.
         const auto limit = parseNumber(v, 0);
         if (!limit)
             throw UsageError("--max-records needs a number from 0 up (0: no limit), not '" + v + "'");
         o.maxRecords = *limit;
     }},
    {"--decimal-comma", false, [](CliOptions& o, const std::string&) { o.decimalSeparator = ','; }},
    {"--log", false, [](CliOptions& o, const std::string&) { o.log = true; }},
    {"--kiss-tcp", true,
     [](CliOptions& o, const std::string& v) {
         // ParseKissServer only validates here; the text is stored exactly as given.
         if (!ParseKissServer(v))
             throw UsageError("--kiss-tcp needs HOST:PORT (port 1 to 65535), not '" + v + "'");
         o.kissTcp = v;
     }},
    {"--record", true, [](CliOptions& o, const std::string& v) { o.recordOut = v; }},
    {"--reconnect", false, [](CliOptions& o, const std::string&) { o.reconnect = true; }},
    {"--forward", false, [](CliOptions& o, const std::string&) { o.forward = true; }},
    {"--forward-others", false, [](CliOptions& o, const std::string&) { o.forwardOthers = true; }},
    {"--config", true, [](CliOptions& o, const std::string& v) { o.config = v; }},
    {"--fetch", true, [](CliOptions& o, const std::string& v) { o.fetch = v; }},
    {"--since", true, [](CliOptions& o, const std::string& v) { o.since = v; }},
    {"--until", true, [](CliOptions& o, const std::string& v) { o.until = v; }},
    {"--out", true, [](CliOptions& o, const std::string& v) { o.out = v; }},
    {"--no-decode", false, [](CliOptions& o, const std::string&) { o.noDecode = true; }},
    {"--overview", false, [](CliOptions& o, const std::string&) { o.overview = true; }},
    {"--overview-csv", true, [](CliOptions& o, const std::string& v) { o.overviewCsv = v; }},
    {"--quiet", false, [](CliOptions& o, const std::string&) { o.quiet = true; }},
    {"--limits", true, [](CliOptions& o, const std::string& v) { o.limitsFile = v; }},
    {"--alarms", false, [](CliOptions& o, const std::string&) { o.alarms = true; }},
    {"--fail-on", true,
     [](CliOptions& o, const std::string& v) {
         // Only these two lowercase words are accepted. Without --fail-on, failOn keeps its
         // default, which checkLimitsUse compares with FailOn::Never.
         if (v == "red")
             o.failOn = CliOptions::FailOn::Red;
         else if (v == "yellow")
             o.failOn = CliOptions::FailOn::Yellow;
         else
             throw UsageError("--fail-on needs red or yellow, not '" + v + "'");
     }},
};

const Option& optionNamed(const std::string& name)
{
    // A linear search by full name, after readWords has cut off any "=value". A prefix such as
    // "--sat" is not accepted.
    for (const Option& option : Options)
        if (option.name == name)
            return option;
    throw UsageError("unknown option '" + name + "' (see --help)");
}

// Every word in order: options with their values ("--name value" or
// "--name=value"), the rest inputs; after "--" all are inputs.
void readWords(const std::vector<std::string>& arguments, CliOptions& options)
{
    // Once "--" is seen, every later word is an input, including "-h" and "--help".
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string word = arguments[i];
        if (!optionsEnded && word == "-h")
            word = "--help";
        // A lone "-" (standard input) and single-dash words such as "-x" are inputs, not options.
        // Only "-h" is mapped to an option, and only before "--".
        if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            options.inputs.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> value;
        // Splits at the first '=': "--csv=a=b.csv" gives the name "--csv" and the value "a=b.csv".
        if (const auto equals = word.find('='); equals != std::string::npos) {
            value = word.substr(equals + 1);
            word.resize(equals);
        }
        const Option& option = optionNamed(word);
        if (!option.takesValue && value)
            throw UsageError(word + " takes no value");
        // The next word is taken as the value whatever it looks like, so "--csv --log" writes the
        // CSV to a file named "--log".
        if (option.takesValue && !value) {
            if (i + 1 >= arguments.size())
                throw UsageError(word + " needs a value");
            value = arguments[++i];
        }
        // Options without a value receive an empty string and ignore it. For a repeated option
        // that assigns a field, the last value wins.
        option.apply(options, value.value_or(std::string{}));
    }
}

// Limits are checked on decoded records: a run that decodes none does not take them.
void checkLimitsUse(const CliOptions& options)
{
    // decodes() decides. When it is false, the first of --limits, --alarms and --fail-on that was
    // given is named, in that order.
    if (options.decodes())
        return;
    const char* const option = options.limitsFile                            ? "--limits"
                               : options.alarms                              ? "--alarms"
                               : options.failOn != CliOptions::FailOn::Never ? "--fail-on"
                                                                             : nullptr;
    // With --fetch the text blames --no-decode; otherwise it points to --forward without --csv.
    if (option)
        throw UsageError(std::string(option) + " checks decoded records: " +
                         (options.fetch ? "not with --no-decode" : "--forward decodes its inputs only with --csv OUT"));
}

void checkLive(const CliOptions& options)
{
    // The overview test comes before the input test, so --overview given with input files is
    // reported as an overview error.
    if (options.wantsOverview())
        throw UsageError("--overview reads input files, not --kiss-tcp");
    if (!options.inputs.empty())
        throw UsageError("--kiss-tcp reads from the server: no input file too");
    if (options.tlmRecord)
        throw UsageError("--kiss-tcp writes no TLM report");
    if (options.recordOut == "-")
        throw UsageError("--record -: the recording needs a file");
    // An unset --record equals an unset --csv, because two empty optionals compare equal. Testing
    // recordOut first keeps that case from being reported as the same file.
    if (options.recordOut && options.recordOut == options.csvOut)
        throw UsageError("--csv and --record name the same file '" + *options.recordOut + "'");
}

// No file name to take the format and the output names from.
void checkStandardInput(const CliOptions& options)
{
    // Counts the words equal to StandardInput; a second one would read the same stream again.
    const auto readers = std::count(options.inputs.begin(), options.inputs.end(), StandardInput);
    if (readers == 0)
        return;
    if (readers > 1)
        throw UsageError("standard input (-) can be read only once");
    // Standard input has no name from which to take the format or an output name. So --format is
    // required, --csv is required when wantsCsv() says a CSV is written, and --tlm-out is required
    // with --tlm.
    if (!options.format)
        throw UsageError("reading standard input (-) needs --format kiss or satnogs");
    if (options.wantsCsv() && !options.csvOut)
        throw UsageError("reading standard input (-) needs --csv OUT (\"-\": standard output)");
    if (options.tlmRecord && !options.tlmOut)
        throw UsageError("reading standard input (-) needs --tlm-out OUT (\"-\": standard output)");
}

// Forwarding from files: the beacons go to the server, not into a report.
void checkForwardFiles(const CliOptions& options)
{
    // Forwarding reads input files, so an empty input list is refused here, before the generic "no
    // input file" message.
    if (options.inputs.empty())
        throw UsageError("--forward needs input files, or --kiss-tcp HOST:PORT");
    if (options.tlmRecord)
        throw UsageError("--forward writes no TLM report");
    if (std::count(options.inputs.begin(), options.inputs.end(), StandardInput) > 0)
        throw UsageError("--forward reads files, not standard input (-)");
}

void checkFiles(const CliOptions& options)
{
    // The forwarding checks run first, so their messages win over the general ones below.
    if (options.forward)
        checkForwardFiles(options);
    // --record and --reconnect belong only to live runs. When both are given, --record is named.
    if (options.recordOut || options.reconnect)
        throw UsageError(std::string(options.recordOut ? "--record" : "--reconnect") + " needs --kiss-tcp HOST:PORT");
    if (options.inputs.empty())
        throw UsageError("no input file given (see --help)");
    if (options.tlmOut && !options.tlmRecord)
        throw UsageError("--tlm-out needs --tlm N, the record to report");
    checkStandardInput(options);
    // Both outputs going to standard output would mix in one stream.
    if (options.csvOut == "-" && options.tlmOut == "-")
        throw UsageError("--csv and --tlm-out cannot both be standard output");
    // csvOut must be set here too, because two unset optionals compare equal.
    if (options.csvOut && options.csvOut == options.tlmOut)
        throw UsageError("--csv and --tlm-out name the same file '" + *options.csvOut +
                         "': the report would replace the CSV");
    // The format of every file is known before the first input is decoded.
    // A pipe, a FIFO or a device gives its first bytes once: it is known when
    // its turn comes.
    if (options.format)
        return;
    // With an error_code, status does not throw. A missing file gives not_found and goes on to the
    // name and content checks. Other failures give none and are skipped, like pipes, FIFOs,
    // devices and folders.
    for (const std::string& input : options.inputs) {
        std::error_code error;
        const auto type = std::filesystem::status(input, error).type();
        const bool sniffable =
            type == std::filesystem::file_type::regular || type == std::filesystem::file_type::not_found;
        // Failing here stops the run before any input is decoded. A "-" never gets this far
        // without --format, because checkStandardInput has already required it.
        if (input != StandardInput && sniffable && !FormatOfName(input) && !SniffFormat(input))
            throw UsageError(UnknownFormatText(input));
    }
}

} // namespace

CliOptions ParseCliOptions(const std::vector<std::string>& arguments)
{
    CliOptions options;
    readWords(arguments, options);
    // help and version return before any combination check, so "--help --kiss-tcp h:1 a.kss" still
    // shows the help. Unknown options and bad values have already thrown in readWords.
    if (options.help || options.version)
        return options;
    // --alarms prints its lines on standard output. That stream would be shared with a CSV or TLM
    // report sent to "-", or with a live run's rows, which go there when --csv is not given.
    if (options.alarms && (options.csvOut == "-" || options.tlmOut == "-" || (options.kissTcp && !options.csvOut)))
        throw UsageError("--alarms writes to standard output: give --csv and --tlm-out a file");
    checkLimitsUse(options);
    // A --fetch run is checked by CheckFetchOptions alone and skips the live and file checks
    // below.
    if (options.fetch) {
        CheckFetchOptions(options);
        return options;
    }
    // These four options only apply to a fetch, which has already returned above.
    if (options.since || options.until || options.out || options.noDecode)
        throw UsageError("--since, --until, --out and --no-decode need --fetch CALL");
    if (options.forwardOthers && !options.forward)
        throw UsageError("--forward-others needs --forward");
    // --kiss-tcp decides between the live checks and the file checks; a run is one or the other.
    if (options.kissTcp)
        checkLive(options);
    else
        checkFiles(options);
    return options;
}

std::string UnknownFormatText(const std::string& input)
{
    // Shared by checkFiles and AddFilesToArchive, so both report an unknown format in the same
    // words.
    return "cannot tell the format of '" + input +
           "' from its extension or its first bytes: give --format kiss or satnogs";
}

std::string HelpText()
{
    // A raw string: the quotes and line breaks appear as written, and the text ends with a
    // newline.
    return R"(Usage: mardo-decode [OPTIONS] INPUT...
       mardo-decode --kiss-tcp HOST:PORT [--csv OUT] [--record FILE.kss] [--reconnect] [--forward]
       mardo-decode --forward [--forward-others] [--csv OUT] INPUT...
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
  --forward-others    with --forward, also send the frames of a SatNOGS
                      export that other stations heard (its fourth column
                      names another station than STATION_CALLSIGN)
  --fetch CALL        fetch the frames of satellite CALL from SatNOGS DB
                      (SATNOGS_DB_URL, SATNOGS_API_KEY and NORAD_CALL in
                      conf.ini) received from --since to --until (default:
                      now) into the SatNOGS export --out FILE.csv, then decode
                      it to FILE-decoded.csv unless --no-decode; WHEN is
                      YYYY-MM-DD (midnight) or YYYY-MM-DDTHH:MM:SS, UTC. A
                      fetch that fails or is stopped keeps what came in
                      FILE.csv.partial (exit status 1)
  --config FILE       read FILE instead of conf.ini
  --limits FILE       check every value against the limits in FILE (default:
                      limits.ini beside the program when conf.ini is there, else
                      $XDG_CONFIG_HOME/mardo-telemetry/limits.ini, when it exists);
                      the summary line counts the records out of limits. Every
                      run that decodes checks them: files, --kiss-tcp, --fetch,
                      --forward with --csv
  --alarms            one line on standard output per record and channel out of
                      its yellow or red band, as the records are decoded
  --fail-on LEVEL     red or yellow: end with exit status 3 when a record is out
                      of that band (or worse), after all outputs are written
  --overview          one line per satellite on standard output for all inputs
                      together: beacons, the newest one's receive time and
                      values; no CSV per input unless --csv is given
  --overview-csv OUT  write that overview as CSV to OUT ("-": standard output)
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
be written (or has no record N), 2 a usage error, 3 a record out of limits
with --fail-on (when nothing else failed).
)";
}

} // namespace mardo::cli
