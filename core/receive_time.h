#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mardo {

// Seconds since 1970-01-01 00:00:00 UTC of a receive time as the readers
// write it: "dd.MM.yyyy HH:mm:ss" (binary stamps) or "yyyy-MM-dd HH:mm:ss"
// (SatNOGS), possibly followed by more text (".mmm UTC", a text stamp's
// rest). Empty when the text starts with neither form or names no real
// date and time of day (31.02., 24:00:00).
std::optional<std::int64_t> ReceiveTimeSeconds(std::string_view rxTime);

} // namespace mardo
