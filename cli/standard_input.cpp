/*
 * Makes standard input a source. It is used as it is when no seeking is needed or it is a regular
 * file. Otherwise it is copied in 1 MiB chunks into an anonymous temporary file, rewound to its
 * start. Failures throw FileError naming standard input or its temporary copy.
 */
#include "standard_input.h"

#include "core/file_error.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace mardo::cli {

namespace {

[[noreturn]] void fail(FileError::Kind kind, const std::string& what, int error)
{
    throw FileError(kind, what, error != 0 ? std::generic_category().message(error) : "input/output error");
}

} // namespace

std::unique_ptr<InputFile> OpenStandardInput(bool seekable)
{
    struct stat status {};
    // If fstat fails, standard input is treated as not seekable and copied.
    if (!seekable || (::fstat(::fileno(stdin), &status) == 0 && S_ISREG(status.st_mode)))
        return std::make_unique<InputFile>(stdin, StandardInputName, false);

    // tmpfile() leaves no name behind: the copy goes with its stream, also
    // when the program is ended.
    errno = 0;
    std::FILE* spool = std::tmpfile();
    if (!spool)
        fail(FileError::Kind::Write, "a temporary copy of standard input", errno);
    auto source = std::make_unique<InputFile>(spool, StandardInputName, true);
    std::vector<char> chunk(std::size_t{1} << 20);
    for (;;) {
        errno = 0;
        // A short count means either the end of input or an error. ferror decides, and a zero
        // count after that check ends the copy.
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stdin);
        if (got < chunk.size() && std::ferror(stdin))
            fail(FileError::Kind::Read, StandardInputName, errno);
        if (got == 0)
            break;
        errno = 0;
        if (std::fwrite(chunk.data(), 1, got, spool) != got)
            fail(FileError::Kind::Write, "a temporary copy of standard input", errno);
    }
    errno = 0;
    if (std::fflush(spool) != 0)
        fail(FileError::Kind::Write, "a temporary copy of standard input", errno);
    source->rewind();
    return source;
}

} // namespace mardo::cli
