/*
 * Forwards the MARDO beacons found in tapped frames to an outbox. BeaconsFromFrames filters each
 * frame by MARDO call, hearing station and receive time, and hands whatever the selector returns
 * to a callback. BeaconQueueing's callback collects these beacons into batches and adds each full
 * batch to the outbox, keeping the counts and the last queue error. QueueFileBeacons runs a file's
 * reader with BeaconQueueing as its tap and finishes the queueing even when the reader throws.
 */
#include "beacon_files.h"

#include "core/receive_time.h"
#include "sources/tap_input.h"

#include <cctype>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

namespace mardo::net {

namespace {

bool digit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::optional<std::int64_t> TappedMilliseconds(const TappedFrame& frame)
{
    if (!frame.hasTime)
        return std::nullopt;
    // A binary stamp is already in milliseconds; it is only checked to name a date a record can
    // show.
    if (frame.time.binary) {
        // Beyond the dates a record can show, decoding has no time either.
        if (!MillisecondStampSeconds(frame.time.milliseconds))
            return std::nullopt;
        return static_cast<std::int64_t>(frame.time.milliseconds);
    }
    const std::string_view text = frame.time.text;
    const auto seconds = ReceiveTimeSeconds(text);
    if (!seconds)
        return std::nullopt;
    // The fraction counts only as three digits after a "." just past the 19-character date and
    // time; ".5", or no dot at all, adds nothing. For example, 100 seconds with ".345" give
    // 100345.
    std::int64_t ms = *seconds * 1000;
    if (text.size() >= 23 && text[19] == '.' && digit(text[20]) && digit(text[21]) && digit(text[22]))
        ms += (text[20] - '0') * 100 + (text[21] - '0') * 10 + (text[22] - '0');
    return ms;
}

void BeaconsFromFrames::frame(const TappedFrame& frame)
{
    const std::string_view ax25(reinterpret_cast<const char*>(frame.bytes.data()), frame.bytes.size());
    if (!MardoBeaconCall(ax25))
        return;
    // The station check comes before the time check, so a beacon from another station that also
    // lacks a time counts only as otherStations.
    if (!otherStations_ && IsOtherStation(frame.observer, callsign_)) {
        ++counts_.otherStations;
        return;
    }
    const auto ms = TappedMilliseconds(frame);
    if (!ms) {
        ++counts_.withoutTime;
        return;
    }
    // Only what the selector returns is counted; a MARDO frame the selector turns down adds to no
    // count.
    if (auto beacon = selector_.select(ax25, *ms)) {
        ++counts_.beacons;
        take_(std::move(*beacon));
    }
}

// beacons_ is declared after batchFrames_ and batch_, so both exist before its callback can run. A
// batch that reaches batchFrames_ is flushed from inside frame().
BeaconQueueing::BeaconQueueing(BeaconSelector& selector, std::string callsign, bool otherStations, Outbox& outbox,
                               std::size_t batchFrames)
    : outbox_(outbox), batchFrames_(batchFrames),
      beacons_(selector, std::move(callsign), otherStations, [this](QueuedBeacon beacon) {
          batch_.push_back(std::move(beacon));
          if (batch_.size() >= batchFrames_)
              flush();
      })
{
}

void BeaconQueueing::frame(const TappedFrame& frame)
{
    ++frames_;
    beacons_.frame(frame);
}

void BeaconQueueing::flush()
{
    try {
        // A failed add is recorded, not thrown: its beacons count as not queued and queueError
        // keeps the latest message. The batch is cleared either way, so the next one starts empty.
        outbox_.add(batch_);
    } catch (const std::exception& error) {
        result_.notQueued += static_cast<long long>(batch_.size());
        result_.queueError = error.what();
    }
    batch_.clear();
}

FileQueueing BeaconQueueing::finish()
{
    flush();
    result_.counts = beacons_.counts();
    return result_;
}

FileQueueing QueueFileBeacons(const std::string& path, InputFormat format, BeaconSelector& selector,
                              const std::string& callsign, bool otherStations, Outbox& outbox, std::size_t batchFrames)
{
    BeaconQueueing queueing(selector, callsign, otherStations, outbox, batchFrames);
    try {
        TapInput(format, path, queueing);
    } catch (...) {
        // This result is dropped and the reader's exception goes on to the caller, but the beacons
        // read before the failure are still queued.
        queueing.finish(); // what was read before the failure
        throw;
    }
    return queueing.finish();
}

} // namespace mardo::net
