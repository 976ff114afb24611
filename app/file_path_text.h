#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace mardo {

// Paths travel through the decoding code as the file system's bytes; the
// window shows them as text.
inline std::string FilePathBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

inline QString FilePathText(std::string_view bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace mardo
