#pragma once

#include "cli_options.h"

#include "net/forward_settings.h"
#include "net/forwarding.h"
#include "net/mardo_beacons.h"
#include "sources/kiss_stream_reader.h"

#include <memory>
#include <string>

namespace mardo::cli {

// Passes every live frame on to the next observer (the recording) and hands
// the MARDO beacons to the forwarder, which sends them on its own threads.
class LiveForwarding : public KissFrameObserver {
public:
    // Throws UsageError when forwarding is not set up.
    LiveForwarding(const CliOptions& options, KissFrameObserver* next);
    ~LiveForwarding() override;

    void frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds) override;
    void segmentEnded() override;
    // The observer that gets every frame after this one (none: nullptr).
    void setNext(KissFrameObserver* next) { next_ = next; }

    // Stops sending (what was received is in the outbox, or counted as not
    // queued) and gives the counts.
    net::ForwardCounts finish();

private:
    KissFrameObserver* next_;
    net::ForwardSettings settings_;
    net::BeaconSelector selector_;
    std::unique_ptr<net::LiveForwarder> forwarder_;
};

} // namespace mardo::cli
