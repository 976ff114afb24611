/*
 * Runs --forward over input files. It loads and checks the forwarding settings, queues each
 * input's beacons into the outbox, then sends what the outbox holds. With --csv, a BeaconQueueing
 * decodes and queues each input in one read; without it, an input is read for its frames alone.
 * The take lambda adds up the beacons without a time, those of other stations and those refused by
 * the outbox across all inputs, and each is reported once. Any failed input or beacon left waiting
 * makes the status 1.
 */
#include "forward_files.h"

#include "core/wall_clock.h"

#include "decode_input.h"
#include "forward_setup.h"
#include "output_claims.h"

#include "core/file_error.h"
#include "net/beacon_files.h"
#include "net/forwarding.h"
#include "net/outbox.h"

#include <cstdio>
#include <exception>

namespace mardo::cli {

namespace {

// Prints whatever --quiet says, for messages that must always appear.
void say(const std::string& text)
{
    std::fprintf(stderr, "mardo-decode: %s\n", text.c_str());
}

} // namespace

int ForwardFiles(const CliOptions& options, AlarmWatch* alarms)
{
    int status = 0;
    try {
        const net::ForwardSettings settings = LoadForwardSettings(options);
        const net::ForwardTuning tuning = CliForwardTuning(options.quiet);
        // Said once per run, whatever the option --quiet.
        net::BeaconSelector selector(settings, say);
        net::Outbox outbox(net::DefaultOutboxFolder(), WallClockMs());
        net::FileBeaconCounts found;
        long long notQueued = 0;
        OutputClaims claims;
        // Adds one input's counts to the run totals and reports a queueing error whenever that
        // input lost beacons.
        const auto take = [&](const net::FileQueueing& queued) {
            found.withoutTime += queued.counts.withoutTime;
            found.otherStations += queued.counts.otherStations;
            if (queued.notQueued > 0) {
                notQueued += queued.notQueued;
                say("cannot queue frames: " + queued.queueError);
            }
        };
        // The input read for its frames alone.
        const auto queueFile = [&](const std::string& input) {
            try {
                // As decoding chooses the reader: --format, else the name, else the first bytes.
                const std::optional<InputFormat> format = options.format ? options.format : FormatOfFile(input);
                if (!format)
                    throw std::runtime_error(UnknownFormatText(input));
                // A failing input is reported and sets status 1, and the loop moves on to the next
                // input.
                take(net::QueueFileBeacons(input, *format, selector, settings.callsign, options.forwardOthers, outbox));
            } catch (const std::runtime_error& error) {
                say(error.what());
                status = 1;
            }
        };
        for (const std::string& input : options.inputs) {
            if (!options.csvOut) {
                queueFile(input);
                continue;
            }
            // One read decodes the input and queues its beacons.
            net::BeaconQueueing queueing(selector, settings.callsign, options.forwardOthers, outbox);
            const int decoded = DecodeInput(options, input, claims, alarms, nullptr, &queueing);
            take(queueing.finish());
            if (decoded != 0) {
                status = 1;
                // Not read at all (its output is another input's): its beacons go all the same.
                if (queueing.frames() == 0)
                    queueFile(input);
            }
        }
        if (found.withoutTime > 0)
            say(std::to_string(found.withoutTime) + " beacons not sent: no readable receive time");
        if (found.otherStations > 0)
            say(std::to_string(found.otherStations) +
                " beacons of other stations not sent (--forward-others sends them)");
        if (notQueued > 0) {
            say(std::to_string(notQueued) + " beacons not queued: the outbox did not take them");
            status = 1;
        }
        // Sending happens even after failed inputs, so beacons already queued still go.
        const net::ForwardCounts counts = net::SendWaitingFrames(outbox, settings, tuning);
        say(net::ForwardSummary(counts));
        if (counts.waiting > 0) {
            say(std::to_string(counts.waiting) + " frames wait in the outbox");
            status = 1;
        }
    } catch (const UsageError& error) {
        say(error.what());
        // A usage error, such as missing station settings, gives status 2 and skips the send.
        return 2;
    } catch (const std::exception& error) {
        say(error.what());
        return 1;
    }
    return status;
}

} // namespace mardo::cli
