#pragma once

#include "tests/support/temp_dir.h"

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>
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

// A stand-in converter that does nothing, so the snapshot is handed on;
// returns the folder to put on PATH. Anyone may run it.
inline std::string StandInConverterFolder(const TempDir& dir)
{
    namespace fs = std::filesystem;
    fs::create_directory(dir.path() / "bin");
    const std::string script = dir.write("bin/nconvert", "#!/bin/sh\nexit 0\n");
    fs::permissions(script, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    return (dir.path() / "bin").string();
}

} // namespace mardo::test
