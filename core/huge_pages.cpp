/*
 * Reserves memory aligned to a huge page. On Linux it maps one huge page extra and unmaps the
 * misaligned ends; elsewhere it uses an aligned allocation zeroed by hand. Moving hands the memory
 * over and leaves the source empty, and release frees it through the same branch that reserved it.
 */
#include "huge_pages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace mardo {

namespace {

std::size_t roundedUp(std::size_t bytes)
{
    // The mask needs HugePageBytes to be a power of two; 3 MiB rounds up to 4 MiB.
    return (bytes + HugePageBlock::HugePageBytes - 1) & ~(HugePageBlock::HugePageBytes - 1);
}

} // namespace

// A request for zero bytes still reserves one huge page.
HugePageBlock::HugePageBlock(std::size_t bytes) : size_(roundedUp(bytes == 0 ? 1 : bytes))
{
#if defined(__linux__)
    // A huge page more than asked for, then the ends cut off so that what is
    // left starts on a huge-page boundary.
    const std::size_t mapped = size_ + HugePageBytes;
    void* const map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(map);
    const auto aligned = (start + HugePageBytes - 1) & ~(std::uintptr_t{HugePageBytes} - 1);
    if (aligned > start)
        ::munmap(map, aligned - start);
    // A map that starts 1 MiB past a boundary loses 1 MiB in front and 1 MiB behind, which leaves
    // exactly size_.
    const std::size_t tail = mapped - (aligned - start) - size_;
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size_), tail);
    bytes_ = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    ::madvise(bytes_, size_, MADV_HUGEPAGE); // only advice: without huge pages the memory works the same
#endif
#else
    bytes_ = std::aligned_alloc(HugePageBytes, size_);
    if (!bytes_)
        throw std::bad_alloc();
    // Zeroing matches the anonymous map, which comes zeroed.
    std::memset(bytes_, 0, size_);
#endif
}

HugePageBlock::~HugePageBlock()
{
    release();
}

HugePageBlock::HugePageBlock(HugePageBlock&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

HugePageBlock& HugePageBlock::operator=(HugePageBlock&& other) noexcept
{
    if (this != &other) {
        release();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void HugePageBlock::release()
{
    if (!bytes_)
        return;
#if defined(__linux__)
    ::munmap(bytes_, size_);
#else
    std::free(bytes_);
#endif
    bytes_ = nullptr;
    size_ = 0;
}

} // namespace mardo
