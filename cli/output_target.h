#pragma once

#include "cli_options.h"

#include "export/atomic_file.h"

#include <memory>
#include <string>
#include <string_view>

namespace mardo::cli {

constexpr std::string_view StandardOutput = "-";

// Where an output goes: a file written through an AtomicFileWriter ("-":
// standard output). The file is made at the first write, whose first line
// tells the kind of output: a file of that name that is not an earlier output
// of the kind is kept, and path() becomes the name written instead. Failures
// throw FileError naming the file, or "standard output".
class OutputTarget {
public:
    // Refuses (throws) a file that is one of the run's inputs.
    OutputTarget(const std::string& path, const CliOptions& options);

    void write(std::string_view data);
    // The file renamed into place, or standard output flushed.
    void commit();

    bool isFile() const { return isFile_; }
    const std::string& path() const { return path_; }

private:
    [[noreturn]] static void failStandardOutput();

    std::string path_;
    bool isFile_;
    std::unique_ptr<AtomicFileWriter> file_;
};

} // namespace mardo::cli
