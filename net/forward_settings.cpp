#include "forward_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mardo::net {

namespace {

std::string withoutSpaces(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::optional<double> degrees(const std::string& text, double limit)
{
    double value = 0;
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc{} || result.ptr != end || !(std::abs(value) <= limit))
        return std::nullopt;
    return value;
}

std::optional<long long> wholeNumber(const std::string& text)
{
    long long value = 0;
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc{} || result.ptr != end || value <= 0)
        return std::nullopt;
    return value;
}

std::string homeFolder(const char* variable, const char* fallback)
{
    const char* const set = std::getenv(variable);
    if (set && *set && std::filesystem::path(set).is_absolute())
        return set;
    const char* const home = std::getenv("HOME");
    return (std::filesystem::path(home ? home : "") / fallback).string();
}

} // namespace

std::optional<long long> ForwardSettings::noradOf(const std::string& call) const
{
    if (const auto found = norad.find(upper(call)); found != norad.end())
        return found->second;
    return std::nullopt;
}

ForwardSettings ReadForwardSettings(const std::string& path)
{
    ForwardSettings settings;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = upper(withoutSpaces(line.substr(0, equals)));
        const std::string value = withoutSpaces(line.substr(equals + 1));
        if (key == "STATION_CALLSIGN")
            settings.callsign = value;
        else if (key == "STATION_LONGITUDE")
            settings.longitude = degrees(value, 180);
        else if (key == "STATION_LATITUDE")
            settings.latitude = degrees(value, 90);
        else if (key == "SIDS_URL")
            settings.sidsUrl = value;
        else if (key == "CA_FILE")
            settings.caFile = value;
        else if (key == "FORWARD")
            settings.forward = upper(value) == "YES";
        else if (key == "SATNOGS_DB_URL")
            settings.satnogsDbUrl = value;
        else if (key == "SATNOGS_API_KEY")
            settings.apiKey = value;
        else if (key.rfind("NORAD_", 0) == 0 && key.size() > 6) {
            if (const auto number = wholeNumber(value))
                settings.norad[key.substr(6)] = *number;
            else
                settings.norad.erase(key.substr(6));
        }
    }
    return settings;
}

std::string SettingsFileFor(const std::string& programDirectory)
{
    const auto beside = std::filesystem::path(programDirectory) / "conf.ini";
    std::error_code error;
    if (std::filesystem::exists(beside, error))
        return beside.string();
    return (std::filesystem::path(homeFolder("XDG_CONFIG_HOME", ".config")) / "mardo-telemetry" / "conf.ini").string();
}

std::string MissingForForwarding(const ForwardSettings& settings)
{
    std::string missing;
    const auto add = [&](const char* key) { missing += (missing.empty() ? "" : ", ") + std::string(key); };
    if (settings.callsign.empty())
        add("STATION_CALLSIGN");
    if (!settings.longitude)
        add("STATION_LONGITUDE");
    if (!settings.latitude)
        add("STATION_LATITUDE");
    return missing.empty() ? std::string() : "no " + missing + " in conf.ini";
}

std::string DefaultOutboxFolder()
{
    return (std::filesystem::path(homeFolder("XDG_DATA_HOME", ".local/share")) / "mardo-telemetry" / "outbox").string();
}

} // namespace mardo::net
