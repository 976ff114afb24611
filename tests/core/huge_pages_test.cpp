/*
 * Tests HugePageBlock, which owns memory aligned to HugePageBytes. A block must be zeroed, at
 * least the size asked for, and writable in full. Moving a block must keep its address and hand
 * ownership over, leaving the source empty.
 */
#include "core/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

using namespace mardo;

namespace {

// Samples the first and last byte of each 4096-byte step rather than every byte, so that large
// blocks are checked quickly.
bool allZero(const HugePageBlock& block)
{
    const auto* const bytes = static_cast<const unsigned char*>(block.get());
    for (std::size_t i = 0; i < block.size(); i += 4096)
        if (bytes[i] != 0 || bytes[i + 4095] != 0)
            return false;
    return true;
}

TEST(HugePageBlock, ZeroedAlignedAndAtLeastTheSizeAsked)
{
    // Sizes below, at and above one huge page, including one byte over a page and several pages.
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{32768}, HugePageBlock::HugePageBytes,
                                    HugePageBlock::HugePageBytes + 1, 3 * HugePageBlock::HugePageBytes}) {
        const HugePageBlock block(bytes);
        ASSERT_NE(block.get(), nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % HugePageBlock::HugePageBytes, 0u) << bytes;
        EXPECT_GE(block.size(), bytes);
        EXPECT_TRUE(allZero(block)) << bytes;
        std::memset(block.get(), 0xA5, block.size()); // all of it is ours to write
    }
}

TEST(HugePageBlock, MovesKeepTheMemoryWhereItIs)
{
    std::vector<HugePageBlock> blocks;
    std::vector<void*> places;
    for (int i = 0; i < 5; ++i) { // the vector grows and moves the blocks
        blocks.emplace_back(HugePageBlock::HugePageBytes);
        static_cast<unsigned char*>(blocks.back().get())[7] = static_cast<unsigned char>(i + 1);
        places.push_back(blocks.back().get());
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(blocks[static_cast<std::size_t>(i)].get(), places[static_cast<std::size_t>(i)]);
        EXPECT_EQ(static_cast<unsigned char*>(places[static_cast<std::size_t>(i)])[7], i + 1);
    }
    // Move construction leaves the source holding a null pointer.
    HugePageBlock taken = std::move(blocks[0]);
    EXPECT_EQ(blocks[0].get(), nullptr);
    EXPECT_EQ(taken.get(), places[0]);
    taken = std::move(blocks[1]); // the first block goes back to the system
    EXPECT_EQ(taken.get(), places[1]);
}

} // namespace
