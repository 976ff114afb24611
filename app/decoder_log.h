#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mardo {

// The frame sources' log as it arrived: 8-bit text with CR LF line ends, in
// blocks of about a mebibyte, so that a log of a million lines costs its
// bytes and no copy of the whole as it grows. Lines are looked for only when
// someone reads them.
//
// The log keeps the newest lines within a budget of bytes: past it, the
// oldest block of lines goes, and a first line "N earlier lines dropped"
// stands in for all that went. A flood of frames received live thus costs
// the budget and no more.
class DecoderLog {
public:
    static constexpr std::size_t DefaultBudget = std::size_t{32} << 20;

    explicit DecoderLog(std::size_t budget = DefaultBudget);

    void append(std::string_view text);
    void clear();

    bool empty() const { return bytes_ == 0; }
    // Changes with every append and clear.
    std::uint64_t revision() const { return revision_; }

    // Lines dropped for the budget since the last clear().
    std::uint64_t droppedLines() const { return dropped_; }

    // Lines without their line ends, the line about dropped lines first;
    // an unfinished last line counts.
    std::size_t lineCount() const;
    std::string_view line(std::size_t index) const;
    // The first line after `from` (before it, backwards), wrapping round to
    // `from` itself, that contains needle, letter case ignored; lineCount()
    // when none does.
    std::size_t find(std::string_view needle, std::size_t from, bool backwards = false) const;

    // Everything kept, as it arrived, after the line about dropped lines.
    std::string text() const;

private:
    struct Block {
        std::string bytes;
        std::vector<std::uint32_t> lineStarts; // found so far
        std::size_t scanned = 0;               // bytes looked through for line ends
    };
    void index() const;
    void dropForBudget();
    std::size_t keptLineCount() const;

    mutable std::vector<Block> blocks_;
    mutable std::vector<std::size_t> firstLine_; // per block, the number of its first line
    mutable bool indexed_ = true;
    std::size_t budget_;
    std::size_t blockSize_;
    std::size_t bytes_ = 0;
    std::uint64_t dropped_ = 0;
    std::string droppedLine_; // "N earlier lines dropped"
    std::uint64_t revision_ = 0;
};

} // namespace mardo
