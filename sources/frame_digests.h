#pragma once

#include "core/huge_pages.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace mardo {

// A 64-bit digest of a frame's bytes. Two different beacons of one export
// share a digest with odds of about n * n / 2^65 for n distinct beacons
// (below 10^-8 for a million).
using FrameDigest = std::uint64_t;

namespace digest_detail {

__extension__ typedef unsigned __int128 Wide;

// The high and low halves of the full product, folded together.
inline std::uint64_t fold(std::uint64_t x, std::uint64_t key)
{
    const Wide product = static_cast<Wide>(x) * key;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

} // namespace digest_detail

// Two lanes of eight bytes each round, so that the multiplications of one
// lane need not wait for the other.
inline FrameDigest DigestOf(const std::uint8_t* bytes, std::size_t size)
{
    using digest_detail::fold;
    constexpr std::uint64_t KeyA = 0x9E3779B97F4A7C15;
    constexpr std::uint64_t KeyB = 0xC2B2AE3D27D4EB4F;
    constexpr std::uint64_t KeyC = 0x165667B19E3779F9;
    std::uint64_t a = KeyA ^ size;
    std::uint64_t b = KeyB + size;
    std::size_t at = 0;
    for (; at + 16 <= size; at += 16) {
        std::uint64_t first;
        std::uint64_t second;
        std::memcpy(&first, bytes + at, 8);
        std::memcpy(&second, bytes + at + 8, 8);
        a = fold(a ^ first, KeyC);
        b = fold(b ^ second, KeyA);
    }
    std::uint64_t tail[2] = {0, 0};
    std::memcpy(tail, bytes + at, size - at);
    a = fold(a ^ tail[0], KeyC);
    b = fold(b ^ tail[1], KeyA);
    return fold(a ^ fold(b, KeyB), KeyB);
}

// The digests of the frames seen so far: open addressing over a table that
// doubles when three quarters full, 8 bytes per slot.
class FrameDigestSet {
public:
    // Room for at most this many digests without growing: a table sized once
    // is never copied into a larger one. Its pages stay untouched, and take
    // no memory, until digests land in them.
    explicit FrameDigestSet(std::uint64_t expected = 0)
    {
        constexpr std::uint64_t MostSlots = std::uint64_t{1} << 24; // 128 MB of address space
        std::uint64_t slots = 4096;
        while (slots < MostSlots && 3 * slots < 4 * expected)
            slots *= 2;
        allocate(static_cast<std::size_t>(slots));
    }
    FrameDigestSet(const FrameDigestSet&) = delete;
    FrameDigestSet& operator=(const FrameDigestSet&) = delete;

    // False when the digest was there already.
    bool insert(FrameDigest digest)
    {
        if (digest == 0)
            digest = 1; // 0 marks an empty slot
        if (4 * (count_ + 1) > 3 * size_)
            grow();
        if (place(slots_.get(), size_, digest)) {
            ++count_;
            return true;
        }
        return false;
    }

    std::size_t size() const { return count_; }

    // Asks for the slot of digest ahead of its insert: a table of many
    // beacons is far larger than the caches.
    void prefetch(FrameDigest digest) const
    {
        __builtin_prefetch(slots_.get() + (start(digest == 0 ? 1 : digest) & (size_ - 1)));
    }

private:
    // Zeroed slots in huge pages: slots are met in random order, and every
    // small page would cost an address lookup.
    class Slots {
    public:
        Slots() = default;
        explicit Slots(std::size_t count) : memory_(count * sizeof(FrameDigest)) {}

        FrameDigest* get() const { return static_cast<FrameDigest*>(memory_.get()); }
        FrameDigest& operator[](std::size_t i) const { return get()[i]; }

    private:
        HugePageBlock memory_;
    };

    static std::size_t start(FrameDigest digest) { return static_cast<std::size_t>(digest >> 20); }

    static bool place(FrameDigest* slots, std::size_t size, FrameDigest digest)
    {
        const std::size_t mask = size - 1;
        for (std::size_t i = start(digest) & mask;; i = (i + 1) & mask) {
            if (slots[i] == digest)
                return false;
            if (slots[i] == 0) {
                slots[i] = digest;
                return true;
            }
        }
    }

    void allocate(std::size_t size)
    {
        slots_ = Slots(size);
        size_ = size;
    }

    void grow()
    {
        constexpr std::size_t Ahead = 16;
        const std::size_t larger = 2 * size_;
        Slots slots(larger);
        for (std::size_t i = 0; i < size_; ++i) {
            if (i + Ahead < size_ && slots_[i + Ahead] != 0)
                __builtin_prefetch(slots.get() + (start(slots_[i + Ahead]) & (larger - 1)), 1);
            if (slots_[i] != 0)
                place(slots.get(), larger, slots_[i]);
        }
        slots_ = std::move(slots);
        size_ = larger;
    }

    Slots slots_;
    std::size_t size_ = 0;
    std::size_t count_ = 0;
};

} // namespace mardo
