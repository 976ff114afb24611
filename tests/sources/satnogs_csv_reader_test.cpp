/*
 * Writes SatNOGS export text to a temporary file, runs ReadSatnogsCsv on it and checks the stored
 * records, the host log, progress texts and the order of host calls. SatnogsRun bundles the
 * folder, state and an OrderedHost; batteryVoltages reads Values[0] from store slots 1 to
 * RecordCount, which for these beacons is the 16-bit field put at byte 25. The tests pin down that
 * lines are decoded from the file's end backwards, that repeated beacon lines are dropped before
 * decoding, which line lengths and digit forms count as beacons, and that a failed read still
 * leaves the host in order.
 */
#include "sources/satnogs_csv_reader.h"

#include "core/file_error.h"
#include "ordered_host.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/hex_text.h"
#include "tests/support/satnogs_export_forms.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mardo;
using namespace mardo::test;

namespace {

// A line of the export: 19 characters of time, "|", the frame in hexadecimal.
std::string line(const std::string& time, const BeaconBuilder& beacon, bool lower = false)
{
    return time + "|" + HexText(beacon.bytes(), lower);
}

BeaconBuilder beacon(std::uint16_t batteryVoltage)
{
    // 112 is one of the two frame lengths the reader decodes; the value put at byte 25 comes back
    // as Values[0].
    BeaconBuilder built(112);
    built.put16(25, batteryVoltage);
    return built;
}

struct SatnogsRun {
    TempDir dir;
    TelemetryState state;
    OrderedHost host;

