/*
 * Runs a KISS frame splitter over live byte pieces, with a handler whose receive time is the
 * arrival of each piece.
 */
#include "kiss_stream_reader.h"

namespace mardo {

// The satellite is asked once; a window that changes it says so.
KissStreamReader::KissStreamReader(TelemetryState& state, DecoderHost& host, KissFrameObserver* observer)
    : observer_(observer), handler_(state, host, ArrivalTime(observer))
{
}

void KissStreamReader::feed(const char* bytes, std::size_t size, std::uint64_t arrivalMilliseconds)
{
    // The arrival is set before splitting, so every frame these bytes complete takes this time.
    handler_.time().setArrival(arrivalMilliseconds);
    splitter_.feed(bytes, size, handler_);
    if (observer_)
        observer_->segmentEnded();
}

void KissStreamReader::reconnected()
{
    splitter_ = KissFrameSplitter{};
}

SourceCounts KissStreamReader::counts() const
{
    SourceCounts counts = handler_.counts();
    counts.bytesAfterLastFrame = splitter_.bytesAfterLastFend();
    return counts;
}

} // namespace mardo
