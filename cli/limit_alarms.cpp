/*
 * Loads the limits for a decoding run and checks decoded records against them. LoadRunLimits
 * decides whether limits are needed, because --alarms or --fail-on asks for them, and how a
 * missing, folder or empty file is treated. AlarmWatch builds each channel's fixed texts once. Its
 * check method then writes an alarm line for every channel outside its bounds into a buffer, and
 * flush sends that buffer to standard output. It also counts records by their worst level and
 * marks failure for --fail-on.
 */
#include "limit_alarms.h"

#include "core/config_location.h"
#include "core/file_error.h"
#include "core/number_text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace mardo::cli {

namespace {
// 65536 bytes of alarm lines are gathered before they are written.
constexpr std::size_t FlushSize = std::size_t{1} << 16;
} // namespace

std::optional<LimitsFile> LoadRunLimits(const CliOptions& options, const std::string& programDirectory)
{
    // Modes that do not decode get no limits.
    if (!options.decodes())
        return std::nullopt;
    const bool needed = options.alarms || options.failOn != CliOptions::FailOn::Never;
    // With both options given, the message names --alarms.
    const std::string neededBy = std::string(options.alarms ? "--alarms" : "--fail-on") + " needs limits: ";
    std::string path = options.limitsFile.value_or(LimitsFilePath(programDirectory));
    std::error_code error;
    // Only the default file may be absent, and only when no option needs limits; a file given with
    // --limits is always read.
    if (!options.limitsFile && !std::filesystem::exists(path, error)) {
        if (needed)
            throw UsageError(neededBy + "there is no " + path + " (give --limits FILE)");
        return std::nullopt;
    }
    if (needed && std::filesystem::is_directory(path, error))
        throw UsageError(neededBy + path + " is a folder (give --limits FILE)");
    LimitsFile file = ReadLimitsFile(path, path);
    for (const std::string& warning : file.warnings)
        std::fprintf(stderr, "mardo-decode: %s\n", warning.c_str());
    if (file.moreWarnings > 0)
        std::fprintf(stderr, "mardo-decode: %s: %zu more lines ignored\n", path.c_str(), file.moreWarnings);
    // An empty table is an error when limits are needed; otherwise the run goes on without limits.
    if (file.table.empty()) {
        if (needed)
            throw UsageError(neededBy + path + " sets none");
        // Said when the file was asked for: an empty limits.ini found by itself is no news.
        if (options.limitsFile)
            std::fprintf(stderr, "mardo-decode: %s sets no limits\n", path.c_str());
        return std::nullopt;
    }
    return file;
}

AlarmWatch::AlarmWatch(const LimitsTable& table, const CliOptions& options)
    : limits_(table.forSatellite(options.satellite)), recordCheck_(limits_), options_(options)
{
    // Room for a flush's worth and the longest line of the usual sizes.
    lines_.resize(FlushSize + 256);
    for (std::size_t channel = 0; channel < texts_.size(); ++channel) {
        const ChannelInfo& info = ChannelCatalogue[channel];
        ChannelTexts& texts = texts_[channel];
        texts.beforeValue = " " + options.satellite + " " + std::string(info.caption) + " ";
        std::string afterValue = " ";
        if (!info.unit.empty())
            afterValue.append(info.unit).append(" ");
        texts.afterValue = std::move(afterValue);
        const ChannelBounds& b = limits_[channel];
        // The texts are stored as red low, yellow low, yellow high, red high; check picks from
        // them in that order.
        const LimitCheck checks[] = {{LimitLevel::Red, true, b.redLow},
                                     {LimitLevel::Yellow, true, b.yellowLow},
                                     {LimitLevel::Yellow, false, b.yellowHigh},
                                     {LimitLevel::Red, false, b.redHigh}};
        for (std::size_t kind = 0; kind < 4; ++kind)
            texts.check[kind] = LimitCheckText(checks[kind], options.decimalSeparator) + "\n";
        // Without --alarms, bounded_ stays empty: no lines are written, but counts and --fail-on
        // still work.
        if (options.alarms && b.any())
            bounded_.push_back(static_cast<int>(channel));
    }
}

void AlarmWatch::check(const TelemetryRecord& record)
{
    const LimitLevel worst = recordCheck_.worst(record.Values);
    // Records inside every limit are neither written nor counted.
    if (worst == LimitLevel::Inside)
        return;
    for (const int channel : bounded_) {
        const double value = record.Values[static_cast<std::size_t>(channel)];
        const LimitCheck check = CheckLimits(limits_[static_cast<std::size_t>(channel)], value);
        if (!check.outside())
            continue;
        const ChannelTexts& texts = texts_[static_cast<std::size_t>(channel)];
        const bool red = check.level == LimitLevel::Red;
        // A yellow value below its bound picks index 1; a red one above its bound picks index 3.
        const std::string& bound = texts.check[check.below ? (red ? 0 : 1) : (red ? 3 : 2)];
        const std::string_view time = record.RxTime.view();
        // The line is written in place: no text of it is copied twice.
        const std::size_t longest = time.size() + texts.beforeValue.size() + GeneralNumberTextMaxLength +
                                    texts.afterValue.size() + bound.size();
        // When the line might not fit, what is buffered is written first, and the buffer grows if
        // this single line is longer than all of it.
        if (lines_.size() - used_ < longest) {
            flush();
            lines_.resize(std::max(lines_.size(), longest));
        }
        char* at = lines_.data() + used_;
        at = std::copy(time.begin(), time.end(), at);
        at = std::copy(texts.beforeValue.begin(), texts.beforeValue.end(), at);
        at = WriteGeneralNumberText(at, value, options_.decimalSeparator);
        at = std::copy(texts.afterValue.begin(), texts.afterValue.end(), at);
        at = std::copy(bound.begin(), bound.end(), at);
        used_ = static_cast<std::size_t>(at - lines_.data());
    }
    counts_.add(worst);
    // --fail-on yellow fails on any record outside its limits; other --fail-on settings fail only
    // on red.
    if ((worst == LimitLevel::Red && options_.failOn != CliOptions::FailOn::Never) ||
        options_.failOn == CliOptions::FailOn::Yellow)
        failed_ = true;
    // A line may push the buffer past FlushSize; it is written here, after the fact.
    if (used_ >= FlushSize)
        flush();
}

void AlarmWatch::flush()
{
    // An empty buffer writes nothing.
    if (used_ == 0)
        return;
    std::fwrite(lines_.data(), 1, used_, stdout);
    // Flushed so alarm lines appear as they happen, also during live runs.
    std::fflush(stdout);
    used_ = 0;
}

} // namespace mardo::cli
