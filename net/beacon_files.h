#pragma once

#include "mardo_beacons.h"
#include "outbox.h"

#include "core/frame_tap.h"
#include "sources/input_format.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mardo::net {

// The receive time of a tapped frame in milliseconds since 1970, as decoding
// reads it: a binary stamp's number, or the date and time of a text (and
// the milliseconds of ".mmm" after them). Nothing when there is none that
// names a real date.
std::optional<std::int64_t> TappedMilliseconds(const TappedFrame& frame);

// What forwarding made of a file's frames.
struct FileBeaconCounts {
    long long beacons = 0;       // handed on to be queued
    long long withoutTime = 0;   // MARDO beacons left out: no readable receive time
    long long otherStations = 0; // MARDO beacons another station heard, left out
};

// Turns the frames a reader taps into beacons to queue: MARDO beacons with a
// NORAD number and a receive time, heard by this station unless others'
// are wanted too.
class BeaconsFromFrames : public FrameTap {
public:
    BeaconsFromFrames(BeaconSelector& selector, std::string callsign, bool otherStations,
                      std::function<void(QueuedBeacon)> take)
        : selector_(selector), callsign_(std::move(callsign)), otherStations_(otherStations), take_(std::move(take))
    {
    }
    void frame(const TappedFrame& frame) override;
    const FileBeaconCounts& counts() const { return counts_; }

private:
    BeaconSelector& selector_;
    std::string callsign_;
    bool otherStations_;
    std::function<void(QueuedBeacon)> take_;
    FileBeaconCounts counts_;
};

// What queueing a file did.
struct FileQueueing {
    FileBeaconCounts counts;
    long long notQueued = 0; // beacons the outbox did not take
    std::string queueError;  // why, when notQueued > 0
};

// Queues the beacons of the frames a reader taps, in transactions of at most
// batchFrames: a live run beside it never waits long for the outbox. A
// transaction that fails is counted as not queued and the next one is
// tried. Decoding may read the file and feed it in the same pass.
class BeaconQueueing : public FrameTap {
public:
    BeaconQueueing(BeaconSelector& selector, std::string callsign, bool otherStations, Outbox& outbox,
                   std::size_t batchFrames = 500);
    void frame(const TappedFrame& frame) override;
    // Frames tapped so far, of any kind.
    long long frames() const { return frames_; }
    // Queues what is left; the counts of the file.
    FileQueueing finish();

private:
    void flush();

    Outbox& outbox_;
    std::size_t batchFrames_;
    std::vector<QueuedBeacon> batch_;
    BeaconsFromFrames beacons_;
    FileQueueing result_;
    long long frames_ = 0;
};

// The beacons of one file, read by the reader that decodes it, queued as
// BeaconQueueing does. Throws what the readers throw (FileError), after
// queueing what came before.
FileQueueing QueueFileBeacons(const std::string& path, InputFormat format, BeaconSelector& selector,
                              const std::string& callsign, bool otherStations, Outbox& outbox,
                              std::size_t batchFrames = 500);

} // namespace mardo::net
