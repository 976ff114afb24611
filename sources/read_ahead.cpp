/*
 * Reads pieces of an open file with pread, either at once or on a background thread that fetches
 * the next piece while the caller works. start() hands the thread an offset and size under the
 * mutex. run() reads into bytes_ outside the lock and marks the piece Read. take() waits for that
 * state and copies the bytes out. The state goes from None to Asked, Reading and Read, and take()
 * sets it back to None.
 */
#include "read_ahead.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include <unistd.h>

namespace mardo {

int ReadFileAt(int descriptor, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const std::uint64_t at = offset + got;
        // pread cannot be given an offset beyond the range of off_t.
        if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return EINVAL;
        const ssize_t read = ::pread(descriptor, buffer + got, size - got, static_cast<off_t>(at));
        if (read < 0) {
            // An interrupted read is retried; any other failure returns its errno, or EIO when
            // errno was left at zero.
            if (errno == EINTR)
                continue;
            return errno != 0 ? errno : EIO;
        }
        if (read == 0)
            break; // the end of the file
        got += static_cast<std::size_t>(read);
    }
    return 0;
}

ReadAhead::ReadAhead(int descriptor) : descriptor_(descriptor) {}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join(); // a read under way ends first: a piece of a file takes no longer than its disk
}

void ReadAhead::start(std::uint64_t offset, std::size_t size)
{
    if (!thread_.joinable()) {
        if (withoutThread_)
            return;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            withoutThread_ = true; // short of memory for a stack: the caller reads every piece itself
            return;
        }
    }
    {
        std::unique_lock lock(mutex_);
        // A piece that is asked for again while it is asked, under way or read is not started a
        // second time.
        if (state_ != State::None && offset_ == offset && size_ == size)
            return;
        // The thread reads into bytes_: a piece under way is waited for.
        changed_.wait(lock, [&] { return state_ != State::Reading; });
        offset_ = offset;
        size_ = size;
        state_ = State::Asked;
    }
    changed_.notify_all();
}

std::optional<ReadAhead::Piece> ReadAhead::take(std::uint64_t offset, char* buffer, std::size_t size)
{
    std::unique_lock lock(mutex_);
    if (state_ == State::None || offset_ != offset || size_ != size)
        return std::nullopt;
    changed_.wait(lock, [&] { return state_ == State::Read; });
    // The state returns to None before the NotRead check, so a piece the thread had no room for is
    // dropped too, and the caller reads it itself.
    state_ = State::None;
    if (piece_.error == NotRead)
        return std::nullopt;
    if (piece_.error == 0)
        std::memcpy(buffer, bytes_.data(), piece_.got);
    return piece_;
}

void ReadAhead::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return ending_ || state_ == State::Asked; });
        if (ending_)
            return;
        state_ = State::Reading;
        const std::uint64_t offset = offset_;
        const std::size_t size = size_;
        try {
            if (bytes_.size() < size)
                bytes_.resize(size);
        } catch (const std::bad_alloc&) {
            piece_ = {0, NotRead}; // no room for the piece: the caller reads it itself
            state_ = State::Read;
            changed_.notify_all();
            continue;
        }
        char* const into = bytes_.data();
        // The read runs without the lock so that start() and take() can check the state meanwhile;
        // bytes_ is not resized during it, because start() waits until the state is no longer
        // Reading.
        lock.unlock();
        Piece piece;
        piece.error = ReadFileAt(descriptor_, offset, into, size, piece.got);
        lock.lock();
        piece_ = piece;
        state_ = State::Read;
        changed_.notify_all();
    }
}

} // namespace mardo
