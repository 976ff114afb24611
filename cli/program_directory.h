#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace mardo::cli {

// The folder of the running mardo-decode, where conf.ini and limits.ini are
// looked for first; "." when the system cannot say.
inline std::string ProgramDirectory()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

} // namespace mardo::cli
