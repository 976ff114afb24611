#include "input_file.h"

#include "core/file_error.h"

#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace mardo {

InputFile::InputFile(const std::string& path) : path_(path)
{
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        fail(errno);
    takeDescriptor();
}

InputFile::InputFile(std::FILE* file, std::string name, bool owned) : path_(std::move(name)), file_(file), owned_(owned)
{
    takeDescriptor();
}

InputFile::~InputFile()
{
    ahead_.reset(); // joins the reading thread before its file goes
    if (file_ && owned_)
        std::fclose(file_);
}

// A regular file is read from where its stream stands; anything else (a
// pipe, a terminal) keeps to the stream, which has no positions to read at.
void InputFile::takeDescriptor()
{
    struct stat status {};
    const int descriptor = ::fileno(file_);
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    const off_t at = ::ftello(file_);
    if (at < 0)
        return;
    descriptor_ = descriptor;
    position_ = static_cast<std::uint64_t>(at);
    ahead_ = std::make_unique<ReadAhead>(descriptor);
}

// A piece that was read ahead, or else read now.
std::size_t InputFile::readPiece(std::uint64_t offset, char* buffer, std::size_t size)
{
    if (const std::optional<ReadAhead::Piece> piece = ahead_->take(offset, buffer, size)) {
        if (piece->error != 0)
            fail(piece->error);
        return piece->got;
    }
    std::size_t got = 0;
    if (const int error = ReadFileAt(descriptor_, offset, buffer, size, got))
        fail(error);
    return got;
}

std::size_t InputFile::read(char* buffer, std::size_t size)
{
    if (ahead_) {
        const std::size_t got = readPiece(position_, buffer, size);
        position_ += got;
        if (got == size && size > 0)
            ahead_->start(position_, size); // the next piece of the same size, read while this one is decoded
        return got;
    }
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, size, file_);
    if (got < size && std::ferror(file_))
        fail(errno);
    return got;
}

void InputFile::rewind()
{
    if (ahead_) {
        position_ = 0;
        return;
    }
    errno = 0;
    if (std::fseek(file_, 0, SEEK_SET) != 0)
        fail(errno);
}

std::uint64_t InputFile::size()
{
    if (ahead_) {
        struct stat status {};
        errno = 0;
        if (::fstat(descriptor_, &status) != 0)
            fail(errno);
        return static_cast<std::uint64_t>(status.st_size);
    }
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
    if (ahead_)
        return readPiece(offset, buffer, size);
    errno = 0;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
        fail(errno);
    return read(buffer, size);
}

void InputFile::willRead(std::uint64_t offset, std::size_t size)
{
    if (ahead_) {
        ahead_->start(offset, size);
        return;
    }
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
