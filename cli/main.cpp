// mardo-decode: the command-line decoder over the same decoding library as the window.

#include "cli_options.h"
#include "decode_input.h"
#include "fetch_run.h"
#include "forward_files.h"
#include "kiss_tcp_run.h"
#include "limit_alarms.h"
#include "output_target.h"
#include "overview_channels.h"
#include "overview_text.h"
#include "program_directory.h"

#include "core/file_error.h"

#include "export/pending_files.h"

#include "mardo_version.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The overview of all inputs: its lines on standard output, or its CSV.
int WriteOverview(const mardo::ConstellationOverview& overview, const mardo::cli::CliOptions& options)
{
    using namespace mardo::cli;
    try {
        if (options.overview) {
            OutputTarget out(std::string(StandardOutput), options);
            out.write(OverviewText(overview, options.decimalSeparator));
            out.commit();
        }
        if (options.overviewCsv) {
            OutputTarget out(*options.overviewCsv, options);
            out.write(OverviewCsv(overview, options.decimalSeparator));
            out.commit();
        }
    } catch (const mardo::FileError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace mardo::cli;

#ifdef SIGXFSZ
    // Past a file-size limit a write must fail like one on a full disk: the
    // error is reported and the temporary file removed. The signal's default
    // would end the program at once and leave the temporary file behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Ctrl-C or kill while an output is written: no temporary file stays behind.
    mardo::RemovePendingFilesOnTermination();

    CliOptions options;
    try {
        options = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("mardo-decode %s\n", mardo::ProgramVersion);
        return 0;
    }

    std::optional<mardo::LimitsFile> limits;
    try {
        limits = LoadRunLimits(options, ProgramDirectory());
    } catch (const UsageError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 2;
    } catch (const mardo::FileError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 1;
    }
    std::optional<AlarmWatch> alarms;
    if (limits)
        alarms.emplace(limits->table, options);
    // After every output is written: the records out of limits of --fail-on.
    const auto withLimits = [&](int status) { return status == 0 && alarms && alarms->failed() ? 3 : status; };

    if (options.kissTcp)
        return withLimits(RunKissTcp(options, alarms ? &*alarms : nullptr));
    if (options.forward)
        return withLimits(ForwardFiles(options, alarms ? &*alarms : nullptr));
    if (options.fetch)
        return RunFetch(options, limits ? &limits->table : nullptr);

    // Each input on its own: a failing one does not stop the others.
    std::optional<mardo::ConstellationOverview> overview;
    if (options.wantsOverview()) {
        std::vector<int> channels;
        try {
            channels = CliOverviewChannels(options);
        } catch (const UsageError& error) {
            std::fprintf(stderr, "mardo-decode: %s\n", error.what());
            return 2;
        }
        overview.emplace(std::vector<std::string>(mardo::MardoSatellites.begin(), mardo::MardoSatellites.end()),
                         std::move(channels), limits ? &limits->table : nullptr);
    }
    int status = 0;
    OutputClaims claims;
    for (const std::string& input : options.inputs)
        status = std::max(
            status, DecodeInput(options, input, claims, alarms ? &*alarms : nullptr, overview ? &*overview : nullptr));
    if (overview)
        status = std::max(status, WriteOverview(*overview, options));
    return withLimits(status);
}
