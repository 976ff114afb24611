// conf.ini text of any shape through the line rules, checked against a plain
// second reading of the same rules.
#include "app/settings_file.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Upper-cases only ASCII letters, so the reference does not depend on the locale.
std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Only blanks are trimmed; tabs and other whitespace stay part of the key or the value.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// A second reading of the same rules. Lines are split on LF, and one trailing CR is dropped. Empty
// lines, lines starting with "#" and lines without "=" are skipped. The key is trimmed and
// upper-cased, and a later line overrides an earlier one.
mardo::StartupSettings reference(std::string_view text, mardo::StartupSettings settings)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // "#" counts only in the first column: " # x=1" is still read, with the key "# X".
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string key = upper(trim(line.substr(0, eq)));
        const std::string_view value = trim(line.substr(eq + 1));
        // For example, "screenshot = yes" shows the button, "SCREENSHOT=YES " does too, and "y"
        // hides it.
        if (key == "IMAGE_PATH")
            settings.ImageDirectory = std::string(value);
        else if (key == "SCREENSHOT")
            settings.screenshotButtonVisible = upper(value) == "YES";
    }
    return settings;
}

} // namespace

// Any difference between the two readings aborts, and libFuzzer reports the abort as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    mardo::StartupSettings settings;
    // A non-empty starting directory shows whether text without IMAGE_PATH leaves it untouched.
    settings.ImageDirectory = "/opt/mardo/";
    const mardo::StartupSettings expected = reference(text, settings);
    mardo::ApplySettingsText(text, settings);
    if (settings.ImageDirectory != expected.ImageDirectory ||
        settings.screenshotButtonVisible != expected.screenshotButtonVisible)
        std::abort();
    if (settings.ImageDirectory.find('\n') != std::string::npos)
        std::abort(); // a value never spans lines
    return 0;
}
