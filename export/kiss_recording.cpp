#include "kiss_recording.h"

#include "core/file_error.h"
#include "sources/kiss_frame_splitter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mardo {

namespace {

constexpr std::uint8_t TimeStampType = 9;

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

KissRecording::KissRecording(std::string path) : path_(std::move(path))
{
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw FileError(FileError::Kind::Write, path_, std::strerror(errno));
    lastSync_ = std::chrono::steady_clock::now();
    // The first frame needs a FEND before it; every frame ends with one.
    writeAll(std::string(1, static_cast<char>(KissFend)));
}

KissRecording::~KissRecording()
{
    if (fd_ >= 0) {
        if (!pending_.empty()) { // the whole frames of a piece cut short by a failure elsewhere
            [[maybe_unused]] const ssize_t ignored = ::write(fd_, pending_.data(), pending_.size());
        }
        ::fdatasync(fd_);
        ::close(fd_);
    }
}

void KissRecording::frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds)
{
    if (!frame.empty() && static_cast<std::uint8_t>(frame[0]) != TimeStampType) {
        char stamp[9];
        stamp[0] = static_cast<char>(TimeStampType);
        for (int i = 0; i < 8; ++i)
            stamp[1 + i] = static_cast<char>((arrivalMilliseconds >> (8 * (7 - i))) & 0xFF);
        appendEscaped(pending_, {stamp, sizeof stamp});
        pending_ += static_cast<char>(KissFend);
    }
    appendEscaped(pending_, frame);
    pending_ += static_cast<char>(KissFend);
}

void KissRecording::segmentEnded()
{
    if (pending_.empty())
        return;
    // One write: the file never ends between a stamp and its frame.
    writeAll(pending_);
    pending_.clear();
    unsynced_ = true;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastSync_ >= std::chrono::seconds(1)) {
        if (::fdatasync(fd_) != 0)
            throw FileError(FileError::Kind::Write, path_, std::strerror(errno));
        lastSync_ = now;
        unsynced_ = false;
    }
}

void KissRecording::close()
{
    if (fd_ < 0)
        return;
    segmentEnded();
    const int synced = unsynced_ ? ::fdatasync(fd_) : 0;
    const int error = synced != 0 ? errno : 0;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (synced != 0 || closed != 0)
        throw FileError(FileError::Kind::Write, path_, std::strerror(synced != 0 ? error : errno));
}

void KissRecording::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(FileError::Kind::Write, path_, std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace mardo
