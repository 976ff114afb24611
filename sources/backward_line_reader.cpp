#include "backward_line_reader.h"

#include "byte_scans.h"

#include "core/vector_registers.h"

#include <algorithm>
#include <cstring>

namespace mardo {

BackwardLineReader::BackwardLineReader(ByteSource& source, std::size_t pieceSize, std::size_t heldLength)
    : source_(source), pieceSize_(std::max<std::size_t>(pieceSize, 1)),
      heldLength_(std::max<std::size_t>(heldLength, 1))
{
    windowStart_ = source_.size();
    done_ = windowStart_ == 0;
}

// Reads the piece of the source before the window and puts it in front of
// the bytes still to be handed over; returns its size.
std::size_t BackwardLineReader::readPieceBefore()
{
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize_, windowStart_));
    if (window_.size() < piece + end_)
        window_.resize(piece + end_); // at most a piece and the held start of a line
    std::memmove(window_.data() + piece, window_.data(), end_);
    const std::uint64_t from = windowStart_ - piece;
    if (source_.readAt(from, window_.data(), piece) != piece)
        throw SourceChanged{};
    windowStart_ = from;
    end_ += piece;
    ClearUpperVectorRegisters(); // for the lines of this piece
    // The disk fetches the next piece while this one is decoded.
    const std::size_t following = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize_, windowStart_));
    if (following > 0)
        source_.willRead(windowStart_ - following, following);
    return piece;
}

bool BackwardLineReader::next(SourceLine& line)
{
    if (done_)
        return false;
    bool endsAtLineFeed = true;
    if (!started_) {
        started_ = true;
        readPieceBefore();
        if (window_[end_ - 1] == '\n')
            --end_; // the empty text after the final line end is no line
        else
            endsAtLineFeed = false;
    }

    // Only bytes not searched before are searched: a long line costs one pass.
    std::size_t start = 0;
    std::size_t unsearched = end_;
    for (;;) {
        if (const char* lf = FindLastByte(window_.data(), unsearched, '\n')) {
            start = static_cast<std::size_t>(lf - window_.data()) + 1;
            break;
        }
        if (windowStart_ == 0) {
            done_ = true; // the first line
            break;
        }
        if (end_ > heldLength_) {
            skipLongLine(line, endsAtLineFeed);
            return true;
        }
        unsearched = readPieceBefore();
    }

    std::string_view text(window_.data() + start, end_ - start);
    if (endsAtLineFeed && !text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    // Cut as when its start had been read apart from its end: the same
    // line whatever the pieces.
    line.text = text.substr(0, heldLength_);
    line.offset = windowStart_ + start;
    line.length = text.size();
    if (!done_)
        end_ = start - 1; // before the line feed
    return true;
}

// The bytes of the line seen so far, window_[0, end_), are let go; the pieces
// before are searched for its start one by one, each read once, and then its
// first held bytes are read again.
void BackwardLineReader::skipLongLine(SourceLine& line, bool endsAtLineFeed)
{
    std::uint64_t lineEnd = windowStart_ + end_;
    if (endsAtLineFeed && window_[end_ - 1] == '\r')
        --lineEnd;
    std::uint64_t lineStart = 0;
    end_ = 0;
    for (;;) {
        if (windowStart_ == 0) {
            done_ = true;
            break;
        }
        const std::size_t piece = readPieceBefore();
        if (const char* lf = FindLastByte(window_.data(), piece, '\n')) {
            const auto at = static_cast<std::size_t>(lf - window_.data());
            lineStart = windowStart_ + at + 1;
            end_ = at; // the next line ends before this line feed
            break;
        }
        end_ = 0;
    }

    const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(heldLength_, lineEnd - lineStart));
    held_.resize(held);
    if (source_.readAt(lineStart, held_.data(), held) != held)
        throw SourceChanged{};
    line.text = {held_.data(), held};
    line.offset = lineStart;
    line.length = lineEnd - lineStart;
}

} // namespace mardo
