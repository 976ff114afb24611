#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <string>

namespace mardo::test {

// PATH for the life of the object: where the program looks for the converter.
class ProgramSearchPath {
public:
    explicit ProgramSearchPath(const std::string& folder) : saved_(qgetenv("PATH"))
    {
        qputenv("PATH", QByteArray::fromStdString(folder));
    }
    ~ProgramSearchPath() { qputenv("PATH", saved_); }
    ProgramSearchPath(const ProgramSearchPath&) = delete;
    ProgramSearchPath& operator=(const ProgramSearchPath&) = delete;

private:
    QByteArray saved_;
};

} // namespace mardo::test
