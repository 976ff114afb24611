#include "sources/backward_line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mardo;

namespace {

struct Read {
    std::vector<std::string> lines; // last first
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> lengths;
};

Read readAll(std::string_view text, std::size_t pieceSize,
             std::size_t heldLength = BackwardLineReader::DefaultHeldLength)
{
    MemorySource source(text);
    BackwardLineReader reader(source, pieceSize, heldLength);
    Read read;
    SourceLine line;
    while (reader.next(line)) {
        read.lines.emplace_back(line.text);
        read.offsets.push_back(line.offset);
        read.lengths.push_back(line.length);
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

TEST(BackwardLineReader, ALineLongerThanHeldGivesItsStartAndItsWholeLength)
{
    // Held 6: "0123456789" is cut wherever it stands, "short" and "held!!" are whole.
    struct Case {
        std::string_view text;
        std::vector<std::string> lines;
        std::vector<std::uint64_t> lengths;
    };
    const Case cases[] = {
        {"short\r\n0123456789\r\nheld!!\n", {"held!!", "012345", "short"}, {6, 10, 5}},
        {"0123456789\nx", {"x", "012345"}, {1, 10}},     // the first line
        {"x\n0123456789\r\n", {"012345", "x"}, {10, 1}}, // the last line, its CR LF not counted
        {"x\n0123456789", {"012345", "x"}, {10, 1}},     // no line end
        {"0123456789\r", {"012345"}, {11}},              // a lone CR stays part of the line
    };
    for (const Case& c : cases)
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
            const Read read = readAll(c.text, piece, 6);
            EXPECT_EQ(read.lines, c.lines) << '"' << c.text << "\" in pieces of " << piece;
            EXPECT_EQ(read.lengths, c.lengths) << '"' << c.text << "\" in pieces of " << piece;
            for (std::size_t i = 0; i < read.lines.size(); ++i)
                EXPECT_EQ(c.text.substr(read.offsets[i], read.lines[i].size()), read.lines[i]) << c.text;
        }
}

TEST(BackwardLineReader, ALongLineIsReadOnceAndNotHeld)
{
    // A source that counts the bytes read and the largest read.
    class CountingSource : public MemorySource {
    public:
        using MemorySource::MemorySource;
        std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override
        {
            read += size;
            return MemorySource::readAt(offset, buffer, size);
        }
        std::uint64_t read = 0;
    };
    const std::string longLine(1'000'000, 'L');
    const std::string text = "x\n" + longLine + "\ny";
    CountingSource source(text);
    BackwardLineReader reader(source, 4096, 100);
    SourceLine line;
    std::vector<std::string> lines;
    std::vector<std::uint64_t> lengths;
    while (reader.next(line)) {
        lines.emplace_back(line.text);
        lengths.push_back(line.length);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"y", std::string(100, 'L'), "x"}));
    EXPECT_EQ(lengths, (std::vector<std::uint64_t>{1, longLine.size(), 1}));
    // Every byte once, the held start a second time: linear, not once per piece.
    EXPECT_LE(source.read, text.size() + 100);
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
