/*
 * Copies live KISS frames into an archive through a background writer and first passes every frame
 * and segment end on to the next observer. begin builds a QueuedFrameWriter from a store opener
 * and a failure reporter. end and the destructor drop the writer, which drains its queue. Only
 * frames that pass the length and type checks are pushed, without their first byte.
 */
#include "live_archive_tap.h"

#include "archive/archive_store.h"
#include "archive/archive_writer.h"
#include "sources/kiss_frame_handler.h"

#include <QMetaObject>

namespace mardo {

namespace {

// The archive file through its writer: transactions as the queue empties.
class ArchiveFileStore : public archive::FrameStore {
public:
    ArchiveFileStore(const std::string& path, const std::string& source) : archive_(path), writer_(archive_, source) {}
    void frame(const TappedFrame& frame) override { writer_.frame(frame); }
    void commit() override { writer_.flush(); }

private:
    archive::Archive archive_;
    archive::ArchiveWriter writer_;
};

} // namespace

LiveArchiveTap::LiveArchiveTap(KissFrameObserver* next, QObject* parent)
    : QObject(parent), next_(next), opener_([](const std::string& path, const std::string& source) {
          return std::make_unique<ArchiveFileStore>(path, source);
      })
{
}

LiveArchiveTap::~LiveArchiveTap()
{
    end();
}

void LiveArchiveTap::begin(const std::optional<std::string>& path, const std::string& source)
{
    // Any earlier session is ended first, so only one writer exists at a time. A null path leaves
    // the tap only forwarding.
    end();
    if (!path)
        return;
    auto open = [opener = opener_, path = *path, source] { return opener(path, source); };
    // Said on the GUI thread; the writer ends before the tap does.
    auto report = [this](const std::string& reason) {
        // The report is posted as a queued call on this object, so failed() is emitted on the
        // thread this object belongs to.
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(reason)] { emit this->failed(text); }, Qt::QueuedConnection);
    };
    writer_ = std::make_unique<archive::QueuedFrameWriter>(std::move(open), std::move(report));
}

void LiveArchiveTap::end()
{
    writer_.reset(); // drains the queue
}

void LiveArchiveTap::frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds)
{
    if (next_)
        next_->frameArrived(frame, arrivalMilliseconds);
    // Frames shorter than 2 bytes, at least KissKeptFrameBytes long, or starting with
    // KissTimeStampType are not archived. Forwarding has already happened above.
    if (!writer_ || frame.size() < 2 || frame.size() >= KissKeptFrameBytes ||
        static_cast<std::uint8_t>(frame[0]) == KissTimeStampType)
        return;
    // substr(1) drops the first byte, so a 20-byte frame is stored as 19 bytes.
    writer_->push(frame.substr(1), arrivalMilliseconds);
}

void LiveArchiveTap::segmentEnded()
{
    if (next_)
        next_->segmentEnded();
}

} // namespace mardo
