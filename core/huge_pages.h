#pragma once

#include <cstddef>

namespace mardo {

// Zeroed memory straight from the system, aligned to a huge page (2 MiB) and
// asked to come in huge pages where the system has them: memory met in
// random order then costs fewer address lookups. Pages stay untouched, and
// take no memory, until written. Throws std::bad_alloc.
class HugePageBlock {
public:
    static constexpr std::size_t HugePageBytes = std::size_t{2} << 20;

    HugePageBlock() = default;
    explicit HugePageBlock(std::size_t bytes);
    ~HugePageBlock();
    HugePageBlock(HugePageBlock&& other) noexcept;
    HugePageBlock& operator=(HugePageBlock&& other) noexcept;
    HugePageBlock(const HugePageBlock&) = delete;
    HugePageBlock& operator=(const HugePageBlock&) = delete;

    void* get() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    void release();

    void* bytes_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace mardo
