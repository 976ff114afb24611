/*
 * Records live KISS frames. frameArrived escapes each frame, and a time stamp before each data
 * frame, into a pending buffer and counts the FEND bytes. segmentEnded writes that buffer in one
 * go and syncs once a second has passed since the last sync. close or the destructor writes what
 * remains and syncs.
 */
#include "kiss_recording.h"

#include "core/file_error.h"
#include "sources/kiss_frame_handler.h"
#include "sources/kiss_frame_splitter.h"

#include <utility>

namespace mardo {

namespace {

void appendEscaped(std::string& out, std::string_view bytes)
{
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == KissFend) {
            out += static_cast<char>(KissFesc);
            out += static_cast<char>(KissTfend);
        } else if (byte == KissFesc) {
            out += static_cast<char>(KissFesc);
            out += static_cast<char>(KissTfesc);
        } else {
            out += c;
        }
    }
}

} // namespace

KissRecording::KissRecording(std::string path) : file_(std::move(path))
{
    lastSync_ = std::chrono::steady_clock::now();
    // The first frame needs a FEND before it; every frame ends with one.
    file_.write(std::string(1, static_cast<char>(KissFend)));
}

KissRecording::~KissRecording()
{
    if (!file_.isOpen())
        return;
    try { // the whole frames of a piece cut short by a failure elsewhere
        file_.write(pending_);
        file_.sync();
    } catch (const FileError&) {
    }
}

void KissRecording::frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds)
{
    // A frame that is itself a time stamp gets none. Otherwise the stamp carries
    // arrivalMilliseconds as eight bytes, most significant first, and is escaped because any of
    // them may equal FEND or FESC.
    if (!frame.empty() && static_cast<std::uint8_t>(frame[0]) != KissTimeStampType) {
        char stamp[9];
        stamp[0] = static_cast<char>(KissTimeStampType);
        for (int i = 0; i < 8; ++i)
            stamp[1 + i] = static_cast<char>((arrivalMilliseconds >> (8 * (7 - i))) & 0xFF);
        appendEscaped(pending_, {stamp, sizeof stamp});
        pending_ += static_cast<char>(KissFend);
        ++fends_;
    }
    appendEscaped(pending_, frame);
    pending_ += static_cast<char>(KissFend);
    ++fends_;
}

void KissRecording::segmentEnded()
{
    if (pending_.empty())
        return;
    // One write: the file never ends between a stamp and its frame.
    file_.write(pending_);
    pending_.clear();
    unsynced_ = true;
    const auto now = std::chrono::steady_clock::now();
    // Syncing at most once a second bounds the time spent in fdatasync while frames keep arriving;
    // unsynced_ tells close that a sync is still owed.
    if (now - lastSync_ >= std::chrono::seconds(1)) {
        file_.sync();
        lastSync_ = now;
        unsynced_ = false;
    }
}

void KissRecording::close()
{
    if (!file_.isOpen())
        return;
    segmentEnded();
    if (unsynced_)
        file_.sync();
    unsynced_ = false;
    file_.close();
}

} // namespace mardo