    // Each call writes export.csv anew in the run's folder and reads it into state through host.
    void read(const std::string& text) { ReadSatnogsCsv(dir.write("export.csv", text), state, host); }
    std::vector<double> batteryVoltages() const
    {
        std::vector<double> values;
        // Store slots are numbered from 1.
        for (int n = 1; n <= state.RecordCount; ++n)
            values.push_back(state.store.slot(n).Values[0]);
        return values;
    }
};

TEST(SatnogsCsvReader, DecodesEveryLineFromTheLastToTheFirst)
{
    const std::string a = line("2022-02-17 11:00:00", beacon(1));
    const std::string b = line("2022-02-17 11:10:00", beacon(2));
    const std::string c = line("2022-02-17 11:20:00", beacon(3));
    const std::pair<std::string, const char*> files[] = {
        {a + "\r\n" + b + "\r\n" + c + "\r\n", "CR LF"},
        {a + "\r\n" + b + "\r\n" + c, "no final line end"},
        {a + "\n" + b + "\n" + c + "\n", "LF only"},
        {a + "\n" + b + "\r\n" + c, "mixed"},
    };
    // Every line-end style must give the same result: slot 1 holds the last line, and RxTimeText
    // stays at the first line's time because that line is decoded last.
    for (const auto& [text, name] : files) {
        SatnogsRun run;
        run.read(text);
        EXPECT_EQ(run.batteryVoltages(), (std::vector<double>{3, 2, 1})) << name;
        EXPECT_EQ(run.host.log, "records from SatNOGS: 3\r\nafter removing duplicates: 3\r\n") << name;
        EXPECT_EQ(run.state.RxTimeText, "2022-02-17 11:00:00") << "the first line is visited last: " << name;
        EXPECT_EQ(run.state.store.slot(1).RxTime, "2022-02-17 11:20:00") << name;
    }
}

TEST(SatnogsCsvReader, ReadsTheExportFormsAndEachBeaconOnce)
{
    for (const ExportForm& form : ExportForms()) {
        SatnogsRun run;
        run.read(form.text);
        std::vector<std::string> times;
        for (int n = 1; n <= run.state.RecordCount; ++n)
            times.push_back(run.state.store.slot(n).RxTime);
        EXPECT_EQ(times, form.receiveTimes) << form.name;
        EXPECT_EQ(run.batteryVoltages(), form.batteryVoltages) << form.name;
        // The first count is all lines, the second that count less the copies dropped.
        EXPECT_EQ(run.host.log, "records from SatNOGS: " + std::to_string(form.lines) +
                                    "\r\nafter removing duplicates: " + std::to_string(form.lines - form.copies) +
                                    "\r\n")
            << form.name;
    }
}

TEST(SatnogsCsvReader, ACopyIsTheSameBytesAndOnlyBeaconsAreCopies)
{
    const std::string a = line("2022-02-17 11:00:00", beacon(1));
    const std::string b = line("2022-02-17 11:10:00", beacon(2));
    const std::string other = "2022-02-17 11:20:00|00112233";
    // The beacon one byte longer (its last digit alone) is another frame;
    // lines that are no beacon are never left out, even when alike.
    const std::string text = a + "\r\n" + b + "\r\n" + other + "\n" + a + "0\r\n" + other + "\n" + a + "\r\n";
    // Visited backwards, the final a decodes first, a with a trailing 0 has 225 digits and decodes
    // nothing, both other lines stay, b decodes, and the first a is the one copy dropped, giving
    // {1, 2} and 5 lines left.
    SatnogsRun run;
    run.read(text);
    EXPECT_EQ(run.batteryVoltages(), (std::vector<double>{1, 2}));
    EXPECT_EQ(run.host.log, "records from SatNOGS: 6\r\nafter removing duplicates: 5\r\n");
    // The host receives 6 frames seen and 1 copy in its last count report.
    EXPECT_EQ(run.host.counts.copies, 1);
    EXPECT_EQ(run.host.counts.frames, 6);
}

TEST(SatnogsCsvReader, AnOverLongLineIsSkippedAndTheLinesAroundItDecode)
{
    // The frame runs to the line end, so the line is no beacon; a line whose
    // frame ends at a bar before a long last column still is one.
    const std::string station(3 * BackwardLineReader::DefaultPieceSize, 'S');
    // The middle line has five pieces of 'C' after the bar, so its digits run to the line end and
    // it is no beacon; the third ends its 224 digits at a bar before a last column three pieces
    // long.
    const std::string text = line("2022-02-17 11:00:00", beacon(1)) + "\r\n" + "2022-02-17 11:05:00|" +
                             std::string(5 * BackwardLineReader::DefaultPieceSize, 'C') + "\r\n" +
                             line("2022-02-17 11:10:00", beacon(2)) + "||" + station + "\r\n";
    // With log lines wanted or not, the long line must not disturb its neighbours.
    for (bool log : {true, false}) {
        SatnogsRun run;
        run.host.wantsLogLines = log;
        run.read(text);
        EXPECT_EQ(run.batteryVoltages(), (std::vector<double>{2, 1}));
        EXPECT_EQ(run.state.store.slot(1).RxTime, "2022-02-17 11:10:00");
    }
}

TEST(SatnogsCsvReader, ABigExportIsReadInPiecesFromItsEnd)
{
    // Several megabytes: lines cross the edges of the pieces read.
    std::string text;
    std::vector<double> expected; // battery voltages, last line first
    const std::string wide = "2022-02-17 09:59:59|" + HexText(std::vector<std::uint8_t>(240, 0xEE));
    // 14 000 beacons with voltage i, alternating LF and CR LF by i % 3; repeats at i = 0, 1000 …
    // 13000 add 14 lines and the wide line one, giving 14 015 lines and 14 001 after the 14 copies
    // go.
    for (int i = 0; i < 14000; ++i) {
        const auto voltage = static_cast<std::uint16_t>(i);
        text += line("2022-02-17 10:00:00", beacon(voltage)) + (i % 3 ? "\r\n" : "\n");
        if (i % 1000 == 0)
            text += line("2022-02-17 10:00:00", beacon(voltage)) + "\n"; // a repeat
        if (i == 5)
            text += wide + "\n"; // reaches furthest, nearly first
        // Decoding runs from the end, so each voltage goes in front.
        expected.insert(expected.begin(), voltage);
    }
    ASSERT_GT(text.size(), std::size_t{3} << 20);

    SatnogsRun run;
    run.state.recordLimit = 0;
    std::vector<double> voltages;
    // The sink sees every record in decoding order, the last line first.
    run.state.sink = [&](int, const TelemetryRecord& record) { voltages.push_back(record.Values[0]); };
    run.read(text);
    EXPECT_EQ(voltages, expected);
    EXPECT_EQ(run.host.log, "records from SatNOGS: 14015\r\nafter removing duplicates: 14001\r\n");

    FrameBuffer frame{}; // the beacon decoded last, the file's first
    const std::vector<std::uint8_t> first = beacon(0).bytes();
    // Index 0 and every byte past the first beacon stay zero in the expected buffer, so equality
    // also shows no 0xEE from the wide line remains.
    std::copy(first.begin(), first.end(), frame.begin() + 1);
    EXPECT_EQ(run.state.frame, frame);
    EXPECT_EQ(run.state.RxTimeText, "2022-02-17 10:00:00");
}

TEST(SatnogsCsvReader, AHostWithoutLogGetsTheSameRecordsAndNoCounts)
{
    std::string text;
    for (int i = 0; i < 250; ++i)
        text += line("2022-02-17 11:00:00", beacon(static_cast<std::uint16_t>(i))) + "\n";
    // Turning wantsLog off removes log and progress text but keeps the busy, events, normal,
    // refresh sequence.
    struct QuietHost : OrderedHost {
        bool wantsLog() const override { return false; }
    };
    TempDir dir;
    const std::string path = dir.write("export.csv", text);
    TelemetryState state;
    QuietHost host;
    ReadSatnogsCsv(path, state, host);
    ASSERT_EQ(state.RecordCount, 250);
    EXPECT_EQ(state.store.slot(1).Values[0], 249);
    EXPECT_EQ(state.store.slot(250).Values[0], 0);
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(host.progress.empty());
    const std::vector<std::string> steps = {"busy", "events", "events", "normal", "refresh"};
    EXPECT_EQ(host.events, steps);
}

TEST(SatnogsCsvReader, OnlyFramesOfTheTwoBeaconLengthsAreDecoded)
{
    const std::string time = "2022-02-17 11:00:00";
    const std::string digits = HexText(beacon(7).bytes());
    struct Case {
        std::string line;
        bool decoded;
        const char* name;
    };
    // 224 digits decode; one digit more, a blank or a lone CR (here followed by CR LF) after them,
    // or a byte fewer, do not, and ',' works as well as '|' after the time.
    const Case cases[] = {
        {time + "|" + digits, true, "224 digits"},
        {time + "," + HexText(beacon(7).bytes(), true), true, "lower-case digits, another separator"},
        {time + "|" + digits + "0", false, "225 digits give 113 bytes"},
        {time + "|" + digits + " ", false, "a blank after the digits"},
        {time + "|" + digits + "\r", false, "a lone CR after the digits"},
        {time + "|" + digits.substr(2), false, "111 bytes"},
        {time, false, "the receive time alone"},
        {"", false, "an empty line"},
    };
    for (const Case& c : cases) {
        SatnogsRun run;
        run.read(c.line + "\r\n");
        EXPECT_EQ(run.state.RecordCount, c.decoded ? 1 : 0) << c.name;
        // The first 19 characters become the receive time whether or not the frame decodes.
        EXPECT_EQ(run.state.RxTimeText, c.line.substr(0, 19)) << c.name;
    }
}

TEST(SatnogsCsvReader, FramesLongerThanTheBufferAreNotDecoded)
{
    SatnogsRun run;
    // 800 digits make 400 bytes, which are not decoded, yet the receive time is still taken.
    run.read("2022-02-17 11:00:00|" + std::string(2 * 400, 'A') + "\r\n");
    EXPECT_EQ(run.state.RecordCount, 0);
    EXPECT_EQ(run.state.RxTimeText, "2022-02-17 11:00:00");
}

TEST(SatnogsCsvReader, EveryByteValueIsReadInAnyCase)
{
    // Beacons of 150 bytes whose bytes past the addresses take every value at
    // even and odd places, in each block of the conversion; a decoded beacon
    // lands in the frame buffer.
    constexpr int FirstFree = 17; // past the addresses and the control bytes
    // Four fills, each read as upper-case, lower-case and mixed digits.
    for (int round = 0; round < 4; ++round) {
        BeaconBuilder filled(150);
        for (int i = FirstFree; i <= 150; ++i)
            filled.at(i) = static_cast<std::uint8_t>((i + round * 134) * 7 + round);
        const std::vector<std::uint8_t> bytes = filled.bytes();
        const std::string upper = HexText(bytes);
        std::string mixed = HexText(bytes, true);
        // Every third character comes from the upper-case text, so case changes both inside and
        // between byte groups.
        for (std::size_t i = 0; i < mixed.size(); i += 3)
            mixed[i] = upper[i];
        for (const std::string& digits : {upper, HexText(bytes, true), mixed}) {
            SatnogsRun run;
            // The trailing empty line must add no record.
            run.read("2022-02-17 10:00:00|" + digits + "\r\n\r\n");
            ASSERT_EQ(run.state.RecordCount, 1);
            for (std::size_t i = 1; i <= bytes.size(); ++i)
                ASSERT_EQ(run.state.frame[i], bytes[i - 1]) << "byte " << i << " of " << digits.substr(0, 16);
        }
    }
}

TEST(SatnogsCsvReader, AGroupThatIsNotTwoDigitsIsReadAsHexadecimalText)
{
    // The group of frame byte 25, the low byte of the battery voltage.
    const std::pair<std::string, double> cases[] = {
        {"aB", 0xAB}, {"1g", 1}, {"g1", 0}, {"0x", 0}, {"&H", 0}, {"f ", 15}, {" f", 0}, {"\xC3\xA4", 0},
    };
    // Reading stops at the first character that is no hex digit, and one at the start yields 0:
    // "1g" gives 1, so 0x1201, "f " gives 15 and " f" gives 0.
    for (const auto& [group, value] : cases) {
        std::string text = line("2022-02-17 10:00:00", BeaconBuilder(112).put16(25, 0x1200));
        // Offset 20 skips the 19 time characters and the separator, and byte 25 starts 2 × 24
        // digits later; put16 stores its low byte 0x00 there, so the group alone sets what is
        // added to 0x1200.
        text.replace(20 + 2 * (25 - 1), 2, group);
        SatnogsRun run;
        run.read(text + "\r\n");
        ASSERT_EQ(run.state.RecordCount, 1) << group;
        EXPECT_EQ(run.state.store.slot(1).Values[0], 0x1200 + value) << group;
    }
}

TEST(SatnogsCsvReader, EmptyAndUnreadableFilesLogMinusOne)
{
    const std::string log = "records from SatNOGS: -1\r\nafter removing duplicates: -1\r\n";
    SatnogsRun empty;
    // Text logged before must be gone afterwards, so the reader clears the log before writing -1
    // twice.
    empty.host.log = "left from before\r\n";
    empty.read("");
    EXPECT_EQ(empty.host.log, log);
    EXPECT_EQ(empty.host.refreshes, 1);

    SatnogsRun missing;
    const std::string path = missing.dir.file("missing.csv");
    EXPECT_THROW(
        {
            try {
                ReadSatnogsCsv(path, missing.state, missing.host);
            } catch (const FileError& error) {
                EXPECT_EQ(error.kind(), FileError::Kind::Read);
                EXPECT_EQ(error.path(), path);
                throw;
            }
        },
        FileError);
    // Even when the file cannot be opened, -1 is logged and busy, normal and refresh are recorded,
    // with no events step between them.
    EXPECT_EQ(missing.host.log, log);
    const std::vector<std::string> steps = {"busy", "normal", "refresh"};
    EXPECT_EQ(missing.host.events, steps);
}

TEST(SatnogsCsvReader, ReportsProgressEveryHundredEntriesAndLetsEventsRun)
{
    std::string text;
    for (int i = 0; i < 250; ++i)
        text += line("2022-02-17 11:00:00", beacon(static_cast<std::uint16_t>(i))) + "\n";
    SatnogsRun run;
    run.read(text);
    // With 250 lines, two progress texts appear in each of the two passes.
    EXPECT_EQ(run.state.RecordCount, 250);
    // First while repeated lines are dropped, then while decoding backwards.
    EXPECT_EQ(run.host.progress, (std::vector<std::string>{"100", "200", "200", "100"}));
    const std::vector<std::string> steps = {"busy", "events", "events", "normal", "refresh"};
    EXPECT_EQ(run.host.events, steps);
}

TEST(SatnogsCsvReader, TheInputFileIsNeverWritten)
{
    SatnogsRun run;
    const std::string text = line("2022-02-17 11:00:00", beacon(1)) + "\n" + line("2022-02-17 11:10:00", beacon(2));
    const std::string path = run.dir.write("lf-only.csv", text);
    ReadSatnogsCsv(path, run.state, run.host);
    EXPECT_EQ(run.state.RecordCount, 2);
    // The LF-only file reads back byte for byte as written.
    EXPECT_EQ(ReadBytes(path), text);
}

} // namespace
