#include "forward_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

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

void WriteSettingsKey(const std::string& path, const std::string& key, const std::string& value)
{
    std::string old;
    if (std::ifstream in(path, std::ios::binary); in) {
        std::ostringstream whole;
        whole << in.rdbuf();
        old = whole.str();
    }
    const std::string end = old.find("\r\n") != std::string::npos || old.empty() ? "\r\n" : "\n";
    const std::string line = key + " = " + value;
    std::string text;
    bool set = false;
    std::istringstream lines(old);
    std::string next;
    while (std::getline(lines, next)) {
        if (!next.empty() && next.back() == '\r')
            next.pop_back();
        const auto equals = next.find('=');
        const bool ours = !next.empty() && next.front() != '#' && equals != std::string::npos &&
                          upper(withoutSpaces(next.substr(0, equals))) == upper(key);
        text += (ours ? line : next) + end;
        set = set || ours;
    }
    if (!set)
        text += line + end;

    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    written = written && ::fsync(fd) == 0;
    if (fd >= 0)
        written = ::close(fd) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("could not write " + path);
    }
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
