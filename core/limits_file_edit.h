#pragma once

#include "channel_limits.h"

#include <string>
#include <string_view>

namespace mardo {

// "Battery Voltage = 3300, 3500, 4200, 4300"; a bound that is no limit is left empty.
std::string LimitsLine(int channel, const ChannelBounds& bounds);

// The text of a limits file with one channel's line set, in the common lines
// (section empty) or in a satellite's section: the line that sets the
// channel there now is rewritten (a comment after it kept), else a line is
// added at the end of that part, else the section is added at the end.
// Every other line, comment and line end stays as it was.
std::string WithChannelBounds(std::string_view text, std::string_view section, int channel,
                              const ChannelBounds& bounds);

} // namespace mardo
