#include "limit_alarms.h"

#include "core/config_location.h"
#include "core/file_error.h"
#include "core/number_text.h"

#include <cstdio>
#include <filesystem>

namespace mardo::cli {

namespace {
constexpr std::size_t FlushSize = std::size_t{1} << 16;
} // namespace

std::optional<LimitsFile> LoadRunLimits(const CliOptions& options, const std::string& programDirectory)
{
    std::string path = options.limitsFile.value_or(LimitsFilePath(programDirectory));
    std::error_code error;
    if (!options.limitsFile && !std::filesystem::exists(path, error)) {
        if (options.alarms || options.failOn != CliOptions::FailOn::Never)
            throw UsageError(std::string(options.alarms ? "--alarms" : "--fail-on") + " needs limits: there is no " +
                             path + " (give --limits FILE)");
        return std::nullopt;
    }
    LimitsFile file = ReadLimitsFile(path, path);
    for (const std::string& warning : file.warnings)
        std::fprintf(stderr, "mardo-decode: %s\n", warning.c_str());
    return file;
}

AlarmWatch::AlarmWatch(const LimitsTable& table, const CliOptions& options)
    : limits_(table.forSatellite(options.satellite)), recordCheck_(limits_), options_(options)
{
    for (std::size_t channel = 0; channel < texts_.size(); ++channel) {
        const ChannelInfo& info = ChannelCatalogue[channel];
        ChannelTexts& texts = texts_[channel];
        texts.beforeValue = " " + options.satellite + " " + std::string(info.caption) + " ";
        texts.afterValue = info.unit.empty() ? " " : " " + std::string(info.unit) + " ";
        const ChannelBounds& b = limits_[channel];
        const LimitCheck checks[] = {{LimitLevel::Red, true, b.redLow},
                                     {LimitLevel::Yellow, true, b.yellowLow},
                                     {LimitLevel::Yellow, false, b.yellowHigh},
                                     {LimitLevel::Red, false, b.redHigh}};
        for (std::size_t kind = 0; kind < 4; ++kind)
            texts.check[kind] = LimitCheckText(checks[kind], options.decimalSeparator) + "\n";
    }
}

void AlarmWatch::check(const TelemetryRecord& record)
{
    const LimitLevel worst = recordCheck_.worst(record.Values);
    if (worst == LimitLevel::Inside)
        return;
    for (int channel = 0; options_.alarms && channel < ChannelCount; ++channel) {
        const double value = record.Values[static_cast<std::size_t>(channel)];
        const LimitCheck check = CheckLimits(limits_[static_cast<std::size_t>(channel)], value);
        if (!check.outside())
            continue;
        const ChannelTexts& texts = texts_[static_cast<std::size_t>(channel)];
        lines_ += record.RxTime.view();
        lines_ += texts.beforeValue;
        AppendGeneralNumberText(lines_, value, options_.decimalSeparator);
        lines_ += texts.afterValue;
        const bool red = check.level == LimitLevel::Red;
        lines_ += texts.check[check.below ? (red ? 0 : 1) : (red ? 3 : 2)];
    }
    counts_.add(worst);
    if ((worst == LimitLevel::Red && options_.failOn != CliOptions::FailOn::Never) ||
        options_.failOn == CliOptions::FailOn::Yellow)
        failed_ = true;
    if (lines_.size() >= FlushSize)
        flush();
}

void AlarmWatch::flush()
{
    if (lines_.empty())
        return;
    std::fwrite(lines_.data(), 1, lines_.size(), stdout);
    std::fflush(stdout);
    lines_.clear();
}

} // namespace mardo::cli
