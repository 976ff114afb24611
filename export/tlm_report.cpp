/*
 * Turns a telemetry record into the text report and writes it. RecordValueTexts formats each value
 * by the catalogue entry of the same index. TlmReportText lays those texts out under the heading,
 * one line per channel. WriteTlmReport passes the finished text to WriteFileAtomically with the
 * report's own opening as the mark, so an earlier report at the path may be replaced while any
 * other file there is kept.
 */
#include "tlm_report.h"

#include "atomic_file.h"
#include "output_place.h"

#include "core/number_text.h"
#include "core/text_helpers.h"

namespace mardo {

namespace {
constexpr int CaptionWidth = 20;
// The "=" line below is drawn from the heading's size, so this check keeps the stated 51 and the
// real length together.
static_assert(TlmHeading.size() == 51, "the heading is as long as the line under it");
} // namespace

ChannelTexts RecordValueTexts(const TelemetryRecord& record, char decimalSeparator)
{
    ChannelTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = ChannelValueText(record.Values[i], ChannelCatalogue[i].format, decimalSeparator);
    return texts;
}

std::string TlmReportText(std::string_view satellite, const ChannelTexts& valueTexts)
{
    const std::string_view lineEnd = "\r\n";
    std::string text;
    text.append(TlmHeading).append(lineEnd);
    text.append(TlmHeading.size(), '=').append(lineEnd);
    text.append(lineEnd);
    text.append(satellite).append(lineEnd);
    text.append(lineEnd);
    for (std::size_t i = 0; i < valueTexts.size(); ++i) {
        const ChannelInfo& channel = ChannelCatalogue[i];
        // Padding every caption to CaptionWidth puts the ": " in one column for all captions up to
        // that width.
        text.append(PadRight(channel.caption, CaptionWidth))
            .append(": ")
            .append(valueTexts[i])
            .append(" ")
            .append(channel.unit)
            .append(lineEnd);
    }
    return text;
}

std::string WriteTlmReport(const std::string& outPath, std::string_view satellite, const ChannelTexts& valueTexts,
                           const std::string& inputPath)
{
    const std::string text = TlmReportText(satellite, valueTexts);
    return WriteFileAtomically(outPath, text, inputPath, OutputMarkOf(text));
}

} // namespace mardo
