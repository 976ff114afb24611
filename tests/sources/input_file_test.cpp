#include "sources/input_file.h"

#include "core/file_error.h"
#include "core/telemetry_state.h"
#include "sources/kiss_log_reader.h"
#include "sources/satnogs_csv_reader.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace mardo;
using namespace mardo::test;

namespace {

std::string randomText(std::size_t size)
{
    std::mt19937 random(17);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::string sample(const char* name, int copies)
{
    std::ifstream in(std::string(MARDO_SAMPLES) + "/" + name, std::ios::binary);
    const std::string once{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (once.empty())
        throw std::runtime_error(std::string("no sample ") + name);
    std::string bytes;
    for (int i = 0; i < copies; ++i)
        bytes += once;
    return bytes;
}

// Pieces of each size read one after the other (each read starts the next
// one on the reading thread) give the file's bytes, also after a rewind.
TEST(InputFile, PiecesReadAheadGiveTheFileBytes)
{
    TempDir dir;
    const std::string bytes = randomText(100000);
    const std::string path = dir.write("bytes.bin", bytes);
    for (const std::size_t piece :
         {std::size_t{3}, std::size_t{4095}, std::size_t{65536}, std::size_t{100000}, std::size_t{1} << 20}) {
        InputFile file(path);
        EXPECT_EQ(file.size(), bytes.size());
        for (int pass = 0; pass < 2; ++pass) {
            std::string read;
            std::vector<char> buffer(piece);
            while (const std::size_t got = file.read(buffer.data(), piece))
                read.append(buffer.data(), got);
            EXPECT_EQ(read, bytes) << "pieces of " << piece << ", pass " << pass;
            file.rewind();
        }
    }
}

// Read backwards, each piece announced before it is asked for, and other
// pieces read in between (the announced one stays read ahead).
TEST(InputFile, AnnouncedPiecesAndOthersInBetween)
{
    TempDir dir;
    const std::string bytes = randomText(100000);
    InputFile file(dir.write("bytes.bin", bytes));
    constexpr std::size_t Piece = 7000;
    std::string read;
    std::vector<char> buffer(Piece);
    std::uint64_t end = bytes.size();
    while (end > 0) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(Piece, end));
        ASSERT_EQ(file.readAt(end - size, buffer.data(), size), size);
        read.insert(0, buffer.data(), size);
        end -= size;
        if (end > 0)
            file.willRead(end - std::min<std::uint64_t>(Piece, end), std::min<std::uint64_t>(Piece, end));
        char few[10];
        ASSERT_EQ(file.readAt(3, few, sizeof few), sizeof few); // not the announced piece
        EXPECT_EQ(std::string(few, sizeof few), bytes.substr(3, sizeof few));
    }
    EXPECT_EQ(read, bytes);
    char past[4];
    EXPECT_EQ(file.readAt(bytes.size() - 2, past, sizeof past), 2u);
}

// The file goes while a piece is read ahead, or announced and never asked
// for: its thread is ended and joined (ThreadSanitizer and the test's end
// would show one left running).
TEST(InputFile, GoesWhileAPieceIsReadAhead)
{
    TempDir dir;
    const std::string path = dir.write("bytes.bin", randomText(1 << 20));
    for (int i = 0; i < 50; ++i) {
        InputFile file(path);
        std::vector<char> buffer(1000);
        ASSERT_EQ(file.read(buffer.data(), buffer.size()), buffer.size());
        if (i % 2 == 0)
            file.willRead(500000, 100000);
    }
    InputFile unused(path); // never read: no thread to end
}

// A read that fails on the thread is the failure of the piece that was asked for.
TEST(ReadAhead, AFailedReadIsTheResultOfItsPiece)
{
    ReadAhead ahead(-1);
    ahead.start(0, 100);
    char buffer[100];
    EXPECT_FALSE(ahead.take(100, buffer, sizeof buffer)) << "another piece is the caller's to read";
    const std::optional<ReadAhead::Piece> piece = ahead.take(0, buffer, sizeof buffer);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->error, EBADF);
    EXPECT_FALSE(ahead.take(0, buffer, sizeof buffer)) << "a piece is handed over once";
}

