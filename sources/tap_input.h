#pragma once

#include "input_format.h"

#include "core/frame_tap.h"

#include <string>

namespace mardo {

// Reads one input file with the reader of its format, as decoding does, for
// its frames only: each goes to tap, no record is kept and no log written.
// Throws what the readers throw (FileError).
void TapInput(InputFormat format, const std::string& path, FrameTap& tap);

} // namespace mardo
