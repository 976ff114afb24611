#pragma once

#include "archive_store.h"

#include "sources/byte_source.h"

#include <cstdint>
#include <string>

namespace mardo::archive {

// A range of the archive as the bytes of a KISS log: each frame (type byte
// 0) after a binary time-stamp frame of its receive time, in receive-time
// order; a frame without a receive time has no stamp before it. Made as the
// reader asks for them, so a range of any size takes little memory.
class ArchiveLogSource : public ByteSource {
public:
    ArchiveLogSource(Archive& archive, const ArchiveRange& range);

    std::size_t read(char* buffer, std::size_t size) override;
    void rewind() override;
    // Not known ahead; the KISS reader does not ask.
    std::uint64_t size() override { return 0; }
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override;

    long long frames() const { return frames_; }

private:
    void appendFrame(std::string_view bytes, std::optional<std::int64_t> receivedMs);

    ArchiveCursor cursor_;
    std::string pending_; // made, not read yet
    std::size_t taken_ = 0;
    std::uint64_t position_ = 0;
    bool ended_ = false;
    long long frames_ = 0;
};

// The same bytes in one string, for the tests and small ranges.
std::string ArchiveLogBytes(Archive& archive, const ArchiveRange& range);

} // namespace mardo::archive
