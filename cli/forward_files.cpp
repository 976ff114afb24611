#include "forward_files.h"

#include "core/wall_clock.h"

#include "decode_input.h"
#include "forward_setup.h"
#include "output_claims.h"

#include "net/beacon_files.h"
#include "net/forwarding.h"
#include "net/outbox.h"

#include <cstdio>
#include <exception>

namespace mardo::cli {

int ForwardFiles(const CliOptions& options, AlarmWatch* alarms)
{
    int status = 0;
    try {
        const net::ForwardSettings settings = LoadForwardSettings(options);
        const net::ForwardTuning tuning = CliForwardTuning(options.quiet);
        // Said once per run, whatever the option --quiet.
        net::BeaconSelector selector(
            settings, [](const std::string& text) { std::fprintf(stderr, "mardo-decode: %s\n", text.c_str()); });
        net::Outbox outbox(net::DefaultOutboxFolder(), WallClockMs());
        long long withoutTime = 0;
        OutputClaims claims;
        for (const std::string& input : options.inputs) {
            try {
                const std::optional<InputFormat> format = options.format ? options.format : FormatOfFile(input);
                if (!format)
                    throw std::runtime_error(UnknownFormatText(input));
                const net::FileBeacons found = *format == InputFormat::Kiss
                                                   ? net::KissLogBeacons(input, selector)
                                                   : net::SatnogsExportBeacons(input, selector);
                outbox.add(found.beacons); // on the disk before anything is sent
                withoutTime += found.withoutTime;
            } catch (const std::runtime_error& error) {
                std::fprintf(stderr, "mardo-decode: %s\n", error.what());
                status = 1;
            }
            if (options.csvOut && DecodeInput(options, input, claims, alarms) != 0)
                status = 1;
        }
        if (withoutTime > 0)
            std::fprintf(stderr, "mardo-decode: %lld beacons not sent: no readable receive time\n", withoutTime);
        const net::ForwardCounts counts = net::SendWaitingFrames(outbox, settings, tuning);
        std::fprintf(stderr, "mardo-decode: %s\n", net::ForwardSummary(counts).c_str());
        if (counts.waiting > 0) {
            std::fprintf(stderr, "mardo-decode: %lld frames wait in the outbox\n", counts.waiting);
            status = 1;
        }
    } catch (const UsageError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 1;
    }
    return status;
}

} // namespace mardo::cli
