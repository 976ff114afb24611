#pragma once

#include "channel_catalogue.h"

#include <string>

namespace mardo {

// The general text of a number: up to 15 significant digits as C's "%.15G"
// (4012, 0.5, 1E-05, 9.31322574615479E-10), with the given decimal separator.
std::string GeneralNumberText(double value, char decimalSeparator = '.');

// The same text appended to out, without a temporary string: the CSV writer
// calls it for every field of every record.
void AppendGeneralNumberText(std::string& out, double value, char decimalSeparator = '.');

// The longest general text of a number ("-2.2250738585072E-308").
constexpr int GeneralNumberTextMaxLength = 24;

// The same text written to first, which has room for GeneralNumberTextMaxLength
// characters; returns the end of the text.
char* WriteGeneralNumberText(char* first, double value, char decimalSeparator = '.');

// The patterns "#.00" (decimals 2) and "#.0000" (decimals 4): exactly that many
// decimals, no digit before the separator when the whole part is 0 (".50"),
// halves rounded away from zero, a value that rounds to zero without sign.
std::string PatternNumberText(double value, int decimals, char decimalSeparator = '.');

// A channel value as the record view shows it.
std::string ChannelValueText(double value, DisplayFormat format, char decimalSeparator = '.');

} // namespace mardo
