/*
 * Reads settings for the command-line modes, from --config or from conf.ini in the program's
 * folder, and adds the checks that forwarding needs.
 */
#include "forward_setup.h"

#include "program_directory.h"

#include "core/config_location.h"

#include <cstdio>
#include <fstream>

namespace mardo::cli {

net::ForwardSettings ReadCliSettings(const CliOptions& options)
{
    // Only a --config file is checked for being readable; the default path goes straight to
    // ReadForwardSettings.
    if (options.config && !std::ifstream(*options.config))
        throw UsageError("cannot read the settings file '" + *options.config + "'");
    return net::ReadForwardSettings(options.config ? *options.config : ConfigFilePath(ProgramDirectory(), "conf.ini"));
}

net::ForwardSettings LoadForwardSettings(const CliOptions& options)
{
    const auto settings = ReadCliSettings(options);
    // An empty text means nothing is missing.
    if (const std::string missing = net::MissingForForwarding(settings); !missing.empty())
        throw UsageError("cannot forward: " + missing);
    return settings;
}

net::ForwardTuning CliForwardTuning(bool quiet)
{
    net::ForwardTuning tuning;
    // With quiet, say stays unset.
    if (!quiet)
        tuning.say = [](const std::string& text) { std::fprintf(stderr, "mardo-decode: %s\n", text.c_str()); };
    return tuning;
}

} // namespace mardo::cli
