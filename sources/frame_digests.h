#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mardo {

// A 128-bit digest of a frame's bytes: two independent 64-bit lanes, so that
// two different frames of one export share a digest with odds too small to
// matter.
struct FrameDigest {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    bool operator==(const FrameDigest&) const = default;
};

namespace digest_detail {

__extension__ typedef unsigned __int128 Wide;

// The high and low halves of the full product, folded together.
inline std::uint64_t fold(std::uint64_t x, std::uint64_t key)
{
    const Wide product = static_cast<Wide>(x) * key;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

} // namespace digest_detail

inline FrameDigest DigestOf(const std::uint8_t* bytes, std::size_t size)
{
    using digest_detail::fold;
    constexpr std::uint64_t KeyA = 0x9E3779B97F4A7C15;
    constexpr std::uint64_t KeyB = 0xC2B2AE3D27D4EB4F;
    constexpr std::uint64_t KeyC = 0x165667B19E3779F9;
    constexpr std::uint64_t KeyD = 0xD6E8FEB86659FD93;
    std::uint64_t a = KeyA ^ size;
    std::uint64_t b = KeyB + size;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        a = fold(a ^ word, KeyC);
        b = fold(b + word, KeyD) + word;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + at, size - at);
    a = fold(a ^ tail, KeyC);
    b = fold(b + tail, KeyD);
    return {fold(a, KeyA) ^ b, fold(b ^ a, KeyB)};
}

// The digests of the frames seen so far: open addressing over a table that
// doubles when half full, 16 bytes per slot.
class FrameDigestSet {
public:
    // False when the digest was there already.
    bool insert(FrameDigest digest)
    {
        if (digest == FrameDigest{})
            digest.a = 1; // the empty slot's mark
        if (2 * (count_ + 1) > slots_.size())
            grow();
        if (place(slots_, digest)) {
            ++count_;
            return true;
        }
        return false;
    }

    std::size_t size() const { return count_; }

private:
    static bool place(std::vector<FrameDigest>& slots, const FrameDigest& digest)
    {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(digest.b) & mask;; i = (i + 1) & mask) {
            if (slots[i] == digest)
                return false;
            if (slots[i] == FrameDigest{}) {
                slots[i] = digest;
                return true;
            }
        }
    }

    void grow()
    {
        std::vector<FrameDigest> larger(slots_.empty() ? 1024 : 2 * slots_.size());
        for (const FrameDigest& digest : slots_)
            if (!(digest == FrameDigest{}))
                place(larger, digest);
        slots_.swap(larger);
    }

    std::vector<FrameDigest> slots_;
    std::size_t count_ = 0;
};

} // namespace mardo
