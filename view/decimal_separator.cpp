/*
 * Reads the default locale's decimal point, falling back to '.' when it is not one Latin-1
 * character.
 */
#include "decimal_separator.h"

#include <QLocale>

namespace mardo {

char DecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 256)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}

} // namespace mardo
