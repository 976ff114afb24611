#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace mardo {

// Bytes read front to back in pieces, with a way back to the first byte: an
// input file, or bytes in memory for the fuzz harnesses.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Up to size bytes into buffer; 0 at the end.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Back to the first byte, for a second pass.
    virtual void rewind() = 0;
};

// Bytes that are already in memory; they must outlive the source.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}

    std::size_t read(char* buffer, std::size_t size) override
    {
        const std::size_t got = std::min(size, bytes_.size() - position_);
        std::copy_n(bytes_.data() + position_, got, buffer);
        position_ += got;
        return got;
    }
    void rewind() override { position_ = 0; }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

} // namespace mardo
