/*
 * Turns tapped frames into archive rows. ReceiveMilliseconds converts a frame's receive time to
 * milliseconds since 1970. ArchiveWriter keeps the frames of MARDO satellites in a reusable vector
 * until batchSize of them wait, then hands them to Archive::add in one call. frames_ and added_
 * grow across batches, so a partial batch at the end needs an explicit flush().
 */
#include "archive_writer.h"

#include "frame_satellite.h"

#include <cctype>
#include <limits>

namespace mardo::archive {

std::optional<std::int64_t> ReceiveMilliseconds(const BeaconTime& time, ReceiveTimeReader& reader)
{
    // A binary stamp above the int64 maximum gives nothing rather than turning negative.
    if (time.binary) {
        if (time.milliseconds > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(time.milliseconds);
    }
    const auto seconds = reader.seconds(time.text);
    if (!seconds)
        return std::nullopt;
    std::int64_t milliseconds = *seconds * 1000;
    // "dd.MM.yyyy HH:mm:ss.mmm" and the like
    constexpr std::size_t Fraction = 19;
    const std::string_view text = time.text;
    if (text.size() >= Fraction + 4 && text[Fraction] == '.' &&
        std::isdigit(static_cast<unsigned char>(text[Fraction + 1])) &&
        std::isdigit(static_cast<unsigned char>(text[Fraction + 2])) &&
        std::isdigit(static_cast<unsigned char>(text[Fraction + 3])))
        milliseconds += (text[Fraction + 1] - '0') * 100 + (text[Fraction + 2] - '0') * 10 + (text[Fraction + 3] - '0');
    return milliseconds;
}

ArchiveWriter::ArchiveWriter(Archive& archive, std::string source, std::size_t batchSize)
    : archive_(archive), source_(std::move(source)), batchSize_(std::max<std::size_t>(batchSize, 1))
{
}

void ArchiveWriter::frame(const TappedFrame& frame)
{
    if (!MardoFrameCall(frame.bytes))
        return;
    ++frames_;
    // The vector grows only when every slot is in use; assigning into an old slot reuses its
    // string capacity.
    if (used_ == waiting_.size())
        waiting_.emplace_back();
    ArchiveFrame& kept = waiting_[used_++];
    kept.bytes.assign(reinterpret_cast<const char*>(frame.bytes.data()), frame.bytes.size());
    kept.receivedMs = frame.hasTime ? ReceiveMilliseconds(frame.time, times_) : std::nullopt;
    kept.observer.assign(frame.observer);
    if (used_ >= batchSize_)
        flush();
}

void ArchiveWriter::flush()
{
    if (used_ == 0)
        return;
    const std::size_t count = used_;
    // The count is reset before add() runs, so the reset stands even when add() throws.
    used_ = 0; // a failed batch is not tried again
    added_ += archive_.add(source_, std::span<const ArchiveFrame>(waiting_.data(), count));
}

} // namespace mardo::archive
