#include "forward_settings.h"

#include "core/config_location.h"
#include "core/settings_lines.h"
#include "export/atomic_file.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mardo::net {

namespace {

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

// The whole file; empty when it is missing or cannot be read.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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
    ForEachTextLine(fileText(path), [&](std::string_view line) {
        const std::optional<SettingsLine> setting = ReadSettingsLine(line);
        if (!setting)
            return;
        const std::string key = upper(std::string(setting->key));
        const std::string value(setting->value);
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
    });
    return settings;
}

void WriteSettingsKey(const std::string& path, const std::string& key, const std::string& value)
{
    const std::string old = fileText(path);
    const std::string end = old.find("\r\n") != std::string::npos || old.empty() ? "\r\n" : "\n";
    const std::string line = key + " = " + value;
    std::string text;
    bool set = false;
    ForEachTextLine(old, [&](std::string_view next) {
        const std::optional<SettingsLine> setting = ReadSettingsLine(next);
        const bool ours = setting && upper(std::string(setting->key)) == upper(key);
        text += (ours ? line : std::string(next)) + end;
        set = set || ours;
    });
    if (!set)
        text += line + end;
    WriteFileAtomically(path, text);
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
    return (std::filesystem::path(UserFolder("XDG_DATA_HOME", ".local/share")) / "mardo-telemetry" / "outbox").string();
}

} // namespace mardo::net
