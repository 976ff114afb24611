#pragma once

#include <map>
#include <optional>
#include <string>

namespace mardo::net {

constexpr const char* DefaultSidsUrl = "https://db.satnogs.org/api/telemetry/";
constexpr const char* DefaultSatnogsDbUrl = "https://db.satnogs.org";

// The keys of conf.ini that forwarding (and fetching) read. Keys are matched
// in any case; values keep theirs (a URL, a path, an API key).
struct ForwardSettings {
    std::string callsign;
    std::optional<double> longitude; // east positive
    std::optional<double> latitude;  // north positive
    // What is wrong with a position value that is there but cannot be read.
    std::string longitudeFault;
    std::string latitudeFault;
    std::string sidsUrl = DefaultSidsUrl;
    std::string caFile;
    bool forward = false;                   // the window's choice
    std::map<std::string, long long> norad; // by call sign, upper case
    std::string satnogsDbUrl = DefaultSatnogsDbUrl;
    std::string apiKey;

    std::optional<long long> noradOf(const std::string& callsign) const;
};

// Reads conf.ini; a file that is missing or unreadable gives the defaults.
// Lines follow the file's rules: empty and "#" lines skipped, KEY = VALUE
// split at the first "=", spaces around both removed, the last line wins.
ForwardSettings ReadForwardSettings(const std::string& path);

// Sets KEY = value in conf.ini: every line of that key (any case) becomes the
// new one, or it is added at the end; the other lines stay as they are, with
// the file's line ends. Written through the atomic writer (FileError, a
// std::runtime_error naming the file, when it cannot).
void WriteSettingsKey(const std::string& path, const std::string& key, const std::string& value);

// What forwarding lacks ("no STATION_CALLSIGN in conf.ini"), and what is
// wrong with a position value that cannot be read; empty when nothing.
std::string MissingForForwarding(const ForwardSettings& settings);

// $XDG_DATA_HOME/mardo-telemetry/outbox (by default ~/.local/share/...).
std::string DefaultOutboxFolder();

} // namespace mardo::net
