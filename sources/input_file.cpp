#include "input_file.h"

#include "core/file_error.h"

#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/types.h>

namespace mardo {

InputFile::InputFile(const std::string& path) : path_(path)
{
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        fail(errno);
}

InputFile::InputFile(std::FILE* file, std::string name, bool owned) : path_(std::move(name)), file_(file), owned_(owned)
{
}

InputFile::~InputFile()
{
    if (file_ && owned_)
        std::fclose(file_);
}

std::size_t InputFile::read(char* buffer, std::size_t size)
{
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, size, file_);
    if (got < size && std::ferror(file_))
        fail(errno);
    return got;
}

void InputFile::rewind()
{
    errno = 0;
    if (std::fseek(file_, 0, SEEK_SET) != 0)
        fail(errno);
}

std::uint64_t InputFile::size()
{
    errno = 0;
    if (::fseeko(file_, 0, SEEK_END) != 0)
        fail(errno);
    const off_t end = ::ftello(file_);
    if (end < 0)
        fail(errno);
    return static_cast<std::uint64_t>(end);
}

std::size_t InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t size)
{
    errno = 0;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
        fail(errno);
    return read(buffer, size);
}

void InputFile::willRead(std::uint64_t offset, std::size_t size)
{
#if defined(POSIX_FADV_WILLNEED)
    // Only advice: nothing to do when it is not taken.
    if (offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        ::posix_fadvise(::fileno(file_), static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_WILLNEED);
#else
    (void)offset;
    (void)size;
#endif
}

void InputFile::fail(int error) const
{
    const std::string reason = error != 0 ? std::generic_category().message(error) : "read error";
    throw FileError(FileError::Kind::Read, path_, reason);
}

} // namespace mardo
