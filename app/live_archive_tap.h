#pragma once

#include "archive/archive_store.h"
#include "archive/archive_writer.h"
#include "sources/kiss_stream_reader.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace mardo {

// A live session's frames joining the archive as they arrive, each piece of
// bytes that arrived together in one transaction, then handed on to the
// observer after it (forwarding). Time-stamp frames of the peer, and frames
// too long to be kept whole, stay out. A failure is said once; the session
// goes on without the archive.
class LiveArchiveTap : public QObject, public KissFrameObserver {
    Q_OBJECT
public:
    explicit LiveArchiveTap(KissFrameObserver* next) : next_(next) {}

    KissFrameObserver* next() const { return next_; }
    // A session begins: its frames go to the archive at path (none: off).
    // False, with the reason in error, when the archive cannot be opened.
    bool begin(const std::optional<std::string>& path, const std::string& source, std::string& error);
    // The session is over: what waits is committed.
    void end();

    void frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds) override;
    void segmentEnded() override;

signals:
    // Adding failed during a session, for this reason.
    void failed(const QString& reason);

private:
    void stop(const std::string& reason);

    KissFrameObserver* next_;
    std::optional<archive::Archive> store_;
    std::optional<archive::ArchiveWriter> writer_;
};

} // namespace mardo
