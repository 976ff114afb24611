#include "decoder_log.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace mardo {

namespace {

constexpr std::size_t BlockSize = std::size_t{1} << 20;

bool containsIgnoringCase(std::string_view text, std::string_view needle)
{
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(), same) != text.end();
}

} // namespace

// An eighth of the budget, between 1 byte and 1 MiB: the default 32 MiB budget gives 1 MiB blocks,
// a 4096-byte budget 512-byte blocks.
DecoderLog::DecoderLog(std::size_t budget)
    : budget_(budget), blockSize_(std::clamp<std::size_t>(budget / 8, 1, BlockSize))
{
}

void DecoderLog::append(std::string_view text)
{
    if (text.empty())
        return;
    // A new block starts only after a line end, so no line spans two blocks.
    const bool full = !blocks_.empty() && blocks_.back().bytes.size() + text.size() > blockSize_ &&
                      blocks_.back().bytes.back() == '\n';
    if (blocks_.empty() || full) {
        blocks_.emplace_back();
        blocks_.back().bytes.reserve(std::max(blockSize_, text.size()));
    }
    blocks_.back().bytes.append(text);
    bytes_ += text.size();
    ++revision_;
    indexed_ = false;
    dropForBudget();
}

void DecoderLog::dropForBudget()
{
    // Whole blocks, the newest always kept: each ends on a line end.
    std::size_t drop = 0;
    // drop + 1 < size keeps the newest block even when it alone is over budget, so bytes_ may stay
    // above budget_.
    while (drop + 1 < blocks_.size() && bytes_ > budget_) {
        const std::string& bytes = blocks_[drop].bytes;
        dropped_ += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        bytes_ -= bytes.size();
        ++drop;
    }
    if (drop == 0)
        return;
    blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(drop));
    droppedLine_ = std::to_string(dropped_) + " earlier lines dropped";
    // Block numbers shifted, so every firstLine_ entry is recomputed; each kept block's lineStarts
    // stay valid as its bytes are unchanged.
    firstLine_.clear();
    indexed_ = false;
}

void DecoderLog::clear()
{
    blocks_.clear();
    firstLine_.clear();
    bytes_ = 0;
    dropped_ = 0;
    droppedLine_.clear();
    ++revision_;
    indexed_ = true;
}

void DecoderLog::index() const
{
    if (indexed_)
        return;
    firstLine_.resize(blocks_.size());
    std::size_t lines = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        Block& block = blocks_[b];
        firstLine_[b] = lines;
        const std::string& bytes = block.bytes;
        if (block.scanned < bytes.size()) {
            // A start at scanned is recorded only at the block's beginning or right after a line
            // end; otherwise these bytes continue a line already counted.
            if (block.scanned == 0 || bytes[block.scanned - 1] == '\n')
                block.lineStarts.push_back(static_cast<std::uint32_t>(block.scanned));
            const char* const begin = bytes.data();
            const char* at = begin + block.scanned;
            const char* const end = begin + bytes.size();
            while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
                at = static_cast<const char*>(found) + 1;
                // A line end as the last byte opens no new line: "a\r\nb\r\n" gives starts 0 and
                // 3, two lines.
                if (at == end)
                    break;
                block.lineStarts.push_back(static_cast<std::uint32_t>(at - begin));
            }
            block.scanned = bytes.size();
        }
        lines += block.lineStarts.size();
    }
    indexed_ = true;
}

std::size_t DecoderLog::keptLineCount() const
{
    index();
    return blocks_.empty() ? 0 : firstLine_.back() + blocks_.back().lineStarts.size();
}

std::size_t DecoderLog::lineCount() const
{
    return keptLineCount() + (dropped_ > 0 ? 1 : 0);
}

std::string_view DecoderLog::line(std::size_t number) const
{
    if (dropped_ > 0) {
        if (number == 0)
            return droppedLine_;
        --number;
    }
    index();
    // Picks the last block whose first line is at or before number: with firstLine_ {0, 40},
    // number 40 gives block 1, k 0.
    const auto after = std::upper_bound(firstLine_.begin(), firstLine_.end(), number);
    if (after == firstLine_.begin())
        return {};
    const auto b = static_cast<std::size_t>(after - firstLine_.begin()) - 1;
    const Block& block = blocks_[b];
    const std::size_t k = number - firstLine_[b];
    if (k >= block.lineStarts.size())
        return {};
    const std::size_t begin = block.lineStarts[k];
    std::size_t end = k + 1 < block.lineStarts.size() ? block.lineStarts[k + 1] : block.bytes.size();
    while (end > begin && (block.bytes[end - 1] == '\n' || block.bytes[end - 1] == '\r'))
        --end;
    return std::string_view(block.bytes).substr(begin, end - begin);
}

std::size_t DecoderLog::find(std::string_view needle, std::size_t from, bool backwards) const
{
    const std::size_t count = lineCount();
    if (count == 0 || needle.empty())
        return count;
    from = std::min(from, count - 1);
    for (std::size_t step = 1; step <= count; ++step) {
        // Steps wrap modulo count and reach from last: count 5, from 2 visits 3,4,0,1,2 forward
        // and 1,0,4,3,2 backwards.
        const std::size_t number = backwards ? (from + count - step % count) % count : (from + step) % count;
        if (containsIgnoringCase(line(number), needle))
            return number;
    }
    return count;
}

std::string DecoderLog::text() const
{
    std::string all;
    all.reserve(bytes_ + 64);
    if (dropped_ > 0)
        all.append(droppedLine_).append("\r\n");
    for (const Block& block : blocks_)
        all += block.bytes;
    return all;
}

} // namespace mardo
