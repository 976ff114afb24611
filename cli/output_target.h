#pragma once

#include "cli_options.h"

#include "export/atomic_file.h"

#include <memory>
#include <string>
#include <string_view>

namespace mardo::cli {

constexpr std::string_view StandardOutput = "-";

// Where an output goes: a file written through a temporary file ("-": standard
// output). Failures throw FileError naming the file, or "standard output".
class OutputTarget {
public:
    // Refuses (throws) a file that is one of the run's inputs.
    OutputTarget(const std::string& path, const CliOptions& options);

    void write(std::string_view data);
    // The file renamed into place, or standard output flushed.
    void commit();

    bool isFile() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

private:
    [[noreturn]] static void failStandardOutput();

    std::string path_;
    std::unique_ptr<AtomicFileWriter> file_;
};

} // namespace mardo::cli
