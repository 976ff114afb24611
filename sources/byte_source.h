#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mardo {

// Bytes read front to back in pieces, or from any position: an input file,
// or bytes in memory for the tests and the fuzz harnesses.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Up to size bytes into buffer; 0 at the end.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Back to the first byte, for a second pass.
    virtual void rewind() = 0;

    // The number of bytes, as far as it is known when asked.
    virtual std::uint64_t size() = 0;
    // Up to size bytes from offset on into buffer; fewer only at the end.
    // Leaves the position of read() undefined.
    virtual std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) = 0;
    // A hint that these bytes are read soon: a file read backwards gets no
    // read-ahead of its own.
    virtual void willRead(std::uint64_t /*offset*/, std::size_t /*size*/) {}
};

// Bytes that are already in memory; they must outlive the source.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}

    std::size_t read(char* buffer, std::size_t size) override
    {
        const std::size_t got = readAt(position_, buffer, size);
        position_ += got;
        return got;
    }
    void rewind() override { position_ = 0; }

    std::uint64_t size() override { return bytes_.size(); }
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override
    {
        if (offset >= bytes_.size())
            return 0;
        const auto at = static_cast<std::size_t>(offset);
        const std::size_t got = std::min(size, bytes_.size() - at);
        std::copy_n(bytes_.data() + at, got, buffer);
        return got;
    }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

} // namespace mardo
