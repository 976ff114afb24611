/*
 * Sits in the live observer chain. Each frame first goes to the next observer, then through the
 * selector, and each beacon it picks is offered to the forwarder. finish() stops the forwarder
 * before its counts are read.
 */
#include "live_forwarding.h"

#include "forward_setup.h"

#include <cstdio>

namespace mardo::cli {

LiveForwarding::LiveForwarding(const CliOptions& options, KissFrameObserver* next)
    : next_(next), settings_(LoadForwardSettings(options)),
      selector_(settings_, [](const std::string& text) { std::fprintf(stderr, "mardo-decode: %s\n", text.c_str()); })
{
    forwarder_ =
        std::make_unique<net::LiveForwarder>(settings_, net::DefaultOutboxFolder(), CliForwardTuning(options.quiet));
}

LiveForwarding::~LiveForwarding() = default;

void LiveForwarding::frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds)
{
    if (next_)
        next_->frameArrived(frame, arrivalMilliseconds);
    // Frames whose first byte is 9 carry the peer's time stamps. The others reach the selector
    // without their first byte.
    if (frame.empty() || static_cast<std::uint8_t>(frame[0]) == 9)
        return; // time stamps of the peer
    if (auto beacon = selector_.select(frame.substr(1), static_cast<std::int64_t>(arrivalMilliseconds)))
        forwarder_->offer(std::move(*beacon));
}

void LiveForwarding::segmentEnded()
{
    if (next_)
        next_->segmentEnded();
}

net::ForwardCounts LiveForwarding::finish()
{
    forwarder_->stop();
    return forwarder_->counts();
}

} // namespace mardo::cli
