#include "output_target.h"

#include "core/file_error.h"
#include "export/output_place.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace mardo::cli {

OutputTarget::OutputTarget(const std::string& path, const CliOptions& options)
    : path_(path), isFile_(path != StandardOutput)
{
    if (!isFile_)
        return;
    // No output replaces an input of this run, whichever file it belongs to.
    for (const std::string& input : options.inputs)
        if (input != StandardInput)
            RefuseToOverwriteInput(path, input);
    // What stands in the way shows before any decoding.
    OutputPlaceOf(path);
}

void OutputTarget::write(std::string_view data)
{
    if (isFile_ && !file_) {
        // The first bytes tell the kind of output, and so which file of that
        // name is an earlier one of it that may be replaced.
        file_ = std::make_unique<AtomicFileWriter>(path_, std::string{}, OutputMarkOf(data));
        path_ = file_->target();
    }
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
    if (isFile_ && !file_)
        write({});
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
