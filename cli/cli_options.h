#pragma once

#include "sources/input_format.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mardo::cli {

using mardo::InputFormat;

struct CliOptions {
    std::string satellite = "T1OFK";
    std::optional<InputFormat> format; // from each input's extension when not given
    std::optional<std::string> csvOut; // "-" is standard output
    std::optional<int> tlmRecord;      // 1-based record number
    std::optional<std::string> tlmOut; // "-" is standard output
    int maxRecords = 1000;             // 0: no limit
    char decimalSeparator = '.';
    bool log = false;   // the readers' diagnostic log to standard error
    bool quiet = false; // no summary line per input
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;
    // Live reception: "HOST:PORT" of a KISS TCP server instead of inputs.
    std::optional<std::string> kissTcp;
    std::optional<std::string> recordOut; // the live stream kept as a KISS log
    bool reconnect = false;               // retry a refused or dropped connection
    // Beacons to SatNOGS DB: live ones with --kiss-tcp, else those of the inputs.
    bool forward = false;
    bool forwardOthers = false;        // also the frames of a SatNOGS export that other stations heard
    std::optional<std::string> config; // conf.ini to read instead of the usual one
    // Limits: the file (else limits.ini where conf.ini would be found), one
    // line per value out of them on standard output, exit status 3 for them.
    std::optional<std::string> limitsFile;
    bool alarms = false;
    enum class FailOn { Never, Yellow, Red } failOn = FailOn::Never;
    // A satellite's frames fetched from SatNOGS DB into an export, then decoded.
    std::optional<std::string> fetch; // the call sign
    std::optional<std::string> since; // YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, UTC
    std::optional<std::string> until; // default: now
    std::optional<std::string> out;   // the export to write
    bool noDecode = false;
    // One line per satellite of all inputs together (standard output), or
    // its CSV to a file.
    bool overview = false;
    std::optional<std::string> overviewCsv;

    bool wantsOverview() const { return overview || overviewCsv.has_value(); }

    // Whether the run decodes records, which the limits are checked on: a
    // fetch unless --no-decode, forwarding from files only with --csv.
    bool decodes() const { return fetch ? !noDecode : !forward || kissTcp || csvOut; }

    // The CSV is written unless only a TLM report was asked for.
    // With an overview, only when asked for.
    bool wantsCsv() const { return csvOut.has_value() || (!tlmRecord.has_value() && !wantsOverview()); }
};

// A command line that cannot be run; what() is the one line to show.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Throws UsageError.
CliOptions ParseCliOptions(const std::vector<std::string>& arguments);

// An input that stands for standard input.
constexpr std::string_view StandardInput = "-";

// Said when neither --format nor an input's extension (.kss and .kiss, .csv,
// any case) nor its first bytes tell its format.
std::string UnknownFormatText(const std::string& input);

std::string HelpText();

} // namespace mardo::cli
