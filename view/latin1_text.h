#pragma once

#include <QString>

#include <string_view>

namespace mardo {

// The decoding code's texts (values, captions, call signs, log lines) are
// 8-bit text of one byte a character; the window shows them as such.
inline QString Latin1Text(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace mardo
