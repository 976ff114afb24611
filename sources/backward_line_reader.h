#pragma once

#include "byte_source.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mardo {

// A line as BackwardLineReader hands it over.
struct SourceLine {
    std::string_view text;    // without its line end; only the first bytes of a line longer than held
    std::uint64_t offset = 0; // of its first byte in the source
    std::uint64_t length = 0; // of the whole line, without its line end

    // Longer than the reader holds: text is only its start.
    bool cut() const { return length > text.size(); }
};

// The lines of a text from the last to the first, read in pieces from the
// end of the source: a text of any size takes the memory of one piece and of
// the held start of a line. A line longer than held is skipped while it is
// read, and only its first held bytes are read again for it. A line ends at
// CR LF or at LF alone (a lone CR stays part of the line); a last line
// without line end counts, the empty text after the final line end does not.
class BackwardLineReader {
public:
    static constexpr std::size_t DefaultPieceSize = std::size_t{1} << 20;
    // Far more than a line that holds a frame needs, columns after it included.
    static constexpr std::size_t DefaultHeldLength = 4096;

    explicit BackwardLineReader(ByteSource& source, std::size_t pieceSize = DefaultPieceSize,
                                std::size_t heldLength = DefaultHeldLength);

    // The next line towards the start; false when the first line has been
    // handed over. The text lasts until the next call. Throws FileError, or
    // SourceChanged when the source is shorter than it was at the start.
    bool next(SourceLine& line);

private:
    std::size_t readPieceBefore();
    void skipLongLine(SourceLine& line, bool endsAtLineFeed);

    ByteSource& source_;
    std::size_t pieceSize_;
    std::size_t heldLength_;
    std::vector<char> window_; // bytes of the source from windowStart_ on
    std::uint64_t windowStart_ = 0;
    std::size_t end_ = 0; // the next line ends before window_[end_]
    bool started_ = false;
    bool done_ = false;
    std::vector<char> held_; // the start of a long line
};

// The source got shorter while it was read.
struct SourceChanged {};

} // namespace mardo
