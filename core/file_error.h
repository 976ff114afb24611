#pragma once

#include <stdexcept>
#include <string>

namespace mardo {

// An input that cannot be read or an output that cannot be written.
// what() is the line shown to the user: "could not read PATH: REASON".
class FileError : public std::runtime_error {
public:
    enum class Kind { Read, Write };

    FileError(Kind kind, std::string path, std::string reason)
        : std::runtime_error(std::string(kind == Kind::Read ? "could not read " : "could not write ") + path + ": " +
                             reason),
          kind_(kind), path_(std::move(path)), reason_(std::move(reason))
    {
    }

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    Kind kind_;
    std::string path_;
    std::string reason_;
};

} // namespace mardo
