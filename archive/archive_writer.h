#pragma once

#include "archive_store.h"

#include "core/frame_tap.h"
#include "core/receive_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mardo::archive {

// The milliseconds since 1970 UTC of a receive time as a reader hands it on:
// a binary stamp's number, or a text's date and time of day (its
// milliseconds when ".mmm" follows the seconds). Nothing when the text
// holds no date.
std::optional<std::int64_t> ReceiveMilliseconds(const BeaconTime& time, ReceiveTimeReader& reader);

// Takes the frames a reader taps and adds those of the MARDO satellites to
// the archive from one source, in transactions of at most batchSize frames:
// a run stopped at any point loses at most the frames of the transaction
// not committed. flush() commits what waits (the end of a file, or of what
// arrived together live). Throws ArchiveError.
class ArchiveWriter : public FrameTap {
public:
    // About 10 MB of frames: each transaction rewrites most pages of the
    // index of frame keys, so fewer and larger ones add faster.
    static constexpr std::size_t DefaultBatch = 50000;

    ArchiveWriter(Archive& archive, std::string source, std::size_t batchSize = DefaultBatch);

    void frame(const TappedFrame& frame) override;
    void flush();

    // Frames of the MARDO satellites handed on, and those new to the archive.
    long long frames() const { return frames_; }
    long long added() const { return added_; }

private:
    Archive& archive_;
    std::string source_;
    std::size_t batchSize_;
    std::vector<ArchiveFrame> waiting_;
    std::size_t used_ = 0; // waiting_ keeps its strings between batches
    ReceiveTimeReader times_;
    long long frames_ = 0;
    long long added_ = 0;
};

} // namespace mardo::archive
