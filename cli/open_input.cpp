/*
 * Opens one input once, by path or as standard input, and refuses folders. When the caller needs
 * seeking and the input is not a regular file, the whole content is first copied into an anonymous
 * temporary file. SniffedFormat reads up to 4096 bytes, names the format they show and rewinds.
 */
#include "open_input.h"

#include "cli_options.h"

#include "core/file_error.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mardo::cli {

namespace {

// Enough for a few empty lines and the time of the first export line.
constexpr std::size_t SniffedBytes = 4096;

std::string reasonOf(int error)
{
    // An error of 0 means the failing call gave no reason, so a fixed text is shown instead.
    return error != 0 ? std::generic_category().message(error) : "input/output error";
}

[[noreturn]] void fail(FileError::Kind kind, const std::string& what, int error)
{
    throw FileError(kind, what, reasonOf(error));
}

// Everything from file into a temporary file, which is returned at its first byte.
std::unique_ptr<InputFile> spooled(std::FILE* file, const std::string& name)
{
    // tmpfile() leaves no name behind: the copy goes with its stream, also
    // when the program is ended.
    errno = 0;
    std::FILE* spool = std::tmpfile();
    if (!spool)
        fail(FileError::Kind::Write, "a temporary copy of " + name, errno);
    auto source = std::make_unique<InputFile>(spool, name, true);
    std::vector<char> chunk(std::size_t{1} << 20);
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        // A short read is either the end of the file or an error, and only ferror tells them
        // apart.
        if (got < chunk.size() && std::ferror(file))
            fail(FileError::Kind::Read, name, errno);
        if (got == 0)
            break;
        errno = 0;
        if (std::fwrite(chunk.data(), 1, got, spool) != got)
            fail(FileError::Kind::Write, "a temporary copy of " + name, errno);
    }
    errno = 0;
    if (std::fflush(spool) != 0)
        fail(FileError::Kind::Write, "a temporary copy of " + name, errno);
    source->rewind();
    return source;
}

} // namespace

std::unique_ptr<InputFile> OpenInput(const std::string& input, bool seekable)
{
    const bool standard = input == StandardInput;
    const std::string name = standard ? StandardInputName : input;
    int fd = STDIN_FILENO;
    if (!standard) {
        // Opened once: a FIFO's writer meets one reader, not two.
        fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            fail(FileError::Kind::Read, name, errno);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) { // standard input closed, say
        const int error = errno;
        if (!standard)
            ::close(fd);
        fail(FileError::Kind::Read, name, error);
    }
    if (S_ISDIR(status.st_mode)) {
        if (!standard)
            ::close(fd);
        throw NotAnInputFile(name + " is a folder");
    }
    // The third argument is true only for a stream opened here, never for stdin.
    std::FILE* file = standard ? stdin : ::fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        fail(FileError::Kind::Read, name, error);
    }
    auto source = std::make_unique<InputFile>(file, name, !standard);
    // A regular file can already seek, and a reader that never goes back needs no copy. Pipes,
    // FIFOs and devices are spooled from the stream already opened.
    if (!seekable || S_ISREG(status.st_mode))
        return source;
    return spooled(file, name);
}

bool IsFolderPath(const std::string& path)
{
    std::error_code error;
    // A trailing '/' counts as a folder even when nothing exists there. Through error, a failing
    // check counts as no folder instead of throwing.
    return (!path.empty() && path.back() == '/') || std::filesystem::is_directory(path, error);
}

std::optional<InputFormat> SniffedFormat(InputFile& source)
{
    std::array<char, SniffedBytes> bytes;
    std::size_t got = 0;
    // read may return fewer bytes than asked, so it is called until the buffer is full or it
    // returns 0. A file shorter than 4096 bytes is sniffed whole.
    while (got < bytes.size())
        if (const std::size_t more = source.read(bytes.data() + got, bytes.size() - got); more > 0)
            got += more;
        else
            break;
    source.rewind();
    return FormatOfContent({bytes.data(), got});
}

} // namespace mardo::cli
