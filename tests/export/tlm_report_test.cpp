/*
 * Tests the TLM report. RecordValueTexts turns each channel into the text it has on screen, using
 * the separator passed in. TlmReportText builds a heading, a rule of '=', the satellite line and
 * one caption line per channel, each ending in CR LF. WriteTlmReport writes that text and refuses
 * the input file.
 */
#include "export/tlm_report.h"

#include "core/file_error.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace mardo;
using mardo::test::ReadBytes;
using mardo::test::TempDir;

namespace {

// Splits at each CR LF. Text after the last CR LF fails the expectation and is dropped.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        result.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the last line ends with CR LF too";
    return result;
}

TEST(TlmReport, ValueTextsFollowTheDisplayFormats)
{
    TelemetryRecord record;
    record.Values[0] = 4012;
    record.Values[10] = 21.5;
    record.Values[11] = 0.5;
    record.Values[15] = -0.00390625;
    record.Values[17] = std::ldexp(1.0, -30) * 3758096384.0; // 3.5 GB
    record.Values[28] = 1.234;
    const ChannelTexts texts = RecordValueTexts(record, '.');
    EXPECT_EQ(texts[0], "4012");
    EXPECT_EQ(texts[10], "21.50");
    // Values below one lose the leading zero: 0.5 becomes ".50". -0.00390625 rounds to ".00" with
    // no sign.
    EXPECT_EQ(texts[11], ".50");
    EXPECT_EQ(texts[15], ".00");
    // 2^-30 times 3758096384 is exactly 3.5, shown with four decimals.
    EXPECT_EQ(texts[17], "3.5000");
    EXPECT_EQ(texts[28], "1.234");
    // An unset channel shows as "0".
    EXPECT_EQ(texts[1], "0");
    EXPECT_EQ(RecordValueTexts(record, ',')[10], "21,50");
}

TEST(TlmReport, ThirtyEightLinesWithCaptionValueAndUnit)
{
    ChannelTexts texts;
    texts[0] = "4012";
    texts[8] = "31";
    texts[10] = "21.50";
    const std::vector<std::string> report = lines(TlmReportText("T1OFK", texts));
    // 38 lines: heading, rule, blank, satellite, blank, then 33 channel lines.
    ASSERT_EQ(report.size(), 38u);
    EXPECT_EQ(report[0], TlmHeading);
    EXPECT_EQ(report[0].size(), 51u);
    EXPECT_EQ(report[1], std::string(51, '='));
    EXPECT_EQ(report[2], "");
    EXPECT_EQ(report[3], "T1OFK");
    EXPECT_EQ(report[4], "");
    EXPECT_EQ(report[5], "Battery Voltage     : 4012 mV");
    // Captions are padded to 20 columns before ": ". An empty value leaves two blanks before the
    // unit.
    EXPECT_EQ(report[5 + 1], "5V Bus Voltage      :  mV") << "an empty value box";
    EXPECT_EQ(report[5 + 8], "MCU Temp            : 31 ") << "no unit: the value and one blank";
    EXPECT_EQ(report[5 + 10], "Temp Solar #1       : 21.50 C");
    EXPECT_EQ(report[37], "MPPT #3 Curr In     :  mA");
    for (std::size_t i = 5; i < report.size(); ++i)
        EXPECT_EQ(report[i].substr(20, 2), ": ") << report[i];
}

TEST(TlmReport, SatelliteLineIsTheTextAsGiven)
{
    // Blanks around the satellite text are kept.
    EXPECT_EQ(lines(TlmReportText(" typed call ", {}))[3], " typed call ");
}

TEST(TlmReport, WrittenBesideTheInputButNeverOverIt)
{
    TempDir dir;
    const std::string input = dir.write("pass.kss", "frames");
    // A default record, so every channel gets its zero text.
    const ChannelTexts texts = RecordValueTexts(TelemetryRecord{}, '.');
    WriteTlmReport(dir.file("pass.tlm"), "T1OFK", texts, input);
    EXPECT_EQ(ReadBytes(dir.file("pass.tlm")), TlmReportText("T1OFK", texts));
    // The input as target throws before writing, and the input keeps "frames".
    EXPECT_THROW(WriteTlmReport(input, "T1OFK", texts, input), FileError);
    EXPECT_EQ(ReadBytes(input), "frames");
}

} // namespace
