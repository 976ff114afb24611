#include "limit_alarms.h"

#include "core/file_error.h"
#include "core/limits_location.h"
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
    : limits_(table.forSatellite(options.satellite)), options_(options)
{
}

void AlarmWatch::check(const TelemetryRecord& record)
{
    LimitLevel worst = LimitLevel::Inside;
    for (int channel = 0; channel < ChannelCount; ++channel) {
        const double value = record.Values[static_cast<std::size_t>(channel)];
        const LimitCheck check = CheckLimits(limits_[static_cast<std::size_t>(channel)], value);
        if (!check.outside())
            continue;
        worst = std::max(worst, check.level);
        if (!options_.alarms)
            continue;
        const ChannelInfo& info = ChannelCatalogue[static_cast<std::size_t>(channel)];
        lines_ += record.RxTime.view();
        lines_ += ' ';
        lines_ += options_.satellite;
        lines_ += ' ';
        lines_ += info.caption;
        lines_ += ' ';
        AppendGeneralNumberText(lines_, value, options_.decimalSeparator);
        if (!info.unit.empty()) {
            lines_ += ' ';
            lines_ += info.unit;
        }
        lines_ += ' ';
        lines_ += LimitCheckText(check, options_.decimalSeparator);
        lines_ += '\n';
    }
    if (worst == LimitLevel::Inside)
        return;
    ++counts_.records;
    if (worst == LimitLevel::Red)
        ++counts_.red;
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
