#include "sources/backward_line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mardo;

namespace {

struct Read {
    std::vector<std::string> lines; // last first
    std::vector<std::uint64_t> offsets;
    std::vector<bool> repeats;
};

Read readAll(std::string_view text, std::size_t pieceSize)
{
    MemorySource source(text);
    BackwardLineReader reader(source, pieceSize);
    Read read;
    SourceLine line;
    while (reader.next(line)) {
        read.lines.emplace_back(line.text);
        read.offsets.push_back(line.offset);
        read.repeats.push_back(line.repeat);
    }
    return read;
}

// Pieces of one byte up to more than the text: lines cross piece edges anywhere.
constexpr std::size_t PieceSizes[] = {1, 2, 3, 5, 64, BackwardLineReader::DefaultPieceSize};

TEST(BackwardLineReader, LinesEndAtCrLfOrLfAndComeLastFirst)
{
    using Lines = std::vector<std::string>;
    const std::pair<std::string_view, Lines> cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"b", "a"}},
        {"a\nb\n", {"b", "a"}},
        {"a\r\nb", {"b", "a"}}, // a last line without line end counts
        {"a\r\n\r\n", {"", "a"}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a\rb\n", {"a\rb"}}, // a lone CR ends no line
        {"a\r", {"a\r"}},
        {"\r\n", {""}},
        {"first line\r\nsecond, longer line\nthird", {"third", "second, longer line", "first line"}},
    };
    for (const auto& [text, lines] : cases)
        for (std::size_t piece : PieceSizes)
            EXPECT_EQ(readAll(text, piece).lines, lines) << '"' << text << "\" in pieces of " << piece;
}

TEST(BackwardLineReader, OffsetsPointAtTheFirstByteOfEachLine)
{
    const std::string_view text = "ab\r\ncde\n\nfg";
    for (std::size_t piece : PieceSizes) {
        const Read read = readAll(text, piece);
        EXPECT_EQ(read.offsets, (std::vector<std::uint64_t>{9, 8, 4, 0})) << piece;
        for (std::size_t i = 0; i < read.lines.size(); ++i)
            EXPECT_EQ(text.substr(read.offsets[i], read.lines[i].size()), read.lines[i]);
    }
}

TEST(BackwardLineReader, MarksALineThatRepeatsTheOneHandedOverBefore)
{
    // Repeats compare the text without line end; lines apart are no repeat.
    const std::string_view text = "a\nxyz\r\nxyz\nxyz\r\nb\na\n\n\nxyz";
    for (std::size_t piece : PieceSizes) {
        const Read read = readAll(text, piece);
        EXPECT_EQ(read.lines, (std::vector<std::string>{"xyz", "", "", "a", "b", "xyz", "xyz", "xyz", "a"})) << piece;
        EXPECT_EQ(read.repeats, (std::vector<bool>{false, false, true, false, false, false, true, true, false}))
            << piece;
    }
}

TEST(BackwardLineReader, ALineLongerThanManyPiecesIsWhole)
{
    const std::string longLine(10000, 'L');
    const std::string text = "x\n" + longLine + "\n" + longLine + "\ny";
    const Read read = readAll(text, 7);
    EXPECT_EQ(read.lines, (std::vector<std::string>{"y", longLine, longLine, "x"}));
    EXPECT_EQ(read.repeats, (std::vector<bool>{false, false, true, false}));
}

// A file cut shorter after its size was taken.
class ShrinkingSource : public MemorySource {
public:
    using MemorySource::MemorySource;
    std::uint64_t size() override { return MemorySource::size() + 10; }
};

TEST(BackwardLineReader, ASourceThatGotShorterIsReported)
{
    ShrinkingSource source("a\nb\n");
    BackwardLineReader reader(source, 4);
    SourceLine line;
    EXPECT_THROW(reader.next(line), SourceChanged);
}

} // namespace
