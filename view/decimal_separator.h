#pragma once

namespace mardo {

// The decimal separator of the default locale when it is one Latin-1
// character, else '.'.
char DecimalSeparator();

} // namespace mardo
