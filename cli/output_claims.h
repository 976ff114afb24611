#pragma once

#include <map>
#include <optional>
#include <string>

namespace mardo::cli {

// The output files one run has written, each with the input it was written
// for, so that no input of the run replaces another's output. Paths are
// compared as the files they name (made absolute, "." and ".." resolved).
class OutputClaims {
public:
    // The input whose output path is, if any.
    std::optional<std::string> ownerOf(const std::string& path) const;
    void claim(const std::string& path, const std::string& input);

private:
    std::map<std::string, std::string> owners_;
};

} // namespace mardo::cli
