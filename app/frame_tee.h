#pragma once

#include "sources/kiss_stream_reader.h"

namespace mardo {

// Hands each live frame to two observers in turn (the recording first, then
// forwarding); either may be null.
class FrameTee : public KissFrameObserver {
public:
    FrameTee(KissFrameObserver* first, KissFrameObserver* second) : first_(first), second_(second) {}

    void frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds) override
    {
        if (first_)
            first_->frameArrived(frame, arrivalMilliseconds);
        if (second_)
            second_->frameArrived(frame, arrivalMilliseconds);
    }
    void segmentEnded() override
    {
        if (first_)
            first_->segmentEnded();
        if (second_)
            second_->segmentEnded();
    }

private:
    KissFrameObserver* first_;
    KissFrameObserver* second_;
};

} // namespace mardo
