#include "live_archive_tap.h"

#include "sources/kiss_frame_handler.h"

namespace mardo {

bool LiveArchiveTap::begin(const std::optional<std::string>& path, const std::string& source, std::string& error)
{
    end();
    if (!path)
        return true;
    try {
        store_.emplace(*path);
        writer_.emplace(*store_, source);
        return true;
    } catch (const archive::ArchiveError& failure) {
        error = failure.what();
        return false;
    }
}

void LiveArchiveTap::end()
{
    if (writer_) {
        try {
            writer_->flush();
        } catch (const archive::ArchiveError& failure) {
            emit failed(QString::fromStdString(failure.what()));
        }
    }
    writer_.reset();
    store_.reset();
}

void LiveArchiveTap::frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds)
{
    if (next_)
        next_->frameArrived(frame, arrivalMilliseconds);
    if (!writer_ || frame.size() < 2 || frame.size() >= KissKeptFrameBytes ||
        static_cast<std::uint8_t>(frame[0]) == KissTimeStampType)
        return;
    TappedFrame tapped;
    tapped.bytes = {reinterpret_cast<const std::uint8_t*>(frame.data()) + 1, frame.size() - 1};
    tapped.time = BeaconTime::ofMilliseconds(arrivalMilliseconds);
    tapped.hasTime = true;
    try {
        writer_->frame(tapped);
    } catch (const archive::ArchiveError& failure) {
        stop(failure.what());
    }
}

void LiveArchiveTap::segmentEnded()
{
    if (next_)
        next_->segmentEnded();
    if (!writer_)
        return;
    try {
        writer_->flush();
    } catch (const archive::ArchiveError& failure) {
        stop(failure.what());
    }
}

void LiveArchiveTap::stop(const std::string& reason)
{
    writer_.reset();
    store_.reset();
    emit failed(QString::fromStdString(reason));
}

} // namespace mardo
