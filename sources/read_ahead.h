#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace mardo {

// Reads one piece of an open file on a thread of its own while the caller
// decodes the piece before: the kernel's copy of the bytes then costs the
// caller a copy from memory the cache still holds. Only the piece's bytes
// cross between the threads, under the lock; the thread starts with the
// first piece asked for and is joined when the reader goes, also in the
// middle of a read.
class ReadAhead {
public:
    // The result of a piece: its bytes, or the errno of the read that failed.
    struct Piece {
        std::size_t got = 0;
        int error = 0;
    };

    explicit ReadAhead(int descriptor);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts reading size bytes at offset, unless that piece is read or under way already.
    void start(std::uint64_t offset, std::size_t size);
    // Up to size bytes at offset: when that piece was started, its result
    // (waited for, copied into buffer); nullopt for any other piece, which
    // the caller reads itself.
    std::optional<Piece> take(std::uint64_t offset, char* buffer, std::size_t size);

private:
    void run();

    static constexpr int NotRead = -1; // the error of a piece the thread had no room for

    const int descriptor_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // The piece asked for last, and whether it is waiting, being read or read.
    std::uint64_t offset_ = 0;
    std::size_t size_ = 0;
    enum class State { None, Asked, Reading, Read } state_ = State::None;
    Piece piece_;
    std::vector<char> bytes_;
    bool ending_ = false;
    bool withoutThread_ = false; // no thread could be started
    std::thread thread_;         // last: started after the members it uses
};

// Up to size bytes at offset of an open file into buffer, as many as there
// are: fewer only at its end. The errno of a failed read, else 0.
int ReadFileAt(int descriptor, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got);

} // namespace mardo
