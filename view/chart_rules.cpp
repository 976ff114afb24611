/*
 * Plain rules the charts follow: how many rows lie between two row labels, which three channels a
 * group chart shows, the file name Save Chart proposes, and the row label cut from a receive time.
 */
#include "chart_rules.h"

namespace mardo {

int RoundHalfToEven(int numerator, int denominator)
{
    const int quotient = numerator / denominator;
    const int twiceRemainder = 2 * (numerator % denominator);
    // Example: 250 / 50 gives 5; 125 / 50 gives quotient 2 with twice the remainder equal to 50,
    // and 2 is even, so 2; 175 / 50 gives 3, which is odd, so 4.
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

int RowLabelSpacing(int rows, RowLabelRule rule)
{
    if (rows <= rule.automaticUpTo)
        return 0;
    // Example: with SingleChartLabels, 100 rows give 0 (automatic) and 5000 rows give a label
    // every 100 rows.
    return RoundHalfToEven(rows, rule.divisor);
}

std::optional<std::array<int, 3>> ChannelGroup(int channel)
{
    // Channel 12 belongs to two groups and selects the first; channel 10 is in a group but selects
    // none.
    switch (channel) {
    case 11:
    case 12:
        return std::array{10, 11, 12};
    case 13:
    case 14:
        return std::array{12, 13, 14};
    case 21:
    case 22:
    case 23:
        return std::array{21, 22, 23};
    case 24:
    case 25:
        return std::array{23, 24, 25};
    default:
        return std::nullopt;
    }
}

std::string ChartFileStem(std::string_view inputPath, std::string_view caption, bool group)
{
    const std::size_t folderEnd = inputPath.find_last_of("/\\");
    std::string_view name = folderEnd == std::string_view::npos ? inputPath : inputPath.substr(folderEnd + 1);
    // Cut at the first dot, so "pass.2.kss" gives "pass"; a name without a dot is kept whole.
    name = name.substr(0, name.find('.'));
    std::string stem(name);
    std::string words;
    // Only ASCII letters and digits are kept, in lower case; any run of other characters becomes
    // one '-', and leading ones are dropped because words is still empty. Example: "Battery
    // Voltage (V)" gives "battery-voltage-v".
    for (const char c : caption) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letterOrDigit)
            words += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        else if (!words.empty() && words.back() != '-')
            words += '-';
    }
    while (!words.empty() && words.back() == '-')
        words.pop_back();
    // Parts are joined by '-' only between non-empty ones; when every part is empty the stem is
    // "chart".
    for (const std::string_view part :
         {std::string_view(words), group ? std::string_view("group") : std::string_view()}) {
        if (part.empty())
            continue;
        if (!stem.empty())
            stem += '-';
        stem += part;
    }
    return stem.empty() ? "chart" : stem;
}

std::string RowLabel(std::string_view rxTime)
{
    constexpr std::size_t first = 11; // character 12, counted from 1
    if (rxTime.size() <= first)
        return {};
    // substr keeps at most 8 characters and stops early on shorter texts; a text of 11 characters
    // or fewer gives an empty label.
    return std::string(rxTime.substr(first, 8));
}

} // namespace mardo
