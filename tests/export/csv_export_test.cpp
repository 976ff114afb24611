/*
 * Tests of the CSV export. Each line is a list of fields, each ending in ';', and the line ends in
 * CR LF. Field 0 is the time and fields 1 to 33 are the channels. Numbers are written as "%.15G"
 * would write them, with the decimal separator passed in. WriteCsvExport writes the header and
 * then the first RecordCount record slots, and never writes over the input file.
 */
#include "export/csv_export.h"

#include "core/file_error.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace mardo;
using mardo::test::ReadBytes;
using mardo::test::TempDir;

namespace {

// Checks and strips the ";\r\n" ending, then splits at each ';'. For example "a;b;\r\n" gives
// {"a", "b"}.
std::vector<std::string> fields(std::string line)
{
    EXPECT_EQ(line.substr(line.size() - 3), ";\r\n") << "every line ends with ; and CR LF";
    line.resize(line.size() - 3);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = line.find(';', start)) != std::string::npos; start = end + 1)
        parts.push_back(line.substr(start, end - start));
    // The text after the last ';' is the final field.
    parts.push_back(line.substr(start));
    return parts;
}

TEST(CsvExport, HeaderHasTimeAndTheCaptions)
{
    const std::vector<std::string> header = fields(CsvHeaderLine());
    // 34 fields: the time plus the 33 channels.
    ASSERT_EQ(header.size(), 34u);
    EXPECT_EQ(header[0], "time");
    EXPECT_EQ(header[1], "Battery Voltage");
    EXPECT_EQ(header[2], "5V Bus Voltage");
    EXPECT_EQ(header[32], "MPPT #3 Volt In");
    EXPECT_EQ(header[33], "MPPT #3 Curr In");
}

TEST(CsvExport, RecordLineWritesEveryChannelInTheGeneralText)
{
    TelemetryRecord record;
    record.RxTime = "17.02.2022 10:11:12";
    record.Values[0] = 4012;
    record.Values[10] = 21.5; // shown as 21.50 in the window, written as stored
    record.Values[17] = std::ldexp(1.0, -30);
    record.Values[28] = 1234.5;
    record.Values[32] = -2;
    // Field index is value index plus one, because field 0 is the time. Values[10] lands in
    // line[11].
    const std::vector<std::string> line = fields(CsvRecordLine(record, '.'));
    ASSERT_EQ(line.size(), 34u);
    EXPECT_EQ(line[0], "17.02.2022 10:11:12");
    EXPECT_EQ(line[1], "4012");
    // A channel left unset is written as 0.
    EXPECT_EQ(line[2], "0");
    EXPECT_EQ(line[11], "21.5");
    // 2^-30 has no short whole form, so the 15-digit general text uses an exponent.
    EXPECT_EQ(line[18], "9.31322574615479E-10");
    EXPECT_EQ(line[29], "1234.5");
    EXPECT_EQ(line[33], "-2");

    // The separator argument replaces the decimal point: 1234.5 becomes 1234,5.
    EXPECT_EQ(fields(CsvRecordLine(record, ','))[29], "1234,5");
}

TEST(CsvExport, ReceiveTimeCannotBreakTheLine)
{
    TelemetryRecord record;
    record.RxTime = "17.02.2022;10\r\n11;1";
    const std::string line = CsvRecordLine(record, '.');
    // ';', CR and LF in the receive time each become a blank. "17.02.2022;10\r\n11;1" turns into
    // "17.02.2022 10  11 1", and then the field's own ';' follows.
    EXPECT_EQ(line.substr(0, 20), "17.02.2022 10  11 1;");
    EXPECT_EQ(fields(line).size(), 34u);
}

TEST(CsvExport, NumbersMatchFifteenSignificantDigits)
{
    // The fast path for whole numbers must give the same text as the general one.
    std::mt19937_64 random(7);
    // Edge cases of the format. 999999999999999 has 15 digits and stays whole, while 1e15 needs 16
    // and so is written with an exponent, as "1E+15". The list also covers the smallest and
    // largest doubles.
    std::vector<double> values = {
        1,    -1,  65535, 4294967295.0, -2147483648.0,       999999999999999.0, 1e15,   -1e15,
        1e16, 0.5, 1.234, 1E-05,        123456789.123456789, 0.1 + 0.2,         5e-324, 1.7976931348623157e308};
    for (int i = 0; i < 2000; ++i) {
        // Whole numbers divided by 1024, so their fractions are exact in binary.
        values.push_back(static_cast<double>(random() % 10000000000ULL) / 1024.0);
        // A random 53-bit integer scaled by 2^-90 up to 2^29.
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 120) - 90));
        // Negative whole numbers below 100000.
        values.push_back(-static_cast<double>(random() % 100000));
    }
    TelemetryRecord record;
    for (double value : values) {
        record.Values[5] = value;
        char expected[64];
        // The reference text comes from the C library's own "%.15G".
        std::snprintf(expected, sizeof expected, "%.15G", value);
        ASSERT_EQ(fields(CsvRecordLine(record, '.'))[6], expected) << value;
    }
}

TEST(CsvExport, FileHoldsTheHeaderAndOneLinePerRecord)
{
    TempDir dir;
    TelemetryState state;
    // An empty input file, present so the export has an input path to protect.
    state.CurrentInputPath = dir.write("pass.kss", "");
    const std::string out = dir.file("pass.csv");

    WriteCsvExport(out, state, '.');
    // With RecordCount still 0, only the header is written.
    EXPECT_EQ(ReadBytes(out), CsvHeaderLine()) << "no records: the header alone";

    state.RecordCount = 2;
    state.store.slot(1).Values[0] = 1;
    state.store.slot(2).Values[0] = 2;
    state.store.slot(3).Values[0] = 3; // beyond RecordCount
    WriteCsvExport(out, state, '.');
    // Slots count from 1, and only slots 1 to RecordCount are written.
    EXPECT_EQ(ReadBytes(out),
              CsvHeaderLine() + CsvRecordLine(state.store.slot(1), '.') + CsvRecordLine(state.store.slot(2), '.'));
}

TEST(CsvExport, NeverOverwritesTheInput)
{
    TempDir dir;
    TelemetryState state;
    state.CurrentInputPath = dir.write("satnogs-1234.csv", "frames");
    // The target is the input itself, so the write must throw and the input's bytes must stay as
    // they were.
    EXPECT_THROW(WriteCsvExport(state.CurrentInputPath, state, '.'), FileError);
    EXPECT_EQ(ReadBytes(state.CurrentInputPath), "frames");
}

} // namespace
