#include "output_target.h"

#include "core/file_error.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace mardo::cli {

OutputTarget::OutputTarget(const std::string& path, const CliOptions& options) : path_(path)
{
    if (path == StandardOutput)
        return;
    // No output replaces an input of this run, whichever file it belongs to.
    for (const std::string& input : options.inputs)
        if (input != StandardInput)
            RefuseToOverwriteInput(path, input);
    file_ = std::make_unique<AtomicFileWriter>(path);
}

void OutputTarget::write(std::string_view data)
{
    if (file_) {
        file_->write(data);
        return;
    }
    errno = 0;
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size())
        failStandardOutput();
}

void OutputTarget::commit()
{
    if (file_) {
        file_->commit();
        return;
    }
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        failStandardOutput();
}

void OutputTarget::failStandardOutput()
{
    const int error = errno;
    throw FileError(FileError::Kind::Write, "standard output",
                    error != 0 ? std::generic_category().message(error) : "write error");
}

} // namespace mardo::cli