struct Decoded {
    std::string log;
    int records = 0;
    std::string rxTimeText;
    std::vector<std::vector<double>> values;
    SourceCounts counts;
};

template <class Read> Decoded decode(Read read)
{
    TelemetryState state;
    RecordingHost host;
    Decoded decoded;
    state.sink = [&](int, const TelemetryRecord& record) {
        decoded.values.emplace_back(record.Values.begin(), record.Values.end());
    };
    read(state, host);
    decoded.log = host.log;
    decoded.records = state.RecordCount;
    decoded.rxTimeText = state.RxTimeText;
    decoded.counts = host.counts;
    return decoded;
}

void expectSame(const Decoded& fromFile, const Decoded& fromMemory)
{
    EXPECT_EQ(fromFile.log, fromMemory.log);
    EXPECT_EQ(fromFile.records, fromMemory.records);
    EXPECT_EQ(fromFile.rxTimeText, fromMemory.rxTimeText);
    EXPECT_EQ(fromFile.values, fromMemory.values);
    EXPECT_EQ(fromFile.counts.frames, fromMemory.counts.frames);
    EXPECT_EQ(fromFile.counts.copies, fromMemory.counts.copies);
}

// Files of several pieces decode as the same bytes held in memory do.
TEST(InputFile, ReadersGiveWhatTheBytesInMemoryGive)
{
    TempDir dir;
    const std::string kiss = sample("sample.kss", 400); // over three pieces
    const std::string kissPath = dir.write("log.kss", kiss);
    const Decoded kissFile = decode([&](TelemetryState& s, RecordingHost& h) { ReadKissLog(kissPath, s, h); });
    const Decoded kissMemory = decode([&](TelemetryState& s, RecordingHost& h) {
        MemorySource source(kiss);
        ReadKissLog(source, s, h);
    });
    EXPECT_GT(kissFile.records, 400);
    expectSame(kissFile, kissMemory);

    const std::string csv = sample("satnogs-sample.csv", 200);
    const std::string csvPath = dir.write("export.csv", csv);
    const Decoded csvFile = decode([&](TelemetryState& s, RecordingHost& h) { ReadSatnogsCsv(csvPath, s, h); });
    const Decoded csvMemory = decode([&](TelemetryState& s, RecordingHost& h) {
        MemorySource source(csv);
        ReadSatnogsCsv(source, csvPath, s, h);
    });
    EXPECT_GT(csvFile.counts.copies, 0);
    expectSame(csvFile, csvMemory);
}

// A run ended by a failure in the middle of the file (here the records'
// sink, as a window closed during the run would) leaves no thread behind.
TEST(InputFile, ARunEndedMidFileEndsTheReadingThread)
{
    TempDir dir;
    const std::string kissPath = dir.write("log.kss", sample("sample.kss", 400));
    const std::string csvPath = dir.write("export.csv", sample("satnogs-sample.csv", 200));
    struct Closed : std::runtime_error {
        Closed() : std::runtime_error("closed") {}
    };
    for (const int stopAt : {1, 300, 1000}) {
        TelemetryState state;
        RecordingHost host;
        state.sink = [&](int n, const TelemetryRecord&) {
            if (n == stopAt)
                throw Closed();
        };
        EXPECT_THROW(ReadKissLog(kissPath, state, host), Closed) << stopAt;
        EXPECT_EQ(state.RecordCount, stopAt); // counted before it reached the sink
    }
    TelemetryState state;
    RecordingHost host;
    state.sink = [&](int, const TelemetryRecord&) { throw Closed(); };
    EXPECT_THROW(ReadSatnogsCsv(csvPath, state, host), Closed);
}

} // namespace
