#pragma once

#include "archive/queued_frame_writer.h"
#include "sources/kiss_stream_reader.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mardo {

// A live session's frames joining the archive as they arrive, then handed
// on to the observer after it (forwarding). The archive is written on a
// thread of its own (what waited is committed whenever the writer catches
// up), so the window never waits for the disk. Time-stamp frames of the
// peer, and frames too long to be kept whole, stay out. A failure is said
// once, on the GUI thread; the session goes on without the archive.
class LiveArchiveTap : public QObject, public KissFrameObserver {
    Q_OBJECT
public:
    // Opens the store of the archive at path for frames from source; called
    // on the writer's thread.
    using StoreOpener =
        std::function<std::unique_ptr<archive::FrameStore>(const std::string& path, const std::string& source)>;

    explicit LiveArchiveTap(KissFrameObserver* next, QObject* parent = nullptr);
    ~LiveArchiveTap() override;

    KissFrameObserver* next() const { return next_; }
    // The archive's own store unless replaced (tests).
    void setStoreOpener(StoreOpener opener) { opener_ = std::move(opener); }
    // A session begins: its frames go to the archive at path (none: off).
    // An archive that cannot be opened is said through failed().
    void begin(const std::optional<std::string>& path, const std::string& source);
    // The session is over: what waits is written and committed.
    void end();

    void frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds) override;
    void segmentEnded() override;

signals:
    // Adding failed during a session, for this reason.
    void failed(const QString& reason);

private:
    KissFrameObserver* next_;
    StoreOpener opener_;
    std::unique_ptr<archive::QueuedFrameWriter> writer_;
};

} // namespace mardo
