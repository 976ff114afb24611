/*
 * Reads the --overview channels from the file named by --config, else from conf.ini found from the
 * program's folder. The last OVERVIEW_CHANNELS line wins, with the key's case ignored. An empty or
 * missing value gives the default list.
 */
#include "overview_channels.h"

#include "program_directory.h"

#include "core/config_location.h"
#include "core/constellation_overview.h"
#include "core/settings_lines.h"
#include "core/text_helpers.h"

#include <fstream>
#include <iterator>
#include <string>

namespace mardo::cli {

std::vector<int> CliOverviewChannels(const CliOptions& options)
{
    std::ifstream file(options.config ? *options.config : ConfigFilePath(ProgramDirectory(), "conf.ini"),
                       std::ios::binary);
    // Only a named --config must be readable. A missing default file just gives empty text.
    if (options.config && !file)
        throw UsageError("cannot read the settings file '" + *options.config + "'");
    const std::string text(std::istreambuf_iterator<char>(file), {});
    std::string chosen;
    ForEachTextLine(text, [&](std::string_view line) {
        const auto setting = ReadSettingsLine(line);
        if (setting && EqualsIgnoringCase(setting->key, "OVERVIEW_CHANNELS"))
            chosen = std::string(setting->value);
    });
    return OverviewChannels(chosen.empty() ? DefaultOverviewChannels : std::string_view(chosen));
}

} // namespace mardo::cli
