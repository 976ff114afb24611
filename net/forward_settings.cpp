/*
 * Reads conf.ini into ForwardSettings and writes single keys back. Reading passes each KEY = VALUE
 * line to the matching field, so a later line overwrites an earlier one. Position values are
 * parsed with a fault text kept for each, and MissingForForwarding turns empty fields and faults
 * into one message. WriteSettingsKey rewrites the file line by line, keeps the file's line end,
 * and replaces the whole file through the atomic writer.
 */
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

// Degrees as a signed decimal number ("+" allowed), or what is wrong with
// the text in fault.
std::optional<double> degrees(const std::string& key, const std::string& text, double limit, char positive,
                              char negative, std::string& fault)
{
    fault.clear();
    // from_chars takes no leading "+", so a single one is stripped first: "+13.4" is parsed as
    // "13.4".
    const std::string number = !text.empty() && text[0] == '+' ? text.substr(1) : text;
    double value = 0;
    const char* const end = number.data() + number.size();
    const auto result = std::from_chars(number.data(), end, value);
    const std::string said = key + " = " + text + " in conf.ini";
    const std::string limits =
        "from -" + std::to_string(static_cast<int>(limit)) + " to " + std::to_string(static_cast<int>(limit));
    // A value counts only when the whole text was consumed and it is finite. A lone "+" leaves the
    // number empty and fails, and "13.4E" fails because the parse stops before the end.
    if (!number.empty() && result.ec == std::errc{} && result.ptr == end && std::isfinite(value)) {
        if (std::abs(value) <= limit)
            return value;
        fault = said + " is out of range: give degrees " + limits;
    } else if (text.find(',') != std::string::npos) {
        fault = said + " is not a number: write the decimal point as \".\"";
    } else if (text.size() >= 2 && std::isdigit(static_cast<unsigned char>(text[text.size() - 2])) &&
               (std::toupper(static_cast<unsigned char>(text.back())) == positive ||
                std::toupper(static_cast<unsigned char>(text.back())) == negative)) {
        fault = said + " is not a number: give degrees " + limits + ", " + positive + " positive (13.4" + negative +
                " is -13.4)";
    } else {
        fault = said + " is not a number of degrees " + limits;
    }
    return std::nullopt;
}

std::optional<long long> wholeNumber(const std::string& text)
{
    long long value = 0;
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Only whole numbers above zero are accepted, so "0", "-5", "12a" and "" all give nullopt.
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
    // The reader stores call signs upper-cased, so the call is upper-cased too and "ab1cd" finds
    // "AB1CD".
    if (const auto found = norad.find(upper(call)); found != norad.end())
        return found->second;
    return std::nullopt;
}

ForwardSettings ReadForwardSettings(const std::string& path)
{
    ForwardSettings settings;
    // degrees() clears the fault before it parses, so a later valid position line also wipes out
    // the fault of an earlier bad one.
    ForEachTextLine(fileText(path), [&](std::string_view line) {
        const std::optional<SettingsLine> setting = ReadSettingsLine(line);
        if (!setting)
            return;
        const std::string key = upper(std::string(setting->key));
        const std::string value(setting->value);
        if (key == "STATION_CALLSIGN")
            settings.callsign = value;
        else if (key == "STATION_LONGITUDE")
            settings.longitude = degrees(key, value, 180, 'E', 'W', settings.longitudeFault);
        else if (key == "STATION_LATITUDE")
            settings.latitude = degrees(key, value, 90, 'N', 'S', settings.latitudeFault);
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
            // The text after "NORAD_" is the call sign, already upper-cased. A value that is not a
            // positive whole number erases the entry, so "NORAD_AB1 = 0" after "NORAD_AB1 = 123"
            // leaves no number for AB1.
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
    // The line end is CRLF when the file has any CRLF, or when it is empty or missing. Otherwise
    // it is LF, and every line written gets it.
    const std::string end = old.find("\r\n") != std::string::npos || old.empty() ? "\r\n" : "\n";
    const std::string line = key + " = " + value;
    std::string text;
    bool set = false;
    ForEachTextLine(old, [&](std::string_view next) {
        const std::optional<SettingsLine> setting = ReadSettingsLine(next);
        // Every line of the key is replaced, not just the first, and keys are compared
        // case-insensitively: "norad_ab1" matches "NORAD_AB1".
        const bool ours = setting && upper(std::string(setting->key)) == upper(key);
        text += (ours ? line : std::string(next)) + end;
        set = set || ours;
    });
    // If the key was absent, it is appended as the last line.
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
    // A position that is present but unreadable is not listed as missing; it is reported through
    // its fault text instead.
    if (!settings.longitude && settings.longitudeFault.empty())
        add("STATION_LONGITUDE");
    if (!settings.latitude && settings.latitudeFault.empty())
        add("STATION_LATITUDE");
    // Example result: "no STATION_CALLSIGN, STATION_LATITUDE in conf.ini; STATION_LONGITUDE = x in
    // conf.ini is not a number of degrees from -180 to 180".
    std::string said = missing.empty() ? std::string() : "no " + missing + " in conf.ini";
    for (const std::string* fault : {&settings.longitudeFault, &settings.latitudeFault})
        if (!fault->empty())
            said += (said.empty() ? "" : "; ") + *fault;
    return said;
}

std::string DefaultOutboxFolder()
{
    return (std::filesystem::path(UserFolder("XDG_DATA_HOME", ".local/share")) / "mardo-telemetry" / "outbox").string();
}

} // namespace mardo::net
