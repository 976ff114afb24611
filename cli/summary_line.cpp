#include "summary_line.h"

namespace mardo::cli {

namespace {

std::string counted(long long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string SummaryLine(const InputSummary& summary)
{
    const SourceCounts& counts = summary.counts;
    const bool kiss = summary.format == InputFormat::Kiss;
    std::string line = summary.input + ": ";
    line += summary.records == 0 ? "no records" : counted(summary.records, "record", "records");
    line += " of " + summary.satellite + " from ";
    line += kiss ? counted(counts.frames, "frame", "frames") : counted(counts.frames, "line", "lines");
    if (!kiss && counts.copies > 0)
        line += " (" + counted(counts.copies, "copy", "copies") + " of a frame decoded before left out)";
    if (summary.outOfLimits)
        line += ", " + counted(summary.outOfLimits->records, "record", "records") + " out of limits (" +
                std::to_string(summary.outOfLimits->red) + " red)";
    if (!summary.outputs.empty()) {
        line += " ->";
        for (std::size_t i = 0; i < summary.outputs.size(); ++i)
            line += (i == 0 ? " " : ", ") + summary.outputs[i];
    }
    if (kiss && !summary.live && counts.timeStamps == 0 && summary.records > 0)
        line += "; no time-stamp frame: the receive times are empty";
    if (kiss && counts.bytesAfterLastFrame > 0)
        line += "; " + counted(static_cast<long long>(counts.bytesAfterLastFrame), "byte", "bytes") +
                " after the last frame end, not decoded";
    return line;
}

} // namespace mardo::cli
